// The words of one subcommand, split into positional arguments, options with a value and plain flags.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

// Invariant: values holds only options named in the parse's valueOptions, flags only those in flagOptions.
struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
};

// Splits words; "--" ends the options. False, with a one-line reason, for an unknown option or one without its value.
bool parseCommandLine(CommandLine& line, const std::vector<std::string>& words,
                      const std::set<std::string>& valueOptions, const std::set<std::string>& flagOptions,
                      std::string& reason);

// The value of option, or fallback when it was not given.
std::string optionValue(const CommandLine& line, const std::string& option, const std::string& fallback);

// True when flag was given.
bool hasFlag(const CommandLine& line, const std::string& flag);

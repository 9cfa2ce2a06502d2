// The words of one subcommand, split into positional arguments, options with a value and plain flags.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

// One option a subcommand takes: its name with the dashes ("--sheet") and whether a value follows it.
struct OptionSpec {
    const char* name;
    bool takesValue;
};

// Invariant: values holds only options that the parse's specs give a value, flags only the others.
struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
};

// Splits words by options; "--" ends the options. False, with a one-line reason, for an unknown option or one
// without its value.
bool parseCommandLine(CommandLine& line, const std::vector<std::string>& words, const std::vector<OptionSpec>& options,
                      std::string& reason);

// The value of option, or fallback when it was not given.
std::string optionValue(const CommandLine& line, const std::string& option, const std::string& fallback);

// True when flag was given.
bool hasFlag(const CommandLine& line, const std::string& flag);

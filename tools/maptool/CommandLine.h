// The words of one subcommand, split into positional arguments, options with a value and plain flags.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

// One option a subcommand takes: its long name with the dashes ("--sheet"), whether a value follows it, and the
// letter of its short form ('h' for -h), 0 for none.
struct OptionRule {
    const char* name;
    bool takesValue;
    char letter = 0;
};

// Invariant: values holds only options that the parse's rules give a value, flags only the others; both are
// keyed by the option's full long name, however it was written.
struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
};

// Splits words as getopt_long does: "--opt VALUE" and "--opt=VALUE", a long name shortened to any unambiguous
// start of it, "-x" for an option with a letter, options and arguments in any order, "--" ends the options and
// "-" alone is an argument. A repeated value option keeps its last value. False, with a one-line reason, for an
// unknown or ambiguous option, a value option without its value, or a flag given a value.
bool parseCommandLine(CommandLine& line, const std::vector<std::string>& words, const std::vector<OptionRule>& options,
                      std::string& reason);

// The value of option, or fallback when it was not given.
std::string optionValue(const CommandLine& line, const std::string& option, const std::string& fallback);

// True when flag was given.
bool hasFlag(const CommandLine& line, const std::string& flag);

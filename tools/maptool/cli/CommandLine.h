// The words of one subcommand, split into positional arguments, options with a value and plain flags.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

// One option a subcommand takes: its long name with the dashes ("--sheet"), whether a value follows it, the
// letter of its short form ('h' for -h), 0 for none, and whether its value is a count (see parseCount).
struct OptionRule {
    const char* name;
    bool takesValue;
    char letter = 0;
    bool count = false;
};

// The largest count an option takes.
constexpr long long MaxOptionCount = 2147483647;

// Invariant: values holds only options that the parse's rules give a value, flags only the others; both are
// keyed by the option's full long name, however it was written. counts holds the number of each count option in
// values, as parseCount read it.
struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::map<std::string, long long> counts;
};

// Splits words as getopt_long does: "--opt VALUE" and "--opt=VALUE", a long name shortened to any unambiguous
// start of it, "-x" for an option with a letter, options and arguments in any order, "--" ends the options and
// "-" alone is an argument. A repeated value option keeps its last value. False, with a one-line reason, for an
// unknown or ambiguous option, a value option without its value, a count option given anything but a count, or a
// flag given a value.
bool parseCommandLine(CommandLine& line, const std::vector<std::string>& words, const std::vector<OptionRule>& options,
                      std::string& reason);

// The count that text gives, the one reading of every count option: decimal digits alone (no sign, blank or
// fraction) for at most MaxOptionCount, leading zeros allowed. Otherwise false with a reason that starts with
// option ("--limit: \"abc\" is not a whole number of 0 or more"), value unchanged.
bool parseCount(const std::string& option, const std::string& text, long long& value, std::string& reason);

// The value of a count option as the parse read it, or fallback when it was not given.
long long countOptionValue(const CommandLine& line, const std::string& option, long long fallback);

// The value of option, or fallback when it was not given.
std::string optionValue(const CommandLine& line, const std::string& option, const std::string& fallback);

// True when flag was given.
bool hasFlag(const CommandLine& line, const std::string& flag);

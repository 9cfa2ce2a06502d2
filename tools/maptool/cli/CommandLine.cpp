// Splitting a subcommand's words into arguments and options.
#include "tools/maptool/cli/CommandLine.h"

namespace {

// The option that written (a long name, without any "=VALUE") names: the exact name, else the one option it is
// the start of. Null, with a reason, when none or several are.
const OptionRule* findLongOption(const std::vector<OptionRule>& options, const std::string& written,
                                 std::string& reason)
{
    // These pointers point into the caller's options, so a returned rule lives only as long as
    // that vector stays unchanged.
    std::vector<const OptionRule*> started;
    // "--=VALUE" names nothing, though every name starts with "--"
    if (written.size() <= 2) return reason = "unknown option " + written, nullptr;
    // An exact name wins wherever it stands in the list, even after longer names were collected.
    // With rules "--sheet" and "--sheets", the word "--sheet" returns its own rule, while "--shee"
    // collects both and is ambiguous.
    for (const OptionRule& option : options) {
        if (written == option.name) return &option;
        if (std::string(option.name).compare(0, written.size(), written) == 0) started.push_back(&option);
    }
    if (started.size() == 1) return started[0];
    if (started.empty()) {
        reason = "unknown option " + written;
        return nullptr;
    }
    reason = "option " + written + " is ambiguous (";
    for (std::size_t i = 0; i < started.size(); ++i) reason += (i ? ", " : "") + std::string(started[i]->name);
    reason += ")";
    return nullptr;
}

// The option whose letter the two-character word "-x" gives; null, with a reason, when none has it.
const OptionRule* findShortOption(const std::vector<OptionRule>& options, const std::string& written,
                                  std::string& reason)
{
    for (const OptionRule& option : options) {
        // The length test refuses joined letters: "-hv" is an unknown option, not -h followed by
        // -v. Letter 0 marks a rule without a short form and must match no word.
        if (written.size() == 2 && option.letter != 0 && written[1] == option.letter) return &option;
    }
    reason = "unknown option " + written;
    return nullptr;
}

// text as a reason shows it: one line of at most 32 characters, control characters as '?'.
std::string shownText(const std::string& text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < 32; ++i) {
        // Compared as unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for
        // control characters where char is signed.
        unsigned char c = static_cast<unsigned char>(text[i]);
        shown += c < 0x20 || c == 0x7F ? '?' : text[i];
    }
    return text.size() > 32 ? shown + "..." : shown;
}

} // namespace

// Works in two passes: the words are sorted into line first, then the count options among its
// values are read as numbers. line is added to, not cleared, and after a failure it keeps what was
// sorted before the bad word.
bool parseCommandLine(CommandLine& line, const std::vector<std::string>& words, const std::vector<OptionRule>& options,
                      std::string& reason)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // An empty word and a lone "-" are too short to be options. After "--" even "-x" is an
        // argument.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            line.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        bool isLong = word[1] == '-';
        // Only long options are cut at '='. For the rest equals stays npos, so substr(0, npos)
        // below keeps the whole word, and "-x=3" is refused as unknown.
        std::size_t equals = isLong ? word.find('=') : std::string::npos;
        bool valueAttached = equals != std::string::npos;
        std::string written = word.substr(0, equals);
        const OptionRule* option =
            isLong ? findLongOption(options, written, reason) : findShortOption(options, written, reason);
        if (!option) return false;
        if (!option->takesValue) {
            if (valueAttached) return reason = std::string("option ") + option->name + " takes no value", false;
            // Stored under the rule's name, not as written, so that "--js" short for "--json" is
            // found by hasFlag(line, "--json").
            line.flags.insert(option->name);
        } else if (valueAttached) {
            line.values[option->name] = word.substr(equals + 1);
        } else if (i + 1 == words.size()) {
            return reason = std::string("option ") + option->name + " needs a value", false;
        } else {
            // The next word is taken as the value whatever it looks like, even "--" or "-x"; the
            // increment keeps the loop from reading it again.
            line.values[option->name] = words[++i];
        }
    }
    // Counts are read only after every word was seen, so a repeated option is judged by its last
    // value: "--limit abc --limit 5" passes with 5.
    for (const OptionRule& option : options) {
        auto given = line.values.find(option.name);
        if (!option.count || given == line.values.end()) continue;
        if (!parseCount(option.name, given->second, line.counts[option.name], reason)) return false;
    }
    return true;
}

bool parseCount(const std::string& option, const std::string& text, long long& value, std::string& reason)
{
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return reason = option + ": \"" + shownText(text) + "\" is not a whole number of 0 or more", false;
    // Without its leading zeros a number's length tells its magnitude: "007" becomes "7", and
    // "000", which has no other digit, becomes "0".
    std::size_t first = text.find_first_not_of('0');
    std::string significant = first == std::string::npos ? "0" : text.substr(first);
    std::string most = std::to_string(MaxOptionCount);
    // compared as text, so that no count is too long to read
    if (significant.size() > most.size() || (significant.size() == most.size() && significant > most))
        return reason = option + ": " + shownText(significant) + " is more than " + most, false;
    // At most ten digits are left here, so the sum cannot overflow. value is written only once the
    // text has passed every test.
    long long read = 0;
    for (char digit : significant) read = read * 10 + (digit - '0');
    value = read;
    return true;
}

long long countOptionValue(const CommandLine& line, const std::string& option, long long fallback)
{
    auto given = line.counts.find(option);
    return given == line.counts.end() ? fallback : given->second;
}

std::string optionValue(const CommandLine& line, const std::string& option, const std::string& fallback)
{
    // An option given with an empty value, as in "--sheet=", returns that empty text and not the
    // fallback.
    auto found = line.values.find(option);
    return found == line.values.end() ? fallback : found->second;
}

bool hasFlag(const CommandLine& line, const std::string& flag)
{
    return line.flags.count(flag) > 0;
}

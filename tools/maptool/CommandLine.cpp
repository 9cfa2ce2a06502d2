// Splitting a subcommand's words into arguments and options.
#include "tools/maptool/CommandLine.h"

namespace {

// The spec named name, or null when the subcommand has no such option.
const OptionSpec* findOption(const std::vector<OptionSpec>& options, const std::string& name)
{
    for (const OptionSpec& option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

} // namespace

// Results are added to line as words are read, so pass a fresh one; after a false return it still
// holds what came before the bad word.
bool parseCommandLine(CommandLine& line, const std::vector<std::string>& words, const std::vector<OptionSpec>& options,
                      std::string& reason)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The length test makes an empty word and a lone "-" arguments. After "--", even a word
        // such as "--json" is one.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            line.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* option = findOption(options, word);
        if (!option) {
            reason = "unknown option " + word;
            return false;
        }
        if (!option->takesValue) {
            line.flags.insert(word);
        } else if (i + 1 == words.size()) {
            reason = "option " + word + " needs a value";
            return false;
        } else {
            // The next word is taken whatever it looks like: "--sheet --json" stores "--json" as
            // the sheet and sets no flag. Incrementing i keeps the loop from reading it again, and
            // a repeated option overwrites its earlier value.
            line.values[word] = words[++i];
        }
    }
    return true;
}

std::string optionValue(const CommandLine& line, const std::string& option, const std::string& fallback)
{
    auto found = line.values.find(option);
    // An option given with an empty value returns that empty string, not the fallback.
    return found == line.values.end() ? fallback : found->second;
}

bool hasFlag(const CommandLine& line, const std::string& flag)
{
    return line.flags.count(flag) > 0;
}

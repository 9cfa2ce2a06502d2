// Splitting a subcommand's words into arguments and options.
#include "tools/maptool/CommandLine.h"

bool parseCommandLine(CommandLine& line, const std::vector<std::string>& words,
                      const std::set<std::string>& valueOptions, const std::set<std::string>& flagOptions,
                      std::string& reason)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            line.positional.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (flagOptions.count(word)) {
            line.flags.insert(word);
        } else if (!valueOptions.count(word)) {
            reason = "unknown option " + word;
            return false;
        } else if (i + 1 == words.size()) {
            reason = "option " + word + " needs a value";
            return false;
        } else {
            line.values[word] = words[++i];
        }
    }
    return true;
}

std::string optionValue(const CommandLine& line, const std::string& option, const std::string& fallback)
{
    auto found = line.values.find(option);
    return found == line.values.end() ? fallback : found->second;
}

bool hasFlag(const CommandLine& line, const std::string& flag)
{
    return line.flags.count(flag) > 0;
}

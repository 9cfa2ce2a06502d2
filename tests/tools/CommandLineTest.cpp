// Splitting a subcommand's words as getopt_long does: both value forms, short names, prefixes, "--", refusals.
#include <gtest/gtest.h>

#include "tools/maptool/cli/CommandLine.h"

namespace {

// The options of a command like check: two value options and three flags, one with a short form.
const std::vector<OptionRule> Options = {
    {"--sheet", true}, {"--data", true}, {"--json", false}, {"--strict", false}, {"--help", false, 'h'}};

struct ParseCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    const char* reason; // "" when the parse succeeds
};

const ParseCase ParseCases[] = {
    {"ValueAsNextWord", {"map", "--sheet", "s.bmp"}, {"map"}, {{"--sheet", "s.bmp"}}, {}, ""},
    {"ValueAfterEquals", {"--sheet=s.bmp", "map"}, {"map"}, {{"--sheet", "s.bmp"}}, {}, ""},
    {"ValueHoldingEquals", {"--sheet=a=b.bmp"}, {}, {{"--sheet", "a=b.bmp"}}, {}, ""},
    {"EmptyValueAfterEquals", {"--sheet="}, {}, {{"--sheet", ""}}, {}, ""},
    {"ValueStartingWithADash", {"--sheet", "-s.bmp"}, {}, {{"--sheet", "-s.bmp"}}, {}, ""},
    {"LastValueWins", {"--data", "csv", "--data=base64"}, {}, {{"--data", "base64"}}, {}, ""},
    {"OptionsAndArgumentsInAnyOrder", {"--json", "a", "--strict", "b"}, {"a", "b"}, {}, {"--json", "--strict"}, ""},
    {"ShortHelp", {"-h"}, {}, {}, {"--help"}, ""},
    {"UnambiguousPrefix", {"--sh", "s.bmp", "--st", "--j"}, {}, {{"--sheet", "s.bmp"}}, {"--strict", "--json"}, ""},
    {"PrefixWithEquals", {"--she=s.bmp"}, {}, {{"--sheet", "s.bmp"}}, {}, ""},
    {"ExactNameBeforePrefix", {"--json"}, {}, {}, {"--json"}, ""},
    {"DoubleDashEndsOptions", {"--json", "--", "--strict", "-h"}, {"--strict", "-h"}, {}, {"--json"}, ""},
    {"LoneDashIsAnArgument", {"-"}, {"-"}, {}, {}, ""},
    {"UnknownLongOption", {"--colour"}, {}, {}, {}, "unknown option --colour"},
    {"UnknownOptionWithValue", {"--colour=red"}, {}, {}, {}, "unknown option --colour"},
    {"UnknownShortOption", {"-x"}, {}, {}, {}, "unknown option -x"},
    {"GroupedShortOptions", {"-hx"}, {}, {}, {}, "unknown option -hx"},
    {"BareEquals", {"--=x"}, {}, {}, {}, "unknown option --"},
    {"AmbiguousPrefix", {"--s"}, {}, {}, {}, "option --s is ambiguous (--sheet, --strict)"},
    {"FlagGivenAValue", {"--json=1"}, {}, {}, {}, "option --json takes no value"},
    {"PrefixOfFlagGivenAValue", {"--str=yes"}, {}, {}, {}, "option --strict takes no value"},
    {"ValueMissingAtTheEnd", {"map", "--sheet"}, {}, {}, {}, "option --sheet needs a value"},
    {"PrefixMissingItsValue", {"--da"}, {}, {}, {}, "option --data needs a value"},
};

class ParseCommandLine : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLine, SplitsOrRefusesWithItsReason)
{
    const ParseCase& c = GetParam();
    CommandLine line;
    std::string reason;
    bool parsed = parseCommandLine(line, c.words, Options, reason);
    EXPECT_EQ(reason, c.reason);
    ASSERT_EQ(parsed, *c.reason == '\0');
    if (!parsed) return;
    EXPECT_EQ(line.positional, c.positional);
    EXPECT_EQ(line.values, c.values);
    EXPECT_EQ(line.flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(Words, ParseCommandLine, testing::ValuesIn(ParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

} // namespace

// Splitting a subcommand's words as getopt_long does: both value forms, short names, prefixes, "--", refusals.
#include <gtest/gtest.h>

#include "tools/maptool/cli/CommandLine.h"

namespace {

// The options of a command like check: two value options and three flags, one with a short form.
const std::vector<OptionRule> Options = {
    {"--sheet", true}, {"--data", true}, {"--json", false}, {"--strict", false}, {"--help", false, 'h'}};

// Words go in as the shell would hand them over, without the subcommand. The name becomes part of
// the test's name, so it must be unique and made of letters, digits or underscores.
struct ParseCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    const char* reason; // "" when the parse succeeds
};

// A prefix counts when one option alone starts with it: --sh can only be --sheet, while --s also
// fits --strict and is refused with both names. Reasons give the full name once the option is
// known, so --da is reported as --data.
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
    // Compared before the ASSERT, so a wrong outcome also shows the reason that was given.
    EXPECT_EQ(reason, c.reason);
    ASSERT_EQ(parsed, *c.reason == '\0');
    // What a refused parse leaves in line is not checked; the refused cases leave those columns
    // empty.
    if (!parsed) return;
    EXPECT_EQ(line.positional, c.positional);
    EXPECT_EQ(line.values, c.values);
    EXPECT_EQ(line.flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(Words, ParseCommandLine, testing::ValuesIn(ParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A text for parseCount under the option name --limit, with either the number it gives or the full
// message that refuses it.
struct CountCase {
    const char* name;
    std::string text;
    long long value;     // for an empty reason
    const char* reason;  // empty when text is a count
};

// Leading zeros do not count towards the size, so 41 digits can still read as 1. The twenty nines
// exceed even a long long, yet must be refused as too large with their digits quoted in full.
const CountCase CountCases[] = {
    {"Zero", "0", 0, ""},
    {"LeadingZeros", "007", 7, ""},
    {"Largest", "2147483647", 2147483647, ""},
    {"ManyZerosBeforeOne", std::string(40, '0') + "1", 1, ""},
    {"Empty", "", 0, "--limit: \"\" is not a whole number of 0 or more"},
    {"Negative", "-1", 0, "--limit: \"-1\" is not a whole number of 0 or more"},
    {"Plus", "+5", 0, "--limit: \"+5\" is not a whole number of 0 or more"},
    {"TrailingLetter", "1x", 0, "--limit: \"1x\" is not a whole number of 0 or more"},
    {"Hexadecimal", "0x10", 0, "--limit: \"0x10\" is not a whole number of 0 or more"},
    {"Blank", " 4", 0, "--limit: \" 4\" is not a whole number of 0 or more"},
    {"Fraction", "1.5", 0, "--limit: \"1.5\" is not a whole number of 0 or more"},
    {"OneTooMany", "2147483648", 0, "--limit: 2147483648 is more than 2147483647"},
    {"PastLongLong", "99999999999999999999", 0, "--limit: 99999999999999999999 is more than 2147483647"},
};

class ParseCount : public testing::TestWithParam<CountCase> {};

TEST_P(ParseCount, ReadsWholeNumbersOnly)
{
    const CountCase& c = GetParam();
    // No accepted text can give a negative number, so a value still at -5 shows that the refusal
    // did not touch it.
    long long value = -5;
    std::string reason;
    bool parsed = parseCount("--limit", c.text, value, reason);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(parsed, *c.reason == '\0');
    EXPECT_EQ(value, parsed ? c.value : -5) << "a refused count leaves the value as it was";
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseCount, testing::ValuesIn(CountCases),
                         [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// What the parse read of a count option is what the command gets; one it was not given falls back.
TEST(CountOptionValue, IsTheParsedCountOrTheFallback)
{
    // The last field marks a count, which makes the parse itself refuse a text such as 1x; 0 in
    // the third field means no short form.
    std::vector<OptionRule> options = {{"--limit", true, 0, true}, {"--threads", true, 0, true}};
    CommandLine line;
    std::string reason;
    ASSERT_TRUE(parseCommandLine(line, {"--limit=0012", "map"}, options, reason)) << reason;
    // 0012 is read as decimal 12, not as octal 10. The fallback of 20 must not be used, since the
    // option was given.
    EXPECT_EQ(countOptionValue(line, "--limit", 20), 12);
    EXPECT_EQ(countOptionValue(line, "--threads", 3), 3);
    // A fresh line keeps the refused parse apart from the values read above.
    CommandLine refused;
    EXPECT_FALSE(parseCommandLine(refused, {"--threads", "1x"}, options, reason));
    EXPECT_EQ(reason, "--threads: \"1x\" is not a whole number of 0 or more");
}

} // namespace

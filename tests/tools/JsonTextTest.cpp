// Text as a JSON string: the one rule of every JSON output of maptool.
#include <gtest/gtest.h>

#include <string>

#include "tools/maptool/files/JsonText.h"

namespace {

struct JsonStringCase {
    const char* name;
    std::string text;
    std::string literal;
};

// File names need not be UTF-8; the JSON must stay valid UTF-8 whatever they hold, and keep what is valid.
const JsonStringCase JsonStringCases[] = {
    {"Plain", "Map1/ColMap.mpc", "\"Map1/ColMap.mpc\""},
    {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
    {"ControlCharacters", "a\tb\x01", "\"a\\u0009b\\u0001\""},
    {"ControlsAndDelete", "a\tb\nc\x7f", "\"a\\u0009b\\u000ac\\u007f\""},
    {"TwoByteSequence", "Caf\xc3\xa9", "\"Caf\xc3\xa9\""},
    {"ThreeByteSequence", "\xe2\x82\xac 5", "\"\xe2\x82\xac 5\""},
    {"FourByteSequence", "\xf0\x9f\x97\xba", "\"\xf0\x9f\x97\xba\""},
    {"HighestCodePoint", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
    {"Latin1Byte", "Caf\xe9", "\"Caf\\ufffd\""},
    {"StrayByte", "a\xffz", "\"a\\ufffdz\""},
    {"LoneContinuationByte", "\x80z", "\"\\ufffdz\""},
    {"OverlongTwoBytes", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
    {"OverlongThreeBytes", "\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
    {"Surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
    {"AboveHighestCodePoint", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    {"LeadByteBeyondTable", "\xf5\x80", "\"\\ufffd\\ufffd\""},
    {"CutAtTheEnd", "a\xe2\x82", "\"a\\ufffd\\ufffd\""},
    {"CutByAnotherCharacter", "\xe2\x82z\xc3", "\"\\ufffd\\ufffdz\\ufffd\""},
};

class JsonStrings : public testing::TestWithParam<JsonStringCase> {};

TEST_P(JsonStrings, AreValidUtf8AndKeepWhatIsValid)
{
    EXPECT_EQ(jsonString(GetParam().text), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(Bytes, JsonStrings, testing::ValuesIn(JsonStringCases),
                         [](const testing::TestParamInfo<JsonStringCase>& info) { return std::string(info.param.name); });

} // namespace

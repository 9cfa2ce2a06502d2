// Which byte sequences are well-formed UTF-8, and the code point each well-formed one stands for.
#include <gtest/gtest.h>

#include <string>

#include "io/Utf8.h"

namespace {

struct SequenceCase {
    const char* name;
    std::string text;      // decoded at its first byte
    std::size_t length;    // 0: no well-formed sequence starts there
    char32_t code;         // for a length above 0
};

const SequenceCase SequenceCases[] = {
    {"Nul", std::string(1, '\0'), 1, 0},
    {"Ascii", "A", 1, 0x41},
    {"Del", "\x7F", 1, 0x7F},
    {"LowestTwoBytes", "\xC2\x80", 2, 0x80},
    {"HighestTwoBytes", "\xDF\xBF", 2, 0x7FF},
    {"LowestThreeBytes", "\xE0\xA0\x80", 3, 0x800},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"FirstAfterSurrogates", "\xEE\x80\x80", 3, 0xE000},
    {"NonCharacterFFFF", "\xEF\xBF\xBF", 3, 0xFFFF},
    {"LowestFourBytes", "\xF0\x90\x80\x80", 4, 0x10000},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"FollowedByMore", "\xC3\xA9z", 2, 0xE9},
    {"LoneContinuation", "\x80", 0, 0},
    {"LastContinuation", "\xBF", 0, 0},
    {"OverlongLeadC0", "\xC0\xAF", 0, 0},
    {"OverlongLeadC1", "\xC1\xBF", 0, 0},
    {"OverlongThreeBytes", "\xE0\x9F\xBF", 0, 0},
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0, 0},
    {"FirstSurrogate", "\xED\xA0\x80", 0, 0},
    {"LastSurrogate", "\xED\xBF\xBF", 0, 0},
    {"PastHighestCodePoint", "\xF4\x90\x80\x80", 0, 0},
    {"LeadF5", "\xF5\x80\x80\x80", 0, 0},
    {"LeadFF", "\xFF", 0, 0},
    {"TwoBytesCut", "\xC3", 0, 0},
    {"ThreeBytesCut", "\xE2\x82", 0, 0},
    {"FourBytesCut", "\xF0\x9F\x98", 0, 0},
    {"CutByAscii", "\xE2\x82z", 0, 0},
    {"CutByANewLead", "\xE2\xC3\xA9", 0, 0},
};

class Utf8Sequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(Utf8Sequences, DecodeAsTheStandardSays)
{
    const SequenceCase& c = GetParam();
    char32_t code = 0xABCD;
    EXPECT_EQ(decodeUtf8(c.text.data(), c.text.size(), 0, code), c.length);
    EXPECT_EQ(code, c.length ? c.code : 0xABCD) << "a malformed sequence leaves the code point as it was";
    EXPECT_EQ(utf8SequenceLength(c.text, 0), c.length);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Sequences, testing::ValuesIn(SequenceCases),
                         [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// The size bounds the sequence, not the string's end: a reader of part of a buffer never reads past its part.
TEST(Utf8Sequences, StopAtTheGivenSize)
{
    const std::string text = "a\xC3\xA9";
    EXPECT_EQ(utf8SequenceLength(text.data(), 2, 1), 0u);
    EXPECT_EQ(utf8SequenceLength(text.data(), 3, 1), 2u);
}

} // namespace

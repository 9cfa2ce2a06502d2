// The import's quick number readers against the C library's own: the same value and end for every text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/maptool/tmx/TmxAttributes.h"

namespace {

// What readStrtodNumber gives for text: the value and how many bytes it took.
struct NumberRead {
    double value;
    std::size_t taken;
};

NumberRead quickRead(const std::string& text)
{
    double value = -7.0;
    const char* end = readStrtodNumber(text.c_str(), text.c_str() + text.size(), value);
    return {value, static_cast<std::size_t>(end - text.c_str())};
}

NumberRead strtodRead(const std::string& text)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return {value, static_cast<std::size_t>(end - text.c_str())};
}

// Bit for bit, so that -0 and 0 differ and NaN equals itself.
void expectSameRead(const std::string& text)
{
    SCOPED_TRACE("text \"" + text + "\"");
    NumberRead quick = quickRead(text), reference = strtodRead(text);
    EXPECT_EQ(reference.taken, quick.taken);
    // nothing read: strtod gives 0, the quick reader is only asked for its end then
    if (reference.taken == 0) return;
    std::uint64_t quickBits, referenceBits;
    std::memcpy(&quickBits, &quick.value, sizeof quickBits);
    std::memcpy(&referenceBits, &reference.value, sizeof referenceBits);
    EXPECT_EQ(referenceBits, quickBits) << quick.value << " against " << reference.value;
}

TEST(TmxNumbers, ReadsEveryTextAsStrtodDoes)
{
    const char* const texts[] = {
        // plain decimals, and what may follow them in a points list
        "0", "-0", "12", "-12", "3.25", "-3.25", "1e3", "1E+3", "2.5e-3", "7,8", "7 8", "1,2-3,4", "12abc",
        // a point or an exponent without digits after it
        "5.", "5.e2", "5e", "5e+", "5e-x", "-", "-.", ".5", "-.5", ".",
        // what only strtod takes: a plus, spaces, hex, infinity and NaN
        "+5", "+-5", " 5", "\t-5", "\v5", "\f5", "0x10", "-0x1p4", "0X1P-2", "0x", "inf", "-Infinity", "nan",
        "NaN(123)", "-nan",
        // out of range either way, and the smallest numbers
        "1e309", "-1e309", "1e-400", "4.9406564584124654e-324", "2.2250738585072011e-308", "1e-310",
        // halfway cases of rounding and long runs of digits
        "9007199254740993", "9007199254740992.5", "0.1000000000000000055511151231257827",
        "2.00000000000000011102230246251565404236316680908203125", "123456789012345678901234567890",
        "0.000000000000000000000000000000000000000000001", "179769313486231570000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        // not a number at all
        "", ",", "x", "e5", "--5"};
    for (const char* text : texts) expectSameRead(text);
}

TEST(TmxNumbers, ReadsRandomDecimalsAsStrtodDoes)
{
    std::mt19937_64 random(20240611);
    const std::string alphabet = "0123456789.-eE+x ,";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        int shape = static_cast<int>(random() % 3);
        if (shape == 0) {
            // any bits as a decimal with 17 significant digits: the rounding of every magnitude
            double value;
            std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", value);
            text = buffer;
        } else if (shape == 1) {
            // digits, a point and an exponent in random places
            int length = 1 + static_cast<int>(random() % 30);
            for (int k = 0; k < length; ++k) text += "0123456789.-e"[random() % 13];
        } else {
            int length = 1 + static_cast<int>(random() % 12);
            for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
        }
        expectSameRead(text);
        if (HasFailure()) return;
    }
}

TEST(TmxNumbers, RoundsAsStdRound)
{
    const double values[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                             4503599627370495.5, 1e-300, -1e-300, 7.0, -7.0, 2147483647.0, 2147483647.4999998,
                             -2147483648.0, -2147483648.4999998, 123456.50000000001, -98765.49999999999};
    for (double value : values) {
        SCOPED_TRACE(value);
        std::int32_t rounded = 0;
        if (std::fabs(value) > 2147483648.0) continue;
        ASSERT_TRUE(roundToInt32(value, rounded));
        EXPECT_EQ(static_cast<std::int32_t>(std::round(value)), rounded);
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-3e9, 3e9);
    for (int i = 0; i < 100000; ++i) {
        double value = i % 2 ? spread(random) : std::ldexp(spread(random), -static_cast<int>(random() % 40));
        double expected = std::round(value);
        bool inRange = expected >= -2147483648.0 && expected <= 2147483647.0;
        std::int32_t rounded = 0;
        ASSERT_EQ(inRange, roundToInt32(value, rounded)) << value;
        if (inRange) {
            ASSERT_EQ(static_cast<std::int32_t>(expected), rounded) << value;
        }
    }
}

TEST(TmxNumbers, RefusesToRoundWhatLiesOutsideInt32)
{
    const double values[] = {2147483647.5, -2147483648.5, 3e9, -3e9, 1e300, INFINITY, -INFINITY, NAN};
    for (double value : values) {
        std::int32_t rounded = 0;
        EXPECT_FALSE(roundToInt32(value, rounded)) << value;
    }
}

} // namespace

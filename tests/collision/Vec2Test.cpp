// The vector helpers: the formulas, in-place use, and zero vectors that must not yield NaN.
#include "collision/Vec2.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// Results here are exact or one rounding away from the written value.
constexpr float Tolerance = 1e-6f;

// The tolerance is absolute, so this suits small components only. A NaN fails the check, while -0
// passes as 0, which negating a zero component can yield.
void expectVec(const Vec2& expected, const Vec2& actual)
{
    EXPECT_NEAR(expected.x, actual.x, Tolerance);
    EXPECT_NEAR(expected.y, actual.y, Tolerance);
}

// With y growing downwards, (x, y) becomes (y, -x): (3, 4) gives (4, -3), and their dot product is
// 12 - 12 = 0.
TEST(Vec2, PerpendicularPointsLeftOfTheDirectionOnScreen)
{
    struct Case { const char* name; Vec2 d; Vec2 expected; };
    const Case cases[] = {
        {"(3, 4)", {3, 4}, {4, -3}},
        {"right has its normal up", {1, 0}, {0, -1}},
        {"down has its normal right", {0, 1}, {1, 0}},
        {"zero stays zero", {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectVec(c.expected, perpendicular(c.d));
        EXPECT_NEAR(0.0f, dot(c.d, perpendicular(c.d)), Tolerance);
    }
}

TEST(Vec2, LengthDotAndSignedDistance)
{
    EXPECT_NEAR(5.0f, length(Vec2{3, 4}), Tolerance);
    EXPECT_NEAR(0.0f, length(Vec2{0, 0}), Tolerance);
    EXPECT_NEAR(11.0f, dot(Vec2{1, 2}, Vec2{3, 4}), Tolerance);
    // 3 pixels above a left-to-right segment: on its normal side
    EXPECT_NEAR(3.0f, signedDistance(0, Vec2{0, -1}, Vec2{5, -3}), Tolerance);
    // The point lies below the line, against the normal: 0 * 5 + (-1) * 3 = -3.
    EXPECT_NEAR(-3.0f, signedDistance(0, Vec2{0, -1}, Vec2{5, 3}), Tolerance);
    // The first argument is added to the dot product of normal and point: 2 + 3 = 5.
    EXPECT_NEAR(5.0f, signedDistance(2, Vec2{0, -1}, Vec2{5, -3}), Tolerance);
}

TEST(Vec2, LengthSumsInDoublePrecision)
{
    // in float the squares overflow to infinity
    const float big = 1e20f;
    // Neighbouring floats near 1.4e20 lie about 8.8e12 apart, so Tolerance would demand exact
    // equality here; 1e14 allows some eleven steps.
    EXPECT_NEAR(1.41421356e20f, length(Vec2{big, big}), 1e14f);
    EXPECT_TRUE(std::isfinite(length(Vec2{big, big})));
}

TEST(Vec2, ScaleDivideAndSetLength)
{
    struct Case { const char* name; Vec2 v; float len; Vec2 expected; };
    const Case setLengthCases[] = {
        {"shrink (0, -10) to 8", {0, -10}, 8, {0, -8}},
        {"stretch (3, 4) to 10", {3, 4}, 10, {6, 8}},
        {"unit length", {3, 4}, 1, {0.6f, 0.8f}},
    };
    // The direction is kept while the length changes: (0, -10) has length 10, so 8 / 10 scales it
    // to (0, -8).
    for (const Case& c : setLengthCases) {
        SCOPED_TRACE(c.name);
        Vec2 out{};
        setLength(c.v, c.len, out);
        expectVec(c.expected, out);
    }
    Vec2 out{};
    scale(Vec2{3, 4}, 2, out);
    expectVec(Vec2{6, 8}, out);
    divide(Vec2{3, 4}, 5, out);
    expectVec(Vec2{0.6f, 0.8f}, out);
}

// Writing x early must not disturb y. If setLength measured the vector again after storing the new
// x, the in-place result would differ from the separate one.
TEST(Vec2, OutputMayBeTheInput)
{
    Vec2 separate{};
    Vec2 inPlace{3, 4};
    divide(inPlace, 2, separate);
    divide(inPlace, 2, inPlace);
    expectVec(separate, inPlace);

    // The in-place divide left (1.5, 2), so the input is restored before the next pair of calls.
    inPlace = Vec2{3, 4};
    setLength(inPlace, 8, separate);
    setLength(inPlace, 8, inPlace);
    expectVec(separate, inPlace);

    inPlace = Vec2{3, 4};
    scale(inPlace, -2, inPlace);
    expectVec(Vec2{-6, -8}, inPlace);

    // normalising a direction in place, as a segment is built
    Vec2 d{3, 4};
    // length(d) is evaluated before divide starts, so both components are divided by 5 although d
    // is overwritten.
    divide(d, length(d), d);
    expectVec(Vec2{0.6f, 0.8f}, d);
}

// Plain float division would give infinity for 3 / 0 and NaN for 0 / 0. The zero vector has no
// direction to stretch, so setLength must return it as zero whatever length is asked.
TEST(Vec2, ZeroVectorAndZeroDivisorGiveTheZeroVector)
{
    struct Case { const char* name; Vec2 result; };
    Vec2 divided{};
    divide(Vec2{3, 4}, 0, divided);
    Vec2 zeroDivided{};
    divide(Vec2{0, 0}, 0, zeroDivided);
    Vec2 stretched{};
    setLength(Vec2{0, 0}, 8, stretched);
    const Case cases[] = {
        {"divide by zero", divided},
        {"zero divided by zero", zeroDivided},
        {"setLength of the zero vector", stretched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::isfinite(c.result.x) && std::isfinite(c.result.y));
        expectVec(Vec2{0, 0}, c.result);
    }
}

}  // namespace

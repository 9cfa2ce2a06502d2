// The vector operations, each the formula in its header comment.
#include "collision/Vec2.h"

#include <cmath>

void scale(const Vec2& v, float s, Vec2& out)
{
    out.x = s * v.x;
    out.y = s * v.y;
}

void divide(const Vec2& v, float s, Vec2& out)
{
    // zero divisor: a zero-length segment gets no direction rather than NaN
    if (s == 0.0f) {
        out.x = 0.0f;
        out.y = 0.0f;
        return;
    }
    out.x = v.x / s;
    out.y = v.y / s;
}

float dot(const Vec2& a, const Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}

float signedDistance(float offset, const Vec2& normal, const Vec2& p)
{
    return dot(normal, p) + offset;
}

float length(const Vec2& v)
{
    double x = v.x;
    double y = v.y;
    return static_cast<float>(std::sqrt(x * x + y * y));
}

void setLength(const Vec2& v, float len, Vec2& out)
{
    float current = length(v);
    // zero vector: it has no direction to stretch along
    if (current == 0.0f) {
        out.x = 0.0f;
        out.y = 0.0f;
        return;
    }
    scale(v, len / current, out);
}

Vec2 perpendicular(const Vec2& d)
{
    return Vec2{d.y, -d.x};
}

// Two-component float vectors and the few operations the collision geometry needs.
#pragma once

// A vector or point offset in map-view pixels: x grows to the right, y grows downward.
struct Vec2 {
    float x;
    float y;
};

// Every operation that writes `out` reads each component of its input before writing the same component, so
// `out` may be the very vector it reads. A zero divisor or a zero vector yields the zero vector, never NaN.

// out = s * v
void scale(const Vec2& v, float s, Vec2& out);

// out = v / s; the zero vector when s is 0.
void divide(const Vec2& v, float s, Vec2& out);

// a.x * b.x + a.y * b.y
float dot(const Vec2& a, const Vec2& b);

// dot(normal, p) + offset: positive on the side the normal points to.
float signedDistance(float offset, const Vec2& normal, const Vec2& p);

// sqrt(v.x * v.x + v.y * v.y), summed in double precision.
float length(const Vec2& v);

// out = v * (len / length(v)); the zero vector when v is the zero vector.
void setLength(const Vec2& v, float len, Vec2& out);

// (d.y, -d.x): on screen (y down) it points to the left of the direction d.
Vec2 perpendicular(const Vec2& d);

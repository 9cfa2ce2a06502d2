// Writing and reading the texts of the carried properties.
#include "tools/maptool/TmxCarry.h"

#include <cerrno>
#include <cctype>
#include <cstdlib>

// Turns points, shapes and cell codes into compact texts for custom properties and reads them
// back. Each writer puts one space between records and fixed separators inside them, and its
// parser takes the same layout, so a list survives the trip in the same order and an empty list is
// an empty text. The parsers share one strict number reader and clear their output first; when
// they return false, the output holds the records read before the bad one.
const char* const CarryNameProperty = "maptool-name";
const char* const CarryPointsProperty = "maptool-points";
const char* const CarryShapesProperty = "maptool-shapes";
const char* const CarryCellsProperty = "maptool-cells";
const char* const CarryShapeProperty = "maptool-shape";

namespace {

// Reads a decimal integer at p in [low, high] and the separator after it (any of separators, or the end);
// advances p past both. False on anything else.
bool readNumber(const char*& p, long long low, long long high, const char* separators, long long& value)
{
    while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
    // strtoll sets errno only on overflow, so an ERANGE left by an earlier call would refuse a
    // good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || value < low || value > high) return false;
    p = end;
    // The end is accepted after any field. A text cut short fails on the next call instead: for
    // "3" x is 3, then y finds no digits and end == p.
    if (*p == '\0') return true;
    for (const char* s = separators; *s; ++s) {
        if (*p == *s) return ++p, true;
    }
    // Where a space may separate, a newline or tab does too. It is not stepped over here; the skip
    // at the start of the next call takes it.
    return std::isspace(static_cast<unsigned char>(*p)) && std::string(separators).find(' ') != std::string::npos;
}

bool onlySpaceLeft(const char* p)
{
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    return *p == '\0';
}

constexpr long long Int32Low = -2147483648LL;
constexpr long long Int32High = 2147483647LL;

} // namespace

// Points (3,-4) and (10,0) give "3,-4 10,0".
std::string pointsText(const std::vector<CollisionPoint>& points)
{
    std::string text;
    for (const CollisionPoint& p : points) {
        if (!text.empty()) text += ' ';
        text += std::to_string(p.x) + ',' + std::to_string(p.y);
    }
    return text;
}

bool parsePointsText(const char* text, std::vector<CollisionPoint>& points)
{
    points.clear();
    const char* p = text;
    // Trailing blanks end the list cleanly, and each pass consumes a whole record or returns, so
    // the loop ends.
    while (!onlySpaceLeft(p)) {
        long long x, y;
        if (!readNumber(p, Int32Low, Int32High, ",", x) || !readNumber(p, Int32Low, Int32High, " ", y)) return false;
        points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
    return true;
}

std::string shapesText(const std::vector<CollisionShape>& shapes)
{
    std::string text;
    for (const CollisionShape& s : shapes) {
        if (!text.empty()) text += ' ';
        // The reserved fields are written too, so that they come back unchanged.
        text += std::to_string(s.kind) + ',' + std::to_string(s.pointA) + ',' + std::to_string(s.pointB) + ',' +
                std::to_string(s.reserved1) + ',' + std::to_string(s.reserved2);
    }
    return text;
}

bool parseShapesText(const char* text, std::vector<CollisionShape>& shapes)
{
    shapes.clear();
    const char* p = text;
    while (!onlySpaceLeft(p)) {
        long long field[5];
        for (int i = 0; i < 5; ++i) {
            if (!readNumber(p, Int32Low, Int32High, i < 4 ? "," : " ", field[i])) return false;
        }
        CollisionShape shape{};
        shape.kind = static_cast<std::int32_t>(field[0]);
        shape.pointA = static_cast<std::int32_t>(field[1]);
        shape.pointB = static_cast<std::int32_t>(field[2]);
        shape.reserved1 = static_cast<std::int32_t>(field[3]);
        shape.reserved2 = static_cast<std::int32_t>(field[4]);
        shapes.push_back(shape);
    }
    return true;
}

// Cell 5 with code -1 gives "5=-1".
std::string cellsText(const std::vector<CarriedCell>& cells)
{
    std::string text;
    for (const CarriedCell& cell : cells) {
        if (!text.empty()) text += ' ';
        text += std::to_string(cell.index) + '=' + std::to_string(cell.code);
    }
    return text;
}

bool parseCellsText(const char* text, std::vector<CarriedCell>& cells)
{
    cells.clear();
    const char* p = text;
    while (!onlySpaceLeft(p)) {
        long long index, code;
        // No map size is known here: an index is held only to 0 to 2147483647, while the code must
        // fit the 16 bits it is cast to.
        if (!readNumber(p, 0, Int32High, "=", index) || !readNumber(p, -32768, 32767, " ", code)) return false;
        cells.push_back({index, static_cast<std::int16_t>(code)});
    }
    return true;
}

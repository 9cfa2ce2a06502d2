// Writing and reading the texts of the carried properties.
#include "tools/maptool/tmx/TmxCarry.h"

#include <cerrno>
#include <cctype>
#include <cstdlib>

#include "io/Utf8.h"

// Turns collision points, shapes and cell codes into lists of decimal numbers and back, and makes
// text fit for XML attributes. The list parsers share readNumber, which moves one cursor through
// the text, and they stop once only white space is left. Each parser clears its output first and
// fills it as it reads, so after false it may hold the entries before the bad one.
// xmlAttributeText replaces what XML cannot hold, while percentEncoded keeps every byte for
// parsePercentEncoded to restore.
const char* const CarryNameProperty = "maptool-name";
const char* const CarryNameBytesProperty = "maptool-name-bytes";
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
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || value < low || value > high) return false;
    p = end;
    // The end passes even where a comma is due: for "5" as a point, x succeeds and the read of y
    // then finds no digits and fails.
    if (*p == '\0') return true;
    for (const char* s = separators; *s; ++s) {
        if (*p == *s) return ++p, true;
    }
    // Where a space may separate, a newline or tab does too. It is left in place, because the next
    // readNumber or onlySpaceLeft skips it.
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
    // Empty or blank text gives an empty list and true, which matches what pointsText writes for
    // no points.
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
            // The first four fields must end in a comma and the fifth in white space or the end,
            // so a sixth number in a group is refused.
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
        // The code's limits make the int16 cast below exact. The index is not checked against a
        // layer's size, and repeated indices are all kept.
        if (!readNumber(p, 0, Int32High, "=", index) || !readNumber(p, -32768, 32767, " ", code)) return false;
        cells.push_back({index, static_cast<std::int16_t>(code)});
    }
    return true;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// '%' is not plain, so every '%' in encoded text starts an escape.
bool isPlainByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '%'; }

} // namespace

std::string xmlAttributeText(const std::string& text)
{
    std::string safe;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        std::size_t length = decodeUtf8(text.data(), text.size(), i, code);
        bool held = length > 0 && code >= 0x20 && code != 0xFFFE && code != 0xFFFF;
        safe += held ? text.substr(i, length) : Utf8ReplacementCharacter;
        // A byte that does not decode advances by one, so the loop cannot stall and each such byte
        // gets its own replacement.
        i += length > 0 ? length : 1;
    }
    return safe;
}

std::string percentEncoded(const std::string& text)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (isPlainByte(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            // The byte is unsigned, so both indices stay in 0 to 15: 0xE9 gives 14 and 9, written
            // "%E9".
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 15];
        }
    }
    return encoded;
}

bool parsePercentEncoded(const char* text, std::string& bytes)
{
    bytes.clear();
    for (const char* p = text; *p; ++p) {
        if (*p != '%') {
            if (!isPlainByte(static_cast<unsigned char>(*p))) return false;
            bytes += *p;
            continue;
        }
        // The second digit is read only after a valid first one, so a '%' ending the text never
        // leads past the terminator.
        int high = hexValue(p[1]), low = high < 0 ? -1 : hexValue(p[2]);
        if (low < 0) return false;
        bytes += static_cast<char>(high << 4 | low);
        p += 2;
    }
    return true;
}

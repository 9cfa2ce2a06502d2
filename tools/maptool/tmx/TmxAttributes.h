// Numbers in TMX attributes read strictly: the whole text as a number in range, or a reason that names both.
#pragma once
#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

// The whole number text spells, an optional sign and decimal digits and nothing else, when it lies in
// [low, high]; false otherwise.
bool parseWholeNumber(const char* text, long long low, long long high, long long& value);

// The attribute name of element as a whole number in [low, high]; fallback when it is missing. False with a
// reason such as `<map> width="16.5" is not a whole number` or `... is out of range` otherwise.
bool readWholeAttribute(const tinyxml2::XMLElement* element, const char* name, long long low, long long high,
                        long long fallback, long long& value, std::string& reason);

// The attribute name of element as a finite decimal number (sign, digits, a point, an exponent); fallback when
// it is missing. False with a reason that names the element, the attribute and its text otherwise.
bool readDecimalAttribute(const tinyxml2::XMLElement* element, const char* name, double fallback, double& value,
                          std::string& reason);

// The number at text (NUL-terminated, end its terminator) exactly as std::strtod reads it in the C locale: its
// value, and where it ends, text itself when no number starts there. Plain decimals take std::from_chars, which
// rounds as strtod does and is several times faster; hex, inf, nan, a leading '+' or space and values out of
// range are left to strtod.
const char* readStrtodNumber(const char* text, const char* end, double& value);

// value rounded to the nearest whole number, halves away from zero, as std::round does; false when that lies
// outside the int32 range or value is not finite. Inline: an import rounds two numbers per vertex.
inline bool roundToInt32(double value, std::int32_t& rounded)
{
    // the halves just outside the range round out of it; NaN fails both comparisons
    if (!(value > -2147483648.5 && value < 2147483647.5)) return false;
    std::int64_t whole = static_cast<std::int64_t>(value);
    // exact: the part of a double below its point is a double too
    double fraction = value - static_cast<double>(whole);
    if (fraction >= 0.5) ++whole;
    else if (fraction <= -0.5) --whole;
    rounded = static_cast<std::int32_t>(whole);
    return true;
}

// text for a reason or a warning, so that it stays one readable line: what XML cannot hold (control characters,
// bytes that are not UTF-8) shown as U+FFFD, DEL as '?', and cut after about 40 bytes at a character boundary.
std::string shownText(const char* text);

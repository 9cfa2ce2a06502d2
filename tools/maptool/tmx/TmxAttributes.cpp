// Strict reading of the numbers in TMX attributes: tinyxml2's own readers take "16.5" as 16 and wrap huge values.
#include "tools/maptool/tmx/TmxAttributes.h"

#include <tinyxml2.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tools/maptool/tmx/TmxCarry.h"

namespace {

constexpr std::size_t ShownBytes = 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text after the digits at p, which must hold at least one.
const char* skipDigits(const char* p, bool& any)
{
    any = isDigit(*p);
    while (isDigit(*p)) ++p;
    return p;
}

// True when text is [sign] digits [. digits] [e [sign] digits], digits on at least one side of the point.
bool isDecimalText(const char* text)
{
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    bool whole = false, fraction = false;
    p = skipDigits(p, whole);
    if (*p == '.') p = skipDigits(p + 1, fraction);
    if (!whole && !fraction) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        bool exponent = false;
        p = skipDigits(p, exponent);
        if (!exponent) return false;
    }
    return *p == '\0';
}

std::string attributeText(const tinyxml2::XMLElement* element, const char* name, const char* text)
{
    return std::string("<") + element->Name() + "> " + name + "=\"" + shownText(text) + "\"";
}

} // namespace

std::string shownText(const char* text)
{
    // whatever XML cannot hold is U+FFFD already; DEL is the one control character left
    std::string shown = xmlAttributeText(text);
    for (char& c : shown) c = c == 0x7F ? '?' : c;
    if (shown.size() <= ShownBytes) return shown;
    std::size_t cut = ShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut; // not inside a character
    return shown.substr(0, cut) + "...";
}

const char* readStrtodNumber(const char* text, const char* end, double& value)
{
    const char* digits = *text == '-' ? text + 1 : text;
    if (isDigit(*digits)) {
        std::from_chars_result read = std::from_chars(text, end, value);
        // a hex number ("0x1p4") stops from_chars at its x; a value out of range is not stored
        if (read.ec == std::errc{} && *read.ptr != 'x' && *read.ptr != 'X') return read.ptr;
    }
    char* stop = nullptr;
    value = std::strtod(text, &stop);
    return stop;
}

bool parseWholeNumber(const char* text, long long low, long long high, long long& value)
{
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    if (*skipDigits(p, digits) != '\0' || !digits) return false;
    errno = 0;
    long long parsed = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool readWholeAttribute(const tinyxml2::XMLElement* element, const char* name, long long low, long long high,
                        long long fallback, long long& value, std::string& reason)
{
    const char* text = element->Attribute(name);
    if (!text) return value = fallback, true;
    if (parseWholeNumber(text, low, high, value)) return true;
    long long unbounded;
    bool whole = parseWholeNumber(text, -9223372036854775807LL - 1, 9223372036854775807LL, unbounded);
    // a run of digits past long long is out of range too, not "not a number"
    bool digits = !whole && isDecimalText(text) && std::string(text).find_first_of(".eE") == std::string::npos;
    reason = attributeText(element, name, text) +
             (whole || digits ? " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")"
                              : " is not a whole number");
    return false;
}

bool readDecimalAttribute(const tinyxml2::XMLElement* element, const char* name, double fallback, double& value,
                          std::string& reason)
{
    const char* text = element->Attribute(name);
    if (!text) return value = fallback, true;
    if (!isDecimalText(text)) return reason = attributeText(element, name, text) + " is not a number", false;
    value = std::strtod(text, nullptr);
    if (!std::isfinite(value)) return reason = attributeText(element, name, text) + " is out of range", false;
    return true;
}

// Numbers in TMX attributes read strictly: the whole text as a number in range, or a reason that names both.
#pragma once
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

// text for a reason or a warning, so that it stays one readable line: what XML cannot hold (control characters,
// bytes that are not UTF-8) shown as U+FFFD, DEL as '?', and cut after about 40 bytes at a character boundary.
std::string shownText(const char* text);

// Decoding UTF-8 one character at a time.
#include "io/Utf8.h"

const char* const Utf8ReplacementCharacter = "\xEF\xBF\xBD";

std::size_t decodeUtf8(const char* text, std::size_t size, std::size_t at, char32_t& code)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return code = lead, 1;
    std::size_t more = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
    if (more == 0 || size - at <= more) return 0; // no such lead byte, or cut short by the end
    char32_t decoded = lead & (0x3F >> more);
    for (std::size_t k = 1; k <= more; ++k) {
        unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        decoded = decoded << 6 | (next & 0x3F);
    }
    const char32_t smallest[4] = {0, 0x80, 0x800, 0x10000}; // below these the form is overlong
    if (decoded < smallest[more] || decoded > 0x10FFFF || (decoded >= 0xD800 && decoded <= 0xDFFF)) return 0;
    code = decoded;
    return more + 1;
}

std::size_t utf8SequenceLength(const char* text, std::size_t size, std::size_t at)
{
    char32_t code;
    return decodeUtf8(text, size, at, code);
}

// Base64 encoding and decoding of layer data.
#include "tools/maptool/tmx/Base64.h"

#include <cctype>

namespace {

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of c, or -1 outside the alphabet.
int sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::string base64Encode(const std::vector<unsigned char>& bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = bytes[i] << 16;
        if (i + 1 < bytes.size()) value |= bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) value |= bytes[i + 2];
        text += Alphabet[value >> 18 & 63];
        text += Alphabet[value >> 12 & 63];
        text += i + 1 < bytes.size() ? Alphabet[value >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? Alphabet[value & 63] : '=';
    }
    return text;
}

bool base64Decode(const char* text, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    unsigned value = 0;
    int bits = 0;
    std::size_t symbols = 0, padding = 0;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (std::isspace(c)) continue;
        // padding ends the data: only more padding may follow it
        if (c == '=') {
            ++padding;
            continue;
        }
        int six = sextet(c);
        if (six < 0 || padding > 0) return false;
        ++symbols;
        value = (value << 6) | static_cast<unsigned>(six);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>(value >> bits));
        }
    }
    // one symbol alone holds no whole byte; padding, when there, fills the last group of four exactly
    if (symbols % 4 == 1) return false;
    return padding == 0 || (padding <= 2 && (symbols + padding) % 4 == 0);
}

// Text as a JSON string.
#include "tools/maptool/files/JsonText.h"

#include <cstdio>

#include "io/Utf8.h"

// Walks the text one UTF-8 sequence at a time, so a multi-byte character is copied whole and only
// single bytes are escaped.
std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            quoted += "\\ufffd";
            // Only the bad byte is skipped, so a well-formed sequence right after it is kept.
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted.append(text, at, length);
        }
        at += length;
    }
    return quoted + "\"";
}

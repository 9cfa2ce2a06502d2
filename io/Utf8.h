// Decoding UTF-8 one character at a time, the one rule of well-formed text for every reader and writer.
#pragma once
#include <cstddef>
#include <string>

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at text[at], with its code point in code, or 0
// (code unchanged) when none starts there: a stray continuation byte, a lead byte no sequence has (0xC0, 0xC1,
// 0xF5 to 0xFF), an overlong form, a surrogate (U+D800 to U+DFFF), a code point past U+10FFFF, or a sequence cut
// short by the end of the text or by a byte that does not continue it. at must be below size.
std::size_t decodeUtf8(const char* text, std::size_t size, std::size_t at, char32_t& code);

// decodeUtf8 without the code point.
std::size_t utf8SequenceLength(const char* text, std::size_t size, std::size_t at);

// utf8SequenceLength of text[at]; at must be below text.size().
inline std::size_t utf8SequenceLength(const std::string& text, std::size_t at)
{
    return utf8SequenceLength(text.data(), text.size(), at);
}

// The replacement character U+FFFD in UTF-8, what a byte that starts no well-formed sequence is shown as.
extern const char* const Utf8ReplacementCharacter;

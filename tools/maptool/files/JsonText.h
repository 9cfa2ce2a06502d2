// Text as a JSON string, the one rule every JSON output of maptool follows.
#pragma once
#include <string>

// text as a JSON string literal, valid UTF-8 JSON whatever the bytes (a file name need not be UTF-8): well-formed
// UTF-8 is kept as it is; quotes and backslashes get a backslash; control characters below 0x20 and DEL are
// written \u00XX; each byte that begins no well-formed UTF-8 sequence becomes \ufffd, the replacement character.
std::string jsonString(const std::string& text);

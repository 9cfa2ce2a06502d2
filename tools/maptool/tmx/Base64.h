// Base64 as Tiled's layer data uses it: the standard alphabet with '=' padding.
#pragma once
#include <string>
#include <vector>

// The base64 text of bytes.
std::string base64Encode(const std::vector<unsigned char>& bytes);

// Decodes text, skipping white space; false when it holds any other character outside the alphabet, anything but
// padding after padding, padding that does not end a group of four, or a lone symbol at the end.
bool base64Decode(const char* text, std::vector<unsigned char>& bytes);

// Reading a file whole, and writing one whole or not at all.
#pragma once
#include <string>
#include <vector>

// Reads every byte of the file at path into bytes; false (bytes empty) when it cannot be opened.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// Writes bytes to a temporary file beside path and renames it over path once every byte was written and the
// file closed. False when any step fails: then the temporary file is gone and the old file at path is untouched.
bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);

// The name of the temporary file that writeWholeFile uses for path.
std::string temporaryPathFor(const std::string& path);

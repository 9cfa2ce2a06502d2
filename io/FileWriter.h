// Writing one file whole or not at all: bytes go to a temporary file beside it, which replaces it only at the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// An open temporary file for path. failed turns true at the first write that did not reach the file;
// from then on writes do nothing and closing gives up.
struct FileWriter {
    std::string path;
    std::string temporary;
    std::FILE* file = nullptr;
    bool failed = false;
};

// Opens the temporary file for path; false when it cannot be created (the directory is missing or unwritable).
bool openFileWriter(FileWriter& writer, const std::string& path);

// Appends size bytes.
void writeFileBytes(FileWriter& writer, const void* bytes, std::size_t size);

// Appends count 16-bit values, least significant byte first.
void writeFileInt16s(FileWriter& writer, const std::int16_t* values, std::size_t count);

// Closes the temporary file and renames it over path when every byte was written; otherwise removes it and
// leaves the old file at path untouched. True when path now holds exactly the bytes written.
bool closeFileWriter(FileWriter& writer);

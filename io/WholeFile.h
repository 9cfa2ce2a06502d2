// Reading a file whole, and writing one whole or not at all.
#pragma once
#include <string>
#include <vector>

#include "io/FileWriter.h"
#include "io/ReadableFile.h"

// Reads the file at path whole through the checked open (readReadableFile, at most maxBytes): false, bytes empty,
// when nothing is there or it is refused, a FIFO or device never waited on.
bool readWholeFile(const std::string& path, std::uint64_t maxBytes, std::vector<unsigned char>& bytes);

// Replaces the file at path (or the file its link names) with bytes through a FileWriter; true when they are in
// place and on the disk. *outcome, when given, gets the errno of the first failure and whether the file was
// replaced all the same. A failure before the rename leaves the old file untouched and no temporary file.
bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, WriteOutcome* outcome = nullptr);

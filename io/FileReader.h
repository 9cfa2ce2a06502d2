// Reading runs of little-endian values straight from an open file into memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads up to count 16-bit values, least significant byte first, into values; returns the number of bytes read.
// Values past the end of the file are left as they were; a value cut after its first byte gets that byte as
// its low byte and keeps its old high byte.
std::size_t readFileInt16s(std::FILE* file, std::int16_t* values, std::size_t count);

// A Git LFS pointer: the small text file git leaves in place of a file whose content LFS never fetched.
#pragma once
#include <cstddef>
#include <string>

// The first line of every LFS pointer, as its format gives it.
constexpr const char* LfsPointerFirstLine = "version https://git-lfs.github.com/spec/v1\n";

// True when the count bytes at bytes begin as an LFS pointer does.
bool startsAsLfsPointer(const unsigned char* bytes, std::size_t count);

// True when the regular file at path is an LFS pointer; false when it is not, or cannot be read.
bool isLfsPointerFile(const std::string& path);

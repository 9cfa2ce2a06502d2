// A 64-bit hash of a file's bytes, fed in pieces as they are written: it tells a whole file from a torn or foreign
// one. It is no defence against a file made on purpose to match.
#pragma once
#include <cstddef>
#include <cstdint>

// Invariant: lanes hold the mix of every whole 32-byte stripe fed so far; pending holds the pendingSize (< 32)
// bytes fed after them; total counts every byte fed. The value depends only on the bytes, never on the pieces.
struct ContentHash {
    std::uint64_t lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                              0x082EFA98EC4E6C89ull};
    unsigned char pending[32] = {};
    std::size_t pendingSize = 0;
    std::uint64_t total = 0;
};

// Feeds size bytes.
void addContentBytes(ContentHash& hash, const void* bytes, std::size_t size);

// The hash of every byte fed so far; feeding may go on afterwards.
std::uint64_t contentHashValue(const ContentHash& hash);

// The hash of size bytes at once.
std::uint64_t contentHashOf(const void* bytes, std::size_t size);

// Four independent multiply-rotate lanes over 32-byte stripes, so that a large file hashes at memory speed; the
// tail and the length are folded in at the end.
#include "io/ContentHash.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t MultiplierA = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t MultiplierB = 0xC2B2AE3D27D4EB4Full;
constexpr std::size_t StripeBytes = 32;

// x rotated left by r bits (0 < r < 64).
std::uint64_t rotateLeft(std::uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// The 8 bytes at p, least significant first, whatever the host's order.
std::uint64_t loadWord(const unsigned char* p)
{
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
    return word;
}

// splitmix64's finaliser: every input bit reaches every output bit.
std::uint64_t avalanche(std::uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t mixWord(std::uint64_t lane, std::uint64_t word)
{
    return rotateLeft(lane + word * MultiplierB, 31) * MultiplierA;
}

void mixStripe(std::uint64_t* lanes, const unsigned char* stripe)
{
    for (int i = 0; i < 4; ++i) lanes[i] = mixWord(lanes[i], loadWord(stripe + 8 * i));
}

} // namespace

void addContentBytes(ContentHash& hash, const void* bytes, std::size_t size)
{
    // nothing fed (bytes may then be null, which memcpy must not see)
    if (size == 0) return;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    hash.total += size;
    // fill the stripe begun by an earlier piece first
    if (hash.pendingSize > 0) {
        std::size_t taken = std::min(size, StripeBytes - hash.pendingSize);
        std::memcpy(hash.pending + hash.pendingSize, p, taken);
        hash.pendingSize += taken;
        p += taken;
        size -= taken;
        if (hash.pendingSize < StripeBytes) return;
        mixStripe(hash.lanes, hash.pending);
        hash.pendingSize = 0;
    }
    for (; size >= StripeBytes; p += StripeBytes, size -= StripeBytes) mixStripe(hash.lanes, p);
    std::memcpy(hash.pending, p, size);
    hash.pendingSize = size;
}

std::uint64_t contentHashValue(const ContentHash& hash)
{
    std::uint64_t value = hash.total * MultiplierA;
    for (int i = 0; i < 4; ++i) value = mixWord(value ^ rotateLeft(hash.lanes[i], 7 + 13 * i), hash.lanes[i]);
    // the tail: whole words, then the bytes left, each with its place so that zeros still count
    std::size_t at = 0;
    for (; at + 8 <= hash.pendingSize; at += 8) value = mixWord(value, loadWord(hash.pending + at));
    for (; at < hash.pendingSize; ++at) value = mixWord(value, hash.pending[at] + (std::uint64_t(at) << 8));
    return avalanche(value);
}

std::uint64_t contentHashOf(const void* bytes, std::size_t size)
{
    ContentHash hash;
    addContentBytes(hash, bytes, size);
    return contentHashValue(hash);
}

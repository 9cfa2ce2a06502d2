// The one open-addressing table: 64-bit keys to the first int32 value put under each, for indexes of big maps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Two int32 values as one key, high in the upper half: a place (x, y), or a shape key's two points.
inline std::uint64_t firstIndexPairKey(std::int32_t high, std::int32_t low)
{
    return std::uint64_t{static_cast<std::uint32_t>(high)} << 32 | static_cast<std::uint32_t>(low);
}

// One slot of a FirstIndexTable: key and value side by side, so that a probe touches one cache line.
struct FirstIndexSlot {
    std::uint64_t key;
    std::int32_t value;  // -1 marks an empty slot
};

// A table from 64-bit keys to non-negative int32 values, open addressing with linear probing. A key keeps the
// first value put under it. Grows to stay at most half full.
struct FirstIndexTable {
    std::vector<FirstIndexSlot> slots;
    std::size_t count = 0;
};

// The value under key, or -1.
std::int32_t findFirstIndex(const FirstIndexTable& table, std::uint64_t key);

// Makes room for count keys in all, so that putting them never grows the table.
void reserveFirstIndex(FirstIndexTable& table, std::size_t count);

// Puts value (0 or more) under key unless the key holds a value already; returns the value the key now holds.
std::int32_t putFirstIndex(FirstIndexTable& table, std::uint64_t key, std::int32_t value);

// The 64-bit finaliser that spreads neighbouring points and indices over the whole table.
inline std::uint64_t mixedFirstIndexKey(std::uint64_t key)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    return key ^ (key >> 33);
}

// The slot where a probe for key starts; the start of the slots when there are none. Meant for prefetching
// (a function that only prefetched would be dropped by the compiler as having no effect).
inline const FirstIndexSlot* firstIndexHomeSlot(const FirstIndexTable& table, std::uint64_t key)
{
    if (table.slots.empty()) return table.slots.data();
    return table.slots.data() + (mixedFirstIndexKey(key) & (table.slots.size() - 1));
}

// Open addressing with linear probing, grown to stay at most half full.
#include "collision/FirstIndexTable.h"

#include <utility>

#include "io/LargePages.h"

namespace {

std::size_t firstIndexSlotOf(const FirstIndexTable& table, std::uint64_t key)
{
    std::size_t mask = table.slots.size() - 1;
    std::size_t slot = mixedFirstIndexKey(key) & mask;
    while (table.slots[slot].value >= 0 && table.slots[slot].key != key) slot = (slot + 1) & mask;
    return slot;
}

// Rehashes table into size slots, a power of two that holds its keys at most half full.
void resizeFirstIndex(FirstIndexTable& table, std::size_t size)
{
    FirstIndexTable larger;
    // probes land anywhere in the table: large pages spare them most address-translation misses
    larger.slots.reserve(size);
    adviseLargePages(larger.slots.data(), size * sizeof(FirstIndexSlot));
    larger.slots.assign(size, FirstIndexSlot{0, -1});
    for (const FirstIndexSlot& slot : table.slots) {
        if (slot.value >= 0) larger.slots[firstIndexSlotOf(larger, slot.key)] = slot;
    }
    larger.count = table.count;
    table = std::move(larger);
}

} // namespace

std::int32_t findFirstIndex(const FirstIndexTable& table, std::uint64_t key)
{
    if (table.slots.empty()) return -1;
    return table.slots[firstIndexSlotOf(table, key)].value;
}

void reserveFirstIndex(FirstIndexTable& table, std::size_t count)
{
    std::size_t size = table.slots.empty() ? 64 : table.slots.size();
    while (size < 2 * count) size *= 2;
    if (size > table.slots.size()) resizeFirstIndex(table, size);
}

std::int32_t putFirstIndex(FirstIndexTable& table, std::uint64_t key, std::int32_t value)
{
    if (2 * (table.count + 1) > table.slots.size())
        resizeFirstIndex(table, table.slots.empty() ? 64 : 2 * table.slots.size());
    FirstIndexSlot& slot = table.slots[firstIndexSlotOf(table, key)];
    if (slot.value >= 0) return slot.value;
    slot = FirstIndexSlot{key, value};
    ++table.count;
    return value;
}

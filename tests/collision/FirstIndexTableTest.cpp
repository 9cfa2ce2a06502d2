// The open-addressing table: the first value put under a key stays, through the table's growth.
#include "collision/FirstIndexTable.h"

#include <gtest/gtest.h>

namespace {

TEST(FirstIndexTable, KeepsTheFirstValueOfAKey)
{
    FirstIndexTable table;
    EXPECT_EQ(-1, findFirstIndex(table, 7));
    EXPECT_EQ(3, putFirstIndex(table, 7, 3));
    EXPECT_EQ(3, putFirstIndex(table, 7, 9));
    for (std::int32_t i = 0; i < 1000; ++i) putFirstIndex(table, 1000 + static_cast<std::uint64_t>(i) * 4096, i);
    EXPECT_EQ(3, findFirstIndex(table, 7));
    EXPECT_EQ(999, findFirstIndex(table, 1000 + 999ull * 4096));
    EXPECT_EQ(-1, findFirstIndex(table, 8));
}

} // namespace

// The lost display's ending, in child processes since it ends the one it runs in: when the rescue runs, whether it
// is told the work is whole, and that waiting for the work is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/DisplayLoss.h"

namespace {

const char LostLine[] = "Lost the display :7 \\(its X connection broke\\)\\.\n";

// Says on stderr what it was told, so that the parent sees it.
void reportingRescue(bool betweenPasses)
{
    std::fprintf(stderr, "rescue, between passes: %s\n", betweenPasses ? "yes" : "no");
}

class DisplayLossTest : public testing::Test {
protected:
    // The cases start threads in the child: it is started afresh rather than forked from a running test.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(DisplayLossTest, OutsideTheScreenWorkTheRescueSavesWholeWork)
{
    EXPECT_EXIT(
        {
            installLostDisplayEnding(reportingRescue);
            endOnLostDisplay(":7");
        },
        testing::ExitedWithCode(1), std::string(LostLine) + "rescue, between passes: yes\n$");
}

// The thread that meets the lost display in the middle of a change is the only one that could finish it.
TEST_F(DisplayLossTest, InsideItsOwnScreenWorkTheRescueKeepsTheWorkAside)
{
    EXPECT_EXIT(
        {
            installLostDisplayEnding(reportingRescue);
            ScreenWork work;
            endOnLostDisplay(":7");
        },
        testing::ExitedWithCode(1), std::string(LostLine) + "rescue, between passes: no\n$");
}

// As the main loop does when the input thread loses the display during a save on close: the ending waits for it.
TEST_F(DisplayLossTest, TheRescueWaitsForTheMainLoopsWorkToEnd)
{
    EXPECT_EXIT(
        {
            installLostDisplayEnding(reportingRescue);
            std::atomic<bool> holding{false};
            std::thread mainLoop([&holding] {
                ScreenWork work;
                holding.store(true);
                while (!displayLost()) std::this_thread::yield();
            });
            while (!holding.load()) std::this_thread::yield();
            endOnLostDisplay(":7");
        },
        testing::ExitedWithCode(1), std::string(LostLine) + "rescue, between passes: yes\n$");
}

TEST_F(DisplayLossTest, WorkThatNeverEndsIsNotWaitedForLongerThanTheBound)
{
    EXPECT_EXIT(
        {
            installLostDisplayEnding(reportingRescue);
            std::atomic<bool> holding{false};
            std::thread stuck([&holding] {
                ScreenWork work;
                holding.store(true);
                awaitLostDisplayEnding();
            });
            while (!holding.load()) std::this_thread::yield();
            endOnLostDisplay(":7", 50);
        },
        testing::ExitedWithCode(1),
        std::string(LostLine) + "Nothing was saved: the program was still busy after 50 ms\\.\n$");
}

// The ending signals: each sets the flag the main loop reads and leaves the process running; one ignored at
// start stays ignored.
#include <gtest/gtest.h>

#include <csignal>

#include "app/EndSignals.h"

namespace {

struct SignalCase {
    const char* name;
    int signal;
};

const SignalCase endingSignals[] = {
    {"SIGTERM", SIGTERM},
    {"SIGHUP", SIGHUP},
    {"SIGINT", SIGINT},
};

void restoreDefaults()
{
    for (const SignalCase& c : endingSignals) signal(c.signal, SIG_DFL);
    endRequested.store(false);
}

class EndSignalsTest : public testing::Test {
protected:
    void SetUp() override { restoreDefaults(); }
    void TearDown() override { restoreDefaults(); }
};

}  // namespace

TEST_F(EndSignalsTest, EachEndingSignalOnlySetsTheFlag)
{
    ASSERT_TRUE(installEndHandlers(readStartingSignals()));
    for (const SignalCase& c : endingSignals) {
        endRequested.store(false);
        ASSERT_EQ(raise(c.signal), 0) << c.name;
        EXPECT_TRUE(endRequested.load()) << c.name;
    }
}

// A handler installed by someone else in between (as allegro_init does) is replaced.
TEST_F(EndSignalsTest, HandlersInstalledAfterOthersReplaceThem)
{
    StartingSignals starting = readStartingSignals();
    for (const SignalCase& c : endingSignals) signal(c.signal, [](int) { abort(); });
    ASSERT_TRUE(installEndHandlers(starting));
    for (const SignalCase& c : endingSignals) {
        endRequested.store(false);
        ASSERT_EQ(raise(c.signal), 0) << c.name;
        EXPECT_TRUE(endRequested.load()) << c.name;
    }
}

struct IgnoredCase {
    const char* name;
    int ignored;
    bool StartingSignals::*field;
};

TEST_F(EndSignalsTest, ASignalIgnoredAtStartStaysIgnored)
{
    const IgnoredCase cases[] = {
        {"nohup: SIGHUP", SIGHUP, &StartingSignals::hangupIgnored},
        {"background job: SIGINT", SIGINT, &StartingSignals::interruptIgnored},
        {"SIGTERM", SIGTERM, &StartingSignals::terminateIgnored},
    };
    for (const IgnoredCase& c : cases) {
        restoreDefaults();
        signal(c.ignored, SIG_IGN);
        StartingSignals starting = readStartingSignals();
        EXPECT_TRUE(starting.*c.field) << c.name;
        signal(c.ignored, [](int) { abort(); });  // what the library's start-up does in between
        ASSERT_TRUE(installEndHandlers(starting)) << c.name;
        ASSERT_EQ(raise(c.ignored), 0) << c.name;
        EXPECT_FALSE(endRequested.load()) << c.name;
        for (const SignalCase& other : endingSignals) {
            if (other.signal == c.ignored) continue;
            ASSERT_EQ(raise(other.signal), 0) << c.name << ", then " << other.name;
            EXPECT_TRUE(endRequested.load()) << c.name << ", then " << other.name;
            endRequested.store(false);
        }
    }
}

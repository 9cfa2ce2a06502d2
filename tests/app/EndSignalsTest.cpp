// The ending signals: each sets the flag the main loop reads and leaves the process running; one ignored at
// start stays ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <vector>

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

namespace {

// Every other signal whose default action ends the process, as man 7 signal lists them: a table of its own, so
// that it checks the program's list. The real-time signals are added by number.
std::vector<SignalCase> otherEndingSignals()
{
    std::vector<SignalCase> signals = {
        {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},     {"SIGPIPE", SIGPIPE},   {"SIGALRM", SIGALRM},
        {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGXCPU", SIGXCPU},   {"SIGXFSZ", SIGXFSZ},
        {"SIGSTKFLT", SIGSTKFLT}, {"SIGPWR", SIGPWR},   {"SIGIO", SIGIO},       {"SIGTRAP", SIGTRAP},
        {"SIGSYS", SIGSYS},
    };
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back({"a real-time signal", signal});
    return signals;
}

const SignalCase keptSignals[] = {
    {"SIGQUIT", SIGQUIT}, {"SIGABRT", SIGABRT}, {"SIGSEGV", SIGSEGV},
    {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE},   {"SIGILL", SIGILL},
};

void libraryHandler(int)
{
    abort();
}

// Puts the other ending signals back to their defaults, and the kept ones to what they were (a sanitizer's
// handlers, say), around each test.
class MoreSignalsTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < KeptSignalCount; ++i) sigaction(keptSignals[i].signal, nullptr, &keptBefore[i]);
        resetOthers();
    }
    void TearDown() override
    {
        for (int i = 0; i < KeptSignalCount; ++i) sigaction(keptSignals[i].signal, &keptBefore[i], nullptr);
        resetOthers();
    }
    void resetOthers()
    {
        restoreDefaults();
        for (const SignalCase& c : otherEndingSignals()) signal(c.signal, SIG_DFL);
    }

    struct sigaction keptBefore[KeptSignalCount];
};

bool sameHandler(const struct sigaction& a, const struct sigaction& b)
{
    return a.sa_handler == b.sa_handler;
}

}  // namespace

TEST_F(MoreSignalsTest, EveryOtherEndingSignalOnlySetsTheFlag)
{
    StartingSignals starting = readStartingSignals();
    for (const SignalCase& c : otherEndingSignals()) signal(c.signal, libraryHandler);
    ASSERT_TRUE(installEndHandlers(starting));
    for (const SignalCase& c : otherEndingSignals()) {
        endRequested.store(false);
        ASSERT_EQ(raise(c.signal), 0) << c.name << " " << c.signal;
        EXPECT_TRUE(endRequested.load()) << c.name << " " << c.signal;
    }
}

TEST_F(MoreSignalsTest, TheProgramsListIsExactlyTheEndingSignals)
{
    std::vector<int> expected;
    for (const SignalCase& c : endingSignals) expected.push_back(c.signal);
    for (const SignalCase& c : otherEndingSignals()) expected.push_back(c.signal);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(savingSignals(), expected);
}

TEST_F(MoreSignalsTest, AnOtherSignalIgnoredAtStartStaysIgnored)
{
    for (const SignalCase& c : otherEndingSignals()) {
        resetOthers();
        signal(c.signal, SIG_IGN);
        StartingSignals starting = readStartingSignals();
        signal(c.signal, libraryHandler);
        ASSERT_TRUE(installEndHandlers(starting)) << c.name;
        ASSERT_EQ(raise(c.signal), 0) << c.name << " " << c.signal;
        EXPECT_FALSE(endRequested.load()) << c.name << " " << c.signal;
        ASSERT_EQ(raise(SIGUSR1 == c.signal ? SIGUSR2 : SIGUSR1), 0) << c.name;
        EXPECT_TRUE(endRequested.load()) << "another signal, after " << c.name;
    }
}

// What the library's start-up put on them is undone: each has again its default, or stays ignored.
TEST_F(MoreSignalsTest, KeptSignalsGetBackTheirStartingAction)
{
    for (bool ignoredAtStart : {false, true}) {
        for (const SignalCase& c : keptSignals) signal(c.signal, ignoredAtStart ? SIG_IGN : SIG_DFL);
        StartingSignals starting = readStartingSignals();
        for (const SignalCase& c : keptSignals) signal(c.signal, libraryHandler);
        ASSERT_TRUE(installEndHandlers(starting));
        for (const SignalCase& c : keptSignals) {
            struct sigaction now = {};
            ASSERT_EQ(sigaction(c.signal, nullptr, &now), 0) << c.name;
            EXPECT_EQ(now.sa_handler, ignoredAtStart ? SIG_IGN : SIG_DFL) << c.name;
        }
    }
}

// A handler in place at start, as a sanitizer's on SIGSEGV, is put back as it was.
TEST_F(MoreSignalsTest, AKeptSignalsStartingHandlerIsPutBack)
{
    StartingSignals starting = readStartingSignals();
    for (const SignalCase& c : keptSignals) signal(c.signal, libraryHandler);
    ASSERT_TRUE(installEndHandlers(starting));
    for (int i = 0; i < KeptSignalCount; ++i) {
        struct sigaction now = {};
        ASSERT_EQ(sigaction(keptSignals[i].signal, nullptr, &now), 0) << keptSignals[i].name;
        EXPECT_TRUE(sameHandler(now, keptBefore[i])) << keptSignals[i].name;
    }
}

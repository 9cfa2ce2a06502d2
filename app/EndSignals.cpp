// The handler of the ending signals: it only sets a flag that the main loop reads.
#include "app/EndSignals.h"

#include <signal.h>

static_assert(ATOMIC_BOOL_LOCK_FREE == 2, "the signal handler needs a lock-free flag");

std::atomic<bool> endRequested{false};

namespace {

void requestEnd(int)
{
    endRequested.store(true, std::memory_order_relaxed);
}

bool ignoredNow(int signal)
{
    struct sigaction current = {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool install(int signal, bool ignored)
{
    struct sigaction action = {};
    action.sa_handler = ignored ? SIG_IGN : requestEnd;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a library call the signal interrupts goes on; the loop notices the flag on its next pass.
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

StartingSignals readStartingSignals()
{
    StartingSignals starting;
    starting.hangupIgnored = ignoredNow(SIGHUP);
    starting.interruptIgnored = ignoredNow(SIGINT);
    starting.terminateIgnored = ignoredNow(SIGTERM);
    return starting;
}

bool installEndHandlers(const StartingSignals& starting)
{
    bool installed = install(SIGHUP, starting.hangupIgnored);
    installed = install(SIGINT, starting.interruptIgnored) && installed;
    return install(SIGTERM, starting.terminateIgnored) && installed;
}

// The handler of the ending signals: it only sets a flag that the main loop reads.
#include "app/EndSignals.h"

#include <iterator>

static_assert(ATOMIC_BOOL_LOCK_FREE == 2, "the signal handler needs a lock-free flag");
static_assert(NSIG - 1 <= 64, "otherIgnored has a bit for each signal");

std::atomic<bool> endRequested{false};

namespace {

// The fixed-numbered ending signals, ascending; the real-time ones follow, numbered only at run time.
const int NumberedEndingSignals[] = {SIGHUP,  SIGINT,    SIGTRAP,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                     SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

void requestEnd(int)
{
    endRequested.store(true, std::memory_order_relaxed);
}

bool ignoredNow(int signal)
{
    struct sigaction current = {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

std::uint64_t signalBit(int signal)
{
    return std::uint64_t{1} << (signal - 1);
}

// Whether starting says the signal was ignored: by name for the three a shell sets, by bit for the others.
bool ignoredAtStart(const StartingSignals& starting, int signal)
{
    if (signal == SIGHUP) return starting.hangupIgnored;
    if (signal == SIGINT) return starting.interruptIgnored;
    if (signal == SIGTERM) return starting.terminateIgnored;
    return (starting.otherIgnored & signalBit(signal)) != 0;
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

std::vector<int> savingSignals()
{
    std::vector<int> signals(std::begin(NumberedEndingSignals), std::end(NumberedEndingSignals));
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

StartingSignals readStartingSignals()
{
    StartingSignals starting;
    starting.hangupIgnored = ignoredNow(SIGHUP);
    starting.interruptIgnored = ignoredNow(SIGINT);
    starting.terminateIgnored = ignoredNow(SIGTERM);
    for (int signal : savingSignals()) {
        if (signal != SIGHUP && signal != SIGINT && signal != SIGTERM && ignoredNow(signal))
            starting.otherIgnored |= signalBit(signal);
    }
    for (int i = 0; i < KeptSignalCount; ++i) sigaction(KeptSignals[i], nullptr, &starting.keptActions[i]);
    return starting;
}

bool installEndHandlers(const StartingSignals& starting)
{
    bool installed = true;
    for (int signal : savingSignals()) installed = install(signal, ignoredAtStart(starting, signal)) && installed;
    for (int i = 0; i < KeptSignalCount; ++i)
        installed = sigaction(KeptSignals[i], &starting.keptActions[i], nullptr) == 0 && installed;
    return installed;
}

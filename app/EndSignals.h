// Endings asked for from outside the window: every signal whose default action ends the process closes the
// screens as Esc does, so the editor saves instead of ending with nothing written; but SIGQUIT and the fault
// signals keep their meaning.
#pragma once
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Set by the handler of an ending signal; the main loop reads it once per pass. Never cleared by the program.
extern std::atomic<bool> endRequested;

// The signals that keep their default action, a core dump where the limits allow: a request for one (SIGQUIT,
// Ctrl+\) and the faults (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL), after which the state cannot be trusted.
constexpr int KeptSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int KeptSignalCount = sizeof KeptSignals / sizeof KeptSignals[0];

// The signals that end the editor with a save: every catchable one whose default action ends the process (man
// 7 signal) but the kept ones, ascending:
// SIGHUP, SIGINT, SIGTRAP, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
// SIGPROF, SIGIO, SIGPWR, SIGSYS, then SIGRTMIN to SIGRTMAX.
std::vector<int> savingSignals();

// How the process was started: which ending signals were ignored (nohup, a background job of a script, a parent
// that ignores SIGPIPE or SIGXFSZ), which stay ignored, as the program's starter asked; and what the kept signals
// did, which they do again.
struct StartingSignals {
    bool hangupIgnored = false;
    bool interruptIgnored = false;
    bool terminateIgnored = false;
    // The same for the other ending signals: bit n - 1 stands for signal n (SIGHUP, SIGINT, SIGTERM never set).
    std::uint64_t otherIgnored = 0;
    // The action of each of KeptSignals, in that order.
    struct sigaction keptActions[KeptSignalCount] = {};
};

// Reads the dispositions the process was started with; call before allegro_init, which replaces some of them.
StartingSignals readStartingSignals();

// Makes each ending signal not ignored at start set endRequested, puts back the ignored ones, and gives each
// kept signal its starting action again. Call after the library's start-up: allegro_init installs handlers on
// SIGTERM and SIGINT that end the process without saving, and on SIGQUIT, SIGABRT, SIGSEGV, SIGFPE and SIGILL
// (replacing even an ignored one) that shut the library down inside the handler, which may end the process by
// SIGABRT or hang instead. False when a handler could not be installed.
bool installEndHandlers(const StartingSignals& starting);

// Endings asked for from outside the window: SIGTERM, SIGHUP and SIGINT close the screens as Esc does, so the
// editor saves instead of the library's handlers ending the process with nothing written.
#pragma once
#include <atomic>

// Set by the handler of an ending signal; the main loop reads it once per pass. Never cleared by the program.
extern std::atomic<bool> endRequested;

// Which ending signals the process was started with ignored (nohup, a background job of a script): they stay
// ignored, as the shell that started the program asked.
struct StartingSignals {
    bool hangupIgnored = false;
    bool interruptIgnored = false;
    bool terminateIgnored = false;
};

// Reads the dispositions the process was started with; call before allegro_init, which replaces them.
StartingSignals readStartingSignals();

// Makes each ending signal not ignored at start set endRequested, and puts back the ignored ones. Call after the
// library's start-up: allegro_init installs handlers on SIGTERM and SIGINT that end the process without saving.
// False when a handler could not be installed.
bool installEndHandlers(const StartingSignals& starting);

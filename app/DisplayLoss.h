// The ending when the display is lost (logout, a dropped ssh -X, an X server that crashed): the open screens'
// work is saved as on close before the process ends, where Xlib would end it at once with nothing written.
#pragma once

// Held by the main loop while it changes its screens or their work (their ticks, their input, their closing and
// the save that closing makes), never while it draws, and never across a library call that reaches the display.
// The ending on a lost display takes it before it saves, so that it never saves a change half made. Not
// recursive: one at a time, on the main loop's thread.
class ScreenWork {
public:
    ScreenWork();
    ~ScreenWork();
    ScreenWork(const ScreenWork&) = delete;
    ScreenWork& operator=(const ScreenWork&) = delete;
};

// What the ending does with the open work; main.cpp gives it, the one place that knows what the screens are. It
// runs with the screens' work held. betweenPasses: no screen was being changed, so the work is whole and is
// saved as on close; false: the thread that met the lost display was itself inside a ScreenWork (a call there
// reached the display), so the work may be half changed and is kept aside, never written over the user's files.
using LostDisplayRescue = void (*)(bool betweenPasses);

// How long the ending waits for the main loop to finish its ScreenWork, a save on close included.
constexpr int LostDisplayWaitMilliseconds = 10000;

// Makes a lost display end the process through endOnLostDisplay with this rescue (null: nothing to save).
// Xlib calls the handler on whichever thread met the broken connection, holding its display lock and the
// library's; the handler never returns to Xlib, whose own ending would exit at once. Call once the window is open.
void installLostDisplayEnding(LostDisplayRescue rescue);

// The ending itself: says "Lost the display NAME (its X connection broke)." on stderr, waits at most
// waitMilliseconds for the screens' work, runs the rescue holding it, and ends the process with status 1 without
// the exit handlers (the library's would wait for the locks this thread holds). When the work does not come in
// time the rescue does not run, and stderr says that nothing was saved. A second caller, on another thread,
// waits for the first one to end the process.
[[noreturn]] void endOnLostDisplay(const char* displayName, int waitMilliseconds = LostDisplayWaitMilliseconds);

// True once the display was found lost: an ending is under way.
bool displayLost();

// Never returns: the calling thread waits for the ending to end the process. For a thread that must not go on
// once the display is lost, since its next library call would wait for the locks the ending holds.
[[noreturn]] void awaitLostDisplayEnding();

// The Application: the stack of screens and the fixed-tick main loop that runs the screen on top.
#pragma once
#include <atomic>
#include <cstdint>
#include <stack>

#include "app/Screen.h"

struct BITMAP;

// Last-in first-out screen pointers; it never deletes what it holds.
class ScreenStack {
public:
    void push(Screen* screen) { screens.push(screen); }
    void pop() { screens.pop(); }
    Screen* top() const { return screens.top(); }
    bool empty() const { return screens.empty(); }
    void clear() { screens = std::stack<Screen*>(); }

private:
    std::stack<Screen*> screens;
};

// Timer ticks since start; written only by tickCallback, on the library's timer thread. Never reset.
extern std::atomic<std::int32_t> tickCount;
// Ticks the loop has worked off with one update each. Never reset; compared with tickCount wrap-safely.
extern std::int32_t ticksProcessed;
// The timer callback: adds 1 to tickCount and does nothing else.
void tickCallback();

// Runs the screen on top of the stack: its update once per elapsed tick, then every queued event, then one frame.
// Invariant: whenever the stack is not empty, current is its top; otherwise current is null.
class Application {
public:
    // Switches key auto-repeat off and creates the event queue, so input is queued from now on.
    Application();
    virtual ~Application() = default;

    // Runs the main loop until the stack is empty, or until endRequested is seen: then every screen is closed as
    // if it had returned null. Returns at once when first is null. False when the loop could not start because
    // the back buffer could not be made (a message has then been shown). Everything but the drawing happens
    // inside a ScreenWork, and so does every change of the stack and of current.
    bool run(Screen* first);

    // Applies one next-screen result: push another screen, keep the same, or pop (deleting when asked).
    void changeScreen(Screen* next);

    ScreenStack stack;
    Screen* current = nullptr;

protected:
    // Starts the library's timer at the given period; tests replace it to drive ticks by hand.
    virtual void startTicking(int interval);

private:
    void runPendingTicks();
    void dispatchEvents();
    void closeAllScreens();
    void drawFrame(BITMAP* backBuffer);
};

// True while the loop has ticks it has not worked off; stays true across the 32-bit wrap.
bool ticksPending();

// A screen: one full-window mode with its own logic, drawing and input; every reaction returns the next screen.
#pragma once
#include "app/EventQueue.h"

struct BITMAP;
class Screen;

// The window the program opens, in pixels: every screen is laid out for this size.
constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;

// Handles one key: owner is the screen whose table holds the entry, scancode is without the release bit.
// Returns the screen to run next: owner to stay, another to push, null to close owner.
using KeyHandler = Screen* (*)(Screen* owner, bool released, int scancode);

// Entry i of keyHandlers handles raw scancode i: 0..127 presses, 128..255 releases; an empty entry ignores the key.
// Entry i of ctrlKeyHandlers handles the press of scancode i with Ctrl held; such a key then runs that entry alone,
// not its keyHandlers entry, and a key without one does with Ctrl what it does without.
class Screen {
public:
    KeyHandler keyHandlers[256] = {};
    KeyHandler ctrlKeyHandlers[128] = {};
    // Set: the Application draws the pointer and shows the buffer on every pass, whatever draw returns.
    bool drawsMouse = false;
    // Set: the Application deletes the screen when it leaves the stack.
    bool deleteOnPop = true;
    // The low byte of key_shifts queued with the key event being handled (KB_SHIFT_FLAG...), set before its handler.
    unsigned eventShifts = 0;

    Screen() = default;
    virtual ~Screen() = default;

    // One logic tick.
    virtual Screen* update();
    // Draws the whole screen into backBuffer; true when the buffer is to be shown.
    virtual bool draw(BITMAP* backBuffer);
    // The logic tick period in milliseconds; asked once, of the first screen run.
    virtual int tickInterval();
    // One mouse-button event, with the pointer position in window pixels at the moment of the press or release.
    virtual Screen* onMouse(EventCode code, int x, int y);
    // A turn of the wheel by notches (positive away from the user) with key_shifts' low byte and the pointer
    // position of that moment.
    virtual Screen* onWheel(int notches, unsigned shifts, int x, int y);
    // The same for the wheel tilted or swept across: notches positive to the right.
    virtual Screen* onWheelTilt(int notches, unsigned shifts, int x, int y);
};

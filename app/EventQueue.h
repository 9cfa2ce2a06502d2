// The input event queue: the library's mouse and keyboard callbacks append records, the main loop takes them out.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>

// What happened; NoEvent is never queued, it is what popEvent returns when there is nothing to take.
enum EventCode : std::uint8_t {
    NoEvent = 0,
    LeftDown = 1,
    RightDown = 2,
    MiddleDown = 3,
    LeftUp = 4,
    RightUp = 5,
    MiddleUp = 6,
    KeyChange = 7,
    WheelTurn = 8,
    WheelTilt = 9,
};

// One mouse-button or key change. Key events carry the raw scancode (bit 0x80 set for a release) and the low
// byte of key_shifts at the moment of queueing, and 0 as position; mouse events carry 0 in both, and the pointer
// position in window pixels at the moment of the press or release, so that a pass handling several events sees
// each where it happened. A WheelTurn carries the notches turned in scancode (positive away from the user, as
// mouse_z counts), key_shifts' low byte at that moment, and the pointer position; a WheelTilt the same for a
// wheel tilted or swept across (positive to the right, as mouse_w counts).
struct InputEvent {
    std::uint8_t code;
    std::int16_t scancode;
    std::uint8_t shiftState;
    std::int16_t x;
    std::int16_t y;
};

// First-in first-out events with no fixed limit. One lock guards the sequence: the callbacks push from the
// library's input thread while the main loop pops.
class EventQueue {
public:
    // Starts empty and installs queueMouseEvent and queueKeyEvent as the library's callbacks.
    EventQueue();
    virtual ~EventQueue() = default;

    void push(const InputEvent& event);
    InputEvent pop();

private:
    std::mutex lock;
    std::deque<InputEvent> events;
};

// Creates the one queue when none exists yet; later calls do nothing.
void createEventQueue();

// Appends a copy of event; nothing happens before the queue exists.
void pushEvent(InputEvent event);

// Takes the front event, or a NoEvent record when there is no queue or it is empty.
InputEvent popEvent();

// The mouse callback: one event per button flag, presses (left, right, middle) before releases, each with the
// pointer position the library holds during the call (it updates mouse_x and mouse_y before calling); then a
// WheelTurn when mouse_z moved since the last report that said so, and a WheelTilt when mouse_w did.
void queueMouseEvent(int flags);

// The keyboard callback: one KeyChange event per press or release.
void queueKeyEvent(int scancode);

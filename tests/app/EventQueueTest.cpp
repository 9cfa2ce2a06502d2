// The event queue: flags to events, emptiness, and pushes from a second thread while the main thread pops.
#include <allegro.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/EventQueue.h"

namespace {

// Hands mouse, key and wheel reports straight to the queue's callbacks, after setting the Allegro
// globals they go with (key_shifts, mouse_x, mouse_y, mouse_z, mouse_w), and compares what
// popEvent then gives. The cases share one queue and those globals, so a case has to leave the
// queue empty and the shifts at 0 for the next. Where codes alone matter, drainCodes pops until
// NoEvent; where positions, shifts or notches matter, events are popped one at a time and a last
// NoEvent shows that nothing extra was queued. The threaded case goes round the callbacks and
// calls pushEvent itself.
std::vector<int> drainCodes()
{
    std::vector<int> codes;
    for (InputEvent e = popEvent(); e.code != NoEvent; e = popEvent()) codes.push_back(e.code);
    return codes;
}

}  // namespace

// Must run before any test creates the queue; gtest keeps the order of definition within a file.
TEST(EventQueueBeforeCreation, PopGivesNoEventAndPushIsIgnored)
{
    // The position is nonzero so that an event stored in spite of the missing queue would show in
    // x and y too.
    pushEvent(InputEvent{LeftDown, 0, 0, 5, 6});
    InputEvent e = popEvent();
    EXPECT_EQ(e.code, NoEvent);
    EXPECT_EQ(e.scancode, 0);
    EXPECT_EQ(e.shiftState, 0);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
}

TEST(EventQueue, CreationInstallsTheCallbacksOnce)
{
    // Called twice because each later case calls it again: a repeat has to keep the callbacks in
    // place and queue nothing.
    createEventQueue();
    createEventQueue();
    EXPECT_EQ(mouse_callback, &queueMouseEvent);
    EXPECT_EQ(keyboard_lowlevel_callback, &queueKeyEvent);
    EXPECT_EQ(popEvent().code, NoEvent);
}

// One mouse report: its flags, the key_shifts at that moment, and the codes in the order they are
// popped; an empty list means that nothing is queued.
struct MouseCase {
    const char* name;
    int flags;
    int shifts;
    std::vector<int> expected;
};

TEST(EventQueue, MouseFlagsBecomeEventsPressesFirst)
{
    createEventQueue();
    // Flags set in one report carry no order, so the queue gives them a fixed one: presses before
    // releases, and left, right, middle within each. Middle up, left down, right up and middle
    // down together thus give LeftDown, MiddleDown, RightUp, MiddleUp. Alt changes a left press
    // only, so its release still comes as LeftUp.
    const MouseCase cases[] = {
        {"left press", MOUSE_FLAG_LEFT_DOWN, 0, {LeftDown}},
        {"left press with Alt is middle", MOUSE_FLAG_LEFT_DOWN, KB_ALT_FLAG, {MiddleDown}},
        {"left release with Alt stays left", MOUSE_FLAG_LEFT_UP, KB_ALT_FLAG, {LeftUp}},
        {"right and middle", MOUSE_FLAG_RIGHT_DOWN | MOUSE_FLAG_MIDDLE_DOWN, 0, {RightDown, MiddleDown}},
        {"left and right together", MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_DOWN, 0, {LeftDown, RightDown}},
        {"releases", MOUSE_FLAG_LEFT_UP | MOUSE_FLAG_RIGHT_UP | MOUSE_FLAG_MIDDLE_UP, 0, {LeftUp, RightUp, MiddleUp}},
        {"press and release in one report",
         MOUSE_FLAG_MIDDLE_UP | MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_UP | MOUSE_FLAG_MIDDLE_DOWN,
         0,
         {LeftDown, MiddleDown, RightUp, MiddleUp}},
        {"movement alone", MOUSE_FLAG_MOVE, 0, {}},
        {"wheel alone", MOUSE_FLAG_MOVE_Z, 0, {}},
    };
    for (const MouseCase& c : cases) {
        // Set before the report, since the Alt state counts at the time of the callback, not of
        // the pop.
        key_shifts = c.shifts;
        queueMouseEvent(c.flags);
        EXPECT_EQ(drainCodes(), c.expected) << c.name;
    }
    key_shifts = 0;
}

// Each report's events carry the pointer position of that report, not of a later moment; key events carry none.
TEST(EventQueue, MouseEventsCarryThePositionOfTheirReport)
{
    createEventQueue();
    key_shifts = 0;
    mouse_x = 300;
    mouse_y = 40;
    queueMouseEvent(MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_DOWN);
    // The pointer moves while the first two events are still queued: a position read at the pop
    // would give them 0, 0 instead of 300, 40.
    mouse_x = 420;
    mouse_y = 95;
    queueKeyEvent(KEY_A);
    queueMouseEvent(MOUSE_FLAG_MOVE | MOUSE_FLAG_LEFT_UP);
    mouse_x = 0;
    mouse_y = 0;
    // Three reports make four events: the first holds two presses, and the move flag in the last
    // adds none.
    struct Expected {
        int code, x, y;
    } expected[] = {{LeftDown, 300, 40}, {RightDown, 300, 40}, {KeyChange, 0, 0}, {LeftUp, 420, 95}};
    for (const Expected& want : expected) {
        InputEvent e = popEvent();
        EXPECT_EQ(e.code, want.code);
        EXPECT_EQ(e.x, want.x) << "event " << want.code;
        EXPECT_EQ(e.y, want.y) << "event " << want.code;
    }
    EXPECT_EQ(popEvent().code, NoEvent);
}

TEST(EventQueue, KeyPressAndReleaseCarryTheirOwnShiftState)
{
    createEventQueue();
    // The bits of 0x1200 must not reach the event: the shift state expected below is KB_SHIFT_FLAG
    // alone.
    key_shifts = KB_SHIFT_FLAG | 0x1200;
    queueKeyEvent(KEY_Q);
    key_shifts = 0;
    // A release is the key's scancode with bit 0x80 set. Both come out as KeyChange, so that bit
    // is all that tells a release from a press.
    queueKeyEvent(KEY_Q | 0x80);
    InputEvent press = popEvent();
    InputEvent release = popEvent();
    EXPECT_EQ(press.code, KeyChange);
    EXPECT_EQ(press.scancode, KEY_Q);
    EXPECT_EQ(press.shiftState, KB_SHIFT_FLAG);
    EXPECT_EQ(release.code, KeyChange);
    EXPECT_EQ(release.scancode, KEY_Q + 0x80);
    EXPECT_EQ(release.shiftState, 0);
    EXPECT_EQ(popEvent().code, NoEvent);
}

// A wheel report queues the notches turned since the last one that moved it (negative towards the user, as mouse_z
// counts), with the shift state and the pointer position of its moment; a report that left the wheel queues none.
TEST(EventQueue, WheelTurnsCarryTheirNotchesShiftsAndPosition)
{
    createEventQueue();
    // The wheel column is a position relative to startWheel, not a turn. From -1 to 1 is 2
    // notches; the move to 5 without the wheel's flag leaves the count at 1, so the last row gives
    // 5 - 1 = 4.
    const struct {
        const char* name;
        int wheel, shifts, flags;
        bool queued;
        int notches;
    } cases[] = {
        {"one notch towards the user", -1, 0, MOUSE_FLAG_MOVE_Z, true, -1},
        {"two away with Shift", 1, KB_SHIFT_FLAG, MOUSE_FLAG_MOVE_Z, true, 2},
        {"a report that left the wheel", 1, 0, MOUSE_FLAG_MOVE_Z, false, 0},
        {"a move without the wheel's flag", 5, 0, MOUSE_FLAG_MOVE, false, 0},
        {"the wheel's flag later counts from the last turn", 5, 0, MOUSE_FLAG_MOVE_Z, true, 4},
    };
    // The first row holds only if the queue last counted from this position, so an earlier case
    // that turns mouse_z must report it with the wheel's flag.
    int startWheel = mouse_z;
    for (const auto& c : cases) {
        mouse_z = startWheel + c.wheel;
        key_shifts = c.shifts;
        mouse_x = 400;
        mouse_y = 77;
        queueMouseEvent(c.flags);
        InputEvent e = popEvent();
        if (!c.queued) {
            EXPECT_EQ(e.code, NoEvent) << c.name;
            continue;
        }
        EXPECT_EQ(e.code, WheelTurn) << c.name;
        EXPECT_EQ(e.scancode, c.notches) << c.name;
        EXPECT_EQ(e.shiftState, c.shifts) << c.name;
        EXPECT_EQ(e.x, 400) << c.name;
        EXPECT_EQ(e.y, 77) << c.name;
        EXPECT_EQ(popEvent().code, NoEvent) << c.name;
    }
    // The turn report must not use up the tilt: the 2 is still there for the tilt report after it.
    // Going back by 3 then gives -3, and the turn flag beside it adds nothing as mouse_z hasn't
    // moved.
    mouse_w += 2;
    queueMouseEvent(MOUSE_FLAG_MOVE_Z);
    EXPECT_EQ(popEvent().code, NoEvent) << "a tilt reported as a turn says nothing";
    queueMouseEvent(MOUSE_FLAG_MOVE_W);
    InputEvent tilt = popEvent();
    EXPECT_EQ(tilt.code, WheelTilt);
    EXPECT_EQ(tilt.scancode, 2) << "a tilt counts from the position when the queue was made";
    mouse_w -= 3;
    queueMouseEvent(MOUSE_FLAG_MOVE_W | MOUSE_FLAG_MOVE_Z);
    EXPECT_EQ(popEvent().scancode, -3) << "one to the left of the start";
    EXPECT_EQ(popEvent().code, NoEvent);
    key_shifts = 0;
    mouse_x = mouse_y = 0;
}

TEST(EventQueue, MouseAndKeyEventsKeepTheirOrder)
{
    createEventQueue();
    queueKeyEvent(KEY_1);
    queueMouseEvent(MOUSE_FLAG_LEFT_DOWN);
    queueKeyEvent(KEY_1 | 0x80);
    queueMouseEvent(MOUSE_FLAG_LEFT_UP);
    EXPECT_EQ(drainCodes(), (std::vector<int>{KeyChange, LeftDown, KeyChange, LeftUp}));
}

// A second thread pushes as the library's input thread does; every event comes out once, in order.
TEST(EventQueue, PushesFromAnotherThreadAreNeitherLostNorDuplicated)
{
    createEventQueue();
    const int count = 200000;
    std::thread producer([count] {
        // The mask keeps the number within 16 signed bits: event 32768 carries 0 again. The reader
        // masks its own count alike, so a lost, repeated or swapped event shows as a wrong
        // scancode.
        for (int i = 0; i < count; ++i) pushEvent(InputEvent{KeyChange, static_cast<std::int16_t>(i & 0x7FFF), 0, 0, 0});
    });
    int received = 0;
    while (received < count) {
        InputEvent e = popEvent();
        // NoEvent here only means that the producer is behind, so it isn't counted and the loop
        // tries again.
        if (e.code == NoEvent) continue;
        ASSERT_EQ(e.code, KeyChange);
        ASSERT_EQ(e.scancode, received & 0x7FFF) << "event " << received;
        ++received;
    }
    // Joined before the last pop, so that no push can still be under way when the queue is found
    // empty.
    producer.join();
    EXPECT_EQ(popEvent().code, NoEvent);
}

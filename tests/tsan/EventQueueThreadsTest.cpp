// The event queue fed from other threads through the library's two callbacks while the main thread pops, as
// under a display, where the library calls them from its own input thread. Built with ThreadSanitizer too.
#include <allegro.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/EventQueue.h"

namespace {

// Pops until count events have come out (spinning over empty moments, as the main loop's passes do).
std::vector<InputEvent> popEvents(std::size_t count)
{
    std::vector<InputEvent> events;
    while (events.size() < count) {
        InputEvent e = popEvent();
        if (e.code != NoEvent) events.push_back(e);
    }
    return events;
}

// The raw scancode of the i-th key change of a producer: presses and releases of keys 1 to 127 in turn.
std::int16_t keyScancode(int i)
{
    return static_cast<std::int16_t>((1 + (i / 2) % 127) | (i % 2 ? 0x80 : 0));
}

}  // namespace

// One input thread, as under X: a key change and a whole click per step, the pointer moved by that thread before
// each click as the library does; everything comes out once, in order, with the position of its own step.
TEST(EventQueueThreads, OneInputThreadKeepsItsOrder)
{
    createEventQueue();
    key_shifts = 0;
    const int steps = 20000;
    std::thread input([steps] {
        for (int i = 0; i < steps; ++i) {
            queueKeyEvent(keyScancode(i));
            mouse_x = i % 800;
            mouse_y = i % 600;
            queueMouseEvent(MOUSE_FLAG_MOVE | MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_LEFT_UP);
        }
    });
    std::vector<InputEvent> events = popEvents(3 * steps);
    input.join();
    for (int i = 0; i < steps; ++i) {
        const InputEvent* step = &events[3 * i];
        ASSERT_EQ(step[0].code, KeyChange) << "step " << i;
        ASSERT_EQ(step[0].scancode, keyScancode(i)) << "step " << i;
        ASSERT_EQ(step[1].code, LeftDown) << "step " << i;
        ASSERT_EQ(step[2].code, LeftUp) << "step " << i;
        ASSERT_EQ(step[1].x, i % 800) << "step " << i;
        ASSERT_EQ(step[2].y, i % 600) << "step " << i;
    }
    EXPECT_EQ(popEvent().code, NoEvent);
}

// Keyboard and mouse from two threads at once: each one's events come out in its own order, none lost or doubled.
TEST(EventQueueThreads, TwoInputThreadsEachKeepTheirOrder)
{
    createEventQueue();
    key_shifts = 0;
    const int changes = 20000;
    std::thread keyboard([changes] {
        for (int i = 0; i < changes; ++i) queueKeyEvent(keyScancode(i));
    });
    std::thread mouse([changes] {
        for (int i = 0; i < changes; ++i) queueMouseEvent(i % 2 ? MOUSE_FLAG_RIGHT_UP : MOUSE_FLAG_RIGHT_DOWN);
    });
    std::vector<InputEvent> events = popEvents(2 * changes);
    keyboard.join();
    mouse.join();
    int keys = 0, buttons = 0;
    for (const InputEvent& e : events) {
        if (e.code == KeyChange) {
            ASSERT_EQ(e.scancode, keyScancode(keys)) << "key change " << keys;
            ++keys;
            continue;
        }
        ASSERT_EQ(e.code, buttons % 2 ? RightUp : RightDown) << "button change " << buttons;
        ASSERT_EQ(e.scancode, 0);
        ++buttons;
    }
    EXPECT_EQ(keys, changes);
    EXPECT_EQ(buttons, changes);
    EXPECT_EQ(popEvent().code, NoEvent);
}

// The process-wide input event queue and the two library callbacks that feed it.
#include "app/EventQueue.h"

#include <allegro.h>

#include <atomic>

namespace {

// Atomic: the library's input thread may read it while the main thread creates the queue.
std::atomic<EventQueue*> theQueue{nullptr};
// The positions of the wheel (mouse_z) and of its tilt across (mouse_w) at the last report that moved them;
// written only by the mouse callback after start.
int lastWheel = 0;
int lastTilt = 0;

InputEvent mouseEvent(EventCode code, int x, int y)
{
    return InputEvent{code, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// Queues the notches the wheel's position moved since last; a report that left it where it was says nothing.
void queueWheelEvent(EventCode code, int position, int& last, int x, int y)
{
    int notches = position - last;
    last = position;
    if (notches == 0) return;
    auto shifts = static_cast<std::uint8_t>(key_shifts & 0xFF);
    pushEvent(InputEvent{code, static_cast<std::int16_t>(notches), shifts, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y)});
}

}  // namespace

EventQueue::EventQueue()
{
    lastWheel = mouse_z;
    lastTilt = mouse_w;
    mouse_callback = queueMouseEvent;
    keyboard_lowlevel_callback = queueKeyEvent;
}

void EventQueue::push(const InputEvent& event)
{
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
}

InputEvent EventQueue::pop()
{
    std::lock_guard<std::mutex> guard(lock);
    if (events.empty()) return InputEvent{NoEvent, 0, 0, 0, 0};
    InputEvent front = events.front();
    events.pop_front();
    return front;
}

void createEventQueue()
{
    if (!theQueue.load()) theQueue.store(new EventQueue());
}

void pushEvent(InputEvent event)
{
    if (EventQueue* queue = theQueue.load()) queue->push(event);
}

InputEvent popEvent()
{
    EventQueue* queue = theQueue.load();
    if (!queue) return InputEvent{NoEvent, 0, 0, 0, 0};
    return queue->pop();
}

void queueMouseEvent(int flags)
{
    // The callback runs on the thread that writes mouse_x and mouse_y, so the pair is the one of this report.
    int x = mouse_x, y = mouse_y;
    if (flags & MOUSE_FLAG_LEFT_DOWN) pushEvent(mouseEvent((key_shifts & KB_ALT_FLAG) ? MiddleDown : LeftDown, x, y));
    if (flags & MOUSE_FLAG_RIGHT_DOWN) pushEvent(mouseEvent(RightDown, x, y));
    if (flags & MOUSE_FLAG_MIDDLE_DOWN) pushEvent(mouseEvent(MiddleDown, x, y));
    if (flags & MOUSE_FLAG_LEFT_UP) pushEvent(mouseEvent(LeftUp, x, y));
    if (flags & MOUSE_FLAG_RIGHT_UP) pushEvent(mouseEvent(RightUp, x, y));
    if (flags & MOUSE_FLAG_MIDDLE_UP) pushEvent(mouseEvent(MiddleUp, x, y));
    if (flags & MOUSE_FLAG_MOVE_Z) queueWheelEvent(WheelTurn, mouse_z, lastWheel, x, y);
    if (flags & MOUSE_FLAG_MOVE_W) queueWheelEvent(WheelTilt, mouse_w, lastTilt, x, y);
}
END_OF_FUNCTION(queueMouseEvent)

void queueKeyEvent(int scancode)
{
    auto shifts = static_cast<std::uint8_t>(key_shifts & 0xFF);
    pushEvent(InputEvent{KeyChange, static_cast<std::int16_t>(scancode), shifts, 0, 0});
}
END_OF_FUNCTION(queueKeyEvent)

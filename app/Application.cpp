// The screen stack and the main loop: logic catch-up, input, drawing, as often as the machine allows.
#include "app/Application.h"

#include <allegro.h>

#include <string>

#include "app/DisplayLoss.h"
#include "app/EndSignals.h"
#include "app/FailureMessage.h"

std::atomic<std::int32_t> tickCount{0};
std::int32_t ticksProcessed = 0;

void tickCallback()
{
    tickCount.fetch_add(1, std::memory_order_relaxed);
}
END_OF_FUNCTION(tickCallback)

bool ticksPending()
{
    // The difference of the two counters in modular arithmetic is the number of unprocessed ticks.
    std::uint32_t pending = static_cast<std::uint32_t>(tickCount.load(std::memory_order_relaxed)) -
                            static_cast<std::uint32_t>(ticksProcessed);
    return static_cast<std::int32_t>(pending) > 0;
}

Application::Application()
{
    set_keyboard_rate(0, 0);
    createEventQueue();
}

void Application::startTicking(int interval)
{
    LOCK_VARIABLE(tickCount);
    LOCK_FUNCTION(tickCallback);
    install_int(tickCallback, interval);
}

bool Application::run(Screen* first)
{
    if (!first) return true;
    {
        ScreenWork work;
        stack.clear();
        stack.push(first);
    }
    BITMAP* backBuffer = create_bitmap(SCREEN_W, SCREEN_H);
    if (!backBuffer) {
        showFailure("Couldn't create the " + std::to_string(WindowWidth) + "x" + std::to_string(WindowHeight) +
                    " back buffer");
        return false;
    }
    startTicking(first->tickInterval());
    {
        ScreenWork work;
        current = first;
    }
    while (current) {
        {
            // Drawing stays outside: it reaches the display, whose loss stops it there.
            ScreenWork work;
            runPendingTicks();
            dispatchEvents();
            // After the input stage, so that presses and releases made before the signal still count.
            if (current && endRequested.load(std::memory_order_relaxed)) closeAllScreens();
        }
        if (current) drawFrame(backBuffer);
    }
    return true;
}

void Application::runPendingTicks()
{
    while (current && ticksPending()) {
        ticksProcessed = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticksProcessed) + 1);
        changeScreen(current->update());
    }
}

void Application::dispatchEvents()
{
    while (current) {
        InputEvent event = popEvent();
        if (event.code == NoEvent) return;
        if (event.code == KeyChange) {
            int scancode = event.scancode & 0xFF;
            bool released = (scancode & 0x80) != 0;
            KeyHandler handler = current->keyHandlers[scancode];
            KeyHandler ctrlHandler = current->ctrlKeyHandlers[scancode & 0x7F];
            // Ctrl+Z undoes without also setting the Y snap: a Ctrl binding stands alone, press and release
            if ((event.shiftState & KB_CTRL_FLAG) && ctrlHandler) handler = released ? nullptr : ctrlHandler;
            current->eventShifts = event.shiftState;
            if (handler) changeScreen(handler(current, released, scancode & 0x7F));
        } else if (event.code == WheelTurn) {
            changeScreen(current->onWheel(event.scancode, event.shiftState, event.x, event.y));
        } else if (event.code == WheelTilt) {
            changeScreen(current->onWheelTilt(event.scancode, event.shiftState, event.x, event.y));
        } else {
            changeScreen(current->onMouse(static_cast<EventCode>(event.code), event.x, event.y));
        }
    }
}

void Application::closeAllScreens()
{
    while (current) changeScreen(nullptr);
}

void Application::drawFrame(BITMAP* backBuffer)
{
    if (current->drawsMouse) {
        current->draw(backBuffer);
        show_mouse(backBuffer);
        blit(backBuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
        show_mouse(nullptr);
    } else if (current->draw(backBuffer)) {
        blit(backBuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
    }
}

void Application::changeScreen(Screen* next)
{
    if (next == current) return;
    if (next) {
        current = next;
        stack.push(next);
        return;
    }
    if (current->deleteOnPop) delete current;
    stack.pop();
    current = stack.empty() ? nullptr : stack.top();
}

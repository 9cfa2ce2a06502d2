// The lost display's ending: the thread Xlib calls takes the screens' work, lets the rescue save it, and exits.
#include "app/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

std::timed_mutex screenWorkLock;
// The thread inside a ScreenWork; no thread's id when there is none.
std::atomic<std::thread::id> screenWorkHolder{};
std::atomic<bool> lost{false};
std::atomic<LostDisplayRescue> theRescue{nullptr};

int onBrokenConnection(Display* display)
{
    const char* name = display ? DisplayString(display) : nullptr;
    if (!name || !*name) name = std::getenv("DISPLAY");
    endOnLostDisplay(name ? name : "");
}

}  // namespace

ScreenWork::ScreenWork()
{
    screenWorkLock.lock();
    screenWorkHolder.store(std::this_thread::get_id());
}

ScreenWork::~ScreenWork()
{
    screenWorkHolder.store(std::thread::id());
    screenWorkLock.unlock();
}

void installLostDisplayEnding(LostDisplayRescue rescue)
{
    theRescue.store(rescue);
    XSetIOErrorHandler(onBrokenConnection);
}

void endOnLostDisplay(const char* displayName, int waitMilliseconds)
{
    if (lost.exchange(true)) awaitLostDisplayEnding();
    std::fprintf(stderr, "Lost the display %s (its X connection broke).\n", displayName);
    LostDisplayRescue rescue = theRescue.load();
    if (screenWorkHolder.load() == std::this_thread::get_id()) {
        // this very thread was changing the work when its call reached the display: nobody else will finish it
        if (rescue) rescue(false);
    } else if (screenWorkLock.try_lock_for(std::chrono::milliseconds(waitMilliseconds))) {
        if (rescue) rescue(true);
    } else {
        std::fprintf(stderr, "Nothing was saved: the program was still busy after %d ms.\n", waitMilliseconds);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

bool displayLost()
{
    return lost.load();
}

void awaitLostDisplayEnding()
{
    for (;;) pause();
}

// A thread that waits for sync requests and makes the journal durable for each.
#include "io/JournalSyncer.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

// What the thread and its owner share: the descriptor is closed by whichever of them lets go last.
struct JournalSyncer::State {
    int fd = -1;
    std::mutex lock;
    std::condition_variable wake;
    bool due = false;
    bool stopping = false;
    std::atomic<int> error{0};

    ~State()
    {
        if (fd >= 0) close(fd);
    }
};

namespace {

void syncWhenAsked(std::shared_ptr<JournalSyncer::State> state)
{
    std::unique_lock<std::mutex> held(state->lock);
    for (;;) {
        state->wake.wait(held, [&] { return state->due || state->stopping; });
        if (!state->due) return;
        state->due = false;
        // requests made while the disk works are served by the next turn
        held.unlock();
        if (fdatasync(state->fd) != 0) {
            int failed = errno;
            int none = 0;
            state->error.compare_exchange_strong(none, failed);
        }
        held.lock();
    }
}

} // namespace

JournalSyncer::JournalSyncer(int journalFd) : state(std::make_shared<State>())
{
    state->fd = fcntl(journalFd, F_DUPFD_CLOEXEC, 0);
    if (state->fd >= 0) thread = std::thread(syncWhenAsked, state);
}

JournalSyncer::~JournalSyncer()
{
    stop();
}

bool JournalSyncer::running() const
{
    return thread.joinable();
}

void JournalSyncer::request()
{
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> held(state->lock);
        state->due = true;
    }
    state->wake.notify_one();
}

int JournalSyncer::takeError()
{
    return state->error.exchange(0);
}

int JournalSyncer::stop()
{
    if (thread.joinable()) {
        {
            std::lock_guard<std::mutex> held(state->lock);
            state->stopping = true;
        }
        state->wake.notify_one();
        thread.join();
    }
    return takeError();
}

void JournalSyncer::abandon()
{
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> held(state->lock);
        state->due = false;
        state->stopping = true;
    }
    state->wake.notify_one();
    thread.detach();
}

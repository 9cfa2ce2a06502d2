// A thread that waits for sync requests and makes the journal durable for each.
#include "io/JournalSyncer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

JournalSyncer::JournalSyncer(int journalFd) : fd(fcntl(journalFd, F_DUPFD_CLOEXEC, 0))
{
    if (fd >= 0) thread = std::thread(&JournalSyncer::run, this);
}

JournalSyncer::~JournalSyncer()
{
    stop();
}

int JournalSyncer::stop()
{
    if (fd >= 0) {
        {
            std::lock_guard<std::mutex> held(lock);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
        close(fd);
        fd = -1;
    }
    return takeError();
}

void JournalSyncer::request()
{
    if (fd < 0) return;
    {
        std::lock_guard<std::mutex> held(lock);
        due = true;
    }
    wake.notify_one();
}

int JournalSyncer::takeError()
{
    return error.exchange(0);
}

void JournalSyncer::run()
{
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        wake.wait(held, [this] { return due || stopping; });
        if (!due) return;
        due = false;
        // requests made while the disk works are served by the next turn
        held.unlock();
        if (fdatasync(fd) != 0) {
            int failed = errno;
            int none = 0;
            error.compare_exchange_strong(none, failed);
        }
        held.lock();
    }
}

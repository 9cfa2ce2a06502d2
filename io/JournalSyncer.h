// The journal's fdatasync on a thread of its own: on a slow disk a sync can take tens of milliseconds, which the
// editor's tick that asks for it must not wait.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Invariant: fd is a descriptor of its own (a dup) of the journal file, or -1 when none could be made (then every
// request syncs on the caller's thread). The thread syncs fd once for every run of requests; error holds the errno
// of the first sync that failed, 0 while none has. The destructor stops it as stop does.
class JournalSyncer {
public:
    explicit JournalSyncer(int journalFd);
    ~JournalSyncer();
    JournalSyncer(const JournalSyncer&) = delete;
    JournalSyncer& operator=(const JournalSyncer&) = delete;

    // Asks for a sync of what was written before the call; never waits for the disk.
    void request();
    // The errno of a sync that failed since the last call, or 0.
    int takeError();
    // Does a request still pending, ends the thread and gives takeError's answer; later requests sync nothing.
    int stop();

private:
    void run();

    int fd;
    std::mutex lock;
    std::condition_variable wake;
    bool due = false;
    bool stopping = false;
    std::atomic<int> error{0};
    std::thread thread;
};

// The journal's fdatasync on a thread of its own: on a slow disk a sync can take tens of milliseconds, which the
// editor's tick that asks for it must not wait.
#pragma once
#include <memory>
#include <thread>

// Invariant: the thread syncs its own descriptor (a dup) of the journal file once for every run of requests, or,
// when no descriptor could be made, there is no thread and a request syncs nothing (the caller then syncs
// itself). What the thread works on is shared with it, so that abandon can leave it to finish alone.
class JournalSyncer {
public:
    explicit JournalSyncer(int journalFd);
    // Stops as stop does.
    ~JournalSyncer();
    JournalSyncer(const JournalSyncer&) = delete;
    JournalSyncer& operator=(const JournalSyncer&) = delete;

    // Whether a thread syncs: false when the descriptor could not be duplicated.
    bool running() const;
    // Asks for a sync of what was written before the call; never waits for the disk.
    void request();
    // The errno of a sync that failed since the last call, or 0.
    int takeError();
    // Does a request still pending, ends the thread and gives takeError's answer; later requests sync nothing.
    int stop();
    // For a journal about to be removed: drops a pending request and lets a sync already under way finish on its
    // own, without waiting for the disk.
    void abandon();

    struct State;

private:
    std::shared_ptr<State> state;
    std::thread thread;
};

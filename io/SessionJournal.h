// The session journal of a map folder: every completed step of an editing session appended as an opaque record,
// so that a session killed, crashed or cut off by a power loss can be replayed at the next start. A session opens
// it under the map folder's lock and replays what the open found, appends each step as it completes, syncs on
// every tick, starts it afresh after each successful save and removes it after the last; any other end keeps it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/JournalFormat.h"
#include "io/JournalSyncer.h"
#include "io/JournalPlace.h"

// Records are made durable (fdatasync) at most this long after they were written, so a power cut loses at most
// about that much of a session.
constexpr std::int64_t JournalSyncDelayMs = 500;

// An open journal. Invariant: fd is -1 or a descriptor of path opened for appending, which holds the header and
// records whole records (bytes in all); unsyncedSinceMs is the caller's clock when the oldest record not yet
// synced was written, -1 when every record is on the disk. Once failure is set, fd is -1 and appends do nothing.
struct SessionJournal {
    std::string path;
    std::string mapFolder;
    std::vector<JournalPlace> places;
    int fd = -1;
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    std::int64_t unsyncedSinceMs = -1;
    std::string failure;
    bool failureTaken = false;
    std::vector<unsigned char> scratch;
    // Syncs fd away from the caller's thread while fd is open.
    std::unique_ptr<JournalSyncer> syncer;
};

// What the open found of an earlier session.
enum class JournalStart {
    Fresh,     // no journal was there: a new one was started
    Recovered, // a journal of these files: contents holds its records to replay (torn when its end was cut off)
    Mismatch,  // a journal of other files (they changed since): moved aside to asidePath, nothing to replay
    Unreadable // a journal that could not be read or was not one: moved aside to asidePath, problem says why
};

// The open's findings. contents holds records only when start is Recovered; torn says that the journal's end was
// cut off there (droppedBytes of it, a crash in the middle of a write or damage after it). asidePath names the
// journal moved aside; it is empty when it could not be moved (problem then says so, and the journal is off).
struct JournalOpening {
    JournalStart start = JournalStart::Fresh;
    JournalContents contents;
    bool torn = false;
    std::uint64_t droppedBytes = 0;
    std::string asidePath;
    std::string problem;
};

// Opens the journal of the map folder (call it under the folder's lock): reads the one an earlier session left in
// the first of places that has one, and goes on appending to it when it is of the files as fingerprint has them,
// after cutting off a torn end; else starts a new one in the first place where one can be written. A journal that
// cannot be written sets journal.failure and leaves every later call a no-op; editing goes on regardless.
void openSessionJournal(SessionJournal& journal, const std::string& mapFolder, const MapFingerprint& fingerprint,
                        JournalOpening& opening, const std::vector<JournalPlace>& places = journalPlaces());

// Appends one record with write(2) at once, so that a kill or a crash of the process loses none written; nowMs is
// the caller's clock in milliseconds, which syncJournalIfDue compares with. False when the journal is off.
bool appendJournalRecord(SessionJournal& journal, const void* payload, std::size_t size, std::int64_t nowMs);

// Has the records made durable (fdatasync, on the journal's own thread, so that the caller never waits for the
// disk) once the oldest unsynced one is JournalSyncDelayMs old by nowMs; call it on every tick. True when it asked
// for a sync. A sync that failed stops the journal at the next call.
bool syncJournalIfDue(SessionJournal& journal, std::int64_t nowMs);

// Makes every record written so far durable now.
void syncJournal(SessionJournal& journal);

// Starts the journal afresh after a successful save: a header with the saved files' fingerprint and no records,
// put in place of the old journal at once.
void restartSessionJournal(SessionJournal& journal, const MapFingerprint& fingerprint);

// Syncs and closes the journal; its file stays for the next start (an end without a successful save).
void closeSessionJournal(SessionJournal& journal);

// Closes the journal and removes its file: the end after a successful save.
void removeSessionJournal(SessionJournal& journal);

// Why the journal stopped, the first time it is asked after it stopped ("couldn't write /x/y.journal (No space
// left on device)"); empty before and after that, so that the caller says it once.
std::string takeJournalFailure(SessionJournal& journal);

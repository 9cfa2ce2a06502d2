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
    Saved,     // a journal whose every record a save put into the files as they are: removed, nothing lost
    Unreadable // a journal that could not be read or was not one: moved aside to asidePath, problem says why
};

// The open's findings. contents holds records only when start is Recovered: the steps to replay, after the last
// save the journal saw put in place and without the journal's own saved marks; its bytes are the whole file as
// read. torn says that the journal's end was cut off there (droppedBytes of it, a crash in the middle of a write or
// damage after it). foundPath names the earlier session's journal, empty when none was found. asidePath names the
// journal moved aside; it is empty when it could not be moved (problem then says so, and the journal is off).
// passedOver holds one line for each place passed over because someone else could have planted what is there.
struct JournalOpening {
    JournalStart start = JournalStart::Fresh;
    JournalContents contents;
    bool torn = false;
    std::uint64_t droppedBytes = 0;
    std::string foundPath;
    std::string asidePath;
    std::string problem;
    std::vector<std::string> passedOver;
};

// Opens the journal of the map folder (call it under the folder's lock): reads the one an earlier session left in
// the first of places that has one, and goes on appending to it when it is of the files as fingerprint has them
// (as its header has them, or as a save it marked left them), after cutting off a torn end; else starts a new one
// in the first place where one can be written. A place that is not this user's alone, or whose journal is a link
// or another user's, is passed over (said in opening.passedOver) and never read nor written. A journal that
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

// Writes a saved mark with the fingerprint of the files a save is about to decide on, holding the journal's first
// held records (the save's copy of the map was taken after them; every record so far when held is -1), and makes
// it durable before returning: should the session end once those files are in place and before
// restartSessionJournal, the next start replays only the records after the first held; should the save never put
// them in place, the files are still those of the header, and it replays them all. False when the journal is off.
bool markJournalSaved(SessionJournal& journal, const MapFingerprint& saved, std::int64_t held = -1);

// Writes bytes (a journal as read) under the journal's own name into a new recovery folder labelled label, at
// the first place that takes it whole; the file's path, or empty with error set to the errno.
std::string keepJournalInRecoveryFolder(const SessionJournal& journal, const std::vector<unsigned char>& bytes,
                                        const std::string& label, int& error);

// Starts the journal afresh after a successful save: a header with the saved files' fingerprint followed by the
// payloads of carried (the steps the saved files do not hold), put in place of the old journal at once, so that
// no moment leaves a journal without them.
void restartSessionJournal(SessionJournal& journal, const MapFingerprint& fingerprint,
                           const std::vector<std::vector<unsigned char>>& carried = {});

// Stops the journal for good with reason (what takeJournalFailure says), its file left as it is for the next
// start whatever the session's end: for a journal that holds records that could not be kept anywhere else.
void leaveSessionJournal(SessionJournal& journal, const std::string& reason);

// Syncs and closes the journal; its file stays for the next start (an end without a successful save).
void closeSessionJournal(SessionJournal& journal);

// Closes the journal and removes its file: the end after a successful save.
void removeSessionJournal(SessionJournal& journal);

// Why the journal stopped, the first time it is asked after it stopped ("couldn't write /x/y.journal (No space
// left on device)"); empty before and after that, so that the caller says it once.
std::string takeJournalFailure(SessionJournal& journal);

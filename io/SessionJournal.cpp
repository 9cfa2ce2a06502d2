// The session journal on disk: found, judged and set aside at open, appended with one write(2) a record, synced
// by the caller's clock, started afresh with a durable replace after each save.
#include "io/SessionJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/FileWriter.h"
#include "io/ReadableFile.h"
#include "io/RecoveryFolder.h"
#include "io/WholeFile.h"

namespace {

std::string failedTo(const std::string& what, const std::string& path, int error)
{
    return "couldn't " + what + " " + path + " (" + std::strerror(error) + ")";
}

// Moves the journal at path out of the way under a new name that was free; empty, with error, when it cannot.
std::string moveAside(const std::string& path, int& error)
{
    std::string stem = path.substr(0, path.size() - std::strlen(JournalSuffix));
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm parts;
    gmtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::string aside = stem + JournalAsideInfix + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") +
                            JournalSuffix;
        // a hard link never replaces a file that is there, unlike a rename
        if (link(path.c_str(), aside.c_str()) == 0) {
            if (unlink(path.c_str()) != 0) return error = errno, unlink(aside.c_str()), std::string();
            syncFolderOf(path);
            return aside;
        }
        if (errno == EEXIST) continue;
        // a file system without hard links: the name was free a moment ago, and the folder lock keeps others off
        struct stat info;
        if (lstat(aside.c_str(), &info) == 0 || errno != ENOENT) continue;
        if (rename(path.c_str(), aside.c_str()) != 0) return error = errno, std::string();
        syncFolderOf(path);
        return aside;
    }
    return error = EEXIST, std::string();
}

// Removes the temporary files that a start afresh killed before its rename left beside the journal called name.
void removeJournalLeftovers(const std::string& folder, const std::string& name)
{
    DIR* listing = opendir(folder.c_str());
    if (!listing) return;
    std::string prefix = name + TemporaryInfix;
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(listing)) {
        std::string found = entry->d_name;
        if (found.compare(0, prefix.size(), prefix) == 0 && isSaveLeftoverName(found)) leftovers.push_back(found);
    }
    closedir(listing);
    for (const std::string& leftover : leftovers) {
        struct stat info;
        // only what the writer makes: a link or a folder at such a name is not ours to remove
        if (lstat((folder + leftover).c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink((folder + leftover).c_str());
    }
}

// Stops the journal for good with reason; later calls do nothing.
void failJournal(SessionJournal& journal, const std::string& reason)
{
    journal.syncer.reset();
    if (journal.fd >= 0) close(journal.fd);
    journal.fd = -1;
    if (journal.failure.empty()) journal.failure = reason;
}

// Opens journal.path for appending, its first bytes whole bytes long (a torn end is cut off).
bool attachJournal(SessionJournal& journal, std::uint64_t bytes, std::uint64_t records, std::string& problem)
{
    int fd = open(journal.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return problem = failedTo("open", journal.path, errno), false;
    struct stat info;
    if (fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != bytes) {
        bool cut = fstat(fd, &info) == 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0 && fdatasync(fd) == 0;
        if (!cut) return problem = failedTo("cut the torn end off", journal.path, errno), close(fd), false;
    }
    journal.fd = fd;
    journal.bytes = bytes;
    journal.records = records;
    journal.unsyncedSinceMs = -1;
    journal.syncer = std::make_unique<JournalSyncer>(fd);
    return true;
}

// Puts a journal of bytes (a header and records whole records) at journal.path, replacing whatever is there at once.
bool writeFreshJournal(SessionJournal& journal, const std::vector<unsigned char>& bytes, std::uint64_t records,
                       std::string& problem)
{
    WriteOutcome outcome;
    if (!writeWholeFile(journal.path, bytes, &outcome)) {
        problem = outcome.problem.empty() ? failedTo("write", journal.path, outcome.error)
                                          : journal.path + " " + outcome.problem;
        return false;
    }
    return attachJournal(journal, bytes.size(), records, problem);
}

// Starts a fresh journal in the first place that takes one; the journal fails, with the first place's reason,
// when none does.
void startFreshJournal(SessionJournal& journal, const MapFingerprint& fingerprint)
{
    std::vector<unsigned char> header = journalHeaderBytes(journal.mapFolder, fingerprint);
    std::string name = journalFileName(journal.mapFolder);
    std::string firstProblem;
    for (const JournalPlace& place : journal.places) {
        std::string problem;
        journal.path = place.folder + name;
        if (prepareJournalPlace(place, problem) && writeFreshJournal(journal, header, 0, problem)) return;
        if (firstProblem.empty()) firstProblem = problem;
    }
    if (journal.places.empty()) firstProblem = "found no folder to keep it in";
    journal.path.clear();
    failJournal(journal, firstProblem);
}

// Where the records to replay begin: 0 when the header is of the files as fingerprint has them, else the first
// record that the last saved mark of them does not hold (its save put every record before that into those files);
// -1 when neither is. Saved marks are no steps: they are never replayed, wherever they lie.
long replayStart(const JournalContents& contents, const MapFingerprint& fingerprint)
{
    if (sameFingerprint(contents.fingerprint, fingerprint)) return 0;
    MapFingerprint saved;
    std::uint64_t held = 0;
    for (std::size_t i = contents.records.size(); i-- > 0;) {
        if (readJournalSavedMark(contents, i, saved, held) && sameFingerprint(saved, fingerprint))
            return static_cast<long>(held);
    }
    return -1;
}

// Keeps of contents' records those from first on that are steps, leaving out the saved marks.
void keepStepsFrom(JournalContents& contents, std::size_t first)
{
    std::vector<JournalRecordSpan> steps;
    MapFingerprint saved;
    std::uint64_t held = 0;
    for (std::size_t i = first; i < contents.records.size(); ++i) {
        if (!readJournalSavedMark(contents, i, saved, held)) steps.push_back(contents.records[i]);
    }
    contents.records = steps;
}

// Judges the journal read at path; true when its records are to be replayed and appended to, with records set to
// how many whole records the file holds (saved marks too).
bool judgeJournal(JournalOpening& opening, const MapFingerprint& fingerprint, const std::string& mapFolder,
                  JournalReading reading, std::size_t& records)
{
    if (reading == JournalReading::NotAJournal) {
        opening.start = JournalStart::Unreadable;
        return false;
    }
    long first = opening.contents.mapFolder == mapFolder ? replayStart(opening.contents, fingerprint) : -1;
    if (first < 0) {
        opening.start = JournalStart::Mismatch;
        return false;
    }
    records = opening.contents.records.size();
    keepStepsFrom(opening.contents, static_cast<std::size_t>(first));
    opening.torn = reading == JournalReading::Torn;
    opening.droppedBytes = opening.contents.bytes.size() - opening.contents.wholeBytes;
    // a crash after a save's renames and before the journal started afresh: every step is in the files
    bool byMark = !sameFingerprint(opening.contents.fingerprint, fingerprint);
    if (byMark && opening.contents.records.empty() && !opening.torn) {
        opening.start = JournalStart::Saved;
        return false;
    }
    opening.start = JournalStart::Recovered;
    return true;
}

// Reads and judges an earlier session's journal at journal.path; true when it goes on being appended to.
bool resumeJournal(SessionJournal& journal, const MapFingerprint& fingerprint, JournalOpening& opening,
                   FileOpening found)
{
    std::string problem;
    JournalReading reading = JournalReading::NotAJournal;
    if (found == FileOpening::Opened) reading = parseJournal(opening.contents, problem);
    if (found == FileOpening::Refused) problem = opening.problem;
    opening.problem = problem.empty() ? "" : journal.path + " " + problem;
    std::size_t records = 0;
    if (judgeJournal(opening, fingerprint, journal.mapFolder, reading, records)) {
        if (attachJournal(journal, opening.contents.wholeBytes, records, problem)) return true;
        failJournal(journal, problem);
        return true;
    }
    opening.contents = JournalContents{};
    if (opening.start == JournalStart::Saved) {
        // nothing in it is lost; the start afresh writes over it should the removal fail
        if (unlink(journal.path.c_str()) == 0) syncFolderOf(journal.path);
        return false;
    }
    int error = 0;
    opening.asidePath = moveAside(journal.path, error);
    if (opening.asidePath.empty()) {
        std::string unmoved = failedTo("move aside", journal.path, error);
        opening.problem = opening.problem.empty() ? unmoved : opening.problem + "; " + unmoved;
    }
    return false;
}

} // namespace

void openSessionJournal(SessionJournal& journal, const std::string& mapFolder, const MapFingerprint& fingerprint,
                        JournalOpening& opening, const std::vector<JournalPlace>& places)
{
    journal = SessionJournal{};
    opening = JournalOpening{};
    journal.mapFolder = absoluteMapFolder(mapFolder);
    if (journal.mapFolder.size() > JournalLongestPath)
        return failJournal(journal, "the map folder's path is longer than a journal keeps (" +
                                        std::to_string(JournalLongestPath) + " bytes)");
    std::string name = journalFileName(journal.mapFolder);
    // what another user could have planted is neither replayed nor appended to nor written over: the place goes
    for (const JournalPlace& place : places) {
        std::string distrust = journalPlaceDistrust(place, name);
        if (distrust.empty()) journal.places.push_back(place);
        else opening.passedOver.push_back("Passed over " + place.folder + " for the session journal: it " + distrust);
    }
    for (const JournalPlace& place : journal.places) {
        journal.path = place.folder + name;
        removeJournalLeftovers(place.folder, name);
        // a place that cannot even be looked into holds no journal of ours
        struct stat info;
        if (lstat(journal.path.c_str(), &info) != 0) continue;
        FileOpening found = readReadableFile(journal.path, JournalMostBytes, opening.contents.bytes, opening.problem);
        if (found == FileOpening::Missing) continue;
        opening.foundPath = journal.path;
        if (resumeJournal(journal, fingerprint, opening, found)) return;
        // a journal that could not be moved aside is kept as it is, unjournaled edits and all
        if (opening.start != JournalStart::Saved && opening.asidePath.empty()) return failJournal(journal, opening.problem);
        break;
    }
    startFreshJournal(journal, fingerprint);
}

bool appendJournalRecord(SessionJournal& journal, const void* payload, std::size_t size, std::int64_t nowMs)
{
    if (journal.fd < 0) return false;
    // what the next start could not read back must not be written
    if (size > JournalMostRecordBytes)
        return failJournal(journal, "a step of " + std::to_string(size) + " bytes is more than " + journal.path +
                                        " takes"),
               false;
    if (journal.bytes + JournalRecordHeadBytes + size > JournalMostBytes)
        return failJournal(journal, journal.path + " is full (" + std::to_string(JournalMostBytes >> 30) +
                                        " GiB)"),
               false;
    journal.scratch.clear();
    appendJournalRecordBytes(journal.scratch, journal.records, payload, size);
    const unsigned char* bytes = journal.scratch.data();
    std::size_t left = journal.scratch.size();
    while (left > 0) {
        ssize_t put = write(journal.fd, bytes, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            int error = put < 0 ? errno : ENOSPC;
            // a record cut short is dropped, so that the file still ends on a whole record
            if (ftruncate(journal.fd, static_cast<off_t>(journal.bytes)) != 0) {}
            return failJournal(journal, failedTo("write", journal.path, error)), false;
        }
        bytes += put;
        left -= static_cast<std::size_t>(put);
    }
    journal.bytes += journal.scratch.size();
    journal.records += 1;
    if (journal.unsyncedSinceMs < 0) journal.unsyncedSinceMs = nowMs;
    return true;
}

bool syncJournalIfDue(SessionJournal& journal, std::int64_t nowMs)
{
    if (journal.fd < 0) return false;
    if (int error = journal.syncer ? journal.syncer->takeError() : 0) {
        failJournal(journal, failedTo("sync", journal.path, error));
        return false;
    }
    if (journal.unsyncedSinceMs < 0 || nowMs - journal.unsyncedSinceMs < JournalSyncDelayMs) return false;
    if (!journal.syncer || !journal.syncer->running()) return syncJournal(journal), true;
    journal.syncer->request();
    journal.unsyncedSinceMs = -1;
    return true;
}

void syncJournal(SessionJournal& journal)
{
    if (journal.fd < 0) return;
    // a sync the thread was asked for is done before this one, so a failure of it is not lost
    if (int error = journal.syncer ? journal.syncer->takeError() : 0)
        return failJournal(journal, failedTo("sync", journal.path, error));
    if (journal.unsyncedSinceMs < 0) return;
    if (fdatasync(journal.fd) != 0) return failJournal(journal, failedTo("sync", journal.path, errno));
    journal.unsyncedSinceMs = -1;
}

bool markJournalSaved(SessionJournal& journal, const MapFingerprint& saved, std::int64_t held)
{
    std::uint64_t first = held < 0 ? journal.records : static_cast<std::uint64_t>(held);
    std::vector<unsigned char> mark = journalSavedMarkBytes(saved, first);
    if (!appendJournalRecord(journal, mark.data(), mark.size(), 0)) return false;
    // on the disk before the renames, so that no order of writes can leave the files saved and the mark lost
    syncJournal(journal);
    return journal.fd >= 0;
}

std::string keepJournalInRecoveryFolder(const SessionJournal& journal, const std::vector<unsigned char>& bytes,
                                        const std::string& label, int& error)
{
    std::string name = journal.path.substr(journal.path.rfind('/') + 1);
    error = ENOENT;
    for (const RecoveryPlace& place : recoveryPlaces()) {
        std::string folder = makeRecoveryFolder(place, label, error);
        if (folder.empty()) continue;
        WriteOutcome outcome;
        if (writeWholeFile(folder + name, bytes, &outcome)) return folder + name;
        error = outcome.error;
        removeRecoveryFolder(folder, {name});
    }
    return "";
}

void restartSessionJournal(SessionJournal& journal, const MapFingerprint& fingerprint,
                           const std::vector<std::vector<unsigned char>>& carried)
{
    if (journal.fd < 0) return;
    journal.syncer.reset();
    close(journal.fd);
    journal.fd = -1;
    std::string problem;
    std::vector<unsigned char> bytes = journalHeaderBytes(journal.mapFolder, fingerprint);
    for (std::size_t i = 0; i < carried.size(); ++i)
        appendJournalRecordBytes(bytes, i, carried[i].data(), carried[i].size());
    if (writeFreshJournal(journal, bytes, carried.size(), problem)) return;
    // the old records are saved now: replayed onto the saved files they would do their steps twice
    unlink(journal.path.c_str());
    failJournal(journal, problem);
}

void leaveSessionJournal(SessionJournal& journal, const std::string& reason)
{
    failJournal(journal, reason);
    // the removal after the last save must not find it
    journal.path.clear();
}

void closeSessionJournal(SessionJournal& journal)
{
    // the thread's pending sync first, then one of everything written since
    int error = journal.syncer ? journal.syncer->stop() : 0;
    journal.syncer.reset();
    if (error != 0) failJournal(journal, failedTo("sync", journal.path, error));
    syncJournal(journal);
    if (journal.fd >= 0) close(journal.fd);
    journal.fd = -1;
}

void removeSessionJournal(SessionJournal& journal)
{
    // the end after a save waits for no disk: a sync under way finishes on its own, and the removal need not be
    // durable, since a journal that comes back is of files saved since, which the next start sets aside
    if (journal.syncer) journal.syncer->abandon();
    journal.syncer.reset();
    if (journal.fd >= 0) close(journal.fd);
    journal.fd = -1;
    if (!journal.path.empty()) unlink(journal.path.c_str());
}

std::string takeJournalFailure(SessionJournal& journal)
{
    if (journal.failure.empty() || journal.failureTaken) return "";
    journal.failureTaken = true;
    return journal.failure;
}

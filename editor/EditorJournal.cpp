// Opening, replaying and writing the editor's session journal.
#include "editor/EditorJournal.h"

#include <chrono>

#include "collision/CollisionFile.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"

namespace {

// Plays every record back in order; stops at the first that cannot be read or does not fit. The records played.
std::size_t replay(const JournalContents& contents, EditHistory& history, TileMap& tiles, CollisionMap& collision)
{
    // Counts an unbroken run from the first record, so the caller can treat it as the length of
    // the part worth keeping.
    std::size_t played = 0;
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        SessionRecordKind kind;
        EditStep step;
        // Later steps were made on top of this one, so a bad record ends the replay instead of
        // being skipped.
        if (!decodeSessionRecord(journalRecordBytes(contents, i), contents.records[i].size, kind, step)) break;
        if (!replaySessionRecord(history, tiles, collision, kind, step)) break;
        ++played;
    }
    return played;
}

// Starts the journal afresh with the first played records of contents alone.
void keepOnly(SessionJournal& journal, const JournalContents& contents, std::size_t played,
              const MapFingerprint& fingerprint)
{
    // The restart comes first, and the kept records are then appended from contents, the copy read
    // at opening, not from the journal being replaced.
    restartSessionJournal(journal, fingerprint);
    for (std::size_t i = 0; i < played; ++i)
        appendJournalRecord(journal, journalRecordBytes(contents, i), contents.records[i].size, journalClockMs());
}

// An empty failure gives an empty notice, so callers can pass on whatever takeJournalFailure
// returns without testing it.
std::string notJournaled(const std::string& failure)
{
    return failure.empty() ? "" : "Edits are not being journaled: " + failure;
}

// With 12 records of which 9 played, the notice says 9 edits were recovered and 3 records after
// them were left out.
std::string recoveredNotice(const JournalOpening& opening, std::size_t played, const std::string& path)
{
    std::size_t records = opening.contents.records.size();
    // Without a whole record there is nothing to announce, even if a torn one was found.
    if (records == 0) return "";
    std::string notice = "Recovered " + std::to_string(played) + " edits of an unsaved session from " + path;
    if (played < records)
        notice += "; " + std::to_string(records - played) + " records after them did not fit the map and were left out";
    if (opening.torn) notice += "; its last record was cut short and is left out";
    return notice;
}

// why continues the sentence begun with "The session journal". An empty asidePath means the move
// failed, and problem then says why.
std::string asideNotice(const JournalOpening& opening, const std::string& why)
{
    std::string notice = "The session journal " + why;
    if (!opening.asidePath.empty()) return notice + "; it was moved aside to " + opening.asidePath;
    return notice + "; it could not be moved aside (" + opening.problem + ")";
}

} // namespace

// The order is fixed, Map.cfg first and then the saved files by number, so that fingerprints made
// in different sessions line up.
MapFingerprint openedFingerprint(const OpenedMap& opened)
{
    MapFingerprint fingerprint;
    fingerprint.files.push_back(fingerprintOfSnapshot(MapConfigFileName, opened.config));
    for (int i = 0; i < SavedMapFiles; ++i)
        fingerprint.files.push_back(fingerprintOfSnapshot(savedMapFileName(i), opened.files[i]));
    return fingerprint;
}

// The maps must already hold what was loaded from the files opened describes, since the replay
// applies the recorded steps directly to them and to history.
std::string openEditorJournal(SessionJournal& journal, const std::string& directory, const OpenedMap& opened,
                              EditHistory& history, TileMap& tiles, CollisionMap& collision)
{
    JournalOpening opening;
    MapFingerprint fingerprint = openedFingerprint(opened);
    openSessionJournal(journal, directory, fingerprint, opening);
    std::string notice;
    // Only a recovered journal touches the maps; the mismatched and unreadable cases below just
    // produce a notice.
    if (opening.start == JournalStart::Recovered) {
        std::size_t played = replay(opening.contents, history, tiles, collision);
        notice = recoveredNotice(opening, played, journal.path);
        // records left out would stop the next start's replay before anything appended after them
        if (played < opening.contents.records.size()) keepOnly(journal, opening.contents, played, fingerprint);
    }
    if (opening.start == JournalStart::Mismatch)
        notice = asideNotice(opening, "was of map files that changed since, so none of it was replayed");
    if (opening.start == JournalStart::Unreadable)
        notice = asideNotice(opening, "could not be read (" + opening.problem + ")");
    // Asked last, so that a failure while keepOnly rewrites the journal is reported along with one
    // from opening it.
    std::string failure = notJournaled(takeJournalFailure(journal));
    if (!failure.empty()) notice += (notice.empty() ? "" : "\n") + failure;
    return notice;
}

// The kind is packed with the step's bytes into one record, the form that replay later decodes. A
// failure comes back as text, so the edit itself stands even when it could not be journaled.
std::string journalStep(SessionJournal& journal, SessionRecordKind kind, const std::vector<unsigned char>& stepBytes)
{
    std::vector<unsigned char> record = sessionRecordBytes(kind, stepBytes);
    appendJournalRecord(journal, record.data(), record.size(), journalClockMs());
    return notJournaled(takeJournalFailure(journal));
}

void tickJournal(SessionJournal& journal)
{
    // A negative unsyncedSinceMs means no records are waiting; 0 is a valid clock reading and
    // counts as waiting.
    if (journal.unsyncedSinceMs >= 0) syncJournalIfDue(journal, journalClockMs());
}

// A steady clock does not jump when the system time is set, so the wait before a sync stays true.
// Its starting point is arbitrary, so readings are only good for differences within one run, not
// as dates.
std::int64_t journalClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

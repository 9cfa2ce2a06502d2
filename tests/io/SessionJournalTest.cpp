// The session journal against real files in temporary folders: what an open finds of an earlier session (whole,
// torn at every byte, damaged, of other files, not a journal), where journals go, and a journal that cannot be
// written, which must never stop an editing session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/SessionJournal.h"
#include "io/WholeFile.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Payloads of varied sizes, the empty one included, each telling its number.
Bytes payload(int i)
{
    // Sizes run from 0 to 299 and wrap: payload(0) is empty, payload(8) has 296 bytes, and
    // payload(9) has 33, since 333 % 300 is 33.
    Bytes bytes(static_cast<std::size_t>((i * 37) % 300));
    // The cast keeps the low eight bits, so the values count up and wrap after 255. The first byte
    // differs from one small number to the next, which lets a comparison tell records apart by
    // content as well as by size: payload(1) starts at 11, payload(2) at 22.
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(i * 11 + k);
    return bytes;
}

std::vector<Bytes> payloads(int count)
{
    std::vector<Bytes> all;
    for (int i = 0; i < count; ++i) all.push_back(payload(i));
    return all;
}

// Copies each record out through journalRecordBytes, so the result compares directly with what was
// appended and doesn't depend on contents afterwards.
std::vector<Bytes> recordsOf(const JournalContents& contents)
{
    std::vector<Bytes> records;
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        const unsigned char* p = journalRecordBytes(contents, i);
        records.emplace_back(p, p + contents.records[i].size);
    }
    return records;
}

// The three entries are fixed and only TileMap.mpt's hash varies. Two calls with different hashes
// thus stand for the same map folder after one file has changed, the smallest difference an open
// has to notice.
MapFingerprint fingerprintOf(std::uint64_t tileHash)
{
    MapFingerprint fingerprint;
    fingerprint.files = {{"Map.cfg", false, 0, 0}, {"TileMap.mpt", true, 100, tileHash}, {"ColMap.mpc", true, 12, 7}};
    return fingerprint;
}

Bytes fileBytes(const std::string& path)
{
    Bytes bytes;
    readWholeFile(path, AnyFileSize, bytes);
    return bytes;
}

// Truncates a file that is already there, so it keeps its owner and mode and gets exactly these
// bytes. The stream closes on return, so the next open in the same test reads the finished file.
// The folder must exist already.
void putFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A map folder and one place for its journal, in a fresh temporary folder.
struct JournalFixture : ::testing::Test {
    TempDir root{"journal-"};
    std::string mapFolder;
    std::vector<JournalPlace> places;
    // Stands for the map's files as they are now. Both writeJournal and reopen pass it on, so a
    // test that assigns another value between two openings plays a map changed since the journal
    // was begun.
    MapFingerprint fingerprint = fingerprintOf(42);

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with paths
        // built from an empty root.
        ASSERT_FALSE(root.path().empty());
        mapFolder = root.folder() + "Data/Maps/Map1/";
        std::filesystem::create_directories(mapFolder);
        // Passing one place of its own keeps a test away from the journal folders of whoever runs
        // it. The folder isn't made here: the open has to do that.
        places = {{root.folder() + "state/mapeditor/sessions/"}};
    }

    // Opens the journal, appends records, closes it; its path.
    std::string writeJournal(const std::vector<Bytes>& records)
    {
        // The journal's path stays readable after the close, which is how the tests find the file
        // to damage. The checks are EXPECT and not ASSERT because gtest's fatal checks can't be
        // used in a function that returns a value.
        SessionJournal journal;
        JournalOpening opening;
        openSessionJournal(journal, mapFolder, fingerprint, opening, places);
        for (const Bytes& record : records) EXPECT_TRUE(appendJournalRecord(journal, record.data(), record.size(), 0));
        closeSessionJournal(journal);
        EXPECT_EQ(takeJournalFailure(journal), "");
        return journal.path;
    }

    // Each call starts from a new JournalOpening, so nothing of an earlier open shows in the
    // result. The caller closes the journal before opening it again.
    JournalOpening reopen(SessionJournal& journal)
    {
        JournalOpening opening;
        openSessionJournal(journal, mapFolder, fingerprint, opening, places);
        return opening;
    }
};

TEST_F(JournalFixture, RecordsComeBackAsWrittenAndAppendsGoOnAfterThem)
{
    std::vector<Bytes> written = payloads(20);
    std::string path = writeJournal({written.begin(), written.begin() + 12});
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "starts with". The same idiom checks places and names further down.
    EXPECT_EQ(path.rfind(places[0].folder, 0), 0u) << path;

    SessionJournal journal;
    JournalOpening opening = reopen(journal);
    ASSERT_EQ(opening.start, JournalStart::Recovered);
    EXPECT_FALSE(opening.torn);
    EXPECT_EQ(recordsOf(opening.contents), std::vector<Bytes>(written.begin(), written.begin() + 12));
    // The second session has to count on from record 12. A record's checksum covers its place in
    // the journal, so appends that started again at 0 would not read back below.
    for (int i = 12; i < 20; ++i) appendJournalRecord(journal, written[i].data(), written[i].size(), 0);
    closeSessionJournal(journal);

    opening = reopen(journal);
    EXPECT_EQ(opening.start, JournalStart::Recovered);
    EXPECT_EQ(recordsOf(opening.contents), written);
    EXPECT_EQ(opening.contents.mapFolder, absoluteMapFolder(mapFolder));
    closeSessionJournal(journal);
}

TEST_F(JournalFixture, AFreshJournalHasNoRecordsAndAMissingFolderIsMade)
{
    SessionJournal journal;
    JournalOpening opening = reopen(journal);
    EXPECT_EQ(opening.start, JournalStart::Fresh);
    EXPECT_TRUE(opening.contents.records.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(journal.path));
    struct stat info;
    ASSERT_EQ(stat(places[0].folder.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the nine permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a folder of the user's edits is the user's alone";
    closeSessionJournal(journal);
}

// Every length from the end of the second last record to one byte short of the whole file: a crash can cut a
// write anywhere. The whole records before the cut come back, the cut is cut off, and appends go on cleanly.
TEST_F(JournalFixture, AJournalTornAtEveryByteOfItsLastRecordGivesTheRecordsBeforeIt)
{
    std::vector<Bytes> written = payloads(6);
    // Replaces the 185 bytes of payload(5) with 40, which keeps the loop short: one round for each
    // byte of the record's head and of these 40.
    written.back() = Bytes(40, 0xA5);
    std::string path = writeJournal(written);
    Bytes whole = fileBytes(path);
    // A record is its head followed by its payload, so taking both sizes off the file's length
    // gives the offset where the last record begins.
    std::size_t lastStart = whole.size() - JournalRecordHeadBytes - written.back().size();
    std::vector<Bytes> before(written.begin(), written.end() - 1);
    // The first round cuts exactly between two records: nothing is torn and 0 bytes are dropped.
    // The next leaves one byte of the last record, so the open reports a tear and 1 dropped byte.
    // The full length is left out, as nothing would be missing.
    for (std::size_t length = lastStart; length < whole.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " of " + std::to_string(whole.size()) + " bytes");
        putFile(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        SessionJournal journal;
        JournalOpening opening = reopen(journal);
        ASSERT_EQ(opening.start, JournalStart::Recovered);
        EXPECT_EQ(opening.torn, length > lastStart);
        EXPECT_EQ(opening.droppedBytes, length - lastStart);
        EXPECT_EQ(recordsOf(opening.contents), before);
        // Checked before anything is appended: the open itself has to shorten the file. A record
        // written behind torn bytes would never be reached, because the replay stops at the first
        // one that doesn't check out.
        EXPECT_EQ(std::filesystem::file_size(path), lastStart) << "the torn end is cut off";
        Bytes next = payload(99);
        appendJournalRecord(journal, next.data(), next.size(), 0);
        closeSessionJournal(journal);
        opening = reopen(journal);
        std::vector<Bytes> expected = before;
        expected.push_back(next);
        EXPECT_FALSE(opening.torn);
        EXPECT_EQ(recordsOf(opening.contents), expected);
        closeSessionJournal(journal);
    }
}

// A byte flipped anywhere in a record (its length, its checksum, its payload) stops the replay before it.
TEST_F(JournalFixture, AFlippedByteInARecordStopsTheReplayThere)
{
    std::vector<Bytes> written = payloads(5);
    // A payload of 24 bytes in place of the 74 of payload(2) keeps the number of rounds low.
    written[2] = Bytes(24, 0x3C);
    std::string path = writeJournal(written);
    Bytes whole = fileBytes(path);
    std::size_t thirdEnd = whole.size();
    // Walks back from the end of the file over the fifth and fourth records, whose payloads have
    // 148 and 111 bytes, each with its head. What is left is the offset just past the third
    // record.
    for (int i = 4; i >= 3; --i) thirdEnd -= JournalRecordHeadBytes + written[i].size();
    std::size_t thirdStart = thirdEnd - JournalRecordHeadBytes - written[2].size();
    for (std::size_t at = thirdStart; at < thirdEnd; ++at) {
        SCOPED_TRACE("byte " + std::to_string(at - thirdStart) + " of the third record");
        Bytes damaged = whole;
        damaged[at] ^= 0x10;
        putFile(path, damaged);
        SessionJournal journal;
        JournalOpening opening = reopen(journal);
        ASSERT_EQ(opening.start, JournalStart::Recovered);
        EXPECT_TRUE(opening.torn);
        // The fourth and fifth records are undamaged, yet they must not come back: later steps
        // build on earlier ones, so the replay never resumes behind a gap.
        EXPECT_EQ(recordsOf(opening.contents), std::vector<Bytes>(written.begin(), written.begin() + 2));
        closeSessionJournal(journal);
    }
}

// Records in the right bytes but the wrong order fail their checksums, which count their place.
TEST_F(JournalFixture, ARecordRepeatedOrMovedDoesNotPass)
{
    Bytes same(16, 7);
    std::string path = writeJournal({same});
    Bytes bytes = fileBytes(path);
    // The last bytes of the file, the head and its 16 bytes of payload, are the whole first
    // record. Appended once more, they stand in second place with a checksum made for the first,
    // so only one record comes back.
    Bytes record(bytes.end() - static_cast<long>(JournalRecordHeadBytes + same.size()), bytes.end());
    bytes.insert(bytes.end(), record.begin(), record.end());
    putFile(path, bytes);
    SessionJournal journal;
    JournalOpening opening = reopen(journal);
    EXPECT_TRUE(opening.torn);
    EXPECT_EQ(recordsOf(opening.contents), std::vector<Bytes>{same});
    closeSessionJournal(journal);
}

TEST_F(JournalFixture, AJournalOfOtherFilesIsMovedAsideAndNothingReplayed)
{
    std::string path = writeJournal(payloads(3));
    Bytes old = fileBytes(path);
    // One hash differs from the 42 the journal was begun with, and that is enough to keep its
    // three records from being replayed.
    fingerprint = fingerprintOf(43);
    SessionJournal journal;
    JournalOpening opening = reopen(journal);
    EXPECT_EQ(opening.start, JournalStart::Mismatch);
    EXPECT_TRUE(opening.contents.records.empty());
    ASSERT_FALSE(opening.asidePath.empty());
    EXPECT_NE(opening.asidePath.find(JournalAsideInfix), std::string::npos) << opening.asidePath;
    EXPECT_EQ(fileBytes(opening.asidePath), old) << "the set-aside journal keeps every byte";
    // The new journal takes over the usual name, and the old one gets the changed name. The next
    // start looks under the usual name, so it finds the journal that fits the files.
    EXPECT_EQ(journal.path, path);
    EXPECT_EQ(takeJournalFailure(journal), "");
    closeSessionJournal(journal);
    opening = reopen(journal);
    EXPECT_EQ(opening.start, JournalStart::Recovered) << "a fresh journal of the files as they are now";
    EXPECT_TRUE(opening.contents.records.empty());
    closeSessionJournal(journal);

    // a second one set aside in the same second gets a name of its own
    fingerprint = fingerprintOf(44);
    JournalOpening second = reopen(journal);
    EXPECT_EQ(second.start, JournalStart::Mismatch);
    EXPECT_NE(second.asidePath, opening.asidePath);
    EXPECT_TRUE(std::filesystem::exists(second.asidePath));
    closeSessionJournal(journal);
}

// A journal that cannot be moved aside is kept as it is and not written over: its steps may be all that is left
// of a session. Run as another user (uid 65534) in a folder that user may read but not write; needs root.
TEST_F(JournalFixture, AJournalThatCannotBeMovedAsideIsKeptAndTheSessionUnjournaled)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the journal's folder to another user";
    std::string path = writeJournal(payloads(3));
    Bytes old = fileBytes(path);
    std::string folder = places[0].folder.substr(0, places[0].folder.size() - 1);
    // Mode 0711 lets other users pass through a folder without listing it. Without it uid 65534
    // could be stopped on the way down, and the test would fail for a reason other than the one it
    // is about.
    for (const char* above : {"", "/state", "/state/mapeditor"}) ASSERT_EQ(chmod((root.path() + above).c_str(), 0711), 0);
    // Journal and folder must belong to the user the child becomes. Otherwise the open would pass
    // the place over because of its owner and never come to moving the journal aside.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    // A rename needs write permission on the folder, not on the file. With 0500 the child can find
    // and read the journal but can't give it another name.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    fingerprint = fingerprintOf(43);
    // Becoming another user can't be undone, so a child does it and the parent stays root to look
    // at the result. Failed gtest checks in the child wouldn't reach the parent, so the outcome
    // travels as the exit status. _exit leaves without running the fixture's destructors a second
    // time.
    pid_t child = fork();
    if (child == 0) {
        // The order matters: groups first, then the group id, the user id last. Once the user id
        // is given up, the process no longer has the right to change the other two.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(2);
        SessionJournal journal;
        JournalOpening opening = reopen(journal);
        std::string failure = takeJournalFailure(journal);
        // All three must hold: the mismatch is seen, no aside path is claimed, and the failure
        // names the journal that stayed where it was.
        bool told = opening.start == JournalStart::Mismatch && opening.asidePath.empty() &&
                    failure.find("couldn't move aside " + path) != std::string::npos;
        _exit(told && !appendJournalRecord(journal, "x", 1, 0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become uid 65534";
    EXPECT_EQ(fileBytes(path), old);
    chmod(folder.c_str(), 0700);
}

struct GarbageCase {
    const char* name;
    // Gets the bytes of a good journal and returns what to put in its place, so a case can damage
    // one spot and leave the rest valid.
    Bytes (*make)(const Bytes& journal);
};

// The offsets count from the end of the magic: 0 is in the format, 7 in the path's length, 9 in
// the path itself. Between them the cases show that a header is refused for a single changed bit,
// for a length that can't be right and for ending too early.
const GarbageCase garbageCases[] = {
    {"an empty file", [](const Bytes&) { return Bytes(); }},
    {"text", [](const Bytes&) { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }},
    {"the magic alone", [](const Bytes& j) { return Bytes(j.begin(), j.begin() + JournalMagicBytes); }},
    {"a header cut short", [](const Bytes& j) { return Bytes(j.begin(), j.begin() + 30); }},
    {"another format", [](const Bytes& j) { Bytes b = j; b[JournalMagicBytes] = 2; return b; }},
    {"a flipped byte in the path", [](const Bytes& j) { Bytes b = j; b[JournalMagicBytes + 9] ^= 1; return b; }},
    {"a damaged path length", [](const Bytes& j) { Bytes b = j; b[JournalMagicBytes + 7] = 0x7F; return b; }},
};

TEST_F(JournalFixture, WhatIsNotAJournalIsMovedAsideSayingSo)
{
    std::string path = writeJournal(payloads(2));
    Bytes good = fileBytes(path);
    for (const GarbageCase& garbage : garbageCases) {
        SCOPED_TRACE(garbage.name);
        Bytes bytes = garbage.make(good);
        putFile(path, bytes);
        SessionJournal journal;
        JournalOpening opening = reopen(journal);
        EXPECT_EQ(opening.start, JournalStart::Unreadable);
        EXPECT_NE(opening.problem.find(path), std::string::npos) << opening.problem;
        ASSERT_FALSE(opening.asidePath.empty());
        // Even what isn't a journal is kept byte for byte, the empty file included. The open moves
        // it and never decides that it is worthless.
        EXPECT_EQ(fileBytes(opening.asidePath), bytes);
        EXPECT_EQ(takeJournalFailure(journal), "");
        // The three bytes are an arbitrary payload. What counts is that the append is accepted, so
        // the session is journaled in spite of what was found.
        EXPECT_TRUE(appendJournalRecord(journal, good.data(), 3, 0)) << "a fresh journal is on";
        closeSessionJournal(journal);
        // Clears the folder of this round's aside file, so the next round doesn't meet it.
        std::filesystem::remove(opening.asidePath);
    }
}

TEST_F(JournalFixture, SomethingOtherThanAFileIsMovedAsideToo)
{
    SessionJournal journal;
    // Opened and closed only to learn the path, which is then taken by a folder instead of a file.
    reopen(journal);
    closeSessionJournal(journal);
    std::filesystem::remove(journal.path);
    std::filesystem::create_directory(journal.path);
    JournalOpening opening = reopen(journal);
    EXPECT_EQ(opening.start, JournalStart::Unreadable);
    EXPECT_NE(opening.problem.find("is a folder"), std::string::npos) << opening.problem;
    EXPECT_TRUE(std::filesystem::is_directory(opening.asidePath));
    EXPECT_TRUE(std::filesystem::is_regular_file(journal.path));
    closeSessionJournal(journal);
}

TEST_F(JournalFixture, ASaveStartsTheJournalAfreshAndTheEndRemovesIt)
{
    SessionJournal journal;
    reopen(journal);
    for (const Bytes& record : payloads(4)) appendJournalRecord(journal, record.data(), record.size(), 0);
    MapFingerprint saved = fingerprintOf(77);
    // Drops the four records written so far and ties the journal to the saved fingerprint. The
    // journal stays open, so the next append becomes its first record.
    restartSessionJournal(journal, saved);
    Bytes after = payload(5);
    appendJournalRecord(journal, after.data(), after.size(), 0);
    closeSessionJournal(journal);

    // The map's files are now the saved ones. With the old fingerprint the open would report a
    // mismatch instead of recovering the record.
    fingerprint = saved;
    JournalOpening opening = reopen(journal);
    EXPECT_EQ(opening.start, JournalStart::Recovered);
    EXPECT_EQ(recordsOf(opening.contents), std::vector<Bytes>{after}) << "only what came after the save";
    // Called on an open journal, as at the end of a session. The open after it must be Fresh,
    // which shows that no records and no aside file are taken for an earlier session.
    removeSessionJournal(journal);
    EXPECT_FALSE(std::filesystem::exists(journal.path));
    EXPECT_EQ(reopen(journal).start, JournalStart::Fresh);
    closeSessionJournal(journal);
}

// A start afresh killed before its rename leaves its temporary file; the next open removes it, and only it.
TEST_F(JournalFixture, TheNextOpenRemovesWhatAStartAfreshKilledLeft)
{
    std::string path = writeJournal(payloads(2));
    // The name is the journal's own path with an ending added. The other file lies in the same
    // folder and has the same ending, so only the part before it tells the open which one it may
    // remove.
    std::string leftover = path + ".saving-a1B2c3";
    std::string other = places[0].folder + "other-0123456789abcdef.journal.saving-a1B2c3";
    putFile(leftover, {1, 2, 3});
    putFile(other, {1, 2, 3});
    SessionJournal journal;
    JournalOpening opening = reopen(journal);
    EXPECT_EQ(opening.contents.records.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(other)) << "another map folder's is left to its own editor";
    closeSessionJournal(journal);
}

// The time is passed in as milliseconds, so the test plays any delay without waiting. Records
// arrive at 1000 and just under one delay later. The sync is due at 1000 plus the delay; counted
// from the newer record it would come almost a whole delay later. A sync clears the state: even
// ten delays on nothing is due, until the append at 5000 starts a new count.
TEST_F(JournalFixture, RecordsAreSyncedOnceTheOldestIsDue)
{
    SessionJournal journal;
    reopen(journal);
    EXPECT_FALSE(syncJournalIfDue(journal, 100000)) << "nothing written, nothing to sync";
    appendJournalRecord(journal, "a", 1, 1000);
    appendJournalRecord(journal, "b", 1, 1000 + JournalSyncDelayMs - 1);
    EXPECT_FALSE(syncJournalIfDue(journal, 1000 + JournalSyncDelayMs - 1));
    EXPECT_TRUE(syncJournalIfDue(journal, 1000 + JournalSyncDelayMs)) << "the oldest record's age counts";
    EXPECT_FALSE(syncJournalIfDue(journal, 1000 + 10 * JournalSyncDelayMs));
    appendJournalRecord(journal, "c", 1, 5000);
    EXPECT_FALSE(syncJournalIfDue(journal, 5000 + JournalSyncDelayMs - 1));
    EXPECT_TRUE(syncJournalIfDue(journal, 5000 + JournalSyncDelayMs));
    closeSessionJournal(journal);
}

// A place that another user could have planted: a folder that others may write is passed over.
TEST_F(JournalFixture, AFolderOthersMayWriteIsPassedOver)
{
    std::filesystem::create_directories(places[0].folder);
    // Set with chmod because the umask takes bits away from the mode of a newly made folder, and
    // would usually remove just the ones this test needs.
    chmod(places[0].folder.c_str(), 0777);
    places.push_back({root.folder() + "second/"});
    SessionJournal journal;
    reopen(journal);
    EXPECT_EQ(journal.path.rfind(places[1].folder, 0), 0u) << journal.path;
    closeSessionJournal(journal);
}

// What another user could have planted at the first place: it is passed over with a one-line reason and the next
// place used, now and at the next start; nothing planted is replayed, appended to, moved or removed. The cases
// that give a file or folder to another user (uid 65534) need root.
struct PlantedCase {
    const char* name;
    bool needsRoot;
    // Plants at folder (the first place, no "/" at its end) the journal whose bytes are journal, or something in
    // its place at path.
    void (*plant)(const std::string& folder, const std::string& path, const Bytes& journal);
    // The end of the expected message. A reason that begins with "which" is about the journal
    // inside the folder and is preceded by the file's name; the others are about the folder
    // itself.
    const char* reason;
};

const PlantedCase plantedCases[] = {
    {"a folder of another user's", true,
     [](const std::string& folder, const std::string& path, const Bytes& journal) {
         // The single | makes both calls run whatever the first returns. chown gives 0 or -1, so
         // the result is 0 only if both worked.
         putFile(path, journal);
         EXPECT_EQ(chown(path.c_str(), 65534, 65534) | chown(folder.c_str(), 65534, 65534), 0);
         // Nobody but the owner may write with 0755, so the owner is the only thing left to object
         // to.
         chmod(folder.c_str(), 0755);
     },
     "it is owned by user 65534, not by this user"},
    {"a folder others may write", false,
     [](const std::string& folder, const std::string& path, const Bytes& journal) {
         putFile(path, journal);
         chmod(folder.c_str(), 0777);
     },
     "it may be written by others"},
    {"a folder its group may write", false,
     [](const std::string& folder, const std::string& path, const Bytes& journal) {
         putFile(path, journal);
         chmod(folder.c_str(), 0770);
     },
     "it may be written by others"},
    {"a link in the folder's place", false,
     [](const std::string& folder, const std::string& path, const Bytes& journal) {
         std::filesystem::create_directory(folder + "-real");
         // The folder behind the link would pass every check by itself, so the link alone must be
         // the reason.
         chmod((folder + "-real").c_str(), 0700);
         // The journal goes into the real folder under its usual name, so following the link would
         // find something to replay. The first folder is empty by now, since the test removed its
         // own journal before planting, and so it can be removed and replaced by the link.
         putFile(folder + "-real/" + path.substr(path.rfind('/') + 1), journal);
         std::filesystem::remove(folder);
         std::filesystem::create_directory_symlink(folder + "-real", folder);
     },
     "it is a link"},
    {"a journal of another user's", true,
     [](const std::string&, const std::string& path, const Bytes& journal) {
         putFile(path, journal);
         EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
     },
     "which is owned by user 65534, not by this user"},
    {"a journal that is a link", false,
     [](const std::string& folder, const std::string& path, const Bytes& journal) {
         // The link's target is relative and so is looked up in the link's own folder, where a
         // complete journal lies.
         putFile(folder + "/elsewhere", journal);
         std::filesystem::create_symlink("elsewhere", path);
     },
     "which is a link"},
    {"a folder of another user's under the journal's name", true,
     [](const std::string&, const std::string& path, const Bytes&) {
         std::filesystem::create_directory(path);
         EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
     },
     "which is owned by user 65534, not by this user"},
};

// Every file, link and folder below folder, links not followed: what each is and holds.
std::map<std::string, std::string> treeOf(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = it->path().string();
        struct stat info;
        // lstat describes a link itself, so a link replaced by a plain file shows up in the mode.
        lstat(path.c_str(), &info);
        std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid);
        if (S_ISREG(info.st_mode)) {
            Bytes bytes = fileBytes(path);
            what += " " + std::string(bytes.begin(), bytes.end());
        }
        tree[path] = what;
    }
    return tree;
}

TEST_F(JournalFixture, WhatAnotherUserCouldHavePlantedIsPassedOverForTheNextPlace)
{
    std::vector<std::string> skipped;
    int run = 0;
    for (const PlantedCase& planted : plantedCases) {
        SCOPED_TRACE(planted.name);
        if (planted.needsRoot && geteuid() != 0) {
            skipped.push_back(planted.name);
            continue;
        }
        // Each case gets folders of its own, so what one plants can't influence the next.
        std::string caseFolder = root.folder() + "case" + std::to_string(run++) + "/";
        places = {{caseFolder + "first/"}, {caseFolder + "second/"}};
        // Writes a real journal at the first place to get the right path and bytes that match the
        // current fingerprint. Planted again, they would give three records if the open trusted
        // them, so a refusal can't be down to bad content.
        std::string path = writeJournal(payloads(3));
        ASSERT_EQ(path.rfind(places[0].folder, 0), 0u) << path;
        Bytes journalBytes = fileBytes(path);
        std::filesystem::remove(path);
        std::string first = places[0].folder.substr(0, places[0].folder.size() - 1);
        planted.plant(first, path, journalBytes);
        std::map<std::string, std::string> plantedTree = treeOf(caseFolder + "first");

        // The first start finds nothing at the second place, begins a journal there and leaves one
        // record. The second start must pass over the first place again and recover that one
        // record. The counts are 0 and then 1; a 3 would mean the planted journal was replayed.
        for (int start = 0; start < 2; ++start) {
            SessionJournal journal;
            JournalOpening opening = reopen(journal);
            EXPECT_EQ(opening.start, start == 0 ? JournalStart::Fresh : JournalStart::Recovered);
            EXPECT_EQ(opening.contents.records.size(), static_cast<std::size_t>(start)) << "never the planted one's";
            EXPECT_EQ(journal.path.rfind(places[1].folder, 0), 0u) << journal.path;
            ASSERT_EQ(opening.passedOver.size(), 1u);
            // For a link under the journal's name the message ends in "it holds", the file's name
            // and ", which is a link". For a link in the folder's place it ends in "it is a link".
            EXPECT_EQ(opening.passedOver[0], "Passed over " + places[0].folder + " for the session journal: " +
                                                 (std::string(planted.reason).rfind("which", 0) == 0
                                                      ? "it holds " + path.substr(path.rfind('/') + 1) + ", "
                                                      : std::string()) +
                                                 planted.reason);
            EXPECT_TRUE(appendJournalRecord(journal, "x", 1, 0));
            closeSessionJournal(journal);
            EXPECT_EQ(takeJournalFailure(journal), "");
        }
        EXPECT_EQ(treeOf(caseFolder + "first"), plantedTree) << "the planted one is left as it was";
    }
    // Comes after the loop, so the cases that need no root have been checked by the time the test
    // is reported as skipped.
    if (!skipped.empty()) GTEST_SKIP() << "needs root, to give files to another user: " << skipped.size() << " cases";
}

// The mark a save writes before its renames tells the next start what is in the saved files already.
TEST_F(JournalFixture, ASavedMarkTellsTheNextStartWhatTheSavedFilesHold)
{
    MapFingerprint saved = fingerprintOf(77);
    std::vector<Bytes> before = payloads(3);
    std::vector<Bytes> after = {payload(7), payload(8)};
    std::vector<Bytes> all = before;
    all.insert(all.end(), after.begin(), after.end());
    // after holds the records appended behind the mark, files is what the map looks like at the
    // next start, and replayed is what that start must give back.
    struct Case {
        const char* name;
        std::vector<Bytes> after;
        MapFingerprint files;
        JournalStart start;
        std::vector<Bytes> replayed;
    };
    // Each journal has 42 in its header, three records, a mark for 77 and then the records in
    // after. Files of 77 hold the first three already, so only later ones are replayed, and with
    // none the start is Saved. Files of 42 mean the save never took effect, so all five come back.
    // 99 fits neither the header nor the mark.
    const Case cases[] = {
        {"cut off between the save's renames and the start afresh", {}, saved, JournalStart::Saved, {}},
        {"a save the next open finished, with steps after it", after, saved, JournalStart::Recovered, after},
        {"the files as the header has them", after, fingerprintOf(42), JournalStart::Recovered, all},
        {"files of neither", {}, fingerprintOf(99), JournalStart::Mismatch, {}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        places = {{root.folder() + "case" + std::to_string(run++) + "/"}};
        fingerprint = fingerprintOf(42);
        SessionJournal journal;
        reopen(journal);
        for (const Bytes& record : before) appendJournalRecord(journal, record.data(), record.size(), 0);
        // The mark stands between the records but isn't one of them: the case that replays
        // everything gets five records, not six.
        ASSERT_TRUE(markJournalSaved(journal, saved));
        for (const Bytes& record : c.after) appendJournalRecord(journal, record.data(), record.size(), 0);
        closeSessionJournal(journal);
        std::string path = journal.path;

        fingerprint = c.files;
        JournalOpening opening = reopen(journal);
        EXPECT_EQ(opening.start, c.start);
        EXPECT_EQ(opening.foundPath, path);
        EXPECT_EQ(recordsOf(opening.contents), c.replayed);
        Bytes more = payload(9);
        appendJournalRecord(journal, more.data(), more.size(), 0);
        closeSessionJournal(journal);
        // A recovered journal goes on growing, so the new record follows those replayed, with the
        // mark still among them in the file. After Saved or Mismatch the journal was begun anew
        // and holds the new record alone.
        std::vector<Bytes> next = c.start == JournalStart::Recovered ? c.replayed : std::vector<Bytes>();
        next.push_back(more);
        EXPECT_EQ(recordsOf(reopen(journal).contents), next) << "appends follow on, the mark counted";
        closeSessionJournal(journal);
        // Only a mismatch sets a file aside. After a finished save the old journal has nothing
        // more to give, so the folder must hold just the one file.
        if (c.start != JournalStart::Saved) continue;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(places[0].folder))
            left.push_back(entry.path().string());
        EXPECT_EQ(left, std::vector<std::string>{path}) << "nothing set aside";
    }
}

// Sets environment variables for one scope and puts back what was there.
class ScopedEnvironment {
public:
    // Takes a copy of the old value before changing it, because the pointer from getenv may not
    // survive setenv. A null value removes the variable.
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved.push_back({name, old ? old : "", old != nullptr});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Goes backwards so that a variable set twice ends with its first value. If A was unset,
        // then set to 1 and to 2, the destructor puts back 1 and then removes it.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
            else unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        // Tells a variable that was empty from one that wasn't set, as both leave value empty.
        bool had;
    };
    std::vector<Saved> saved;
};

TEST(JournalPlaces, FollowTheStateHomeThenTheRecoveryFallbacks)
{
    std::string own = std::string(JournalTemporaryPrefix) + std::to_string(geteuid()) + "/";
    struct Case {
        const char* state;
        const char* home;
        const char* temporary;
        std::vector<std::string> expected;
    };
    // The first case has an absolute state home, so HOME isn't used, and TMPDIR comes before /tmp.
    // A relative state home is ignored in favour of HOME, as in the third case. A slash at the end
    // of HOME isn't doubled. With nothing set, only the folder in /tmp is left.
    const Case cases[] = {
        {"/s", "/h", "/t", {"/s/mapeditor/sessions/", "/t/" + own, "/tmp/" + own}},
        {nullptr, "/h/", nullptr, {"/h/.local/state/mapeditor/sessions/", "/tmp/" + own}},
        {"relative", "/h", nullptr, {"/h/.local/state/mapeditor/sessions/", "/tmp/" + own}},
        {nullptr, nullptr, nullptr, {"/tmp/" + own}},
    };
    for (const Case& c : cases) {
        // Made inside the loop, so each case's variables are put back before the next case sets
        // its own.
        ScopedEnvironment environment;
        environment.set("XDG_STATE_HOME", c.state);
        environment.set("HOME", c.home);
        environment.set("TMPDIR", c.temporary);
        std::vector<std::string> folders;
        for (const JournalPlace& place : journalPlaces()) folders.push_back(place.folder);
        EXPECT_EQ(folders, c.expected) << (c.state ? c.state : "-") << " " << (c.home ? c.home : "-");
    }
}

// Works as root too: nothing can be made below a regular file.
TEST(JournalPlaces, AnUnwritableStateFolderFallsBackToTheTemporaryFolder)
{
    TempDir root("journal-");
    ASSERT_FALSE(root.path().empty());
    putFile(root.folder() + "file", {});
    ScopedEnvironment environment;
    // The variables must be set before the open, which is given no places here and so works them
    // out from the environment.
    environment.set("XDG_STATE_HOME", (root.folder() + "file/state").c_str());
    environment.set("TMPDIR", (root.folder() + "tmp").c_str());
    std::filesystem::create_directory(root.folder() + "tmp");
    SessionJournal journal;
    JournalOpening opening;
    openSessionJournal(journal, root.folder() + "Map1/", fingerprintOf(1), opening);
    std::string fallback = root.folder() + "tmp/" + JournalTemporaryPrefix + std::to_string(geteuid()) + "/";
    EXPECT_EQ(journal.path.rfind(fallback, 0), 0u) << journal.path;
    EXPECT_EQ(takeJournalFailure(journal), "");
    EXPECT_TRUE(appendJournalRecord(journal, "x", 1, 0));
    closeSessionJournal(journal);

    // the next start finds it there
    openSessionJournal(journal, root.folder() + "Map1/", fingerprintOf(1), opening);
    EXPECT_EQ(opening.start, JournalStart::Recovered);
    EXPECT_EQ(opening.contents.records.size(), 1u);
    removeSessionJournal(journal);
}

// With no journal file at all, every call must still be harmless, down to the close and the
// removal at the end.
TEST(JournalPlaces, WhenNoneCanBeWrittenTheFailureIsToldOnceAndAppendsDoNothing)
{
    TempDir root("journal-");
    ASSERT_FALSE(root.path().empty());
    putFile(root.folder() + "file", {});
    std::vector<JournalPlace> places = {{root.folder() + "file/a/"}, {root.folder() + "file/b/"}};
    SessionJournal journal;
    JournalOpening opening;
    openSessionJournal(journal, root.folder() + "Map1/", fingerprintOf(1), opening, places);
    EXPECT_EQ(opening.start, JournalStart::Fresh);
    std::string failure = takeJournalFailure(journal);
    EXPECT_NE(failure.find(root.folder() + "file/a"), std::string::npos) << failure;
    EXPECT_NE(failure.find(std::strerror(ENOTDIR)), std::string::npos) << failure;
    EXPECT_EQ(takeJournalFailure(journal), "") << "said once";
    EXPECT_FALSE(appendJournalRecord(journal, "x", 1, 0));
    EXPECT_FALSE(syncJournalIfDue(journal, 100000));
    // A save in an unjournaled session doesn't switch the journal on again, and it brings no
    // second message either.
    restartSessionJournal(journal, fingerprintOf(2));
    EXPECT_FALSE(appendJournalRecord(journal, "x", 1, 0));
    EXPECT_EQ(takeJournalFailure(journal), "");
    closeSessionJournal(journal);
    removeSessionJournal(journal);
}

// A header the next start would refuse is never written: the session goes on unjournaled, saying why.
TEST_F(JournalFixture, AMapFolderPathTooLongToKeepIsNotJournaled)
{
    // The one folder name is already as long as the whole path may be, so the path with the rest
    // around it is over the limit.
    std::string deep = root.folder() + std::string(JournalLongestPath, 'd') + "/Map1/";
    SessionJournal journal;
    JournalOpening opening;
    openSessionJournal(journal, deep, fingerprint, opening, places);
    EXPECT_NE(takeJournalFailure(journal).find("longer than a journal keeps"), std::string::npos);
    EXPECT_FALSE(appendJournalRecord(journal, "x", 1, 0));
    // The place's folder doesn't exist either, so the length was checked before anything was made
    // on disk.
    EXPECT_FALSE(std::filesystem::exists(places[0].folder)) << "nothing was written";
    closeSessionJournal(journal);
}

// A disk that fills up mid-session (a small RLIMIT_FSIZE, in a child of its own): the failure is told once, later
// appends do nothing, and the file ends on its last whole record.
TEST_F(JournalFixture, AWriteThatFailsStopsTheJournalOnItsLastWholeRecord)
{
    // A journal without records is just its header, so its size gives the part of the limit below
    // that isn't records. The child then opens this same journal and appends to it.
    SessionJournal probe;
    reopen(probe);
    closeSessionJournal(probe);
    std::uint64_t header = std::filesystem::file_size(probe.path);
    const std::size_t recordBytes = 100;
    pid_t child = fork();
    if (child == 0) {
        // Writing past the limit raises SIGXFSZ, which ends a process by default. Ignored, it lets
        // the write fail with EFBIG, much as a full disk makes a write fail.
        signal(SIGXFSZ, SIG_IGN);
        // Room for the header, five whole records and 50 bytes more. The sixth record needs its
        // head and 100 bytes, so part of it fits and the rest doesn't: the write stops in the
        // middle of a record.
        struct rlimit limit = {static_cast<rlim_t>(header + 5 * (JournalRecordHeadBytes + recordBytes) + 50),
                               RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        SessionJournal journal;
        JournalOpening opening;
        openSessionJournal(journal, mapFolder, fingerprint, opening, places);
        Bytes record(recordBytes, 9);
        int written = 0;
        while (written < 100 && appendJournalRecord(journal, record.data(), record.size(), 0)) ++written;
        // The failure is taken once here and must be empty when taken again in the next line. The
        // status is 0 only if exactly five appends worked, the message came once and the journal
        // stayed off.
        std::string failure = takeJournalFailure(journal);
        bool toldOnce = failure.find(std::strerror(EFBIG)) != std::string::npos && takeJournalFailure(journal).empty();
        bool off = !appendJournalRecord(journal, record.data(), record.size(), 0);
        _exit(written == 5 && toldOnce && off ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SessionJournal journal;
    JournalOpening opening = reopen(journal);
    EXPECT_EQ(opening.start, JournalStart::Recovered);
    EXPECT_FALSE(opening.torn) << "the record cut short was taken back";
    EXPECT_EQ(opening.contents.records.size(), 5u);
    closeSessionJournal(journal);
}

TEST(JournalNames, EachMapFolderHasItsOwnReadableName)
{
    struct Case {
        const char* folder;
        const char* stemStart;
    };
    // The leading slash is dropped and the others become "-". A space becomes "_", and so does
    // each byte outside ASCII: an accented letter of two bytes gives two, hence "__t__". The root
    // folder has no name to use and gets "root".
    const Case cases[] = {
        {"/home/me/game/Data/Maps/Map1", "home-me-game-Data-Maps-Map1-"},
        {"/home/me/game/Data/Maps/Map2", "home-me-game-Data-Maps-Map2-"},
        {"/home/me/niveau-\xc3\xa9t\xc3\xa9", "home-me-niveau-__t__-"},
        {"/home/me/a b", "home-me-a_b-"},
        {"/", "root-"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        std::string name = journalFileName(c.folder);
        EXPECT_EQ(name.rfind(c.stemStart, 0), 0u) << name;
        // Sixteen characters and the suffix follow the readable part, whose closing "-" is counted
        // in stemStart.
        EXPECT_EQ(name.size(), std::strlen(c.stemStart) + 16 + std::strlen(JournalSuffix)) << name;
        for (const std::string& other : names) EXPECT_NE(name, other);
        names.push_back(name);
    }
    std::string longPath = "/" + std::string(300, 'x') + "/Map1";
    std::string name = journalFileName(longPath);
    // The 17 are a "-" and the same sixteen characters. The readable part is cut down to
    // JournalLongestStem from the front, which keeps the map's own folder name visible.
    EXPECT_EQ(name.size(), JournalLongestStem + 17 + std::strlen(JournalSuffix));
    EXPECT_NE(name.find("-Map1-"), std::string::npos) << "the end of a long path is kept";
}

// All spellings must lead to one absolute path, since the journal's name is made from it. Two
// spellings with two names would hide a session's journal from the next start.
TEST(JournalNames, APathAndItsOtherSpellingsShareOneJournal)
{
    TempDir root("journal-");
    ASSERT_FALSE(root.path().empty());
    std::filesystem::create_directories(root.folder() + "Data/Maps/Map1");
    std::filesystem::create_directory_symlink(root.folder() + "Data", root.folder() + "Linked");
    std::string real = absoluteMapFolder(root.folder() + "Data/Maps/Map1");
    EXPECT_EQ(absoluteMapFolder(root.folder() + "Data/Maps/Map1/"), real);
    EXPECT_EQ(absoluteMapFolder(root.folder() + "Linked/Maps/Map1"), real);
    // The working folder belongs to the whole process, so it is remembered here and put back
    // before the test ends. With a null buffer getcwd allocates the string, which is why it is
    // freed.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    EXPECT_EQ(absoluteMapFolder("Data/Maps/Map1/"), real);
    // The expected path starts from the resolved working folder and not from root.path(), as the
    // temporary folder's own path may contain links.
    EXPECT_EQ(absoluteMapFolder("Data/Maps/Missing/"), absoluteMapFolder(".") + "/Data/Maps/Missing");
    // The part that exists is resolved through the link and the missing rest is added as written,
    // so the name stays the same once the folder is made.
    EXPECT_EQ(absoluteMapFolder("Linked/Maps/Missing/Map1"), absoluteMapFolder("Data/Maps") + "/Missing/Map1")
        << "a folder not made yet, under a link";
    EXPECT_EQ(absoluteMapFolder("./Data/../Data/Maps/Map1"), real);
    EXPECT_EQ(chdir(cwd), 0);
    std::free(cwd);
}

} // namespace

// The session journal's two costs a user could feel: appending one step as it completes, against a plain write(2)
// of the same bytes, and replaying 100,000 steps at start, against reading the file into fresh memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchFloors.h"
#include "bench/BenchReport.h"
#include "io/SessionJournal.h"

namespace {

// A 16 x 16 stamp's step: 256 cells, each its index (4 bytes) and its code before and after (2 bytes each), and
// a few bytes of its own head.
constexpr std::size_t StampStepBytes = 256 * 8 + 16;
constexpr int AppendsPerRound = 200;
constexpr int AppendRounds = 101;
constexpr int ReplayedSteps = 100000;
constexpr int ReplayRounds = 7;

// Byte k is (i + 7k) modulo 256, so for i = 1 and k = 40 the sum 281 is stored as 25. Steps whose
// i differs by a multiple of 256 are identical.
std::vector<unsigned char> stampStep(int i)
{
    std::vector<unsigned char> bytes(StampStepBytes);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(i + k * 7);
    return bytes;
}

// Fixed values, with no file looked at, so each call gives an equal fingerprint; benchReplay
// depends on that when it reopens its journal.
MapFingerprint someFingerprint()
{
    MapFingerprint fingerprint;
    fingerprint.files = {{"Map.cfg", true, 40, 1}, {"TileMap.mpt", true, 131084, 2}, {"ColMap.mpc", true, 12, 3}};
    return fingerprint;
}

void reportMicroseconds(const char* figure, const RatioSpread& spread, double goalMicroseconds)
{
    // The spread's seconds cover a whole round of AppendsPerRound calls: a round of 1 ms gives
    // 0.001 / 200 * 1e6 = 5 us a call.
    double perCall = spread.measuredSeconds / AppendsPerRound * 1e6;
    char measured[96], goal[32];
    std::snprintf(measured, sizeof measured, "%.2f us (%s vs %.2f us)", perCall, shownSpread(spread).c_str(),
                  spread.floorSeconds / AppendsPerRound * 1e6);
    std::snprintf(goal, sizeof goal, "median <= %.0f us", goalMicroseconds);
    reportRow(figure, measured, goal, perCall <= goalMicroseconds);
}

void benchAppend(const std::string& root)
{
    std::vector<JournalPlace> places = {{root + "sessions/"}};
    SessionJournal journal;
    JournalOpening opening;
    openSessionJournal(journal, root + "Map1/", someFingerprint(), opening, places);
    std::vector<unsigned char> step = stampStep(1);
    std::vector<unsigned char> record;
    // Built once, ahead of the timing, so the floor pays for writing a finished record and not for
    // putting one together.
    appendJournalRecordBytes(record, 0, step.data(), step.size());
    int floorFd = ::open((root + "floor.journal").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    bool ok = floorFd >= 0;
    RatioSpread append = alternateWithFloor(
        AppendRounds,
        [&] {
            // &= does not short-circuit, unlike &&: after a failed append the rest are still made,
            // and the one false sticks in ok, which both sides share.
            for (int i = 0; i < AppendsPerRound; ++i) ok &= appendJournalRecord(journal, step.data(), step.size(), 0);
        },
        [&] {
            for (int i = 0; i < AppendsPerRound; ++i) ok &= writeAll(floorFd, record.data(), record.size());
        });
    // what the tick pays once in JournalSyncDelayMs: one fdatasync of what was appended since the last
    std::vector<double> syncs;
    for (int round = 0; round < 21; ++round) {
        // The 50 appends stay outside the timed call, so only syncJournal is measured, each time
        // with about 100 KB of new steps (50 * 2064 bytes) behind it.
        for (int i = 0; i < 50; ++i) appendJournalRecord(journal, step.data(), step.size(), 0);
        syncs.push_back(bestSeconds(1, [&] { syncJournal(journal); }));
    }
    ::close(floorFd);
    closeSessionJournal(journal);
    // A failure is only told on stderr; the rows below are still reported.
    if (!ok || !takeJournalFailure(journal).empty()) std::fprintf(stderr, "an append failed\n");
    reportMicroseconds("journal: append a 16x16 stamp's step vs plain write(2)", append, 20);
    std::string sync = shownSeconds(medianOf(syncs));
    reportNote("journal: fdatasync after 50 such steps, median", sync.c_str(), "step, no goal");
}

void benchReplay(const std::string& root)
{
    std::vector<JournalPlace> places = {{root + "replay/"}};
    SessionJournal journal;
    JournalOpening opening;
    openSessionJournal(journal, root + "Map2/", someFingerprint(), opening, places);
    // 100,000 steps of 2064 bytes make at least 206,400,000 bytes, about 196 MiB, all written
    // before any timing starts.
    for (int i = 0; i < ReplayedSteps; ++i) {
        std::vector<unsigned char> step = stampStep(i);
        appendJournalRecord(journal, step.data(), step.size(), 0);
    }
    closeSessionJournal(journal);
    // The path is read after closing, so closeSessionJournal must leave both journal.path and the
    // file itself in place.
    std::string path = journal.path;
    std::size_t size = static_cast<std::size_t>(std::filesystem::file_size(path));
    std::size_t replayed = 0;
    RatioSpread replay = alternateWithFloor(
        ReplayRounds,
        [&] {
            JournalOpening found;
            // The same map directory, fingerprint and places as when the journal was written, so
            // that this opening finds its records. Every round opens the same file again, and the
            // floor reads it too.
            openSessionJournal(journal, root + "Map2/", someFingerprint(), found, places);
            replayed = found.contents.records.size();
            closeSessionJournal(journal);
        },
        [&] { readIntoFresh(path, size); });
    if (replayed != ReplayedSteps) std::fprintf(stderr, "replayed %zu steps of %d\n", replayed, ReplayedSteps);
    char measured[96];
    std::snprintf(measured, sizeof measured, "%s (%s, %zu MiB)", shownSeconds(replay.measuredSeconds).c_str(),
                  shownSpread(replay).c_str(), size >> 20);
    // The row passes only if the last round also gave back every step, so a fast but incomplete
    // replay does not count.
    reportRow("journal: open and read 100,000 such steps vs read(2) of the file", measured, "median <= 1 s",
              replay.measuredSeconds <= 1.0 && replayed == ReplayedSteps);
}

} // namespace

int main()
{
    // A writable array, because mkdtemp replaces the X's in place; afterwards pattern is the
    // folder's own name, which remove_all needs at the end.
    char pattern[] = "/tmp/bench-journal-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    // The closing slash matters: both benchmarks append names such as "sessions/" straight onto
    // root.
    std::string root = std::string(pattern) + "/";
    benchAppend(root);
    benchReplay(root);
    std::filesystem::remove_all(pattern);
    return 0;
}

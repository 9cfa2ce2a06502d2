// A session journal written and read back without an editor, for the crash and power-loss tests:
//   journal_driver write MAPFOLDER   appends step after step until killed (XDG_STATE_HOME says where)
//   journal_driver check MAPFOLDER   opens the journal as the next start would and prints what it found:
//                                    "start S records K torn T whole W size Z", exit 1 when a record is not the
//                                    step of its place (a mixed state)
// Step i's bytes tell i, and their length varies, so a record out of its place or torn shows.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "io/SessionJournal.h"

namespace {

// The driver's own clock runs this many milliseconds a step, so that syncs come every few hundred steps.
constexpr std::int64_t MillisecondsPerStep = 2;

std::vector<unsigned char> step(std::uint64_t i)
{
    std::vector<unsigned char> bytes(1 + (i * 37) % 700);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(i * 131 + k * 7 + (i >> 8));
    return bytes;
}

MapFingerprint fingerprint()
{
    MapFingerprint fingerprint;
    fingerprint.files = {{"Map.cfg", false, 0, 0}, {"TileMap.mpt", true, 131084, 11}, {"ColMap.mpc", true, 12, 13}};
    return fingerprint;
}

const char* startName(JournalStart start)
{
    switch (start) {
    case JournalStart::Fresh: return "fresh";
    case JournalStart::Recovered: return "recovered";
    case JournalStart::Mismatch: return "mismatch";
    case JournalStart::Saved: return "saved";
    case JournalStart::Unreadable: return "unreadable";
    }
    return "?";
}

int writeSteps(const std::string& folder)
{
    SessionJournal journal;
    JournalOpening opening;
    openSessionJournal(journal, folder, fingerprint(), opening);
    std::printf("%s\n", journal.path.c_str());
    std::fflush(stdout);
    for (std::uint64_t i = 0;; ++i) {
        std::vector<unsigned char> bytes = step(i);
        std::int64_t now = static_cast<std::int64_t>(i) * MillisecondsPerStep;
        if (!appendJournalRecord(journal, bytes.data(), bytes.size(), now)) break;
        syncJournalIfDue(journal, now);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::fprintf(stderr, "%s\n", takeJournalFailure(journal).c_str());
    return 1;
}

int checkSteps(const std::string& folder)
{
    SessionJournal journal;
    JournalOpening opening;
    openSessionJournal(journal, folder, fingerprint(), opening);
    const JournalContents& contents = opening.contents;
    int status = 0;
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        const unsigned char* p = journalRecordBytes(contents, i);
        if (std::vector<unsigned char>(p, p + contents.records[i].size) != step(i)) {
            std::printf("record %zu is not step %zu\n", i, i);
            status = 1;
            break;
        }
    }
    std::printf("start %s records %zu torn %d whole %zu size %zu\n", startName(opening.start), contents.records.size(),
                opening.torn ? 1 : 0, contents.wholeBytes, contents.bytes.size());
    closeSessionJournal(journal);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return std::fprintf(stderr, "usage: journal_driver write|check MAPFOLDER\n"), 2;
    if (std::strcmp(argv[1], "write") == 0) return writeSteps(argv[2]);
    if (std::strcmp(argv[1], "check") == 0) return checkSteps(argv[2]);
    return 2;
}

// Fuzzes the session journal's reader. Input whose first byte is even is read as a journal's bytes as they are:
// the reader never reads out of bounds, its records lie in the file, and what it took for whole writes back to
// the same bytes. Input whose first byte is odd describes a journal instead (payloads of one length byte each and
// their bytes, then a cut and a flipped byte from the last bytes): the reader gives exactly the records before
// the first one damaged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/JournalFormat.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

MapFingerprint seedFingerprint()
{
    MapFingerprint fingerprint;
    fingerprint.files = {{"Map.cfg", false, 0, 0}, {"TileMap.mpt", true, 131084, 5}, {"ColMap.mpc", true, 12, 9}};
    return fingerprint;
}

void checkBytesAsTheyAre(const std::uint8_t* data, std::size_t size)
{
    JournalContents contents;
    contents.bytes.assign(data, data + size);
    std::string problem;
    JournalReading reading = parseJournal(contents, problem);
    if (reading == JournalReading::NotAJournal) {
        fuzzRequire(!problem.empty() && contents.records.empty(), "a refused journal says why and gives nothing");
        return;
    }
    fuzzRequire(contents.wholeBytes <= size, "the whole part lies in the file");
    fuzzRequire((reading == JournalReading::Whole) == (contents.wholeBytes == size), "whole means to the last byte");
    Bytes again = journalHeaderBytes(contents.mapFolder, contents.fingerprint);
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        const JournalRecordSpan& span = contents.records[i];
        fuzzRequire(span.offset <= size && span.size <= size - span.offset, "a record lies in the file");
        appendJournalRecordBytes(again, i, journalRecordBytes(contents, i), span.size);
    }
    fuzzRequire(again.size() == contents.wholeBytes && std::memcmp(again.data(), data, again.size()) == 0,
                "what was read as whole writes back to the same bytes");
}

void checkDescribedJournal(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return;
    std::size_t cut = (data[size - 2] | std::size_t(data[size - 1]) << 8);
    std::size_t flip = (data[size - 4] | std::size_t(data[size - 3]) << 8);
    Bytes journal = journalHeaderBytes("/fuzz/Data/Maps/Map1", seedFingerprint());
    std::vector<std::size_t> ends;
    std::vector<Bytes> payloads;
    for (std::size_t at = 1; at < size - 4;) {
        std::size_t length = std::min<std::size_t>(data[at], size - 4 - at - 1);
        payloads.emplace_back(data + at + 1, data + at + 1 + length);
        appendJournalRecordBytes(journal, payloads.size() - 1, payloads.back().data(), length);
        ends.push_back(journal.size());
        at += 1 + length;
    }
    std::size_t length = cut % (journal.size() + 1);
    journal.resize(length);
    std::size_t damaged = journal.size();
    if (!journal.empty() && flip < journal.size() && (data[0] & 2)) {
        journal[flip] ^= static_cast<unsigned char>(1 + (data[0] >> 2));
        damaged = flip;
    }
    JournalContents contents;
    contents.bytes = journal;
    std::string problem;
    JournalReading reading = parseJournal(contents, problem);
    std::size_t header = ends.empty() ? journal.size() : ends[0] - JournalRecordHeadBytes - payloads[0].size();
    if (length < header || damaged < header) {
        fuzzRequire(reading == JournalReading::NotAJournal, "a cut or damaged header is no journal");
        return;
    }
    std::size_t expected = 0;
    while (expected < ends.size() && ends[expected] <= std::min(length, damaged)) ++expected;
    // a flipped byte inside a record that was cut off anyway changes nothing
    fuzzRequire(contents.records.size() == expected, "exactly the records before the first damaged one");
    for (std::size_t i = 0; i < expected; ++i) {
        const unsigned char* p = journalRecordBytes(contents, i);
        fuzzRequire(Bytes(p, p + contents.records[i].size) == payloads[i], "each record as it was written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && (data[0] & 1)) checkDescribedJournal(data, size);
    else checkBytesAsTheyAre(data, size);
    return 0;
}

// Writes the seed corpus of fuzz_journal into the folder given: whole journals, journals cut or damaged in each
// part, and inputs that describe journals (odd first byte). Run it again after changing a seed; the files it
// writes are kept in git.
#include <cstdio>
#include <string>
#include <vector>

#include "io/JournalFormat.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Payload i is payloadBytes + i bytes long and filled with i * 17, so the records differ in length
// and content: journalOf(3, 8) holds 8 bytes of 0, 9 of 17 and 10 of 34. With payloadBytes 0 only
// the first payload is empty. Records are numbered from 0, as the fuzz target numbers them when it
// writes a journal back.
Bytes journalOf(int records, std::size_t payloadBytes)
{
    MapFingerprint fingerprint;
    fingerprint.files = {{"Map.cfg", false, 0, 0}, {"TileMap.mpt", true, 131084, 5}, {"ColMap.mpc", true, 12, 9}};
    Bytes bytes = journalHeaderBytes("/home/me/game/Data/Maps/Map1", fingerprint);
    for (int i = 0; i < records; ++i) {
        Bytes payload(payloadBytes + static_cast<std::size_t>(i), static_cast<unsigned char>(i * 17));
        appendJournalRecordBytes(bytes, static_cast<std::uint64_t>(i), payload.data(), payload.size());
    }
    return bytes;
}

// Takes its bytes by value, so the caller's journal stays whole for the next seed. The index must
// be below the size.
Bytes flipped(Bytes bytes, std::size_t at)
{
    bytes[at] ^= 0x40;
    return bytes;
}

bool put(const std::string& path, const Bytes& bytes)
{
    // The folder must exist already, since fopen does not create it.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed after a short write too, and
    // an error in flushing the buffer still counts as a failure.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return std::fprintf(stderr, "usage: make_journal_seeds FOLDER\n"), 2;
    std::string folder = std::string(argv[1]) + "/";
    Bytes three = journalOf(3, 8);
    struct Seed {
        const char* name;
        Bytes bytes;
    };
    const Seed seeds[] = {
        {"header_only.journal", journalOf(0, 0)},
        {"three_records.journal", three},
        {"empty_records.journal", journalOf(4, 0)},
        {"torn_last_record.journal", Bytes(three.begin(), three.end() - 5)},
        {"torn_record_head.journal", Bytes(three.begin(), three.end() - 19)},
        {"flipped_payload.journal", flipped(three, three.size() - 3)},
        {"flipped_header.journal", flipped(three, 12)},
        {"cut_header.journal", Bytes(three.begin(), three.begin() + 40)},
        {"not_a_journal.txt", Bytes{'M', 'a', 'p', '\n'}},
        {"described_two_records.bin", Bytes{1, 3, 'a', 'b', 'c', 2, 'd', 'e', 0, 0, 0xFF, 0xFF}},
        {"described_cut_and_flipped.bin", Bytes{3, 4, 'a', 'b', 'c', 'd', 1, 'e', 80, 0, 90, 0}},
    };
    for (const Seed& seed : seeds) {
        if (!put(folder + seed.name, seed.bytes)) return std::perror(seed.name), 1;
    }
    return 0;
}

// Map fingerprints: taken from the files as they are, missing ones included, and read back from their bytes.
#include <gtest/gtest.h>

#include <fstream>

#include "io/Fingerprint.h"
#include "tests/support/TempDir.h"

namespace {

const std::vector<std::string> mapFiles = {"Map.cfg", "TileMap.mpt", "ColMap.mpc"};

void putText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Fingerprint, TellsFilesByPresenceSizeAndBytes)
{
    TempDir root("fingerprint-");
    ASSERT_FALSE(root.path().empty());
    putText(root.folder() + "TileMap.mpt", "abcd");
    MapFingerprint first;
    int error = 0;
    // Two of the three files do not exist, and taking the fingerprint still succeeds; absence is
    // recorded in the entry, with size 0.
    ASSERT_TRUE(takeMapFingerprint(root.folder(), mapFiles, first, error));
    ASSERT_EQ(first.files.size(), 3u);
    EXPECT_FALSE(first.files[0].present);
    EXPECT_EQ(first.files[0].size, 0u);
    EXPECT_TRUE(first.files[1].present);
    EXPECT_EQ(first.files[1].size, 4u);

    struct Change {
        const char* name;
        const char* file;
        const char* text;
    };
    // The changes build on one another in the same folder. The first keeps the size at 4, so only
    // the bytes differ; the second makes an empty file, so size 0 stays and only presence differs.
    const Change changes[] = {
        {"other bytes of the same size", "TileMap.mpt", "abce"},
        {"a missing file made, empty", "ColMap.mpc", ""},
        {"a longer file", "TileMap.mpt", "abcde"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Taken afresh in each round, so the comparison sees this round's change alone.
        MapFingerprint before;
        ASSERT_TRUE(takeMapFingerprint(root.folder(), mapFiles, before, error));
        putText(root.folder() + change.file, change.text);
        MapFingerprint after;
        ASSERT_TRUE(takeMapFingerprint(root.folder(), mapFiles, after, error));
        EXPECT_FALSE(sameFingerprint(before, after));
    }
    MapFingerprint again, rewritten;
    ASSERT_TRUE(takeMapFingerprint(root.folder(), mapFiles, again, error));
    // The last change left exactly these bytes, so this rewrite can alter timestamps but not the
    // fingerprint.
    putText(root.folder() + "TileMap.mpt", "abcde");
    ASSERT_TRUE(takeMapFingerprint(root.folder(), mapFiles, rewritten, error));
    EXPECT_TRUE(sameFingerprint(again, rewritten)) << "the same bytes written again";
}

TEST(Fingerprint, ItsBytesReadBackAndNothingCutShortDoes)
{
    MapFingerprint fingerprint;
    // One missing and one present entry. The size of 1073741824 and a last value whose eight bytes
    // all differ would expose a field stored too narrow or read in the wrong byte order.
    fingerprint.files = {{"Map.cfg", false, 0, 0}, {"TileMap.mpt", true, 1u << 30, 0x0123456789ABCDEFull}};
    std::vector<unsigned char> bytes;
    appendFingerprintBytes(bytes, fingerprint);
    MapFingerprint read;
    std::size_t at = 0;
    ASSERT_TRUE(readFingerprintBytes(bytes.data(), bytes.size(), &at, read));
    // The position must end just past the fingerprint, so that a reader can go on with whatever
    // follows it.
    EXPECT_EQ(at, bytes.size());
    EXPECT_TRUE(sameFingerprint(read, fingerprint));
    // Tries each proper prefix, the empty one included, so a cut inside any field has to be
    // refused.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        std::size_t from = 0;
        EXPECT_FALSE(readFingerprintBytes(bytes.data(), length, &from, read)) << length;
        // The successful read above had filled this object, so finding it empty shows that a
        // failed read clears the old entries.
        EXPECT_TRUE(read.files.empty());
    }
}

} // namespace

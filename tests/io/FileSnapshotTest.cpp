// A snapshot tells a file changed by another program from one left alone or rewritten with the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "io/ContentHash.h"
#include "io/FileSnapshot.h"
#include "io/FileWriter.h"
#include "tests/support/TempDir.h"

namespace {

// Truncates and rewrites the file in place, making it if absent. The stream is a temporary, so it
// is flushed and closed at the end of the statement, and a snapshot taken right after the call
// sees the whole text.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(FileSnapshot, TellsChangedFilesFromUnchangedOnes)
{
    TempDir root("snapshot-");
    ASSERT_FALSE(root.path().empty());
    const std::string path = root.path() + "/TileMap.mpt";
    // Each change is a plain function pointer, so the lambdas capture nothing and get the path as
    // an argument.
    struct Case {
        const char* name;
        bool presentAtFirst;
        void (*change)(const std::string& path);
        bool changed;
    } cases[] = {
        {"left alone", true, [](const std::string&) {}, false},
        {"rewritten with the same bytes", true, [](const std::string& p) { writeText(p, "header and cells"); }, false},
        {"replaced by a rename with the same bytes", true,
         [](const std::string& p) {
             // Written under another name and renamed over the path, so the name now leads to a
             // different inode. The bytes are equal, so this must still count as unchanged.
             writeText(p + ".new", "header and cells");
             std::rename((p + ".new").c_str(), p.c_str());
         },
         false},
        {"one byte changed in place", true, [](const std::string& p) { writeText(p, "header and cellz"); }, true},
        {"grown", true, [](const std::string& p) { writeText(p, "header and cells!"); }, true},
        {"removed", true, [](const std::string& p) { unlink(p.c_str()); }, true},
        {"made where there was none", false, [](const std::string& p) { writeText(p, ""); }, true},
        {"still missing", false, [](const std::string&) {}, false},
    };
    for (const Case& c : cases) {
        // Clears what the case before left. On a missing file this fails harmlessly, and the cases
        // that begin without a file depend on it.
        unlink(path.c_str());
        if (c.presentAtFirst) writeText(path, "header and cells");
        FileSnapshot snapshot;
        int error = 0;
        // A missing file is a successful snapshot with present false, not an error.
        ASSERT_TRUE(takeFileSnapshot(path, snapshot, error)) << c.name;
        EXPECT_EQ(snapshot.present, c.presentAtFirst) << c.name;
        c.change(path);
        EXPECT_EQ(fileChangedSince(snapshot, path), c.changed) << c.name;
    }
}

TEST(FileSnapshot, KeepsTheLeadingBytesAndHashesWhatWasRead)
{
    TempDir root("snapshot-");
    ASSERT_FALSE(root.path().empty());
    const std::string path = root.path() + "/ColMap.mpc";
    // more than one read block, and a tail that is not a whole stride
    std::string bytes(3 * (1 << 20) + 13, '\0');
    // i * 7 alone repeats every 256 bytes; the shifted term adds one more for each 2048 bytes, so
    // byte 0 is 0 and byte 2048 is 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 11));
    writeText(path, bytes);
    FileSnapshot snapshot;
    int error = 0;
    ASSERT_TRUE(takeFileSnapshot(path, snapshot, error));
    EXPECT_EQ(snapshot.size, bytes.size());
    ASSERT_EQ(snapshot.leading.size(), SnapshotLeadingBytes);
    EXPECT_EQ(std::string(snapshot.leading.begin(), snapshot.leading.end()), bytes.substr(0, SnapshotLeadingBytes));
    // The hash gathered while reading must equal one taken over the whole buffer in a single call,
    // however the reads were divided.
    EXPECT_EQ(snapshot.hash, contentHashOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    // Flips one bit in the 13-byte tail after the last full mebibyte; an equal hash would mean the
    // tail was left out.
    bytes[bytes.size() - 1] ^= 1;
    EXPECT_NE(snapshot.hash, contentHashOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// A snapshot made from what a writer wrote, plus stat, is the one reading the file back gives; one of a file that
// is no longer what was written is refused, for the caller to read.
TEST(FileSnapshot, OfAWrittenFileIsTheOneReadBack)
{
    TempDir root("snapshot-");
    ASSERT_FALSE(root.path().empty());
    const std::string path = root.path() + "/TileMap.mpt";
    // Covers an empty file and both sides of the limit on leading bytes: exactly full, and one
    // byte over.
    const std::size_t sizes[] = {0, 5, SnapshotLeadingBytes, SnapshotLeadingBytes + 1, 3 * (1 << 20) + 13};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 11));
        FileWriter writer;
        ASSERT_TRUE(openFileWriter(writer, path));
        // in pieces that split the leading bytes
        for (std::size_t at = 0; at < size; at += 5) writeFileBytes(writer, bytes.data() + at, std::min<std::size_t>(5, size - at));
        // Must come before the snapshot: until the close renames the temporary file, nothing
        // stands at path. The writer's hash and leading bytes are still read afterwards.
        ASSERT_TRUE(closeFileWriter(writer));
        FileSnapshot written, read;
        int error = 0;
        ASSERT_TRUE(snapshotOfWrittenFile(path, writer.hash.total, contentHashValue(writer.hash), writer.leading, written));
        ASSERT_TRUE(takeFileSnapshot(path, read, error));
        EXPECT_TRUE(written.present && written.regular);
        EXPECT_TRUE(sameFileState(written, read));
        EXPECT_EQ(written.size, read.size);
        EXPECT_EQ(written.hash, read.hash);
        EXPECT_EQ(written.leading, read.leading);
        // grown since it was written, or gone: only a read can tell
        writeText(path, bytes + "!");
        // The arguments still describe the bytes written, so a size of 5 now meets a file of 6.
        EXPECT_FALSE(snapshotOfWrittenFile(path, writer.hash.total, contentHashValue(writer.hash), writer.leading, written));
        unlink(path.c_str());
        EXPECT_FALSE(snapshotOfWrittenFile(path, writer.hash.total, contentHashValue(writer.hash), writer.leading, written));
    }
}

TEST(FileSnapshot, NeverOpensAFifo)
{
    TempDir root("snapshot-");
    ASSERT_FALSE(root.path().empty());
    const std::string path = root.path() + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    FileSnapshot snapshot;
    int error = 0;
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // mistake would hang the test rather than fail it.
    ASSERT_TRUE(takeFileSnapshot(path, snapshot, error));
    EXPECT_TRUE(snapshot.present);
    EXPECT_FALSE(snapshot.regular);
    // The comparison, too, has to settle this without opening the FIFO.
    EXPECT_FALSE(fileChangedSince(snapshot, path));
}

} // namespace

// What a checked open finds at a path: a file to read, nothing, or something that must not be read as a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "io/ReadableFile.h"
#include "io/WholeFile.h"
#include "tests/support/TempDir.h"

namespace {

// Sorts what a path may hold into Opened, Missing or Refused through openReadableFile and
// readReadableFile, and checks which names count as the leftover of a save. Each test on this
// fixture works in a temporary folder of its own. The table test runs every row through one path:
// a maker puts something there, the open is tried, and the outcome, message and handle are
// compared. The name tests need no fixture; the last one passes a path from the writer's
// temporaryPathFor to the reader's check, so a change to one naming rule without the other fails
// here.
class Folder : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on with an empty
    // root.
    void SetUp() override { ASSERT_FALSE(root.path().empty()) << "no temporary directory"; }
    void write(const std::string& name, const std::string& text) { std::ofstream(directory + name, std::ios::binary) << text; }
    TempDir root{"readablefile-"};
    // Members are initialised in the order of their declaration, so this must stay below root.
    // Names are appended to it without a separator.
    const std::string directory = root.folder();
};

struct OpeningCase {
    const char* name;
    void (*make)(const std::string& path);
    std::uint64_t maxBytes;
    FileOpening expected;
    const char* problem;  // for Refused
};

void makeNothing(const std::string&) {}
// The content matters: its 12 bytes sit exactly on one limit in the table and one over the other,
// and its first letter is the 't' read back later.
void makeSmallFile(const std::string& path) { std::ofstream(path) << "twelve bytes"; }
// Nobody opens the write end, so a plain blocking open for reading would hang here instead of
// returning.
void makeFifo(const std::string& path) { mkfifo(path.c_str(), 0600); }
void makeFolder(const std::string& path) { std::filesystem::create_directory(path); }
void makeDeviceLink(const std::string& path) { std::filesystem::create_symlink("/dev/urandom", path); }
void makeDanglingLink(const std::string& path) { std::filesystem::create_symlink(path + ".gone", path); }
void makeHugeSparseFile(const std::string& path)
{
    makeSmallFile(path);
    // Grows the file to 5 GiB, more than 32 bits can count, while keeping its first bytes; the
    // added part reads as zeros. The ull suffix is needed because 5 << 30 does not fit an int.
    std::filesystem::resize_file(path, 5ull << 30);
}

// The limit is inclusive: 12 bytes pass under a limit of 12 and are refused under 11. Links are
// judged by what they lead to.
const OpeningCase OpeningCases[] = {
    {"regular file", makeSmallFile, 12, FileOpening::Opened, ""},
    {"nothing there", makeNothing, 12, FileOpening::Missing, ""},
    {"dangling link", makeDanglingLink, 12, FileOpening::Missing, ""},
    {"FIFO", makeFifo, 12, FileOpening::Refused, "is a FIFO, not a regular file"},
    {"folder", makeFolder, 12, FileOpening::Refused, "is a folder, not a file"},
    {"link to a device", makeDeviceLink, 12, FileOpening::Refused, "is a device, not a regular file"},
    {"one byte too many", makeSmallFile, 11, FileOpening::Refused, "is 12 bytes, more than any map.bin can be (at most 11)"},
    {"huge sparse file", makeHugeSparseFile, AnyFileSize, FileOpening::Opened, ""},
};

TEST_F(Folder, OpeningFindsAFileNothingOrARefusal)
{
    for (const OpeningCase& c : OpeningCases) {
        std::string path = directory + "map.bin";
        // All rows share one path, and a folder, FIFO or link cannot be made where something
        // already stands. remove_all takes away a link itself, not the device it points to.
        std::filesystem::remove_all(path);
        c.make(path);
        ReadableFile file;
        std::string problem;
        EXPECT_EQ(openReadableFile(path, c.maxBytes, file, problem), c.expected) << c.name;
        EXPECT_EQ(file.file != nullptr, c.expected == FileOpening::Opened) << c.name;
        if (c.expected == FileOpening::Refused) {
            EXPECT_EQ(problem, c.problem) << c.name;
        }
        if (c.expected == FileOpening::Opened) {
            EXPECT_EQ(file.size, std::filesystem::file_size(path)) << c.name;
            // the descriptor is blocking again: a regular file reads as usual
            char first = 0;
            EXPECT_EQ(std::fread(&first, 1, 1, file.file), 1u) << c.name;
            EXPECT_EQ(first, 't') << c.name;
        }
        // Runs after every outcome, so closing must also accept a ReadableFile that was never
        // opened.
        closeReadableFile(file);
        EXPECT_EQ(file.file, nullptr);
    }
}

TEST_F(Folder, ReadingTakesTheWholeFileOrNothing)
{
    write("map.bin", "twelve bytes");
    std::vector<unsigned char> bytes;
    std::string problem;
    EXPECT_EQ(readReadableFile(directory + "map.bin", 12, bytes, problem), FileOpening::Opened);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "twelve bytes");
    EXPECT_EQ(readReadableFile(directory + "map.bin", 11, bytes, problem), FileOpening::Refused);
    // bytes still held the twelve from the read before, so a refusal has to empty the vector and
    // not merely leave it alone.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(readReadableFile(directory + "absent", 11, bytes, problem), FileOpening::Missing);
    EXPECT_TRUE(bytes.empty());
}

// Root reads whatever the mode says, so the refusal needs another user to show.
TEST_F(Folder, FileWithoutReadPermissionIsRefusedWithItsReason)
{
    if (geteuid() == 0) GTEST_SKIP() << "running as root, who may read a file of mode 000";
    write("map.bin", "secret");
    ASSERT_EQ(chmod((directory + "map.bin").c_str(), 0), 0);
    ReadableFile file;
    std::string problem;
    // The limit of 100 is well above the six bytes written, so size cannot be the cause of the
    // refusal.
    EXPECT_EQ(openReadableFile(directory + "map.bin", 100, file, problem), FileOpening::Refused);
    EXPECT_EQ(problem, "cannot be read: Permission denied");
}

TEST_F(Folder, LeftoverOfASaveIsNeverOpenedAsAMapFile)
{
    // A regular, readable file of four bytes: only its name can get it refused.
    write("TileMap.mpt.saving", "half");
    ReadableFile file;
    std::string problem;
    EXPECT_EQ(openReadableFile(directory + "TileMap.mpt.saving", 100, file, problem), FileOpening::Refused);
    EXPECT_EQ(problem, "is a temporary file that a save cut short left behind, not a map file");
}

TEST(LeftoverNames, AreTheSavesTemporaryNamesOnly)
{
    // A leftover is a name followed by .saving, alone or with a dash and exactly six letters or
    // digits. The refused rows have five, seven, an underscore among the six, more text after
    // .saving, or nothing before it.
    const struct {
        const char* name;
        bool leftover;
    } cases[] = {
        {"TileMap.mpt.saving", true},
        {"ColMap.mpc.saving", true},
        {"TileMap.mpt.saving-a1B2c3", true},
        {"Map.cfg.saving-ZZZZZZ", true},
        {"TileMap.mpt", false},
        {".saving", false},
        {"TileMap.mpt.saving-a1B2c", false},
        {"TileMap.mpt.saving-a1B2c34", false},
        {"TileMap.mpt.saving-a1B_c3", false},
        {"TileMap.mpt.savings", false},
        {"TileMap.mpt.saving.bak", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSaveLeftoverName(c.name), c.leftover) << c.name;
}

// The writer's own temporary name must be the one the reader recognises.
TEST(LeftoverNames, IncludeTheNameTheWriterUses)
{
    std::string temporary = temporaryPathFor("Data/Maps/Map1/TileMap.mpt", 1, 0);
    std::string name = temporary.substr(temporary.find_last_of('/') + 1);
    EXPECT_TRUE(isSaveLeftoverName(name)) << name;
}

} // namespace

// Loading a map directory and saving "TileMap.mpt": defaults, refused configurations, odd files, exact bytes.
#include <allegro.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "io/ByteOrder.h"
#include "io/FileWriter.h"
#include "io/WholeFile.h"
#include "tests/support/TempDir.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileMapLayout.h"
#include "tiles/TileRowReader.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A fresh, empty map directory (its path ends with a separator), removed after the test.
class MapDirectory : public testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body. With no directory,
    // folder() is empty and the names would be taken relative to the working directory.
    void SetUp() override { ASSERT_FALSE(root.path().empty()) << "no temporary directory"; }

    void writeFile(const std::string& name, const std::string& text) { writeBytes(name, Bytes(text.begin(), text.end())); }
    void writeBytes(const std::string& name, const Bytes& bytes)
    {
        // Opening this way cuts an older file of the name to nothing, so a case leaves no tail
        // behind for the next one. The stream closes when the method returns, so the bytes are in
        // the file before a loader opens it.
        std::ofstream out(directory + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes readBytes(const std::string& name)
    {
        // A file that cannot be opened gives an empty vector, just as an empty file does; a test
        // that must tell the two apart asks exists().
        std::ifstream in(directory + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) { return std::filesystem::exists(directory + name); }
    // The names in the directory that a save left behind.
    std::vector<std::string> leftovers()
    {
        std::vector<std::string> names;
        // Filtering by isSaveLeftoverName lets Map.cfg, TileMap.mpt and whatever else a test put
        // here stay out of the answer, so an empty list means that a save tidied up after itself.
        for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
            std::string name = entry.path().filename().string();
            if (isSaveLeftoverName(name)) names.push_back(name);
        }
        return names;
    }

    // Must stay declared above directory: members are initialised in the order of their
    // declaration, and directory is made from root's path.
    TempDir root{"tilemapfile-"};
    const std::string directory = root.folder();
};

// A header of format, width and height followed by cells of 16 bits, as a file holds them.
Bytes fileBytes(int width, int height, const std::vector<std::int16_t>& cells)
{
    // The cells are not checked against width and height. A short list gives a file cut off after
    // its last cell, and an empty one gives the 12 header bytes alone, which several tests use as
    // a map of a given size without contents.
    Bytes bytes;
    putInt32(bytes, 1);
    putInt32(bytes, width);
    putInt32(bytes, height);
    for (std::int16_t cell : cells) putInt16(bytes, cell);
    return bytes;
}

// Every cell of layer as a vector, in file order.
std::vector<std::int16_t> layerCells(const TileMap& map, int layer)
{
    // Relies on a layer's cells lying in one run of width * height, row after row.
    return std::vector<std::int16_t>(map.layers[layer], map.layers[layer] + map.width * map.height);
}

// Cell i of layer L in a pattern that holds negative values and codes of unloaded sets.
std::int16_t patternCell(int layer, int i)
{
    // The mask keeps the low 16 bits, and the cast makes a value above 0x7FFF negative: cell 4 of
    // layer 0 is 31676, while cell 5 is 39595, stored as 39595 - 65536 = -25941.
    return static_cast<std::int16_t>((i * 7919 + layer * 104729) & 0xFFFF);
}

TEST_F(MapDirectory, NeitherFileGivesTheDefaultMapAndItsExactFile)
{
    // A value the loader would not produce, so the check after the load shows that a success
    // leaves the caller's reason as it was.
    std::string reason = "untouched";
    TileMap* map = loadTileMap(directory, &reason);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(map->name, "Map");
    EXPECT_EQ(map->width, 128);
    EXPECT_EQ(map->height, 128);
    // The shift is the base-2 logarithm of the width: 1 << 7 is 128.
    EXPECT_EQ(map->rowShift, 7);
    for (int layer = 0; layer < TileLayerCount; ++layer) EXPECT_EQ(layerCells(*map, layer), std::vector<std::int16_t>(128 * 128, 0));
    ASSERT_TRUE(saveTileMap(directory, *map));
    // Saving writes the tile file alone; a directory without Map.cfg stays without one and goes on
    // meaning the default size.
    EXPECT_FALSE(exists(MapConfigFileName));
    Bytes saved = readBytes(TileMapFileName);
    // 12 header bytes and 4 layers of 128 * 128 cells of 2 bytes: 12 + 131072.
    ASSERT_EQ(saved.size(), 131084u);
    EXPECT_EQ(saved, fileBytes(128, 128, std::vector<std::int16_t>(4 * 128 * 128, 0)));
    destroyTileMap(map);
}

TEST_F(MapDirectory, SixtyFourByThirtyTwoIsSixteenThousandBytes)
{
    // Width and height differ so that swapped shifts would show: 64 is 1 << 6 and 32 is 1 << 5.
    writeFile(MapConfigFileName, "Name = Small\nWidth = 64\nHeight = 32\n");
    TileMap* map = loadTileMap(directory);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->name, "Small");
    EXPECT_EQ(map->rowShift, 6);
    EXPECT_EQ(map->heightShift, 5);
    ASSERT_TRUE(saveTileMap(directory, *map));
    // 12 + 4 * 64 * 32 * 2 bytes.
    EXPECT_EQ(readBytes(TileMapFileName).size(), 16396u);
    destroyTileMap(map);
}

TEST_F(MapDirectory, LoadingLeavesTheCallersConfigurationCurrent)
{
    // Allegro keeps one current configuration for the whole program, so a loader that reads
    // Map.cfg through it has to put the caller's back on every way out. The cases take the
    // successful way and three refusals: for a bad value, for text that is not UTF-8, and for a
    // size that differs from the tile file's.
    const struct {
        const char* name;
        const char* text;
        const char* reason;  // null: the map loads
    } cases[] = {
        {"accepted", "Name = Harbour\nWidth = 4\nHeight = 2\nExtra = 9\n", nullptr},
        {"refused by value", "Width = 100\nExtra = 9\n", "Map.cfg: Width 100 is not a power of two"},
        {"refused unread", "Name = Hang\n\xff\xad\nExtra = 9\n", "Map.cfg: line 2 is not UTF-8 text"},
        {"refused by size", "Width = 8\nExtra = 9\n", "TileMap.mpt is a 4 x 2 map, but Map.cfg gives 8 x 128"},
    };
    const std::string caller = "Name = Caller\nExtra = 3\n";
    // A bare header is enough. It agrees with the accepted case and disagrees with the last one,
    // whose missing Height counts as 128.
    writeBytes(TileMapFileName, fileBytes(4, 2, {}));
    for (const auto& c : cases) {
        writeFile(MapConfigFileName, c.text);
        // Set again on each pass, so that a case which disturbed the configuration cannot spoil
        // the ones after it.
        set_config_data(caller.data(), static_cast<int>(caller.size()));
        std::string reason;
        TileMap* map = loadTileMap(directory, &reason);
        EXPECT_EQ(map != nullptr, c.reason == nullptr) << c.name;
        if (c.reason) {
            EXPECT_EQ(reason, directory + c.reason) << c.name;
        } else if (map) {
            EXPECT_EQ(map->name, "Harbour") << c.name;
        }
        // Each Map.cfg text holds Extra = 9 and none holds the name Caller, so these two reads
        // tell the caller's configuration from the loaded one, and also from an empty one, which
        // would give the defaults "" and 0.
        EXPECT_STREQ(get_config_string("", "Name", ""), "Caller") << c.name;
        EXPECT_EQ(get_config_int("", "Extra", 0), 3) << c.name;
        // For the refused cases this passes null, which destroyTileMap has to accept.
        destroyTileMap(map);
    }
}

TEST_F(MapDirectory, MapCfgWrittenFromAConfigLoadsAsThatConfig)
{
    // The values try the edges of the written text: a name with a space in it, the smallest map,
    // and a single long row. No TileMap.mpt is written, so what is checked afterwards can come
    // from Map.cfg alone.
    const MapConfig cases[] = {{"Harbour", 64, 32}, {"Tiny", 1, 1}, {"Wide row", 4096, 1}, {"Map", 128, 128}};
    for (const MapConfig& config : cases) {
        writeFile(MapConfigFileName, mapConfigText(config));
        std::string reason;
        TileMap* map = loadTileMap(directory, &reason);
        ASSERT_NE(map, nullptr) << config.name << ": " << reason;
        EXPECT_EQ(map->name, config.name);
        EXPECT_EQ(map->width, config.width) << config.name;
        EXPECT_EQ(map->height, config.height) << config.name;
        destroyTileMap(map);
    }
}

TEST_F(MapDirectory, SaveThenLoadGivesTheSameCellsAndBytes)
{
    // A height need not be a power of two as a width must: 5 loads, while a width of 100 is
    // refused.
    writeFile(MapConfigFileName, "Width = 16\nHeight = 5\n");
    TileMap* map = loadTileMap(directory);
    ASSERT_NE(map, nullptr);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        // The cells are filled in memory, 80 to a layer, because the directory has no tile file
        // yet; the save below makes the first one.
        for (int i = 0; i < 16 * 5; ++i) map->layers[layer][i] = patternCell(layer, i);
    }
    ASSERT_TRUE(saveTileMap(directory, *map));
    TileMap* again = loadTileMap(directory);
    ASSERT_NE(again, nullptr);
    // Comparing the cells as well as the bytes matters: a loader and a saver that each mistook the
    // layout could still agree with themselves on one of the two.
    for (int layer = 0; layer < TileLayerCount; ++layer) EXPECT_EQ(layerCells(*again, layer), layerCells(*map, layer)) << layer;
    EXPECT_EQ(readBytes(TileMapFileName), tileMapBytes(*map));
    destroyTileMap(map);
    destroyTileMap(again);
}

TEST(TileMapBytes, AreLittleEndianLayerAfterLayerRowByRow)
{
    TileMap* map = createTileMap({"Map", 2, 1});
    ASSERT_NE(map, nullptr);
    // Each of the three values has two different bytes, so a swapped byte order would show: 0x1234
    // is stored as 34 12, -2 (0xFFFE) as FE FF, and 0x0105 as 05 01. The cells not set here are
    // expected as zeros, which createTileMap has to supply.
    map->layers[0][1] = 0x1234;
    map->layers[2][0] = -2;
    map->layers[3][1] = 0x0105;
    const Bytes expected = {
        1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, // format 1, width 2, height 1
        0x00, 0x00, 0x34, 0x12,             // layer 0
        0x00, 0x00, 0x00, 0x00,             // layer 1
        0xFE, 0xFF, 0x00, 0x00,             // layer 2
        0x00, 0x00, 0x05, 0x01,             // layer 3
    };
    EXPECT_EQ(tileMapBytes(*map), expected);
    destroyTileMap(map);
}

// The header and size that readers and writers outside this file take from here are those of the file itself.
TEST(TileMapBytes, HeaderAndSizeAreThoseOfTheFile)
{
    // The bytes of tileMapBytes serve as the measure for three separate helpers: the one that
    // stores a header, the one that decodes it, and the one that works out the size. The sizes
    // come to 20, 28 and 16396 bytes.
    const MapConfig sizes[] = {{"Map", 1, 1}, {"Map", 2, 1}, {"Map", 64, 32}};
    for (const MapConfig& size : sizes) {
        TileMap* map = createTileMap(size);
        ASSERT_NE(map, nullptr);
        Bytes file = tileMapBytes(*map);
        unsigned char header[TileMapHeaderSize];
        storeTileMapHeader(header, size.width, size.height);
        EXPECT_TRUE(std::equal(header, header + TileMapHeaderSize, file.begin())) << size.width << "x" << size.height;
        TileMapHeader fields = decodeTileMapHeader(file.data());
        EXPECT_EQ(fields.format, TileMapFormatNumber);
        EXPECT_EQ(fields.width, size.width);
        EXPECT_EQ(fields.height, size.height);
        EXPECT_EQ(tileMapFileBytes(size.width, size.height), file.size());
        destroyTileMap(map);
    }
}

// The file's bytes for a 4x2 map of 8 cells a layer whose cell i of layer L is 100 * (L + 1) + i.
Bytes fourByTwoFile()
{
    // No two cells share a value and none is 0, so both a cell read from the wrong place and a
    // cell left empty show up. The whole file is 12 + 32 * 2 = 76 bytes, the number the cut sizes
    // in the tests are measured against.
    std::vector<std::int16_t> cells;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int i = 0; i < 8; ++i) cells.push_back(static_cast<std::int16_t>(100 * (layer + 1) + i));
    }
    return fileBytes(4, 2, cells);
}

TEST(ReadTileLayers, StopsAtTheEndOfTheBytes)
{
    struct ShortCase {
        const char* name;
        std::size_t size;
        int wholeCells;    // cells, counted over all layers, that the bytes hold whole
        bool halfCell;     // whether one more cell gets only its low byte
    };
    // A size of 12 + 2 * 11 holds 11 whole cells: the 8 of layer 0 and the first 3 of layer 1. One
    // byte more adds the low byte of the next cell, which still counts, with its high byte taken
    // as zero.
    const ShortCase cases[] = {
        {"whole file", 12 + 64, 32, false},
        {"empty", 0, 0, false},
        {"only part of the header", 5, 0, false},
        {"only the header", 12, 0, false},
        {"cut inside layer 1", 12 + 2 * 11, 11, false},
        {"cut after a cell's low byte", 12 + 2 * 11 + 1, 11, true},
        {"one byte short", 12 + 63, 31, true},
        {"longer than the map", 12 + 64 + 10, 32, false},
    };
    Bytes file = fourByTwoFile();
    file.resize(file.size() + 10, 0xAB); // the longer case's extra bytes are never read
    for (const ShortCase& c : cases) {
        TileMap* map = createTileMap({"Map", 4, 2});
        // Cells fresh from createTileMap would hide a reader that leaves alone what the bytes
        // lack. With -7 in them, a zero afterwards proves that readTileLayers cleared the cell
        // itself.
        for (std::int16_t* cells : map->layers) std::fill(cells, cells + 8, std::int16_t(-7)); // stale contents
        Bytes bytes(file.begin(), file.begin() + static_cast<long>(c.size));
        readTileLayers(*map, bytes.data(), bytes.size());
        for (int n = 0; n < 32; ++n) {
            int layer = n / 8, i = n % 8;
            int expected = n < c.wholeCells ? 100 * (layer + 1) + i : 0;
            // In the case one byte short, cell 31 is 407 (0x197) and only 0x97 is there, so 151 is
            // expected. In the case cut inside cell 11 the value 203 fits in its low byte and
            // comes out whole.
            if (n == c.wholeCells && c.halfCell) expected = (100 * (layer + 1) + i) & 0xFF;
            EXPECT_EQ(map->layers[layer][i], expected) << c.name << ", layer " << layer << " cell " << i;
        }
        destroyTileMap(map);
    }
}

// Rows read one at a time from a file agree with readTileLayers on every cut, and a missing file is an empty map.
TEST_F(MapDirectory, RowsReadOneAtATimeAreThoseOfReadTileLayers)
{
    const std::size_t sizes[] = {0, 5, 12, 12 + 2 * 11, 12 + 2 * 11 + 1, 12 + 63, 12 + 64};
    Bytes file = fourByTwoFile();
    for (std::size_t size : sizes) {
        Bytes bytes(file.begin(), file.begin() + static_cast<long>(size));
        writeBytes(TileMapFileName, bytes);
        TileMap* map = createTileMap({"Map", 4, 2});
        ASSERT_NE(map, nullptr);
        // This map supplies the expected cells; what readTileLayers does on each cut is pinned
        // down by the test above.
        readTileLayers(*map, bytes.data(), bytes.size());
        TileRowReader reader;
        // Opening succeeds for every size in the list, even with no bytes or half a header: what
        // is missing turns into zero cells, not into a failure.
        ASSERT_TRUE(openTileRowReader(reader, directory + TileMapFileName, {"Map", 4, 2}));
        for (int layer = 0; layer < TileLayerCount; ++layer) {
            for (int y = 0; y < 2; ++y) {
                // The rows come in file order, those of layer 0 from the top down, then those of
                // layer 1 and so on, so the two loops must run in just this nesting.
                const std::int16_t* row = nextTileRow(reader);
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(row[x], map->layers[layer][y * 4 + x]) << size << " bytes, layer " << layer << " row " << y;
            }
        }
        // Closed before the next pass writes the file anew.
        closeTileRowReader(reader);
        destroyTileMap(map);
    }
    TileRowReader missing;
    ASSERT_TRUE(openTileRowReader(missing, directory + "Missing.mpt", {"Map", 4, 2}));
    // Index 3 is the last cell of a row 4 wide, so the row handed out for a missing file has to be
    // full length.
    EXPECT_EQ(nextTileRow(missing)[3], 0);
    closeTileRowReader(missing);
}

// A reader started on a file its caller holds open reads it from its start each time, whatever was read before,
// and leaves it open to its holder; a held file that could not be opened reads as an empty map.
TEST_F(MapDirectory, RowsOfAHeldFileAreReadFromItsStartOnEveryPass)
{
    Bytes file = fourByTwoFile();
    writeBytes(TileMapFileName, file);
    TileMap* map = createTileMap({"Map", 4, 2});
    ASSERT_NE(map, nullptr);
    readTileLayers(*map, file.data(), file.size());
    std::FILE* held = std::fopen((directory + TileMapFileName).c_str(), "rb");
    ASSERT_NE(held, nullptr);
    // Taken while the file is surely open, so that the check after closeTileRowReader can ask the
    // system about the descriptor without touching the FILE.
    int descriptor = fileno(held);
    // The second pass begins with the file's position where the first one left it, so its rows
    // come out right only when startTileRowReader goes back to the start.
    for (int pass = 0; pass < 2; ++pass) {
        TileRowReader reader;
        ASSERT_TRUE(startTileRowReader(reader, held, {"Map", 4, 2}));
        // Two rows to a layer: row 5 is layer 5 / 2 = 2 and row 5 % 2 = 1 in it, so its cells
        // begin at index 4.
        for (int row = 0; row < TileLayerCount * 2; ++row) {
            const std::int16_t* cells = nextTileRow(reader);
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(cells[x], map->layers[row / 2][row % 2 * 4 + x]) << "pass " << pass << " row " << row;
        }
        // past the end: the reader lets go of the file but does not close it
        EXPECT_EQ(nextTileRow(reader)[0], 0);
        closeTileRowReader(reader);
        // fcntl gives -1 for a closed descriptor. The check is fatal because the next pass and the
        // fclose below would otherwise use a FILE that is gone.
        ASSERT_NE(fcntl(descriptor, F_GETFD), -1) << "the reader closed the file it does not own";
    }
    std::fclose(held);
    destroyTileMap(map);
    TileRowReader none;
    ASSERT_TRUE(startTileRowReader(none, nullptr, {"Map", 4, 2}));
    EXPECT_EQ(nextTileRow(none)[3], 0);
    // The size is judged even when there is no file: the call differs from the one before it only
    // in the width 3, which is no power of two.
    EXPECT_FALSE(startTileRowReader(none, nullptr, {"Map", 3, 2}));
}

TEST_F(MapDirectory, ConfigurationTextThatIsNotUtf8IsRefusedUnread)
{
    writeFile(MapConfigFileName, "Name = Hang\n\xff\xad\xad\xad\xad\xad\xad\xad\nWidth = 64\n");
    std::string reason;
    EXPECT_EQ(loadTileMap(directory, &reason), nullptr);
    EXPECT_EQ(reason, directory + "Map.cfg: line 2 is not UTF-8 text");
}

// The loader reads the file straight into the layers; it must agree with readTileLayers on every cut.
TEST_F(MapDirectory, LoadingAFileReadsWhatReadTileLayersReadsFromItsBytes)
{
    writeFile(MapConfigFileName, "Width = 4\nHeight = 2\n");
    Bytes file = fourByTwoFile();
    file.resize(file.size() + 3, 0xAB);
    // Runs through all sizes from 0 to 79: cuts inside the header, between cells, between the two
    // bytes of a cell, the whole 76 bytes, and up to 3 bytes too many. A cut header does not
    // refuse the map, so loadTileMap has to return one on each pass.
    for (std::size_t size = 0; size <= file.size(); ++size) {
        Bytes bytes(file.begin(), file.begin() + static_cast<long>(size));
        writeBytes(TileMapFileName, bytes);
        TileMap* loaded = loadTileMap(directory);
        TileMap* parsed = createTileMap({"Map", 4, 2});
        readTileLayers(*parsed, bytes.data(), bytes.size());
        for (int layer = 0; layer < TileLayerCount; ++layer)
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(loaded->layers[layer][i], parsed->layers[layer][i]) << size << " bytes, layer " << layer;
        destroyTileMap(loaded);
        destroyTileMap(parsed);
    }
}

TEST_F(MapDirectory, ShortFileLeavesTheCellsItLacksEmpty)
{
    writeFile(MapConfigFileName, "Width = 4\nHeight = 2\n");
    Bytes file = fourByTwoFile();
    file.resize(12 + 2 * 8 + 2 * 3); // layer 0 and three cells of layer 1
    writeBytes(TileMapFileName, file);
    TileMap* map = loadTileMap(directory);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(layerCells(*map, 0), (std::vector<std::int16_t>{100, 101, 102, 103, 104, 105, 106, 107}));
    EXPECT_EQ(layerCells(*map, 1), (std::vector<std::int16_t>{200, 201, 202, 0, 0, 0, 0, 0}));
    // The file ends at byte 34, well before layer 3, so that layer is empty from its first cell.
    EXPECT_EQ(layerCells(*map, 3), std::vector<std::int16_t>(8, 0));
    destroyTileMap(map);
}

// Read with Map.cfg's size, a file of another size would come out scrambled, and the next save would make that
// permanent: the map is refused instead, with both sizes named. Map.cfg's defaults count as its size.
TEST_F(MapDirectory, FileOfAnotherSizeIsRefusedWithBothSizes)
{
    // Two cases turn on how Map.cfg is read. Keys under a section heading are not found, so the
    // defaults of 128 x 128 stand; and a number with a leading zero is octal, so 0100 is 64 and
    // clashes with a file 100 rows high.
    const struct {
        const char* name;
        const char* config;  // null: no Map.cfg
        int width, height;   // the file's header
        const char* reason;
    } cases[] = {
        {"larger file", "Width = 64\nHeight = 32\n", 128, 128, "is a 128 x 128 map, but Map.cfg gives 64 x 32"},
        {"no Map.cfg", nullptr, 64, 40, "is a 64 x 40 map, but Map.cfg gives 128 x 128"},
        {"empty Map.cfg", "", 64, 40, "is a 64 x 40 map, but Map.cfg gives 128 x 128"},
        {"keys in a section", "[map]\nWidth = 64\nHeight = 40\n", 64, 40, "is a 64 x 40 map, but Map.cfg gives 128 x 128"},
        {"leading zero read as octal", "Width = 64\nHeight = 0100\n", 64, 100, "is a 64 x 100 map, but Map.cfg gives 64 x 64"},
        {"only the width differs", "Width = 32\nHeight = 40\n", 64, 40, "is a 64 x 40 map, but Map.cfg gives 32 x 40"},
    };
    for (const auto& c : cases) {
        // Clears what the case before wrote, or the case without a Map.cfg would be judged by its
        // neighbour's. Removing a file that is not there is no error.
        std::filesystem::remove(directory + MapConfigFileName);
        if (c.config) writeFile(MapConfigFileName, c.config);
        // 64 cells are far fewer than any of these sizes needs, yet the reason speaks of the sizes
        // alone: the header is what counts, not the length of the file.
        Bytes file = fileBytes(c.width, c.height, std::vector<std::int16_t>(64, 7));
        writeBytes(TileMapFileName, file);
        std::string reason;
        EXPECT_EQ(loadTileMap(directory, &reason), nullptr) << c.name;
        EXPECT_EQ(reason, directory + TileMapFileName + " " + c.reason) << c.name;
        // The refusal must leave the file byte for byte as it was, since it may be a good map with
        // the wrong Map.cfg beside it.
        EXPECT_EQ(readBytes(TileMapFileName), file) << c.name;
    }
}

TEST_F(MapDirectory, PathLoadersNameTheKindOfEachProblem)
{
    MapConfig config;
    config.width = 2;
    config.height = 2;
    const std::string path = directory + TileMapFileName;
    const struct {
        const char* name;
        Bytes bytes;
        // False makes loadTileFile read the cells by the size in config and let the header say
        // something else: the 4 x 2 file then loads as a 2 x 2 map.
        bool headerMustMatch;
        MapFileProblemKind load;        // loadTileFile's kind
        // The two kinds can differ for the same bytes. A file cut in its header still loads, as an
        // empty map, but has no size to tell; a 4 x 2 file is refused as a 2 x 2 map, yet its own
        // size is in order.
        MapFileProblemKind size;        // tileFileSize's kind
        std::string sizePhrase;
    } cases[] = {
        {"whole", fileBytes(2, 2, std::vector<std::int16_t>(16, 5)), true, MapFileProblemKind::None,
         MapFileProblemKind::None, ""},
        {"cut in its header", {1, 0, 0}, true, MapFileProblemKind::None, MapFileProblemKind::DamagedHeader,
         "shorter than the 12-byte header, so it has no size"},
        {"another size", fileBytes(4, 2, {}), true, MapFileProblemKind::OtherSize, MapFileProblemKind::None, ""},
        {"another size, read by the caller's", fileBytes(4, 2, {7}), false, MapFileProblemKind::None,
         MapFileProblemKind::None, ""},
        {"a size no map has", fileBytes(0, 2, {}), false, MapFileProblemKind::None, MapFileProblemKind::DamagedHeader,
         "header: Width 0 is less than 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(TileMapFileName, c.bytes);
        MapFileProblem problem;
        // The pointer frees the map at the end of each pass, and does not call destroyTileMap when
        // the load gave null.
        std::unique_ptr<TileMap, void (*)(TileMap*)> map(loadTileFile(path, config, c.headerMustMatch, problem),
                                                          destroyTileMap);
        EXPECT_EQ(problem.kind, c.load);
        // Holds for the cases of this table. A missing file, tried below, sets a kind and still
        // gives a map.
        EXPECT_EQ(map != nullptr, c.load == MapFileProblemKind::None);
        // the header check alone finds what the loader that must match finds, without reading a cell
        if (c.headerMustMatch) {
            MapFileProblem fit = tileFileFits(path, config);
            EXPECT_EQ(fit.kind, problem.kind);
            EXPECT_EQ(fit.phrase, problem.phrase);
        }
        MapConfig sized;
        // Takes no config, so its answer rests on the file's own header and is the same whatever
        // size the caller expects.
        MapFileProblem sizing = tileFileSize(path, sized);
        EXPECT_EQ(sizing.kind, c.size);
        EXPECT_EQ(sizing.phrase, c.sizePhrase);
    }
    std::filesystem::remove(path);
    MapFileProblem missing;
    // headerMustMatch is true here, and a missing file passes all the same: there is no header
    // that could disagree, and the caller gets an empty map of the size in config, with the kind
    // Missing to tell it from a file of zeros.
    std::unique_ptr<TileMap, void (*)(TileMap*)> empty(loadTileFile(path, config, true, missing), destroyTileMap);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(missing.kind, MapFileProblemKind::Missing);
    EXPECT_EQ(tileFileFits(path, config).kind, MapFileProblemKind::Missing);
    EXPECT_EQ(layerCells(*empty, 0), std::vector<std::int16_t>(4, 0));
    // The name is free because the file was removed above; a folder now stands where the file was
    // expected.
    std::filesystem::create_directory(path);
    MapFileProblem folder;
    EXPECT_EQ(loadTileFile(path, config, true, folder), nullptr);
    EXPECT_EQ(folder.kind, MapFileProblemKind::NotAFile);
    EXPECT_EQ(folder.phrase, "is a folder, not a file");
    MapFileProblem folderFit = tileFileFits(path, config);
    EXPECT_EQ(folderFit.kind, MapFileProblemKind::NotAFile);
    EXPECT_EQ(folderFit.phrase, folder.phrase);
}

TEST_F(MapDirectory, ByteOrderMarkBeforeTheFirstKeyIsSkipped)
{
    // Were the three bytes of the mark taken as part of the first key, Width would not be found,
    // its default 128 would clash with the file's 64, and the map would be refused. The escape
    // \xBF ends at the W because that is no hexadecimal digit; a first key starting with A to F
    // would need the literal split in two.
    writeFile(MapConfigFileName, "\xEF\xBB\xBFWidth = 64\nHeight = 40\nName = Marked\n");
    writeBytes(TileMapFileName, fileBytes(64, 40, {5}));
    std::string reason;
    TileMap* map = loadTileMap(directory, &reason);
    ASSERT_NE(map, nullptr) << reason;
    EXPECT_EQ(map->width, 64);
    EXPECT_EQ(map->name, "Marked");
    EXPECT_EQ(map->layers[0][0], 5);
    destroyTileMap(map);
}

// Something at a file's name that is no file to read: refused with the file named, nothing read or waited on.
TEST_F(MapDirectory, FileThatCannotBeReadAsOneRefusesTheMap)
{
    const struct {
        const char* name;
        const char* file;
        const char* reason;
    } cases[] = {
        {"Map.cfg a folder", MapConfigFileName, "Map.cfg is a folder, not a file"},
        {"TileMap.mpt a folder", TileMapFileName, "TileMap.mpt is a folder, not a file"},
        {"Map.cfg a FIFO", MapConfigFileName, "Map.cfg is a FIFO, not a regular file"},
        {"TileMap.mpt a FIFO", TileMapFileName, "TileMap.mpt is a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        // Both names are cleared, since the case before may have left a folder or a FIFO under
        // either of them, and a leftover Map.cfg would be refused before TileMap.mpt is looked at.
        std::filesystem::remove_all(directory + MapConfigFileName);
        std::filesystem::remove_all(directory + TileMapFileName);
        std::string path = directory + c.file;
        // The case's name decides what is made: a new FIFO case must have the word in its name, or
        // it gets a folder.
        if (std::string(c.name).find("FIFO") != std::string::npos) {
            // Opening a FIFO to read normally waits for a writer, and none comes here, so a loader
            // that opened it like a file would hang the test instead of failing it.
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.name;
        } else {
            std::filesystem::create_directory(path);
        }
        std::string reason;
        EXPECT_EQ(loadTileMap(directory, &reason), nullptr) << c.name;
        EXPECT_EQ(reason, directory + c.reason) << c.name;
    }
}

// A Map.cfg of exactly size bytes: the size keys, then comment lines.
std::string paddedConfig(std::size_t size)
{
    // These two lines are 21 bytes and each comment line adds 64, as long as it fits; newlines
    // fill up the rest. For 65536 bytes that makes 1023 comment lines and 43 newlines. A size
    // below 21 would make the last subtraction wrap round, so callers must ask for more.
    std::string text = "Width = 4\nHeight = 2\n";
    while (text.size() + 64 <= size) text += "#" + std::string(62, '-') + "\n";
    return text + std::string(size - text.size(), '\n');
}

TEST_F(MapDirectory, MapCfgLargerThanAnyRealOneIsRefusedUnread)
{
    // One byte over the limit here and exactly the limit further down, so that moving the boundary
    // by a single byte either way fails the test.
    writeFile(MapConfigFileName, paddedConfig(MaxMapConfigBytes + 1));
    std::string reason;
    EXPECT_EQ(loadTileMap(directory, &reason), nullptr);
    EXPECT_EQ(reason, directory + "Map.cfg is 65537 bytes, more than any Map.cfg can be (at most 65536)");
    writeFile(MapConfigFileName, paddedConfig(MaxMapConfigBytes));
    TileMap* map = loadTileMap(directory, &reason);
    EXPECT_NE(map, nullptr) << "a Map.cfg of the largest size is read: " << reason;
    destroyTileMap(map);
}

TEST_F(MapDirectory, RefusedMapCfgLoadsNothingAndSaysWhy)
{
    writeFile(MapConfigFileName, "Width = 100\n");
    // A sound tile file beside the refused Map.cfg: the map must not be loaded by the file's own
    // header instead.
    writeBytes(TileMapFileName, fourByTwoFile());
    std::string reason;
    EXPECT_EQ(loadTileMap(directory, &reason), nullptr);
    EXPECT_EQ(reason, directory + "Map.cfg: Width 100 is not a power of two");
    EXPECT_EQ(loadTileMap(directory), nullptr); // no reason wanted
    EXPECT_EQ(readBytes(TileMapFileName), fourByTwoFile());
}

TEST_F(MapDirectory, SaveReplacesTheOldFileWhole)
{
    writeFile(MapConfigFileName, "Width = 4\nHeight = 2\n");
    // The file has 12 + 5000 bytes where a 4 x 2 map needs 76. It loads because its header fits,
    // and a save that wrote over it without cutting it would leave the old tail behind the new
    // cells.
    writeBytes(TileMapFileName, fileBytes(4, 2, std::vector<std::int16_t>(2500, 0x5555))); // longer than the new file
    TileMap* map = loadTileMap(directory);
    ASSERT_NE(map, nullptr);
    map->layers[1][7] = 33;
    ASSERT_TRUE(saveTileMap(directory, *map));
    EXPECT_EQ(readBytes(TileMapFileName), tileMapBytes(*map));
    // No working file of the save may stay beside the finished one.
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    destroyTileMap(map);
}

TEST_F(MapDirectory, SaveIntoAMissingDirectoryWritesNothing)
{
    TileMap* map = createTileMap({"Map", 4, 2});
    std::string missing = directory + "absent/";
    EXPECT_FALSE(saveTileMap(missing, *map));
    // A save does not create the folder it is pointed at; a mistyped path gives a failure and no
    // new directory.
    EXPECT_FALSE(std::filesystem::exists(missing));
    destroyTileMap(map);
}

// A file-size limit below the new file's size makes the write fail half-way, as a full disk does.
TEST_F(MapDirectory, SaveThatFailsHalfWayKeepsTheOldFile)
{
    writeFile(MapConfigFileName, "Width = 64\nHeight = 64\n");
    Bytes old = fileBytes(64, 64, {1, 2, 3});
    writeBytes(TileMapFileName, old);
    TileMap* map = loadTileMap(directory);
    ASSERT_NE(map, nullptr);
    map->layers[0][0] = 5;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit
    // fail with an error that saveTileMap can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // A copy in which the soft limit alone is lowered: the hard limit stays, so the old soft limit
    // can be put back without special rights.
    rlimit small = saved;
    small.rlim_cur = 10000; // the new file has 32780 bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process and has
    // to be lifted before the test does anything else.
    bool written = saveTileMap(directory, *map);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    // The old file must still hold its 18 bytes, so the new contents cannot have gone straight
    // into it.
    EXPECT_EQ(readBytes(TileMapFileName), old);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    destroyTileMap(map);
}

} // namespace

namespace {

// The cell a row-skipping test writes at (x, y) of layer: every row different from every other.
std::int16_t patternCell(int layer, int x, int y) { return static_cast<std::int16_t>((layer * 4099 + y * 31 + x) & 0x7FFF); }

// Rows passed over, then one read, in turn: within the block in hand, across whole blocks, into the next layer
// and past the end of the file.
struct SkipCase {
    const char* name;
    // Each entry is a number of rows to pass over, followed by one row that is read, so {0, 5,
    // 100} reads rows 0, 6 and 107.
    std::vector<long long> skips;
};

} // namespace

TEST_F(MapDirectory, SkippedRowsLeaveTheReaderWhereReadingThemWould)
{
    // A row takes 1024 * 2 = 2048 bytes. The height is no multiple of 512, so blocks and layers
    // end at different rows, and a skip has to get both right.
    const int width = 1024, height = 1100; // 512 rows to a block of 1 MiB
    TileMap* map = createTileMap({"Map", width, height});
    ASSERT_NE(map, nullptr);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) map->layers[layer][tileCellIndex(*map, x, y)] = patternCell(layer, x, y);
        }
    }
    ASSERT_TRUE(saveTileMap(directory, *map));
    destroyTileMap(map);
    // Rows are counted through all layers. 510 then 0 reads rows 510 and 511, the last two of the
    // first 512. 1099 then 2000 reads the last row of layer 0 and then row 3100, which is row 900
    // of layer 2. The last case reads row 4398 and then asks for 4404, beyond the 4400 the file
    // has.
    const SkipCase cases[] = {
        {"WithinTheBlock", {0, 5, 100}},
        {"ToTheBlocksLastRow", {510, 0}},
        {"AcrossBlocks", {3, 1500, 700}},
        {"IntoTheNextLayer", {1099, 2000}},
        {"PastTheEnd", {4 * height - 2, 5}},
    };
    for (const SkipCase& c : cases) {
        TileRowReader reader;
        ASSERT_TRUE(openTileRowReader(reader, directory + TileMapFileName, {"Map", width, height}));
        // The number of the row the reader stands before, kept apart from the reader so that the
        // two can be compared.
        long long position = 0;
        for (long long skip : c.skips) {
            skipTileRows(reader, skip);
            position += skip;
            const std::int16_t* row = nextTileRow(reader);
            int layer = static_cast<int>(position / height), y = static_cast<int>(position % height);
            for (int x : {0, 1, width - 1}) {
                // Past the last layer a row of zeros is expected, just as when rows are read to
                // the end one by one.
                std::int16_t expected = layer < TileLayerCount ? patternCell(layer, x, y) : 0;
                EXPECT_EQ(row[x], expected) << c.name << ": row " << position << ", cell " << x;
            }
            // nextTileRow has moved the reader on by the row it gave, so the next skip counts from
            // the row after it.
            ++position;
        }
        closeTileRowReader(reader);
    }
}

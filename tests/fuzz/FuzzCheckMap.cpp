// Fuzzes maptool check on a whole map folder: the input is split into Map.cfg, TileMap.mpt and ColMap.mpc, written
// to a folder, and checked. Every finding is a readable line about one of the three files, the counts add up, and
// a file check finds no error in is one the editor's loader reads as it is.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/ByteOrder.h"
#include "tiles/MapConfig.h"
#include "tiles/TileCode.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"
#include "tools/maptool/check/MapCheck.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Parts of an input: Map.cfg, then TileMap.mpt, then ColMap.mpc, each ended by this mark; a file whose part is
// missing (fewer marks) is absent from the folder, as the editor allows for the last two.
const char Mark[] = "\n--file--\n";
constexpr std::size_t MarkBytes = sizeof Mark - 1;

// Maps this large are skipped: their layers alone would pass the fuzzer's memory limit.
constexpr long long MaxFuzzedCells = 65536;

const char* const FileNames[3] = {MapConfigFileName, TileMapFileName, CollisionFileName};

// The fuzzing process's own folder, made once and removed with its files when the fuzzer exits; ends with a
// separator.
const std::string& mapFolder()
{
    static const TempDir folder("fuzz_check_map.");
    static const std::string path = folder.folder();
    fuzzRequire(!path.empty(), "a temporary folder can be made");
    return path;
}

// The parts of the input; present[i] is false for a file the input leaves out.
void splitInput(const std::uint8_t* data, std::size_t size, std::vector<unsigned char> (&parts)[3], bool (&present)[3])
{
    const unsigned char* p = data;
    const unsigned char* end = data + size;
    for (int i = 0; i < 3; ++i) {
        present[i] = p != nullptr;
        if (!p) continue;
        const void* found = memmem(p, static_cast<std::size_t>(end - p), Mark, MarkBytes);
        const unsigned char* stop = found ? static_cast<const unsigned char*>(found) : end;
        parts[i].assign(p, stop);
        p = found && i < 2 ? stop + MarkBytes : nullptr;
    }
}

void writePart(const std::string& path, const std::vector<unsigned char>& bytes, bool present)
{
    std::remove(path.c_str());
    if (!present) return;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    fuzzRequire(file != nullptr, "a part can be written");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A sheet of 8 tiles in set 0, as the tests' sheet holds, for inputs checked against one.
TileSet* const* fuzzSheet()
{
    static TileSet* sets[TileSetTableSize] = {};
    static BITMAP* sheet = nullptr;
    if (!sheet) {
        sheet = create_bitmap_ex(32, 64, 32);
        fuzzRequire(sheet != nullptr, "the sheet bitmap is made");
        clear_to_color(sheet, makecol32(10, 20, 30));
        sets[0] = createTileSet(sheet);
    }
    return sets;
}

bool isOneLine(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return !text.empty();
}

bool hasErrorIn(const CheckReport& report, const std::string& file)
{
    for (const CheckProblem& problem : report.problems) {
        if (problem.severity == CheckSeverity::Error && problem.file == file) return true;
    }
    return false;
}

void checkFindings(const CheckReport& report, const std::string& folder)
{
    int errors = 0, warnings = 0, notes = 0;
    for (const CheckProblem& problem : report.problems) {
        bool known = false;
        for (const char* name : FileNames) known |= problem.file == folder + name;
        fuzzRequire(known, "a finding names one of the three files");
        fuzzRequire(isOneLine(problem.record) && isOneLine(problem.message), "a finding is one readable line");
        ++(problem.severity == CheckSeverity::Error ? errors : problem.severity == CheckSeverity::Warning ? warnings : notes);
    }
    // a class's "N more" line stands for many findings, so the listed lines never outnumber the counts
    fuzzRequire(errors <= report.errors && warnings <= report.warnings && notes <= report.notes,
                "the counts cover every listed finding");
    fuzzRequire((errors == 0) == (report.errors == 0) && (warnings == 0) == (report.warnings == 0) &&
                    (notes == 0) == (report.notes == 0),
                "a counted kind of finding has a listed line");
    std::string json = checkJson(report);
    for (unsigned char c : json) fuzzRequire(c >= 0x20 || c == '\n', "the JSON report escapes control characters");
}

// Where check finds no error, the editor's loaders read the file exactly as it is: it saves back byte for byte.
void checkAgainstLoaders(const CheckReport& report, const std::string& folder,
                         const std::vector<unsigned char> (&parts)[3], const bool (&present)[3])
{
    const std::vector<unsigned char>& tiles = parts[1];
    bool soundTiles = !hasErrorIn(report, folder + MapConfigFileName) && !hasErrorIn(report, folder + TileMapFileName);
    if (present[1] && soundTiles) {
        std::unique_ptr<TileMap, void (*)(TileMap*)> map(loadTileMap(folder), destroyTileMap);
        fuzzRequire(map != nullptr, "a map without Map.cfg errors loads");
        std::vector<unsigned char> saved = tileMapBytes(*map);
        fuzzRequire(tiles.size() == saved.size(), "a tile file without errors has the size Map.cfg needs");
        fuzzRequire(std::memcmp(tiles.data() + 4, saved.data() + 4, saved.size() - 4) == 0,
                    "a tile file without errors saves back as it is");
    }
    const std::vector<unsigned char>& shapes = parts[2];
    // a sound file of another format number is read the same but saved as format 1
    bool formatOne = shapes.size() >= 4 && getInt32(shapes.data()) == 1;
    if (present[2] && !hasErrorIn(report, folder + CollisionFileName) && formatOne) {
        std::unique_ptr<CollisionMap> collision(parseCollisionMap(shapes.data(), shapes.size()));
        fuzzRequire(collisionMapBytes(*collision) == shapes, "a collision file without errors saves back as it is");
    }
}

} // namespace

// One input: Map.cfg, mark, TileMap.mpt, mark, ColMap.mpc; a sheet of 8 tiles when the input's size is odd.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> parts[3];
    bool present[3];
    splitInput(data, size, parts, present);
    MapConfig config{"", 128, 128};
    MapConfigProblem problem;
    if (present[0] && parseMapConfig(parts[0].data(), parts[0].size(), config, problem) &&
        static_cast<long long>(config.width) * config.height > MaxFuzzedCells)
        return 0;
    const std::string& folder = mapFolder();
    for (int i = 0; i < 3; ++i) writePart(folder + FileNames[i], parts[i], present[i]);
    CheckReport report;
    checkMapDirectory(report, folder, size % 2 ? fuzzSheet() : nullptr);
    checkFindings(report, folder);
    checkAgainstLoaders(report, folder, parts, present);
    return 0;
}

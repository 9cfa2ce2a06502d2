// maptool render of a 1024 x 1024 four-layer map against tmxrasterizer on its export: wall time, CPU time and
// peak memory of each process (as /usr/bin/time -v takes them, from wait4's resource usage), the two runs taken
// in turns; maptool's growth to 4096 x 4096; and import-tmx of one long polyline against tinyxml2's parse plus
// the reading of the polyline's numbers.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "bench/BenchReport.h"
#include "bench/ChildProcess.h"
#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/render/RenderOutput.h"
#include "tools/maptool/tmx/TmxImport.h"

namespace {

constexpr int MapSide = 1024;
// Runs of each side of the comparison with tmxrasterizer, which takes half a minute a run.
constexpr int RenderRounds = 3;

// A 256 x 256 sheet of 256 tiles, each with its own gradient, with mask-coloured holes.
void writeSheet(const std::string& path)
{
    BITMAP* sheet = create_bitmap_ex(32, 256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            int tile = (x >> 4) + (y >> 4) * 16;
            bool hole = tile % 3 == 0 && ((x + y) & 7) == 0;
            putpixel(sheet, x, y, hole ? makecol(255, 0, 255) : makecol(tile, (x & 15) * 16, (y & 15) * 16));
        }
    }
    save_bmp(path.c_str(), sheet, nullptr);
    destroy_bitmap(sheet);
}

// Four painted layers (full, half, a quarter, an eighth) and a few thousand shapes, as a game level might have.
void writeMap(const std::string& directory, int side)
{
    std::FILE* config = std::fopen((directory + "Map.cfg").c_str(), "w");
    std::fprintf(config, "Name = Bench\nWidth = %d\nHeight = %d\n", side, side);
    std::fclose(config);
    TileMap* map = createTileMap({"Bench", side, side});
    unsigned random = 12345;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int cell = 0; cell < side * side; ++cell) {
            random = random * 1103515245u + 12345u;
            bool painted = ((random >> 8) & 7u) < (8u >> layer);
            map->layers[layer][cell] = static_cast<std::int16_t>(painted ? 1 + (random >> 16) % 255 : 0);
        }
    }
    saveTileMap(directory, *map);
    destroyTileMap(map);
    CollisionMap collision;
    for (int i = 0; i < 4000; ++i) {
        int x = (i * 97) % (side * 16), y = (i * 131) % (side * 16);
        addSegment(collision, i % 4 == 0 ? Cl : Pl + i % 3, x, y, x + 64 + i % 50, y + (i % 7) * 8);
        if (i % 5 == 0) addMarker(collision, LG + i % 2, x, y + 32);
    }
    saveCollisionMap(directory, collision);
}

// The spreads of maptool's wall time, CPU time and peak memory against tmxrasterizer's, run for run.
struct RenderComparison {
    RatioSpread wall, cpu, memory;
    bool ok = true;
};

RenderComparison compareRenders(const std::vector<std::string>& ours, const std::vector<std::string>& theirs)
{
    std::vector<double> ourWall, theirWall, ourCpu, theirCpu, ourMemory, theirMemory;
    RenderComparison comparison;
    for (int round = 0; round < RenderRounds; ++round) {
        ChildCost first = runChild(round % 2 ? ours : theirs, false);
        ChildCost second = runChild(round % 2 ? theirs : ours, false);
        const ChildCost& mine = round % 2 ? first : second;
        const ChildCost& other = round % 2 ? second : first;
        comparison.ok = comparison.ok && mine.status == 0 && other.status == 0;
        ourWall.push_back(mine.seconds);
        theirWall.push_back(other.seconds);
        ourCpu.push_back(mine.cpuSeconds);
        theirCpu.push_back(other.cpuSeconds);
        ourMemory.push_back(mine.peakKiB / 1024.0);
        theirMemory.push_back(other.peakKiB / 1024.0);
    }
    comparison.wall = spreadOf(ourWall, theirWall);
    comparison.cpu = spreadOf(ourCpu, theirCpu);
    comparison.memory = spreadOf(ourMemory, theirMemory);
    return comparison;
}

// A spread whose two sides are not times: "min / median / max x (ours / theirs unit)".
void reportSpreadIn(const char* figure, const RatioSpread& spread, const char* unit, double goal)
{
    char sides[64], wanted[32];
    std::snprintf(sides, sizeof sides, " (%.1f / %.1f %s)", spread.measuredSeconds, spread.floorSeconds, unit);
    std::snprintf(wanted, sizeof wanted, "median <= %.2gx", goal);
    reportRow(figure, (shownSpread(spread) + sides).c_str(), wanted, spread.median <= goal);
}

void benchRender(const std::string& folder, const std::string& maptool)
{
    std::vector<std::string> theirs = {"tmxrasterizer", folder + "map.tmx", folder + "tiled.png"};
    std::vector<std::string> ours = {maptool, "render", folder + "map", folder + "maptool.png", "--sheet",
                                     folder + "sheet.bmp"};
    RenderComparison all = compareRenders(ours, theirs);
    if (!all.ok) {
        reportRow("render 1024x1024 vs tmxrasterizer", "a render failed", "is tiled installed?", false);
        return;
    }
    char figure[96];
    std::snprintf(figure, sizeof figure, "render 1024x1024, %d workers: wall, maptool / tmxrasterizer",
                  renderThreads(MapSide * 16));
    reportSpread(figure, all.wall, 0.1);
    reportSpread("render 1024x1024: CPU time, maptool / tmxrasterizer", all.cpu, 0.2);
    reportSpreadIn("render 1024x1024: peak memory, maptool / tmxrasterizer", all.memory, "MiB", 0.2);
    // a developer's or CI's machine may have only two cores
    std::vector<std::string> twoWorkers = ours;
    twoWorkers.insert(twoWorkers.end(), {"--threads", "2"});
    RenderComparison two = compareRenders(twoWorkers, theirs);
    if (!two.ok) {
        reportRow("render 1024x1024, 2 workers vs tmxrasterizer", "a render failed", "-", false);
        return;
    }
    reportSpread("render 1024x1024, 2 workers: wall, maptool / tmxrasterizer", two.wall, 0.2);
    reportSpreadIn("render 1024x1024, 2 workers: peak memory", two.memory, "MiB", 0.2);
}

// maptool alone on maps of 1024, 2048 and 4096 tiles a side: time per tile against the 1024 map's, and memory.
void benchGrowth(const std::string& folder, const std::string& maptool)
{
    double perTileAt1024 = 0;
    for (int side : {1024, 2048, 4096}) {
        std::string directory = folder + "grown" + std::to_string(side) + "/";
        std::filesystem::create_directories(directory);
        writeMap(directory, side);
        ChildCost cost = runChild({maptool, "render", directory, folder + "grown.png", "--sheet", folder + "sheet.bmp"}, false);
        std::filesystem::remove(folder + "grown.png");
        std::filesystem::remove_all(directory);
        if (cost.status != 0) {
            reportRow("render growth: a render failed", "-", "-", false);
            return;
        }
        double perTile = cost.seconds / (static_cast<double>(side) * side);
        if (side == 1024) perTileAt1024 = perTile;
        char figure[96], measured[64];
        std::snprintf(figure, sizeof figure, "render %dx%d: time per tile / at 1024x1024, peak memory", side, side);
        std::snprintf(measured, sizeof measured, "%.2fx (%s), %.0f MiB", perTile / perTileAt1024,
                      shownSeconds(cost.seconds).c_str(), cost.peakKiB / 1024.0);
        reportRow(figure, measured, "<= 1.3x, <= 450 MiB", perTile <= 1.3 * perTileAt1024 && cost.peakKiB <= 450 * 1024);
    }
}

// A map of 16 x 16 tiles whose Pl layer holds one polyline of `vertices` points, a zigzag that comes back to
// every point of its row once.
void writePolylineTmx(const std::string& path, int vertices)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
                      "width=\"16\" height=\"16\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n"
                      "<objectgroup name=\"Pl\"><object id=\"1\" x=\"0\" y=\"0\"><polyline points=\"");
    for (int i = 0; i < vertices; ++i) {
        int row = i / 2000, column = i % 2000;
        int x = column < 1000 ? column * 3 : (1999 - column) * 3 + 1;
        std::fprintf(out, "%s%d,%d", i ? " " : "", x, row * 5 + (column % 7));
    }
    std::fprintf(out, "\"/></object></objectgroup>\n</map>\n");
    std::fclose(out);
}

// The floor's reading of the numbers: the polyline's points attribute into numbers, already allocated and
// touched, by std::from_chars, the separators skipped without a check. How many numbers were read.
std::size_t readPolylineNumbers(const tinyxml2::XMLDocument& document, std::vector<double>& numbers)
{
    const tinyxml2::XMLElement* line = document.FirstChildElement("map")->FirstChildElement("objectgroup")
                                           ->FirstChildElement("object")->FirstChildElement("polyline");
    const char* p = line ? line->Attribute("points") : nullptr;
    if (!p) return 0;
    const char* end = p + std::strlen(p);
    std::size_t count = 0;
    while (p < end && count < numbers.size()) {
        std::from_chars_result read = std::from_chars(p, end, numbers[count]);
        if (read.ec != std::errc{}) break;
        ++count;
        p = read.ptr + 1;
    }
    return count;
}

void benchImport(const std::string& folder)
{
    const int vertices = 1000000;
    std::string path = folder + "polyline.tmx";
    writePolylineTmx(path, vertices);
    auto import = [&] {
        TmxImport imported;
        std::string reason;
        if (!importTmx(path, imported, reason)) std::fprintf(stderr, "import failed: %s\n", reason.c_str());
        releaseTmxImport(imported);
    };
    // parsing a file whose data is one points attribute includes reading its numbers
    std::vector<double> numbers(2 * static_cast<std::size_t>(vertices), 1.0);
    auto parse = [&] {
        tinyxml2::XMLDocument document;
        if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) std::fprintf(stderr, "parse failed\n");
        if (readPolylineNumbers(document, numbers) != numbers.size()) std::fprintf(stderr, "numbers missing\n");
    };
    RatioSpread spread = alternateWithFloor(5, import, parse);
    reportSpread("import-tmx, 1000000-vertex polyline, vs tinyxml2 + from_chars", spread, 2.0);
    std::filesystem::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    // --keep leaves the generated map, its export and both images in the scratch folder for a closer look;
    // --import runs the import figure alone, which takes seconds where the renders take minutes
    bool keep = argc > 1 && std::string(argv[1]) == "--keep";
    bool importOnly = argc > 1 && std::string(argv[1]) == "--import";
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string folder = BENCH_SCRATCH;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "map");
    writeSheet(folder + "sheet.bmp");
    writeMap(folder + "map/", MapSide);
    std::string maptool = MAPTOOL_EXE;
    benchImport(folder);
    if (importOnly) return std::filesystem::remove_all(folder), 0;
    ChildCost exported = runChild({maptool, "export-tmx", folder + "map", folder + "map.tmx", "--sheet", folder + "sheet.bmp"}, false);
    if (exported.status != 0) return std::fprintf(stderr, "export-tmx failed\n"), 1;
    benchRender(folder, maptool);
    benchGrowth(folder, maptool);
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}

// maptool diff and merge of 4096 x 4096 maps with a million shapes, against the cost of reading the maps' bytes:
// wall time and peak memory of each process, as wait4 reports them.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/BenchShapes.h"
#include "bench/ChildProcess.h"
#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"

namespace {

constexpr int MapSide = 4096;
constexpr int BaseShapes = 1000000;

// A status of -1 survives when the pipe, the launcher or the parsing of its line fails, so main's
// check of the exit codes catches a measurement that never happened.
struct ProcessCost {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs words as a child process with its output discarded and prints "seconds peakKiB status" of it. It runs in a
// fresh launcher process (this program with --measure): a child forked from the benchmark itself would count the
// benchmark's own memory in its peak.
int launch(char** words)
{
    // The words end at a null pointer, as argv does; main passes argv + 2, which skips the program
    // name and --measure.
    std::vector<std::string> command;
    for (char** word = words; *word; ++word) command.push_back(*word);
    // The child's own output has to be discarded, because stdout here is the pipe that measure
    // reads and must carry nothing but the line below.
    ChildCost cost = runChild(command, true);
    std::printf("%f %ld %d\n", cost.seconds, cost.peakKiB, cost.status);
    return 0;
}

// Forks, turns the child into the launcher with its stdout on a pipe, and parses the one line it
// prints. The call blocks until the measured command has ended.
ProcessCost measure(const std::vector<std::string>& words)
{
    // /proc/self/exe names the running program whatever the working directory; after the fork it
    // still leads to this same executable.
    std::vector<std::string> launcher = {"/proc/self/exe", "--measure"};
    launcher.insert(launcher.end(), words.begin(), words.end());
    int ends[2];
    ProcessCost cost;
    if (pipe(ends) != 0) return cost;
    pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        std::vector<char*> argv;
        // The pointers reach into launcher's strings, which stay alive until execv replaces the
        // process image.
        for (const std::string& word : launcher) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the atexit handlers and the stdio buffers
        // inherited from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    // The parent has to drop its write end before reading: while it stayed open, a launcher that
    // died without printing would leave read waiting forever instead of returning 0.
    close(ends[1]);
    char line[128] = {};
    // One byte of the zeroed buffer is held back, so sscanf finds a terminated string even if the
    // read fills the rest.
    ssize_t got = read(ends[0], line, sizeof line - 1);
    close(ends[0]);
    // Reaps the launcher. Its own exit status is ignored, since the measured command's status
    // travels in the line.
    waitpid(child, nullptr, 0);
    long peakKiB = 0;
    if (got > 0 && std::sscanf(line, "%lf %ld %d", &cost.seconds, &peakKiB, &cost.status) == 3)
        cost.peakMiB = peakKiB / 1024.0;
    return cost;
}

// Seconds to read every byte of the files into memory, each held whole until all are read, as a program that
// loads the maps does; the page cache is warm.
double readSeconds(const std::vector<std::string>& paths)
{
    return bestSeconds(3, [&] {
        // Declared inside the timed body, so each run allocates its buffers afresh, as a newly
        // started process must.
        std::vector<std::vector<char>> held;
        for (const std::string& path : paths) {
            // The vector is zero-filled at the file's full size, so the time includes touching
            // that memory as well as the read.
            held.emplace_back(std::filesystem::file_size(path));
            int file = open(path.c_str(), O_RDONLY);
            // read may return fewer bytes than asked for, so it goes on from done; end of file or
            // an error leaves the loop.
            for (std::size_t done = 0; done < held.back().size();) {
                ssize_t got = read(file, held.back().data() + done, held.back().size() - done);
                if (got <= 0) break;
                done += static_cast<std::size_t>(got);
            }
            close(file);
        }
    });
}

// Seconds to read every byte through one small buffer that is used again: the least any reader pays.
double streamSeconds(const std::vector<std::string>& paths)
{
    // Allocated once, outside the timed body, so that only the reads are counted.
    std::vector<char> buffer(1 << 20);
    return bestSeconds(3, [&] {
        for (const std::string& path : paths) {
            int file = open(path.c_str(), O_RDONLY);
            while (read(file, buffer.data(), buffer.size()) > 0) {
            }
            close(file);
        }
    });
}

double megabytes(const std::vector<std::string>& paths)
{
    double total = 0;
    for (const std::string& path : paths) total += std::filesystem::file_size(path);
    return total / (1024.0 * 1024.0);
}

void writeConfig(const std::string& directory)
{
    std::filesystem::create_directories(directory);
    std::FILE* config = std::fopen((directory + "Map.cfg").c_str(), "w");
    std::fprintf(config, "Name = Bench\nWidth = %d\nHeight = %d\n", MapSide, MapSide);
    std::fclose(config);
}

// Paints a size x size square; the caller must keep it inside the map. The one at 3000 with size
// 512 ends at cell 3511, below 4096.
void paintBlock(TileMap& map, int layer, int left, int top, int size, int code)
{
    for (int y = top; y < top + size; ++y) {
        for (int x = left; x < left + size; ++x) map.layers[layer][tileCellIndex(map, x, y)] = static_cast<std::int16_t>(code);
    }
}

void appendSegment(CollisionMap& map, int kind, CollisionPoint a, CollisionPoint b)
{
    // Taken before the two points are pushed: with 10 points in the map, the segment gets points
    // 10 and 11. Both must be in the map before the geometry is derived, as the shape holds only
    // their indices.
    std::int32_t first = static_cast<std::int32_t>(map.points.size());
    map.points.push_back(a);
    map.points.push_back(b);
    CollisionShape shape{kind, first, first + 1, 0, 0, {0, 0}, 0};
    deriveSegmentGeometry(map, shape);
    map.shapes.push_back(shape);
}

// Base, and the two sides: each paints its own corner, removes its own shapes and appends 10,000 of its own
// (ours' last 1,000 also appended by theirs, as duplicates).
void writeMaps(const std::string& folder)
{
    for (const char* side : {"base/", "ours/", "theirs/"}) writeConfig(folder + side);
    TileMap* tiles = createTileMap({"Bench", MapSide, MapSide});
    // A fixed seed, so every run measures the same maps.
    unsigned random = 12345;
    std::size_t cells = static_cast<std::size_t>(MapSide) * MapSide;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (std::size_t cell = 0; cell < cells; ++cell) {
            random = random * 1103515245u + 12345u;
            // The three random bits give 0 to 7, compared with 8, 4, 2 and 1 for layers 0 to 3:
            // all cells, half, a quarter and an eighth. Painted codes run from 1 to 255, leaving 0
            // for an empty cell.
            bool painted = ((random >> 8) & 7u) < (8u >> layer);
            tiles->layers[layer][cell] = static_cast<std::int16_t>(painted ? 1 + (random >> 16) % 255 : 0);
        }
    }
    saveTileMap(folder + "base/", *tiles);
    std::vector<unsigned char> base = tileMapBytes(*tiles);
    paintBlock(*tiles, 0, 0, 0, 512, 0x0101);
    saveTileMap(folder + "ours/", *tiles);
    // Puts the base cells back; otherwise theirs would carry ours' block too. The two blocks lie
    // on different layers and in different corners, so no cell is changed on both sides.
    readTileLayers(*tiles, base.data(), base.size());
    paintBlock(*tiles, 1, 3000, 3000, 512, 0x0202);
    saveTileMap(folder + "theirs/", *tiles);
    destroyTileMap(tiles);
    CollisionMap collision = chainedShapesOverTheMap(BaseShapes);
    saveCollisionMap(folder + "base/", collision);
    CollisionMap ours = collision;
    // Ours removes 0, 7, up to 6993 and theirs 3, 10, up to 6996; the remainders by 7 differ, so
    // no number is removed on both sides.
    for (int i = 0; i < 1000; ++i) removeShape(ours, i * 7);
    for (int i = 0; i < 10000; ++i) appendSegment(ours, Dr, {i, 70000}, {i, 70100});
    saveCollisionMap(folder + "ours/", ours);
    for (int i = 0; i < 1000; ++i) removeShape(collision, i * 7 + 3);
    // Ours appended x from 0 to 9999 and this covers 9000 to 18999, so 9000 to 9999 are the shared
    // thousand.
    for (int i = 9000; i < 19000; ++i) appendSegment(collision, Dr, {i, 70000}, {i, 70100});
    saveCollisionMap(folder + "theirs/", collision);
}

void reportTime(const char* figure, double seconds, double baseline)
{
    char measured[64];
    std::snprintf(measured, sizeof measured, "%.2fx (%.2f / %.2f s)", seconds / baseline, seconds, baseline);
    // The goal is checked on the unrounded times, so a ratio of 2.004 prints as 2.00x and still
    // misses it.
    reportRow(figure, measured, "<= 2.0x", seconds <= 2.0 * baseline);
}

void reportMemory(const char* figure, double peakMiB, double filesMiB)
{
    char measured[64];
    std::snprintf(measured, sizeof measured, "%.2fx (%.0f / %.0f MiB)", peakMiB / filesMiB, peakMiB, filesMiB);
    reportRow(figure, measured, "<= 1.5x", peakMiB <= 1.5 * filesMiB);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before everything else: the launcher is this same program, and going further
    // would delete the very maps it is about to measure.
    if (argc > 2 && std::string(argv[1]) == "--measure") return launch(argv + 2);
    // --keep leaves the generated maps and the merged files in the scratch folder
    bool keep = argc > 1 && std::string(argv[1]) == "--keep";
    install_allegro(SYSTEM_NONE, &errno, atexit);
    std::string folder = BENCH_SCRATCH "diff/";
    std::filesystem::remove_all(folder);
    writeMaps(folder);
    std::string maptool = MAPTOOL_EXE;
    auto files = [&](const char* name, std::vector<const char*> sides) {
        std::vector<std::string> paths;
        for (const char* side : sides) paths.push_back(folder + side + name);
        return paths;
    };
    std::vector<std::string> diffFiles = files("TileMap.mpt", {"base/", "ours/"});
    for (const std::string& path : files("ColMap.mpc", {"base/", "ours/"})) diffFiles.push_back(path);
    std::vector<std::string> tileFiles = files("TileMap.mpt", {"base/", "ours/", "theirs/"});
    std::vector<std::string> collisionFiles = files("ColMap.mpc", {"base/", "ours/", "theirs/"});
    std::vector<std::string> mergeFiles = tileFiles;
    mergeFiles.insert(mergeFiles.end(), collisionFiles.begin(), collisionFiles.end());

    double diffRead = readSeconds(diffFiles), mergeRead = readSeconds(mergeFiles);
    ProcessCost diff = measure({maptool, "diff", folder + "base", folder + "ours"});
    // The merged files go into the scratch folder itself, beside the three sides, so no input is
    // overwritten.
    ProcessCost tileMerge = measure({maptool, "merge", tileFiles[0], tileFiles[1], tileFiles[2], folder + "TileMap.mpt"});
    ProcessCost collisionMerge =
        measure({maptool, "merge", collisionFiles[0], collisionFiles[1], collisionFiles[2], folder + "ColMap.mpc"});
    // The two maps differ, so diff is expected to end with 1, while both merges must end with 0.
    if (diff.status != 1 || tileMerge.status != 0 || collisionMerge.status != 0)
        return std::fprintf(stderr, "diff (%d) or a merge (%d, %d) ended unexpectedly\n", diff.status, tileMerge.status,
                            collisionMerge.status),
               1;
    std::printf("4096 x 4096 maps, %d shapes: diff %.2f s, %.0f MiB; merge %.2f s + %.2f s, %.0f and %.0f MiB\n",
                BaseShapes, diff.seconds, diff.peakMiB, tileMerge.seconds, collisionMerge.seconds, tileMerge.peakMiB,
                collisionMerge.peakMiB);
    // The reused-buffer times are printed for comparison only; the goals below are set against the
    // held-buffer times.
    std::printf("reading into held buffers: %.3f s (two maps), %.3f s (three); through one reused buffer: %.3f s, %.3f s\n",
                diffRead, mergeRead, streamSeconds(diffFiles), streamSeconds(mergeFiles));
    reportTime("diff 4096x4096, 1M shapes: time / reading both maps", diff.seconds, diffRead);
    reportMemory("diff 4096x4096, 1M shapes: peak memory / both maps' bytes", diff.peakMiB, megabytes(diffFiles));
    // The two merges run one after the other, so their times add up against reading all six files,
    // while each one's peak memory is held against its own three files.
    reportTime("merge 4096x4096, 1M shapes: time / reading three maps", tileMerge.seconds + collisionMerge.seconds,
               mergeRead);
    reportMemory("merge TileMap.mpt 4096x4096: peak memory / three files", tileMerge.peakMiB, megabytes(tileFiles));
    reportMemory("merge ColMap.mpc 1M shapes: peak memory / three files", collisionMerge.peakMiB,
                 megabytes(collisionFiles));
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}

// The session journal as the editor keeps it: a tick of painting with the journal on against the same tick
// without it, the time a 16x16 stamp's step takes to reach the journal, and the next start's replay of 100,000
// such steps against reading the journal's bytes.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "bench/BenchReport.h"
#include "collision/CollisionMap.h"
#include "editor/EditorJournal.h"
#include "history/StepCoding.h"
#include "history/TileStroke.h"
#include "io/WholeFile.h"
#include "tiles/TileCode.h"
#include "tiles/TileDraw.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

namespace {

constexpr int MapSide = 128;
constexpr int Brush = 16;
constexpr int TicksPerStroke = 100;   // a stroke a second, at 100 ticks a second
constexpr int Strokes = 20;
constexpr int Rounds = 25;
constexpr int ReplaySteps = 100000;  // a stroke of one stamp each

// A slow sweep over the map, a cell every few ticks, and a code that differs from the last tick's.
int columnAt(int tick) { return (tick / 5) % (MapSide - Brush); }
int rowAt(int tick) { return (tick / 5 / (MapSide - Brush) * 7 + tick / 23) % (MapSide - Brush); }
int codeAt(int tick) { return tileCode(0, 16 * (tick % 2) + tick % 7); }

// What a tick of painting does in the editor: the journal's sync check, a stamp into the stroke, and at the
// stroke's end its step recorded and, with a journal, appended.
struct Painter {
    Painter(TileMap* map, TileSet* const* sets) : map(map), sets(sets) {}

    TileMap* map;
    TileSet* const* sets;
    EditHistory history;
    TileStroke stroke;
    int tick = 0;

    void paint(SessionJournal* journal, int ticks)
    {
        for (int i = 0; i < ticks; ++i, ++tick) {
            if (journal) tickJournal(*journal);
            stampIntoStroke(stroke, *map, sets, codeAt(tick), Brush, Brush, columnAt(tick), rowAt(tick), 1);
            if (tick % TicksPerStroke != TicksPerStroke - 1) continue;
            if (recordStep(history, finishStroke(stroke)) && journal)
                journalStep(*journal, SessionRecordKind::Done, *newestDoneStep(history));
        }
    }
};

// A map folder with Map.cfg and its files as the editor would open them, and what it read of them.
std::string makeMapFolder(const std::string& root, const char* name, const TileMap& map, OpenedMap& opened)
{
    std::string folder = root + "/" + name + "/";
    std::filesystem::create_directories(folder);
    std::FILE* config = std::fopen((folder + MapConfigFileName).c_str(), "w");
    std::fputs(mapConfigText({map.name, map.width, map.height}).c_str(), config);
    std::fclose(config);
    saveTileMap(folder, map);
    snapshotMapFiles(folder, opened);
    return folder;
}

void benchPainting(TileMap& map, TileSet* const* sets, const std::string& folder, const OpenedMap& opened)
{
    SessionJournal journal;
    EditHistory scratch;
    CollisionMap collision;
    openEditorJournal(journal, folder, opened, scratch, map, collision);
    // each on a map of its own, so that both find the same cells and do the same stamps
    TileMap* floorMap = copyTileMap(map);
    Painter with{&map, sets}, without{floorMap, sets};
    RatioSpread spread = alternateWithFloor(
        Rounds, [&] { with.paint(&journal, Strokes * TicksPerStroke); },
        [&] { without.paint(nullptr, Strokes * TicksPerStroke); });
    destroyTileMap(floorMap);
    std::string measured = shownSpread(spread) + " (" + shownSeconds(spread.measuredSeconds) + " / " +
                           shownSeconds(spread.floorSeconds) + ")";
    reportRow("a tick of painting with the journal on vs without it", measured.c_str(), "median <= 1.05x",
              spread.median <= 1.05);
    removeSessionJournal(journal);
}

void benchAppend(TileMap& map, TileSet* const* sets, const std::string& folder, const OpenedMap& opened)
{
    SessionJournal journal;
    EditHistory scratch;
    CollisionMap collision;
    openEditorJournal(journal, folder, opened, scratch, map, collision);
    Painter painter{&map, sets};
    std::vector<double> times;
    for (int i = 0; i < 2000; ++i) {
        painter.paint(nullptr, 1);
        EditStep step = finishStroke(painter.stroke);
        if (!recordStep(painter.history, step)) continue;
        times.push_back(bestSeconds(1, [&] {
            journalStep(journal, SessionRecordKind::Done, *newestDoneStep(painter.history));
        }));
    }
    double micros = medianOf(times) * 1e6;
    char measured[64];
    std::snprintf(measured, sizeof measured, "%.1f us (median of %zu)", micros, times.size());
    reportRow("a 16x16 stamp's step appended to the journal", measured, "median <= 20 us", micros <= 20);
    removeSessionJournal(journal);
}

// The journal a killed session of ReplaySteps stamp steps leaves, and the map as its files hold it; how many
// steps changed the map and so are in it.
std::size_t writeLongJournal(TileMap& map, TileSet* const* sets, const std::string& folder, const OpenedMap& opened)
{
    TileMap* start = copyTileMap(map);
    SessionJournal journal;
    EditHistory history;
    CollisionMap collision;
    openEditorJournal(journal, folder, opened, history, map, collision);
    Painter painter{&map, sets};
    std::size_t written = 0;
    for (int i = 0; i < ReplaySteps; ++i) {
        stampIntoStroke(painter.stroke, map, sets, codeAt(i), Brush, Brush, columnAt(i), rowAt(i), 1);
        EditStep step = finishStroke(painter.stroke);
        if (!changesMap(step)) continue;
        journalStep(journal, SessionRecordKind::Done, encodeStep(step));
        ++written;
    }
    closeSessionJournal(journal);
    for (int layer = 0; layer < TileLayerCount; ++layer)
        std::copy(start->layers[layer], start->layers[layer] + map.width * map.height, map.layers[layer]);
    destroyTileMap(start);
    return written;
}

void benchReplay(TileMap& map, TileSet* const* sets, const std::string& folder, const OpenedMap& opened)
{
    std::size_t written = writeLongJournal(map, sets, folder, opened);
    std::string path, notice;
    double replay = bestSeconds(1, [&] {
        TileMap* tiles = copyTileMap(map);
        SessionJournal journal;
        EditHistory history;
        CollisionMap collision;
        notice = openEditorJournal(journal, folder, opened, history, *tiles, collision);
        path = journal.path;
        closeSessionJournal(journal);
        destroyTileMap(tiles);
    });
    std::vector<unsigned char> bytes;
    double reading = bestSeconds(1, [&] { readWholeFile(path, AnyFileSize, bytes); });
    char measured[96];
    std::snprintf(measured, sizeof measured, "%s (reading its %.0f MB: %s)", shownSeconds(replay).c_str(),
                  bytes.size() / 1048576.0, shownSeconds(reading).c_str());
    bool whole = notice.rfind("Recovered " + std::to_string(written) + " edits", 0) == 0;
    reportRow("the next start's replay of 100,000 stamp steps", measured, "<= 1 s", replay <= 1 && whole);
    if (!whole) std::fprintf(stderr, "%zu steps written, but: %s\n", written, notice.c_str());
}

}  // namespace

int main()
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    char scratch[] = "/tmp/bench-session-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    setenv("XDG_STATE_HOME", (std::string(scratch) + "/state").c_str(), 1);
    BITMAP* sheet = create_bitmap(256, 256);
    TileSet* sets[TileSetTableSize] = {};
    sets[0] = createTileSet(sheet);
    TileMap* map = createTileMap({"Bench", MapSide, MapSide});
    OpenedMap opened[3];
    benchPainting(*map, sets, makeMapFolder(scratch, "painting", *map, opened[0]), opened[0]);
    benchAppend(*map, sets, makeMapFolder(scratch, "append", *map, opened[1]), opened[1]);
    benchReplay(*map, sets, makeMapFolder(scratch, "replay", *map, opened[2]), opened[2]);
    destroyTileMap(map);
    destroyTileSet(sets[0]);
    destroy_bitmap(sheet);
    std::filesystem::remove_all(scratch);
    return 0;
}

// Recording 16x16 stamp steps against the stamp itself with a copy of the cells it changed, and a 10-minute
// painting session (100 ticks a second, a stamp each) with its history against the same painting without one.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchReport.h"
#include "history/EditHistory.h"
#include "history/TileStroke.h"
#include "tiles/TileCode.h"
#include "tiles/TileDraw.h"
#include "tiles/TileSet.h"

namespace {

constexpr int MapSide = 128;
constexpr int Brush = 16;
constexpr int StampSteps = 2000;
constexpr int SessionTicks = 10 * 60 * 100;
constexpr int Rounds = 9;
constexpr int SessionRounds = 5;

// Where the pointer is at tick: a slow sweep over the map, a cell every few ticks, as a hand moves.
int pointerColumn(int tick) { return (tick / 5) % (MapSide - Brush); }
int pointerRow(int tick) { return (tick / 5 / (MapSide - Brush) * 7 + tick / 23) % (MapSide - Brush); }

// A code each tick that differs from the tick before's, so that every stamp changes its cells.
int codeAt(int tick) { return tileCode(0, 16 * (tick % 2) + tick % 7); }

// The least a record of a stamp must do: the stamp, and the cells' old and new values kept.
void stampAndCopy(TileMap& map, TileSet* const* sets, int tick, std::vector<std::int16_t>& kept)
{
    int x = pointerColumn(tick), y = pointerRow(tick);
    const std::int16_t* cells = map.layers[1];
    for (int j = 0; j < Brush; ++j) {
        const std::int16_t* row = cells + tileCellIndex(map, x, y + j);
        kept.insert(kept.end(), row, row + Brush);
    }
    stampTileBlock(map, sets, codeAt(tick), Brush, Brush, x, y, 1);
    for (int j = 0; j < Brush; ++j) {
        const std::int16_t* row = cells + tileCellIndex(map, x, y + j);
        kept.insert(kept.end(), row, row + Brush);
    }
}

void stampRecorded(TileMap& map, TileSet* const* sets, int tick, TileStroke& stroke)
{
    stampIntoStroke(stroke, map, sets, codeAt(tick), Brush, Brush, pointerColumn(tick), pointerRow(tick), 1);
}

void benchStampSteps(TileMap& map, TileSet* const* sets)
{
    TileStroke stroke;
    EditHistory history;
    std::vector<std::int16_t> kept;
    int tick = 0, floorTick = 0;
    RatioSpread spread = alternateWithFloor(
        Rounds,
        [&] {
            for (int i = 0; i < StampSteps; ++i, ++tick) {
                stampRecorded(map, sets, tick, stroke);
                recordStep(history, finishStroke(stroke));
            }
        },
        [&] {
            for (int i = 0; i < StampSteps; ++i, ++floorTick) {
                kept.clear();
                stampAndCopy(map, sets, floorTick, kept);
            }
        });
    reportSpread("recording a 16x16 stamp step vs the stamp and a copy of its cells", spread, 40);
    char perStep[64];
    double micros = spread.measuredSeconds / StampSteps * 1e6;
    std::snprintf(perStep, sizeof perStep, "%.2f us (floor %.2f us)", micros, spread.floorSeconds / StampSteps * 1e6);
    reportRow("recording a 16x16 stamp step: time per step (median round)", perStep, "<= 20 us", micros <= 20);
}

// A session of SessionTicks stamps, a step every ticksPerStep ticks (1: a click a tick; 100: a stroke a second).
void benchSession(TileMap& map, TileSet* const* sets, int ticksPerStep, const char* figure, const char* memoryFigure)
{
    EditHistory kept;
    RatioSpread spread = alternateWithFloor(
        SessionRounds,
        [&] {
            EditHistory history;
            TileStroke stroke;
            for (int tick = 0; tick < SessionTicks; ++tick) {
                stampRecorded(map, sets, tick, stroke);
                if ((tick + 1) % ticksPerStep == 0) recordStep(history, finishStroke(stroke));
            }
            kept = std::move(history);
        },
        [&] {
            for (int tick = 0; tick < SessionTicks; ++tick)
                stampTileBlock(map, sets, codeAt(tick), Brush, Brush, pointerColumn(tick), pointerRow(tick), 1);
        });
    double perTick = (spread.measuredSeconds - spread.floorSeconds) / SessionTicks * 1e6;
    char measured[80];
    std::snprintf(measured, sizeof measured, "%.2f us a tick more (%s / %s)", perTick,
                  shownSeconds(spread.measuredSeconds).c_str(), shownSeconds(spread.floorSeconds).c_str());
    reportRow(figure, measured, "<= 100 us (1% of tick)", perTick <= 100);
    reportSpreadNote("the same, as the ratio to painting without a history", spread, "beside it, no goal");
    std::snprintf(measured, sizeof measured, "%.1f MiB, %zu of %d steps", kept.bytes / 1048576.0, kept.steps.size(),
                  SessionTicks / ticksPerStep);
    bool within = kept.bytes <= HistoryByteLimit &&
                  (kept.bytes <= HistoryByteBudget || kept.steps.size() <= HistoryKeptSteps + 1);
    reportRow(memoryFigure, measured, "within the bound", within);
}

}  // namespace

int main()
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    BITMAP* sheet = create_bitmap(256, 256);
    TileSet* sets[TileSetTableSize] = {};
    sets[0] = createTileSet(sheet);
    TileMap* map = createTileMap({"Bench", MapSide, MapSide});
    benchStampSteps(*map, sets);
    benchSession(*map, sets, 1, "10-minute session, a step a tick: history's cost",
                 "10-minute session, a step a tick: history's memory");
    benchSession(*map, sets, 100, "10-minute session, a stroke a second: history's cost",
                 "10-minute session, a stroke a second: history's memory");
    destroyTileMap(map);
    destroyTileSet(sets[0]);
    destroy_bitmap(sheet);
    return 0;
}

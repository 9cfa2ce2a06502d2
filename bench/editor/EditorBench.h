// What the editor benchmarks share: the editor's data folder, painted layers, and ratios summed up per turn.
#pragma once
#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "editor/EditorScreen.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"

// Opens the editor's window at 32 bits; false, with a row saying why under figure, when there is none.
inline bool openBenchWindow(const char* figure)
{
    if (allegro_init() != 0) {
        reportRow(figure, "no display", "needs a window", false);
        return false;
    }
    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, WindowWidth, WindowHeight, 0, 0) != 0) {
        reportRow(figure, "no 800x600 window", "needs a window", false);
        return false;
    }
    return true;
}

// A sheet of 256 distinct tiles; every 17th pixel is the mask colour, so every tile is drawn masked.
inline BITMAP* makeBenchSheet()
{
    BITMAP* sheet = create_bitmap(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            putpixel(sheet, x, y, (x + y) % 17 == 0 ? bitmap_mask_color(sheet) : makecol(x, y, 99));
    }
    return sheet;
}

// The editor's working directory: the sheet and a Map.cfg of width x height tiles, no map files yet.
inline bool writeEditorData(const std::string& root, int width, int height)
{
    std::string sheetPath = root + "/" + TileSheetPath, mapDirectory = root + "/" + MapDirectory;
    std::filesystem::create_directories(std::filesystem::path(sheetPath).parent_path());
    std::filesystem::create_directories(mapDirectory);
    BITMAP* sheet = makeBenchSheet();
    bool saved = save_bitmap(sheetPath.c_str(), sheet, nullptr) == 0;
    destroy_bitmap(sheet);
    std::FILE* config = std::fopen((mapDirectory + MapConfigFileName).c_str(), "w");
    if (!config) return false;
    std::fputs(mapConfigText({"Bench", width, height}).c_str(), config);
    std::fclose(config);
    return saved;
}

// Every cell of every layer within columns x rows from the top-left corner holds a tile (codes 1 to 255).
inline void paintCells(TileMap& map, int columns, int rows)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int r = 0; r < std::min(rows, map.height); ++r) {
            for (int c = 0; c < std::min(columns, map.width); ++c) {
                int i = tileCellIndex(map, c, r);
                map.layers[layer][i] = static_cast<std::int16_t>(1 + (i + layer * 7) % 255);
            }
        }
    }
}

inline std::string shown(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The smallest, middle and largest of values, which must not be empty.
struct Spread {
    double min, median, max;
};

inline Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// "min / median / max" of ratios, as "1.02 / 1.05 / 1.11x".
inline std::string shownRatios(const Spread& s)
{
    return shown("%.2f", s.min) + shown(" / %.2f", s.median) + shown(" / %.2fx", s.max);
}

// Seconds per frame of each work, the median of each round: within a round the works take turns frame by frame,
// so that a burst of load on the machine falls on all of them alike, in reverse order every other round, so that
// none always runs on the cache the one before it left.
inline std::vector<std::vector<double>> roundMedians(const std::vector<std::function<void()>>& works, int rounds,
                                                    int framesPerRound)
{
    std::vector<std::vector<double>> medians(works.size());
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::vector<double>> frames(works.size());
        for (int frame = 0; frame < framesPerRound; ++frame) {
            for (std::size_t turn = 0; turn < works.size(); ++turn) {
                const std::size_t i = round % 2 ? works.size() - 1 - turn : turn;
                auto start = std::chrono::steady_clock::now();
                works[i]();
                frames[i].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
        }
        for (std::size_t i = 0; i < works.size(); ++i) medians[i].push_back(spreadOf(frames[i]).median);
    }
    return medians;
}

// The ratio of a to b, round by round.
inline std::vector<double> roundRatios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size(); ++i) ratios.push_back(a[i] / b[i]);
    return ratios;
}

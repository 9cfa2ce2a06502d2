// Shared timing and reporting for the benchmarks: one table row per measured figure.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Seconds that one call of work takes, the best of `repeats` runs (the best run is the least disturbed one).
template <typename Work>
double bestSeconds(int repeats, Work work)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

// The spread of one figure's ratio over its rounds, and the median times of both sides.
struct RatioSpread {
    double min = 0, median = 0, max = 0;
    double measuredSeconds = 0, floorSeconds = 0;
};

// The middle value of values (the mean of the two middle ones for an even count); 0 for none.
inline double medianOf(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The spread of measured[i] / floor[i], pairs taken in the same round.
inline RatioSpread spreadOf(const std::vector<double>& measured, const std::vector<double>& floor)
{
    RatioSpread spread;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.size() && i < floor.size(); ++i) ratios.push_back(measured[i] / floor[i]);
    if (ratios.empty()) return spread;
    spread.min = *std::min_element(ratios.begin(), ratios.end());
    spread.max = *std::max_element(ratios.begin(), ratios.end());
    spread.median = medianOf(ratios);
    spread.measuredSeconds = medianOf(measured);
    spread.floorSeconds = medianOf(floor);
    return spread;
}

// Times work and its floor in turns, `rounds` times, the order swapped every round so that neither always runs
// on the cache or the disk state the other left; each round gives one ratio.
template <typename Work, typename Floor>
RatioSpread alternateWithFloor(int rounds, Work work, Floor floor)
{
    std::vector<double> measured, floorTimes;
    for (int round = 0; round < rounds; ++round) {
        double w = 0, f = 0;
        if (round % 2 == 0) {
            w = bestSeconds(1, work);
            f = bestSeconds(1, floor);
        } else {
            f = bestSeconds(1, floor);
            w = bestSeconds(1, work);
        }
        measured.push_back(w);
        floorTimes.push_back(f);
    }
    return spreadOf(measured, floorTimes);
}

// A duration for a table cell: milliseconds below 10 s, else seconds.
inline std::string shownSeconds(double seconds)
{
    char text[32];
    if (seconds >= 10) std::snprintf(text, sizeof text, "%.1f s", seconds);
    else std::snprintf(text, sizeof text, seconds < 1e-2 ? "%.2f ms" : "%.0f ms", seconds * 1e3);
    return text;
}

// Prints one row; `met` says whether the measured value reaches its goal.
inline void reportRow(const char* figure, const char* measured, const char* goal, bool met)
{
    std::printf("| %-62s | %-40s | %-20s | %-4s |\n", figure, measured, goal, met ? "ok" : "MISS");
    std::fflush(stdout);
}

// Prints one row without a goal of its own: a part of a figure, or a figure shown for comparison.
inline void reportNote(const char* figure, const char* measured, const char* note)
{
    std::printf("|   %-60s | %-40s | %-20s |      |\n", figure, measured, note);
    std::fflush(stdout);
}

// "min / median / max x" of a spread.
inline std::string shownSpread(const RatioSpread& spread)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f / %.2f / %.2fx", spread.min, spread.median, spread.max);
    return text;
}

// Prints the spread of a ratio whose median must be at most goal, with the median times of both sides.
inline void reportSpread(const char* figure, const RatioSpread& spread, double goal)
{
    std::string measured = shownSpread(spread) + " (" + shownSeconds(spread.measuredSeconds) + " / " +
                           shownSeconds(spread.floorSeconds) + ")";
    char wanted[48];
    std::snprintf(wanted, sizeof wanted, "median <= %.2gx", goal);
    reportRow(figure, measured.c_str(), wanted, spread.median <= goal);
}

// Prints the spread of a ratio that has no goal of its own.
inline void reportSpreadNote(const char* figure, const RatioSpread& spread, const char* note)
{
    std::string measured = shownSpread(spread) + " (" + shownSeconds(spread.measuredSeconds) + " / " +
                           shownSeconds(spread.floorSeconds) + ")";
    reportNote(figure, measured.c_str(), note);
}

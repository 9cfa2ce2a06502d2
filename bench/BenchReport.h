// Shared timing and reporting for the benchmarks: one table row per measured figure.
#pragma once
#include <chrono>
#include <cstdio>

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

// Prints one row; `met` says whether the measured value reaches its goal.
inline void reportRow(const char* figure, const char* measured, const char* goal, bool met)
{
    std::printf("| %-58s | %-22s | %-18s | %-4s |\n", figure, measured, goal, met ? "ok" : "MISS");
    std::fflush(stdout);
}

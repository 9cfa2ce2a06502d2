// What every fuzz target shares: a headless library and a check that stops the run on a broken property.
#pragma once
#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a crash report when a property does not hold, naming it.
inline void fuzzRequire(bool holds, const char* property)
{
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// Large-page advice through madvise; a no-op where the system has no such advice.
#include "io/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

#ifdef MADV_HUGEPAGE
void adviseLargePages(void* block, std::size_t size)
{
    const std::uintptr_t pageBytes = std::uintptr_t{1} << 21;
    std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + pageBytes - 1) & ~(pageBytes - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(pageBytes - 1);
    // smaller than one aligned large page: there is nothing to advise
    if (end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
#else
void adviseLargePages(void*, std::size_t) {}
#endif

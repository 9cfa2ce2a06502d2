// Asking the system to back a large block of memory with large pages, which it then faults in far faster.
#pragma once
#include <cstddef>

// Advises the system to back the whole large-page-aligned stretches of the size bytes at block with large pages.
// For blocks that are about to be written whole (a loaded map): their first touch then costs one fault per 2 MiB
// rather than one per 4 KiB. Only advice: where the system has no large pages, nothing changes.
void adviseLargePages(void* block, std::size_t size);

// Straight reads of little-endian values: one fread, then a byte swap only on big-endian hosts.
#include "io/FileReader.h"

#include <algorithm>

#include "io/ByteOrder.h"

std::size_t readFileInt16s(std::FILE* file, std::int16_t* values, std::size_t count)
{
    if (HostIsLittleEndian) return std::fread(values, 1, count * sizeof(std::int16_t), file);
    unsigned char chunk[65536];
    std::size_t total = 0;
    while (total < 2 * count) {
        std::size_t got = std::fread(chunk, 1, std::min(sizeof chunk, 2 * count - total), file);
        for (std::size_t i = 0; i + 1 < got; i += 2) values[(total + i) / 2] = getInt16(chunk + i);
        // an odd byte at the end of the file: the low byte of its value
        if (got % 2 == 1) {
            std::uint16_t old = static_cast<std::uint16_t>(values[(total + got) / 2]);
            values[(total + got) / 2] = static_cast<std::int16_t>((old & 0xFF00) | chunk[got - 1]);
        }
        total += got;
        if (got == 0 || got % 2 == 1) break;
    }
    return total;
}

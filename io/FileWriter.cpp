// All-or-nothing file writes through a temporary file in the target's own directory, renamed at the end.
#include "io/FileWriter.h"

#include <algorithm>
#include <vector>

#include "io/ByteOrder.h"
#include "io/WholeFile.h"

bool openFileWriter(FileWriter& writer, const std::string& path)
{
    writer.path = path;
    writer.temporary = temporaryPathFor(path);
    writer.failed = false;
    writer.file = std::fopen(writer.temporary.c_str(), "wb");
    return writer.file != nullptr;
}

void writeFileBytes(FileWriter& writer, const void* bytes, std::size_t size)
{
    if (writer.failed || size == 0) return;
    if (std::fwrite(bytes, 1, size, writer.file) != size) writer.failed = true;
}

void writeFileInt16s(FileWriter& writer, const std::int16_t* values, std::size_t count)
{
    // On a little-endian host the values in memory are already the bytes of the file.
    if (HostIsLittleEndian) {
        writeFileBytes(writer, values, count * sizeof(std::int16_t));
        return;
    }
    std::vector<unsigned char> chunk(65536);
    for (std::size_t done = 0; done < count && !writer.failed;) {
        std::size_t n = std::min(count - done, chunk.size() / 2);
        for (std::size_t i = 0; i < n; ++i) storeInt16(&chunk[2 * i], values[done + i]);
        writeFileBytes(writer, chunk.data(), 2 * n);
        done += n;
    }
}

bool closeFileWriter(FileWriter& writer)
{
    if (!writer.file) return false;
    // Closing flushes the last buffered bytes, so its result counts as much as the writes'.
    bool closed = std::fclose(writer.file) == 0;
    writer.file = nullptr;
    if (writer.failed || !closed || std::rename(writer.temporary.c_str(), writer.path.c_str()) != 0) {
        std::remove(writer.temporary.c_str());
        return false;
    }
    return true;
}

// A PNG file written from already compressed image data: libpng writes the signature and the chunks.
#pragma once
#include <cstddef>
#include <cstdio>

// Invariant: png and info are libpng's write structures over file, open from pngBegin until pngFinish.
struct PngStream {
    void* png = nullptr;
    void* info = nullptr;
};

// Writes the signature and the header of a width x height 8-bit image of channels 3 (RGB) or 4 (RGBA) to file.
bool pngBegin(PngStream& stream, std::FILE* file, int width, int height, int channels);

// Writes bytes of the zlib stream of filtered rows as one IDAT chunk.
bool pngWriteData(PngStream& stream, const unsigned char* bytes, std::size_t size);

// Writes the closing chunk (when ok) and frees libpng's structures; false when writing failed. The file stays open.
bool pngFinish(PngStream& stream, bool ok);

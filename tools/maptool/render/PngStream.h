// A PNG file written from already compressed image data: libpng writes the signature and the chunks.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Invariant: png and info are libpng's write structures over file, open from pngBegin until pngFinish; error is
// libpng's message for the first failure ("" while there is none).
struct PngStream {
    void* png = nullptr;
    void* info = nullptr;
    std::string error;
};

// Writes the signature and the header of a width x height 8-bit image of channels 3 (RGB) or 4 (RGBA) to file.
// Any size PNG allows is written: libpng's own default limit of a million pixels a side is lifted.
bool pngBegin(PngStream& stream, std::FILE* file, int width, int height, int channels);

// Writes bytes of the zlib stream of filtered rows as one IDAT chunk.
bool pngWriteData(PngStream& stream, const unsigned char* bytes, std::size_t size);

// Writes the closing chunk (when ok) and frees libpng's structures; false when writing failed. The file stays open.
bool pngFinish(PngStream& stream, bool ok);

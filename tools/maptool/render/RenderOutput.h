// Writing a prepared render to an image file, PNG or BMP, band by band as it is drawn.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/maptool/render/MapRender.h"

// Writes render as an 8-bit RGBA PNG (RGB when the background is opaque) at path. Bands are drawn and
// compressed by up to threads workers at once and written in order as one zlib stream, so memory stays a few
// bands per worker whatever the map's size. The file appears only when written whole (through a temporary
// file); false with a one-line reason otherwise.
bool writeRenderPng(const MapRender& render, const std::string& path, int threads, std::string& reason);

// A BMP's header: the 14-byte file header and the 40-byte info header before the pixels.
constexpr std::uint64_t BmpHeaderBytes = 54;
// The format keeps its sizes in 32 bits: no BMP file is larger.
constexpr std::uint64_t MaxBmpFileBytes = 0xFFFFFFFFull;

// The bytes of render's 24-bit BMP: header, then rows of 3 bytes a pixel padded to a multiple of 4.
std::uint64_t renderBmpBytes(const MapRender& render);

// Writes render's 24-bit BMP into file band by band, from the bottom band up (a BMP stores its rows bottom-up),
// so memory stays one band whatever the map's size. The background is always opaque. False when the file would
// pass MaxBmpFileBytes (nothing is written then), when a band's bitmap cannot be made, or when a write fails.
bool streamRenderBmp(const MapRender& render, std::FILE* file);

// Writes render as a 24-bit BMP at path with streamRenderBmp, through a temporary file that appears at path only
// when written whole. A BMP that would pass the format's 4 GiB is refused with the reason before anything is
// drawn. False with a one-line reason otherwise.
bool writeRenderBmp(const MapRender& render, const std::string& path, std::string& reason);

// The cores this process may run on (its CPU affinity), at least 1.
int usableCores();

// Worker threads for a render of imageWidth pixels: the cores the process may use, at most 4 (more share the
// memory's bandwidth for more CPU time), and fewer for bands so wide that their buffers would pass about 1 GiB
// together.
int renderThreads(int imageWidth);

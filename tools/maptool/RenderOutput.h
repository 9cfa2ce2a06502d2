// Writing a prepared render to an image file: PNG streamed band by band, or BMP through the library.
#pragma once
#include <string>

#include "tools/maptool/MapRender.h"

// Writes render as an 8-bit RGBA PNG (RGB when the background is opaque) at path. Bands are drawn and
// compressed by up to threads workers at once and written in order as one zlib stream, so memory stays a few
// bands per worker whatever the map's size. The file appears only when written whole (through a temporary
// file); false with a one-line reason otherwise.
bool writeRenderPng(const MapRender& render, const std::string& path, int threads, std::string& reason);

// Writes render as a 24-bit BMP with the library's save_bmp: the whole image is held in memory once, so this
// is for maps of moderate size. The background is always opaque. Same guarantees as writeRenderPng.
bool writeRenderBmp(const MapRender& render, const std::string& path, std::string& reason);

// The cores this process may run on (its CPU affinity), at least 1.
int usableCores();

// Worker threads for a render of imageWidth pixels: the cores the process may use, at most 16, and fewer for
// bands so wide that their buffers would pass about 1 GiB together.
int renderThreads(int imageWidth);

// A bitmap header as tall as the whole image whose only pixels are those of one band of it.
#pragma once
#include <vector>

struct BITMAP;

// Invariant: view has the image's width and height and the band bitmap's pixel format. Rows top to
// top + band height - 1 are the band bitmap's own rows; every other row is the one spare row, and the clip
// rectangle is the band, so drawing in image coordinates through view changes only the band's pixels.
// The collision drawing takes no offset; through a view it draws each band exactly as into the whole image.
struct BandView {
    BITMAP* view = nullptr;
    std::vector<unsigned char> spareRow;
};

// Makes band (a memory bitmap) the rows from top on of an image imageHeight rows tall. False when out of memory.
bool createBandView(BandView& view, BITMAP* band, int top, int imageHeight);

// Frees the header; the band bitmap is the caller's and stays.
void destroyBandView(BandView& view);

// Building a tall bitmap header over one band's rows.
#include "tools/maptool/BandView.h"

#include <allegro.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>

bool createBandView(BandView& view, BITMAP* band, int top, int imageHeight)
{
    destroyBandView(view);
    std::size_t header = offsetof(BITMAP, line);
    view.view = static_cast<BITMAP*>(std::malloc(header + sizeof(unsigned char*) * imageHeight));
    if (!view.view) return false;
    // the band's own drawing functions, bank switches and pixel format; only height, rows and clip differ
    std::memcpy(view.view, band, header);
    view.spareRow.assign(static_cast<std::size_t>(band->w) * bitmap_color_depth(band) / 8 + 8, 0);
    for (int y = 0; y < imageHeight; ++y) {
        bool inBand = y >= top && y < top + band->h;
        view.view->line[y] = inBand ? band->line[y - top] : view.spareRow.data();
    }
    view.view->h = imageHeight;
    view.view->clip = TRUE;
    view.view->cl = 0;
    view.view->cr = band->w;
    view.view->ct = top;
    view.view->cb = top + band->h < imageHeight ? top + band->h : imageHeight;
    return true;
}

void destroyBandView(BandView& view)
{
    std::free(view.view);
    view.view = nullptr;
}

// The button's geometry and its two looks, raised and sunken.
#include "gui/Button.h"

#include <allegro.h>

#include <utility>

void Button::setRect(int x, int y, int w, int h)
{
    x1 = x;
    y1 = y;
    x2 = x + w - 1;
    y2 = y + h - 1;
}

void Button::setLabel(const std::string& text)
{
    label = text;
}

void Button::setPressed(bool down)
{
    pressed = down;
}

bool Button::contains(int x, int y) const
{
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

void Button::draw(BITMAP* destination) const
{
    int face = makecol(192, 192, 192);
    int outerLight = makecol(255, 255, 255);
    int innerLight = makecol(224, 224, 224);
    int innerDark = makecol(128, 128, 128);
    int outerDark = makecol(64, 64, 64);
    int textX = ((x1 + x2) >> 1) + 2;
    int textY = ((y1 + y2) >> 1) - (text_height(font) >> 1) + 1;
    // Sunken: the light and dark edges change places and the label moves one pixel right and down.
    if (pressed) {
        std::swap(outerLight, outerDark);
        std::swap(innerLight, innerDark);
        ++textX;
        ++textY;
    }
    rectfill(destination, x1, y1, x2, y2, face);
    rect(destination, x1, y1, x2, y2, outerLight);
    rect(destination, x1 + 1, y1 + 1, x2 - 1, y2 - 1, innerLight);
    hline(destination, x1, y2, x2, outerDark);
    hline(destination, x1 + 1, y2 - 1, x2 - 1, innerDark);
    vline(destination, x2, y1, y2, outerDark);
    vline(destination, x2 - 1, y1 + 1, y2 - 1, innerDark);
    // A background of -1 draws the text transparently, as the old text_mode(-1) did.
    textout_centre_ex(destination, font, label.c_str(), textX, textY, makecol(0, 0, 0), -1);
}

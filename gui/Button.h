// A bevelled push button with a grey face and a one-line label; its owner hit-tests it and sets its look.
#pragma once
#include <string>

struct BITMAP;

// Covers x1..x2 by y1..y2 in pixels, all four edges inclusive; a new button covers the single pixel (0, 0).
// pressed: drawn sunken, otherwise raised.
class Button {
public:
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool pressed = false;
    std::string label;

    // Places the button with its top-left corner at (x, y), w by h pixels.
    void setRect(int x, int y, int w, int h);
    void setLabel(const std::string& text);
    void setPressed(bool down);
    // True when (x, y) lies on the button, edges included.
    bool contains(int x, int y) const;
    // Draws the bevel and the centred label, its text on a transparent background.
    void draw(BITMAP* destination) const;
};

// Where the editor's parts lie in the window and the colours of its background, in window pixels.
#pragma once
#include "app/Screen.h"

// The left panel is PanelWidth pixels wide; its top PaletteSize pixels are the palette; the map view starts at
// x = PanelWidth and fills the rest of the window.
constexpr int PanelWidth = 256;
constexpr int PaletteSize = 256;
constexpr int MapViewWidth = WindowWidth - PanelWidth;
constexpr int MapViewHeight = WindowHeight;

// A row of panel buttons: left edge, horizontal step, top, width and height.
struct ButtonRow {
    int x, step, y, w, h;
};
constexpr ButtonRow LayerRow = {3, 25, 260, 24, 24};
constexpr ButtonRow VisibilityRow = {3, 35, 285, 34, 24};
constexpr ButtonRow SnapXRow = {13, 81, 315, 80, 24};
constexpr ButtonRow SnapYRow = {13, 81, 340, 80, 24};

// The "X" and "Y" captions left of the snap rows: at x = 3, a font line below the row's top.
constexpr int SnapCaptionX = 3;
constexpr int SnapCaptionDrop = 8;

// The panel's grey and the blue shown where the map view has no tile, as makecol takes them.
struct Rgb {
    int r, g, b;
};
constexpr Rgb PanelGrey = {192, 192, 192};
constexpr Rgb MapViewBlue = {0, 0, 255};
constexpr Rgb CaptionBlack = {0, 0, 0};

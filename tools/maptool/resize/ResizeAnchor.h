// Where a resized map keeps its old cells: one of nine anchors, and the shift in cells it gives.
#pragma once
#include <string>

#include "tiles/CellShift.h"

// The nine anchors, in reading order: the corner, edge or centre of the map that stays where it is.
enum class ResizeAnchor { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };

// The anchors' names as the command line takes them, in ResizeAnchor's order.
inline constexpr const char* ResizeAnchorNames[9] = {"top-left", "top",         "top-right",
                                                     "left",     "centre",      "right",
                                                     "bottom-left", "bottom",   "bottom-right"};

// The anchor named name; false when it names none.
bool parseResizeAnchor(const std::string& name, ResizeAnchor& anchor);

// The shift that keeps anchor in place when a map of oldWidth x oldHeight becomes newWidth x newHeight: along each
// axis 0 for a kept left or top edge, the change of size for a kept right or bottom edge, half of it (rounded
// toward zero, so that growing and shrinking back by the same amount is no move at all) for the centre.
CellShift anchorShift(ResizeAnchor anchor, int oldWidth, int oldHeight, int newWidth, int newHeight);

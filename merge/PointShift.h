// How far a side's resize moved every collision point, told from the points alone (the collision file holds no size).
#pragma once
#include <vector>

#include "collision/CollisionMap.h"

// How far a side moved base's points all at once, in pixels: the offset that more than half of the base points it
// holds (by number) share, when that is a whole number of cells other than none, as a resize about an anchor other
// than the top-left corner moves every point; {0, 0} otherwise (no points, or points moved one by one).
CollisionPoint commonPointShift(const std::vector<CollisionPoint>& base, const std::vector<CollisionPoint>& side);

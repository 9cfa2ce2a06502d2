// The collision map the benchmarks of big maps share: a million shapes spread over a 4096 x 4096 map.
#pragma once
#include <cstdint>

#include "collision/CollisionMap.h"

// Rows of segments over the whole map, each sharing its end with the next, and a marker every tenth shape: shapes
// in all, the rows top pixels down (0 or more) from the map's top edge.
inline CollisionMap chainedShapesOverTheMap(int shapes, int top = 0)
{
    CollisionMap map;
    map.points.reserve(static_cast<std::size_t>(shapes) + 1000);
    map.shapes.reserve(static_cast<std::size_t>(shapes));
    for (int i = 0; map.shapes.size() < static_cast<std::size_t>(shapes); ++i) {
        map.points.push_back({(i % 4096) * 16, top + (i / 4096) * 16 + (i % 3)});
        std::int32_t p = static_cast<std::int32_t>(map.points.size() - 1);
        if (i % 10 == 9) {
            map.shapes.push_back({LG, p, 0, 0, 0, {0, 0}, 0});
        } else if (i % 4096 != 0) {
            CollisionShape shape{i % 4 == 0 ? Cl : Pl, p - 1, p, 0, 0, {0, 0}, 0};
            deriveSegmentGeometry(map, shape);
            map.shapes.push_back(shape);
        }
    }
    return map;
}

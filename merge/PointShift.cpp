// The common offset of a side's points against base's, as a resize leaves it.
#include "merge/PointShift.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "tiles/TileSet.h"

CollisionPoint commonPointShift(const std::vector<CollisionPoint>& base, const std::vector<CollisionPoint>& side)
{
    std::size_t common = std::min(base.size(), side.size());
    std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> offsets;
    std::pair<std::int64_t, std::int64_t> most{0, 0};
    std::size_t mostCount = 0;
    for (std::size_t i = 0; i < common; ++i) {
        std::pair<std::int64_t, std::int64_t> offset{std::int64_t(side[i].x) - base[i].x,
                                                     std::int64_t(side[i].y) - base[i].y};
        std::size_t count = ++offsets[offset];
        if (count > mostCount) most = offset, mostCount = count;
    }
    // a resize moves by whole cells, and the shift must itself be a coordinate
    bool wholeCells = most.first % TileSize == 0 && most.second % TileSize == 0;
    bool fits = most.first >= INT32_MIN && most.first <= INT32_MAX && most.second >= INT32_MIN &&
                most.second <= INT32_MAX;
    if (mostCount * 2 <= common || !wholeCells || !fits) return {0, 0};
    return {static_cast<std::int32_t>(most.first), static_cast<std::int32_t>(most.second)};
}

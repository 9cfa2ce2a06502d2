// maptool resize: the command line read into a request, the folder resized (resize/FolderResize.h), its report
// printed.
#include <cstdio>
#include <string>
#include <vector>

#include "tiles/TileSet.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/files/MapSizeText.h"
#include "tools/maptool/resize/FolderResize.h"

namespace {

std::string pointText(const CollisionPoint& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// One line about a shape outside the new map, where it now stands.
std::string shapeLine(const OutsideShape& shape)
{
    // A marker is placed by its point a alone, so b is printed only for a segment. Both texts
    // start with a space because the kind's name comes directly before them.
    std::string where = isMarkerKind(shape.kind) ? " marker at " + pointText(shape.a)
                                                 : " segment from " + pointText(shape.a) + " to " + pointText(shape.b);
    return "shape " + std::to_string(shape.index) + ": " + shapeKindName(shape.kind) + where;
}

// Lists the cells and shapes that fall outside, on stdout: up to the limit of shapes, the rest counted.
void printOutside(const ResizeReport& report, long long limit)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        // A layer that loses nothing prints no line, and the rectangle in cut is read only once
        // the count is known not to be zero.
        const CutCells& cut = report.cut[layer];
        if (cut.count == 0) continue;
        bool one = cut.count == 1;
        std::printf("%s: %lld painted %s outside the new map and %s gone (old cells (%d, %d) to (%d, %d))\n",
                    TileLayerNames[layer], cut.count, one ? "cell falls" : "cells fall", one ? "is" : "are", cut.left,
                    cut.top, cut.right, cut.bottom);
    }
    // The total is kept apart from the list: report.outside is printed whole, while the last line
    // subtracts limit from outsideCount. The two agree only if the list stops at the same limit.
    // With 25 shapes outside and a limit of 20, 20 lines should be followed by "... and 5 more".
    std::size_t outside = report.outsideCount;
    if (outside == 0) return;
    const char* fate = report.dropped ? "removed (--drop-outside)"
                                      : "kept, and maptool check lists them (--drop-outside removes them)";
    std::printf("%zu %s outside the new map: %s\n", outside, outside == 1 ? "shape reaches" : "shapes reach", fate);
    for (const OutsideShape& shape : report.outside) std::printf("  %s\n", shapeLine(shape).c_str());
    if (static_cast<long long>(outside) > limit)
        std::printf("  ... and %lld more\n", static_cast<long long>(outside) - limit);
}

// Returns false with the text for stderr in reason; request may then be partly filled and must not
// be used. Reading positional[1] relies on runSubcommand, which lets resize through only with both
// of its arguments.
bool readRequest(const CommandLine& line, ResizeRequest& request, std::string& reason)
{
    if (!parseMapSize("WxH", line.positional[1], request.width, request.height, reason)) return false;
    // The default goes through the same parse as a typed anchor, so the first entry of
    // ResizeAnchorNames must stay the default that ResizeUsage states.
    std::string anchor = optionValue(line, "--anchor", ResizeAnchorNames[0]);
    if (!parseResizeAnchor(anchor, request.anchor)) {
        reason = "--anchor: \"" + anchor + "\" is none of top-left, top, top-right, left, centre, right, "
                 "bottom-left, bottom, bottom-right";
        return false;
    }
    request.dropOutside = hasFlag(line, "--drop-outside");
    request.limit = countOptionValue(line, "--limit", 20);
    return true;
}

} // namespace

int runResize(const CommandLine& line)
{
    std::string directory;
    std::string reason;
    ResizeRequest request;
    if (!readRequest(line, request, reason)) return failCommand("resize", reason);
    if (!mapDirectoryArgument(line.positional[0], directory, reason)) return failCommand("resize", reason);
    ResizeReport report = resizeMapFolder(directory, request);
    // Notes are printed before the status is looked at, so they appear even when the resize is
    // refused.
    printPendingNotes("resize", report.notes);
    if (report.status == StatusClass::Unusable) return failCommand("resize", report.refusal);
    std::printf("%s: %d x %d -> %d x %d cells, anchored %s: cells and points moved by (%d, %d) cells\n",
                folderName(directory).c_str(), report.old.width, report.old.height, request.width, request.height,
                ResizeAnchorNames[static_cast<int>(request.anchor)], report.shift.dx, report.shift.dy);
    printOutside(report, request.limit);
    return exitStatus(report.status);
}

// The diff written out: lines of text for people and git, one JSON object for programs.
#include <cstdio>

#include "tools/maptool/diff/MapDiff.h"
#include "tools/maptool/files/JsonText.h"

#include "collision/CollisionFile.h"
#include "tiles/MapConfig.h"
#include "tiles/TileCode.h"
#include "tiles/TileMapFile.h"

namespace {

// Indexed by a RecordChange cast to int, so the order here must stay that of the enum: Added 0,
// Removed 1, Changed 2. The text and the JSON both print these words, so rewording one alters both
// outputs.
const char* const ChangeNames[] = {"added", "removed", "changed"};

// When has is false, place holds no real point, so the stored index is shown instead: pointA 7 in
// a map of 5 points gives "(point 7 missing)".
std::string endText(bool has, const CollisionPoint& place, std::int32_t index)
{
    return has ? placeText(place) : "(point " + std::to_string(index) + " missing)";
}

// The counts cover every difference while the lists stop at the diff's limit; this line accounts
// for the rest. A total of 120 with 50 listed adds "  ... and 70 more cells", and a complete list
// adds nothing.
void addMore(std::string& out, long long total, std::size_t listed, const char* what)
{
    if (total > static_cast<long long>(listed))
        out += "  ... and " + std::to_string(total - static_cast<long long>(listed)) + " more " + what + "\n";
}

void layerText(std::string& out, int index, const LayerDiff& layer)
{
    // An unchanged layer must write nothing, not even a heading, because mapDiffText promises
    // empty text for equal maps.
    if (!layer.changedCells) return;
    out += std::string(TileMapFileName) + ": " + TileLayerNames[index] + ": " + std::to_string(layer.changedCells) +
           (layer.changedCells == 1 ? " cell" : " cells") + " changed in " + std::to_string(layer.regionCount) +
           (layer.regionCount == 1 ? " region\n" : " regions\n");
    for (const CellRegion& region : layer.regions) {
        out += "  region (" + std::to_string(region.left) + ", " + std::to_string(region.top) + ")-(" +
               std::to_string(region.right) + ", " + std::to_string(region.bottom) + "): " +
               std::to_string(region.cells) + (region.cells == 1 ? " cell\n" : " cells\n");
    }
    addMore(out, layer.regionCount, layer.regions.size(), "regions");
    // The cells are capped apart from the regions. With a limit of 50, one region of 120 cells
    // gives a complete region list, then 50 cell lines and a line for the other 70.
    for (const CellChange& cell : layer.cells) {
        out += "  cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + "): " + codeText(cell.oldCode) +
               " -> " + codeText(cell.newCode) + "\n";
    }
    addMore(out, layer.changedCells, layer.cells.size(), "cells");
}

void collisionText(std::string& out, const CollisionDiff& diff)
{
    // Both arrays are indexed by RecordChange: 0 added, 1 removed, 2 changed.
    const long long* s = diff.shapeCounts;
    const long long* p = diff.pointCounts;
    if (!(s[0] || s[1] || s[2] || p[0] || p[1] || p[2])) return;
    out += std::string(CollisionFileName) + ": shapes " + std::to_string(s[0]) + " added, " + std::to_string(s[1]) + " removed, " +
           std::to_string(s[2]) + " changed; points " + std::to_string(p[0]) + " added, " + std::to_string(p[1]) +
           " removed, " + std::to_string(p[2]) + " changed\n";
    for (const ShapeChange& change : diff.shapes) {
        out += "  shape " + std::to_string(change.index) + " " + ChangeNames[static_cast<int>(change.change)] + ": ";
        // Only the side that has a live shape is shown. An added shape may have taken over a slot
        // whose kind was Removed; that earlier state is left out here but stays under "before" in
        // the JSON.
        if (change.change == RecordChange::Added) out += shapeViewText(change.after);
        else if (change.change == RecordChange::Removed) out += shapeViewText(change.before);
        else out += shapeViewText(change.before) + " -> " + shapeViewText(change.after);
        out += "\n";
    }
    // The list mixes the three kinds of change, so its length is held against their sum: 3 added,
    // 1 removed and 6 changed with 4 listed leaves "6 more shapes".
    addMore(out, s[0] + s[1] + s[2], diff.shapes.size(), "shapes");
    for (const PointChange& change : diff.points) {
        out += "  point " + std::to_string(change.index) + " " + ChangeNames[static_cast<int>(change.change)] + ": ";
        if (change.change == RecordChange::Added) out += placeText(change.after);
        else if (change.change == RecordChange::Removed) out += placeText(change.before);
        else out += placeText(change.before) + " -> " + placeText(change.after);
        out += "\n";
    }
    addMore(out, p[0] + p[1] + p[2], diff.points.size(), "points");
}

// A missing point becomes null, not [0, 0], which would read as a real place.
std::string jsonPlace(bool has, const CollisionPoint& place)
{
    return has ? "[" + std::to_string(place.x) + ", " + std::to_string(place.y) + "]" : "null";
}

std::string jsonShape(const ShapeView& view)
{
    // null means that the map has no such slot; a slot that exists but was removed is written as
    // an object of kind "Removed".
    if (!view.present) return "null";
    const CollisionShape& shape = view.shape;
    // The kind is a string when it has a name and a bare number otherwise, so a program reading
    // this must accept both types. shapeKindName is asked only about segment and marker kinds.
    std::string kind = isSegmentKind(shape.kind) || isMarkerKind(shape.kind) ? jsonString(shapeKindName(shape.kind))
                       : shape.kind == Removed                             ? "\"Removed\""
                                                                           : std::to_string(shape.kind);
    // The stored indices are written even when "a" or "b" is null, so a reader can still see which
    // point number was not found.
    return "{\"kind\": " + kind + ", \"pointA\": " + std::to_string(shape.pointA) +
           ", \"pointB\": " + std::to_string(shape.pointB) + ", \"reserved1\": " + std::to_string(shape.reserved1) +
           ", \"reserved2\": " + std::to_string(shape.reserved2) + ", \"a\": " + jsonPlace(view.hasA, view.a) +
           ", \"b\": " + jsonPlace(view.hasB, view.b) + "}";
}

std::string jsonCounts(const long long* counts)
{
    return "{\"added\": " + std::to_string(counts[0]) + ", \"removed\": " + std::to_string(counts[1]) +
           ", \"changed\": " + std::to_string(counts[2]) + "}";
}

// changedCells and regionCount are full totals while the two arrays may be cut at the limit; a
// reader finds out by comparing each total with its array's length.
std::string jsonLayer(int index, const LayerDiff& layer)
{
    std::string out = "{\"layer\": \"" + std::string(TileLayerNames[index]) +
                      "\", \"changedCells\": " + std::to_string(layer.changedCells) +
                      ", \"regionCount\": " + std::to_string(layer.regionCount) + ", \"regions\": [";
    for (std::size_t i = 0; i < layer.regions.size(); ++i) {
        const CellRegion& r = layer.regions[i];
        // The separator goes before each entry but the first, so an empty or one-entry array stays
        // valid JSON. Wrapping it in std::string is needed because two character pointers cannot
        // be added.
        out += std::string(i ? ", " : "") + "{\"left\": " + std::to_string(r.left) + ", \"top\": " +
               std::to_string(r.top) + ", \"right\": " + std::to_string(r.right) + ", \"bottom\": " +
               std::to_string(r.bottom) + ", \"cells\": " + std::to_string(r.cells) + "}";
    }
    out += "], \"cells\": [";
    for (std::size_t i = 0; i < layer.cells.size(); ++i) {
        const CellChange& c = layer.cells[i];
        // Codes are plain decimal numbers here, whereas layerText passes them through codeText.
        out += std::string(i ? ", " : "") + "{\"x\": " + std::to_string(c.x) + ", \"y\": " + std::to_string(c.y) +
               ", \"old\": " + std::to_string(c.oldCode) + ", \"new\": " + std::to_string(c.newCode) + "}";
    }
    return out + "]}";
}

std::string jsonCollision(const CollisionDiff& diff)
{
    std::string out = "{\"shapes\": " + jsonCounts(diff.shapeCounts) + ", \"points\": " + jsonCounts(diff.pointCounts) +
                      ",\n    \"shapeChanges\": [";
    for (std::size_t i = 0; i < diff.shapes.size(); ++i) {
        const ShapeChange& c = diff.shapes[i];
        out += std::string(i ? ",\n      " : "\n      ") + "{\"index\": " + std::to_string(c.index) +
               ", \"change\": \"" + ChangeNames[static_cast<int>(c.change)] + "\", \"before\": " +
               jsonShape(c.before) + ", \"after\": " + jsonShape(c.after) + "}";
    }
    out += "],\n    \"pointChanges\": [";
    for (std::size_t i = 0; i < diff.points.size(); ++i) {
        const PointChange& c = diff.points[i];
        // had and has decide which side is null: an added point has a null "before", a removed one
        // a null "after".
        out += std::string(i ? ",\n      " : "\n      ") + "{\"index\": " + std::to_string(c.index) +
               ", \"change\": \"" + ChangeNames[static_cast<int>(c.change)] + "\", \"before\": " +
               jsonPlace(c.had, c.before) + ", \"after\": " + jsonPlace(c.has, c.after) + "}";
    }
    return out + "]}";
}

} // namespace

std::string shapeViewText(const ShapeView& view)
{
    if (!view.present) return "no shape";
    const CollisionShape& shape = view.shape;
    std::string text;
    if (isSegmentKind(shape.kind)) {
        text = std::string(shapeKindName(shape.kind)) + " " + endText(view.hasA, view.a, shape.pointA) + "-" +
               endText(view.hasB, view.b, shape.pointB);
    } else if (isMarkerKind(shape.kind)) {
        // A marker is placed by its first point alone, so pointB does not appear in this phrase;
        // jsonShape writes it for every kind.
        text = std::string(shapeKindName(shape.kind)) + " " + endText(view.hasA, view.a, shape.pointA);
    } else {
        // a removed slot keeps its points but not whether it was a marker or a segment
        text = (shape.kind == Removed ? std::string("Removed") : "kind " + std::to_string(shape.kind)) + ", points " +
               std::to_string(shape.pointA) + " and " + std::to_string(shape.pointB);
    }
    // One non-zero field brings out both, so that their positions tell them apart: 0 and 5 give ",
    // reserved 0 5".
    if (shape.reserved1 || shape.reserved2)
        text += ", reserved " + std::to_string(shape.reserved1) + " " + std::to_string(shape.reserved2);
    return text;
}

// Each part adds text only when it was compared and differs, so the result stays empty for equal
// maps.
std::string mapDiffText(const MapDiff& diff)
{
    std::string out;
    // Quoting through jsonString escapes line breaks and other control characters, which keeps a
    // name from splitting this line in two.
    if (diff.hasConfig && diff.oldName != diff.newName)
        out += "Map.cfg: name " + jsonString(diff.oldName) + " -> " + jsonString(diff.newName) + "\n";
    if (diff.hasTiles) {
        const TileDiff& tiles = diff.tiles;
        // The size line is labelled with Map.cfg when whole directories were compared, and with
        // the tile file when only two tile files were.
        if (tiles.oldWidth != tiles.newWidth || tiles.oldHeight != tiles.newHeight)
            out += std::string(diff.hasConfig ? MapConfigFileName : TileMapFileName) + ": size " +
                   std::to_string(tiles.oldWidth) + " x " + std::to_string(tiles.oldHeight) + " -> " +
                   std::to_string(tiles.newWidth) + " x " + std::to_string(tiles.newHeight) + "\n";
        for (int layer = 0; layer < TileLayerCount; ++layer) layerText(out, layer, tiles.layers[layer]);
    }
    if (diff.hasCollision) collisionText(out, diff.collision);
    return out;
}

// Parts that were not compared have no key at all, while parts compared and found equal appear
// with zero counts and empty lists. A reader can therefore tell "not looked at" from "no
// difference".
std::string mapDiffJson(const MapDiff& diff)
{
    std::string out = std::string("{\"equal\": ") + (mapsEqual(diff) ? "true" : "false") +
                      ", \"old\": " + jsonString(diff.oldPath) + ", \"new\": " + jsonString(diff.newPath);
    if (diff.hasConfig)
        out += ",\n  \"config\": {\"oldName\": " + jsonString(diff.oldName) + ", \"newName\": " +
               jsonString(diff.newName) + "}";
    if (diff.hasTiles) {
        const TileDiff& t = diff.tiles;
        out += ",\n  \"size\": {\"old\": [" + std::to_string(t.oldWidth) + ", " + std::to_string(t.oldHeight) +
               "], \"new\": [" + std::to_string(t.newWidth) + ", " + std::to_string(t.newHeight) + "]},\n  \"layers\": [";
        // Unchanged layers are written too, unlike in the text, so a layer's position in the array
        // is its number.
        for (int layer = 0; layer < TileLayerCount; ++layer)
            out += std::string(layer ? ",\n    " : "\n    ") + jsonLayer(layer, t.layers[layer]);
        out += "]";
    }
    if (diff.hasCollision) out += ",\n  \"collision\": " + jsonCollision(diff.collision);
    return out + "}\n";
}

// A step as bytes, for the history's memory and the session journal's records; little-endian, framing left to them.
#pragma once
#include <cstddef>
#include <vector>

#include "history/EditStep.h"

// The bytes of a step: its kind (StepKind's number), then
//   TileStroke: varint runs; each run: layer (1 byte, never smaller than the run before's), varint gap, varint
//     cells, then cells x (int16 before, int16 after). Runs hold consecutive cells; a layer's first run starts at
//     element gap, a later one gap + 1 cells past the end of the one before it (so runs never touch).
//   Segment: kind (1 byte), int32 x1, y1, x2, y2, varint pointsBefore, varint shapesBefore, 1 byte pointsAdded +
//     4 * shapesAdded. Marker: the same without x2 and y2.
//   Removal: varint index, int32 kindBefore.
// A varint is unsigned LEB128 in its shortest form, at most 2^31 - 1.
constexpr std::size_t MaxVarintBytes = 5;

// Appends the bytes of step, which keeps EditStep's invariant, to out.
void encodeStep(const EditStep& step, std::vector<unsigned char>& out);

// The bytes of step alone.
std::vector<unsigned char> encodeStep(const EditStep& step);

// Reads the one step that bytes [0, size) hold into step: false, for any bytes at all, unless they are exactly
// what encodeStep writes for a step that keeps the invariant and changes something (a stroke with cells whose
// values differ, an addition that adds, a removal of a shape that was not Removed).
bool decodeStep(const unsigned char* bytes, std::size_t size, EditStep& step);

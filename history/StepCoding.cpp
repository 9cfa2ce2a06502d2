// Encoding and decoding steps; the decoder takes any bytes and accepts only the encoder's own.
#include "history/StepCoding.h"

#include <cstdint>

#include "collision/CollisionMap.h"
#include "io/ByteOrder.h"
#include "tiles/TileMap.h"

namespace {

// The largest value that still fits a std::int32_t, the type readVarint gives back.
constexpr std::uint32_t MaxVarint = 0x7FFFFFFF;
// Two bits hold the 0 to 2 added points; the shape count sits above them in the same byte.
constexpr int AddedPointsBits = 2;

void putVarint(std::vector<unsigned char>& out, std::uint32_t value)
{
    // Seven bits go out at a time, lowest first, and a set high bit says that more follow. 300
    // becomes 0xAC 0x02.
    while (value >= 0x80) {
        out.push_back(static_cast<unsigned char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<unsigned char>(value));
}

// Bytes being read: next is the first unread one; any read past end fails.
struct StepReader {
    const unsigned char* next;
    const unsigned char* end;
};

std::size_t unread(const StepReader& in) { return static_cast<std::size_t>(in.end - in.next); }

bool readByte(StepReader& in, std::uint8_t& value)
{
    if (in.next == in.end) return false;
    value = *in.next++;
    return true;
}

bool readInt32(StepReader& in, std::int32_t& value)
{
    if (unread(in) < 4) return false;
    value = getInt32(in.next);
    in.next += 4;
    return true;
}

// A varint in its shortest form (no trailing zero group) up to MaxVarint.
bool readVarint(StepReader& in, std::int32_t& value)
{
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < MaxVarintBytes; ++i) {
        std::uint8_t byte;
        if (!readByte(in, byte)) return false;
        // The sum is kept in 64 bits so that no high bit is lost before the MaxVarint test sees
        // it.
        result |= std::uint64_t(byte & 0x7F) << (7 * i);
        if (byte & 0x80) continue;
        // 0x80 0x00 would also read as 0. Refusing it leaves one encoding for each value, which
        // sameStep relies on when it compares bytes.
        if (byte == 0 && i > 0) return false; // a longer form than needed
        if (result > MaxVarint) return false;
        value = static_cast<std::int32_t>(result);
        return true;
    }
    return false;
}

// The same form as putVarint, written through a pointer. The caller must have made room; the
// result points just past the last byte written.
unsigned char* storeVarint(unsigned char* p, std::uint32_t value)
{
    for (; value >= 0x80; value >>= 7) *p++ = static_cast<unsigned char>(value | 0x80);
    *p++ = static_cast<unsigned char>(value);
    return p;
}

// Whether cells[i] starts a run: the first cell, or not the next element of the same layer as the cell before.
bool startsRun(const std::vector<TileCellChange>& cells, std::size_t i)
{
    return i == 0 || cells[i].layer != cells[i - 1].layer || cells[i].cell != cells[i - 1].cell + 1;
}

void encodeStroke(const std::vector<TileCellChange>& cells, std::vector<unsigned char>& out)
{
    // The runs are counted in a pass of their own because their number is written ahead of them.
    std::size_t runs = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) runs += startsRun(cells, i);
    // written in place into room for the longest form, then cut to what was written
    std::size_t start = out.size();
    // Each run may need a layer byte and two varints, and each cell takes four bytes for its two
    // values. The unchecked writes below depend on this bound.
    out.resize(start + MaxVarintBytes + runs * (1 + 2 * MaxVarintBytes) + cells.size() * 4);
    unsigned char* p = storeVarint(out.data() + start, static_cast<std::uint32_t>(runs));
    for (std::size_t first = 0, end; first < cells.size(); first = end) {
        for (end = first + 1; end < cells.size() && !startsRun(cells, end); ++end) {}
        bool sameLayer = first > 0 && cells[first - 1].layer == cells[first].layer;
        // A run in the same layer starts at least two past the last cell, or it would have
        // continued that run, so the 2 is left out. After cell 10, a run starting at 14 stores a
        // gap of 2; in a new layer the cell number itself is stored.
        std::int32_t gap = sameLayer ? cells[first].cell - cells[first - 1].cell - 2 : cells[first].cell;
        *p++ = static_cast<unsigned char>(cells[first].layer);
        p = storeVarint(p, static_cast<std::uint32_t>(gap));
        p = storeVarint(p, static_cast<std::uint32_t>(end - first));
        for (std::size_t i = first; i < end; ++i) p = storeInt16(storeInt16(p, cells[i].before), cells[i].after);
    }
    // p is still valid here because nothing resized out since the pointer was taken.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

bool decodeRun(StepReader& in, std::vector<TileCellChange>& cells)
{
    std::uint8_t layer;
    std::int32_t gap, count;
    if (!readByte(in, layer) || !readVarint(in, gap) || !readVarint(in, count)) return false;
    // Dividing the unread bytes by 4 avoids an overflowing product and proves that the loop below
    // can read each cell without further checks.
    if (layer >= TileLayerCount || count == 0 || unread(in) / 4 < static_cast<std::size_t>(count)) return false;
    bool sameLayer = !cells.empty() && cells.back().layer == layer;
    if (!cells.empty() && cells.back().layer > layer) return false; // layers in order
    // Reverses the encoder's gap: last cell 10 and gap 2 give 10 + 2 + 2 = 14. The fixed 2 also
    // means that two touching runs cannot be expressed, so a stroke has one split into runs.
    long long start = sameLayer ? 0LL + cells.back().cell + 2 + gap : gap;
    // The run's last cell must fit the 32-bit cell number it is cast to below.
    if (start + count - 1 > MaxVarint) return false;
    for (std::int32_t i = 0; i < count; ++i, in.next += 4) {
        std::int16_t before = getInt16(in.next), after = getInt16(in.next + 2);
        if (before == after) return false; // no change is not written
        cells.push_back(TileCellChange{layer, static_cast<std::int32_t>(start + i), before, after});
    }
    return true;
}

bool decodeStroke(StepReader& in, EditStep& step)
{
    std::int32_t runs;
    // A stroke without runs is refused, in line with the rule that a stroke's cells are not empty.
    if (!readVarint(in, runs) || runs == 0) return false;
    // every run takes at least 7 bytes: no room is made for more runs than the bytes could hold
    if (unread(in) / 7 < static_cast<std::size_t>(runs)) return false;
    for (std::int32_t run = 0; run < runs; ++run)
        if (!decodeRun(in, step.cells)) return false;
    return true;
}

void encodeAddition(const EditStep& step, std::vector<unsigned char>& out)
{
    const ShapeAddition& a = step.addition;
    out.push_back(static_cast<unsigned char>(a.kind));
    putInt32(out, a.x1);
    putInt32(out, a.y1);
    if (step.kind == StepKind::Segment) {
        putInt32(out, a.x2);
        putInt32(out, a.y2);
    }
    putVarint(out, static_cast<std::uint32_t>(a.pointsBefore));
    putVarint(out, static_cast<std::uint32_t>(a.shapesBefore));
    // Two points and one shape pack into 2 | 1 << 2 = 6; decoding takes 6 & 3 = 2 and 6 >> 2 = 1.
    out.push_back(static_cast<unsigned char>(a.pointsAdded | a.shapesAdded << AddedPointsBits));
}

bool decodeAddition(StepReader& in, EditStep& step)
{
    ShapeAddition& a = step.addition;
    bool segment = step.kind == StepKind::Segment;
    std::uint8_t kind, added;
    if (!readByte(in, kind) || !readInt32(in, a.x1) || !readInt32(in, a.y1)) return false;
    if (segment && (!readInt32(in, a.x2) || !readInt32(in, a.y2))) return false;
    if (!readVarint(in, a.pointsBefore) || !readVarint(in, a.shapesBefore) || !readByte(in, added)) return false;
    a.kind = kind;
    a.pointsAdded = added & ((1 << AddedPointsBits) - 1);
    a.shapesAdded = added >> AddedPointsBits;
    if (segment ? !isSegmentKind(a.kind) : !isMarkerKind(a.kind)) return false;
    // The two bits could also say 3 points, so the range is tested here. A marker may add one
    // point at most, and an addition that added nothing is no step.
    if (a.pointsAdded > (segment ? 2 : 1) || a.shapesAdded > 1 || added == 0) return false;
    // the counts after the step must be counts too
    return 0LL + a.pointsBefore + a.pointsAdded <= MaxVarint && 0LL + a.shapesBefore + a.shapesAdded <= MaxVarint;
}

}  // namespace

void encodeStep(const EditStep& step, std::vector<unsigned char>& out)
{
    out.push_back(static_cast<unsigned char>(step.kind));
    switch (step.kind) {
    case StepKind::TileStroke: encodeStroke(step.cells, out); break;
    case StepKind::Segment:
    case StepKind::Marker: encodeAddition(step, out); break;
    case StepKind::Removal:
        putVarint(out, static_cast<std::uint32_t>(step.removal.index));
        // The kind takes all four bytes here, unlike the single byte an addition gives it.
        putInt32(out, step.removal.kindBefore);
        break;
    }
}

std::vector<unsigned char> encodeStep(const EditStep& step)
{
    std::vector<unsigned char> bytes;
    encodeStep(step, bytes);
    return bytes;
}

bool decodeStep(const unsigned char* bytes, std::size_t size, EditStep& step)
{
    StepReader in{bytes, bytes + size};
    std::uint8_t kind;
    // The reset keeps old cells from mixing with decoded ones and leaves a marker's x2 and y2 at
    // 0. After a failure, step may be partly filled.
    step = EditStep{};
    if (!readByte(in, kind)) return false;
    // Any byte may be cast, since the enum's underlying type is std::uint8_t; numbers that name no
    // kind end in the default case.
    step.kind = static_cast<StepKind>(kind);
    bool read = false;
    switch (step.kind) {
    case StepKind::TileStroke: read = decodeStroke(in, step); break;
    case StepKind::Segment:
    case StepKind::Marker: read = decodeAddition(in, step); break;
    case StepKind::Removal:
        read = readVarint(in, step.removal.index) && readInt32(in, step.removal.kindBefore) &&
               step.removal.kindBefore != Removed;
        break;
    default: return false;
    }
    // one step exactly: bytes after it are not part of it
    return read && in.next == in.end;
}

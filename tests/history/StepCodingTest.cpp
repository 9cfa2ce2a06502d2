// The step encoding: random steps round trip, every cut or extra byte is refused, and so is each malformed field.
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>

#include "collision/CollisionMap.h"
#include "history/StepCoding.h"
#include "io/ByteOrder.h"
#include "tiles/TileMap.h"

namespace {

// Compares only the part of the step that its kind uses.
bool sameStep(const EditStep& a, const EditStep& b)
{
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case StepKind::TileStroke:
        // The form with both ends also compares the lengths, so a lost or added cell counts as a
        // difference.
        return std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), b.cells.end(),
                          [](const TileCellChange& p, const TileCellChange& q) {
                              return p.layer == q.layer && p.cell == q.cell && p.before == q.before &&
                                     p.after == q.after;
                          });
    case StepKind::Segment:
    case StepKind::Marker: {
        const ShapeAddition &p = a.addition, &q = b.addition;
        return p.kind == q.kind && p.x1 == q.x1 && p.y1 == q.y1 && p.x2 == q.x2 && p.y2 == q.y2 &&
               p.pointsBefore == q.pointsBefore && p.shapesBefore == q.shapesBefore && p.pointsAdded == q.pointsAdded &&
               p.shapesAdded == q.shapesAdded;
    }
    case StepKind::Removal: return a.removal.index == b.removal.index && a.removal.kindBefore == b.removal.kindBefore;
    }
    return false;
}

// A count or index from the small, the middle and the largest values a varint holds.
std::int32_t anyCount(std::mt19937& random)
{
    switch (random() % 3) {
    // The range crosses 128, where a varint grows from one byte to two.
    case 0: return static_cast<std::int32_t>(random() % 200);
    case 1: return static_cast<std::int32_t>(random() % 0x7FFFFFFF);
    // Gives 2^31 - 3 at most, so that the two points a segment can add still bring the total to no
    // more than 2^31 - 1.
    default: return 0x7FFFFFFF - 2 - static_cast<std::int32_t>(random() % 3);
    }
}

// Leaves the kind at EditStep's default, which has to be TileStroke for the round trip to hold.
EditStep randomStroke(std::mt19937& random)
{
    EditStep step;
    // The set drops repeated cells and sorts by layer and then by cell; the decoder refuses layers
    // that are out of order.
    std::set<std::pair<int, int>> cells;
    for (int n = 1 + random() % 300; n > 0; --n) {
        int layer = random() % TileLayerCount;
        // runs of neighbours, cells far apart and the last element a varint can name
        int cell = random() % 4 == 0 ? static_cast<int>(random() % 0x7FFFFFFF) : static_cast<int>(random() % 400);
        cells.insert({layer, random() % 50 == 0 ? 0x7FFFFFFF : cell});
    }
    for (auto [layer, cell] : cells) {
        auto before = static_cast<std::int16_t>(random()), after = static_cast<std::int16_t>(random());
        // A cell that keeps its value is refused by the decoder, so the lowest bit is flipped: 5
        // and 5 become 5 and 4.
        if (before == after) after = static_cast<std::int16_t>(before ^ 1);
        step.cells.push_back(TileCellChange{layer, cell, before, after});
    }
    return step;
}

EditStep randomStep(std::mt19937& random)
{
    EditStep step;
    switch (random() % 4) {
    case 0: return randomStroke(random);
    case 1:
    case 2: {
        bool segment = random() % 2;
        step.kind = segment ? StepKind::Segment : StepKind::Marker;
        static const int segmentKinds[] = {Cl, Pl, Dr, Kl};
        ShapeAddition& a = step.addition;
        a.kind = segment ? segmentKinds[random() % 4] : (random() % 2 ? LG : RG);
        // The cast lets all 32 bits through, so negative coordinates are covered as well.
        a.x1 = static_cast<std::int32_t>(random());
        a.y1 = static_cast<std::int32_t>(random());
        // A marker's encoding has no second point, so x2 and y2 stay at their defaults, which
        // sameStep compares too.
        if (segment) {
            a.x2 = static_cast<std::int32_t>(random());
            a.y2 = static_cast<std::int32_t>(random());
        }
        a.pointsBefore = anyCount(random);
        a.shapesBefore = anyCount(random);
        a.pointsAdded = random() % (segment ? 3 : 2);
        // An addition must add something. Without a new point the shape is compulsory, otherwise
        // it is left to chance.
        a.shapesAdded = a.pointsAdded == 0 ? 1 : random() % 2;
        return step;
    }
    default:
        step.kind = StepKind::Removal;
        // The remainder yields kinds from 0 up and so never Removed, which cannot be the kind
        // before a removal.
        step.removal = ShapeRemoval{anyCount(random), static_cast<std::int32_t>(random() % ShapeKindCount)};
        return step;
    }
}

TEST(StepCoding, RandomStepsRoundTripAndNoCutOrLongerBytesDecode)
{
    // A fixed seed makes a failing step number repeatable.
    std::mt19937 random(21);
    for (int i = 0; i < 2000; ++i) {
        EditStep step = randomStep(random);
        std::vector<unsigned char> bytes = encodeStep(step);
        EditStep back;
        ASSERT_TRUE(decodeStep(bytes.data(), bytes.size(), back)) << "step " << i;
        ASSERT_TRUE(sameStep(step, back)) << "step " << i;
        // Encoding the decoded step must give the same bytes again, so no field changes form on
        // the way.
        ASSERT_EQ(bytes, encodeStep(back));
        // Steps under 40 bytes are cut at every length. Longer ones get at most 40 cuts: 400 bytes
        // give a stride of 11 and 37 cuts.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 40)
            ASSERT_FALSE(decodeStep(bytes.data(), cut, back)) << "step " << i << " cut to " << cut;
        // The decoder must use up its input exactly, even when the surplus byte is only a zero.
        bytes.push_back(0);
        ASSERT_FALSE(decodeStep(bytes.data(), bytes.size(), back)) << "step " << i << " with a byte more";
    }
}

TEST(StepCoding, AStampIsAboutFourBytesACell)
{
    EditStep step;
    // Rows lie 128 elements apart and a row fills 16, so each row is a run of its own. The limit
    // is 2 + 16 * 68 = 1090 bytes for 256 cells, four of them per cell for the values before and
    // after.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) step.cells.push_back(TileCellChange{1, x + y * 128, 0, std::int16_t(x + 16 * y)});
    // 16 runs of 16 cells: layer, gap and count (at most 2 + 1 + 1 bytes) before each run's 64
    EXPECT_LE(encodeStep(step).size(), 1u + 1 + 16 * (4 + 64));
}

// Takes ints so that kinds and shifted flags need no casts; each value is narrowed to one byte.
std::vector<unsigned char> bytesOf(std::initializer_list<int> values)
{
    return std::vector<unsigned char>(values.begin(), values.end());
}

struct RefusalCase {
    const char* name;
    std::vector<unsigned char> bytes;
};

// Each case differs from a well-formed step in one field.
TEST(StepCoding, RefusesEachMalformedField)
{
    // a marker LG at (1, 2) on 3 points and 4 shapes, adding a point and a shape
    std::vector<unsigned char> marker = bytesOf({3, LG, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 1 | 1 << 2});
    // The well-formed steps must decode first, or a refusal below could come from the base bytes
    // instead of the altered field. The marker's last byte holds the points added in its low two
    // bits and the shapes added above them: 1 | 1 << 2 is 5, one of each.
    EditStep step;
    ASSERT_TRUE(decodeStep(marker.data(), marker.size(), step));
    // One run on layer 2 at cell 5 with one cell, which goes from 7 to 9, each value stored low
    // byte first.
    ASSERT_TRUE(decodeStep(bytesOf({1, 1, 2, 5, 1, 7, 0, 9, 0}).data(), 9, step)); // one cell of layer 2
    ASSERT_TRUE(decodeStep(bytesOf({4, 6, 3, 0, 0, 0}).data(), 6, step));         // removal of shape 6, a Pl
    // The limits are worked out by hand. The bytes 0x80 four times and then 0x08 make 8 << 28,
    // which is 2^31 and one too many. 0xFF four times and then 0x07 make 2^31 - 1, so a run of two
    // from there, or one more shape on top of that count, goes past the end. 0x85, 0 is just 5
    // written with a spare group.
    const RefusalCase cases[] = {
        {"no bytes", {}},
        {"an unknown step kind", bytesOf({5, 6, 3, 0, 0, 0})},
        {"kind zero", bytesOf({0})},
        {"a stroke of no runs", bytesOf({1, 0})},
        {"a run of no cells", bytesOf({1, 1, 2, 5, 0})},
        {"a run on layer 4", bytesOf({1, 1, 4, 5, 1, 7, 0, 9, 0})},
        {"a cell that keeps its value", bytesOf({1, 1, 2, 5, 1, 7, 0, 7, 0})},
        {"a run count the bytes cannot hold", bytesOf({1, 2, 2, 5, 1, 7, 0, 9, 0})},
        {"a cell count the bytes cannot hold", bytesOf({1, 1, 2, 5, 2, 7, 0, 9, 0})},
        {"a varint with a needless zero group", bytesOf({1, 1, 2, 0x85, 0, 1, 7, 0, 9, 0})},
        {"a varint over 2^31 - 1", bytesOf({4, 0x80, 0x80, 0x80, 0x80, 0x08, 3, 0, 0, 0})},
        {"a varint of six bytes", bytesOf({4, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 3, 0, 0, 0})},
        {"a run that runs past element 2^31 - 1",
         bytesOf({1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 2, 1, 0, 2, 0, 1, 0, 2, 0})},
        {"layers out of order", bytesOf({1, 2, 2, 5, 1, 7, 0, 9, 0, 1, 5, 1, 7, 0, 9, 0})},
        {"a removal of a Removed shape", bytesOf({4, 6, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"a removal cut short", bytesOf({4, 6, 3, 0, 0})},
        {"a marker of a segment kind", bytesOf({3, Pl, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 1 | 1 << 2})},
        {"a segment of a marker kind", bytesOf({2, RG, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 1})},
        {"a marker that adds nothing", bytesOf({3, LG, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 0})},
        {"a marker that adds two points", bytesOf({3, LG, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 2})},
        {"a marker that adds two shapes", bytesOf({3, LG, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 2 << 2})},
        {"an addition whose shape count after it is no count",
         bytesOf({3, LG, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 1 << 2})},
    };
    // EXPECT lets the remaining cases run after a failure. The first case passes a size of 0 with
    // a pointer that may be null.
    for (const RefusalCase& c : cases) {
        EditStep refused;
        EXPECT_FALSE(decodeStep(c.bytes.data(), c.bytes.size(), refused)) << c.name;
    }
}

}  // namespace

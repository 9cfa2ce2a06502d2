// Frames with the view at (0, 0), pinned pixel for pixel to what the editor drew before its view could move.
#include "tests/editor/EditorFixture.h"

#include <cstdint>
#include <cstdlib>

namespace {

// FNV-1a over every pixel of the buffer, row by row.
std::uint64_t frameHash(BITMAP* buffer)
{
    // The pinned values in the test depend on this start value, the multiplier and the scan order;
    // changing one of them means taking all the hashes anew.
    std::uint64_t hash = 1469598103934665603ULL;
    for (int y = 0; y < buffer->h; ++y) {
        for (int x = 0; x < buffer->w; ++x) {
            hash ^= static_cast<std::uint32_t>(getpixel(buffer, x, y));
            hash *= 1099511628211ULL;
        }
    }
    return hash;
}

class EditorFrameAtOrigin : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The sheet and Map.cfg must be there before the editor is built. standardEditor is not
        // used because its map is only 32 cells high, less than the 37.5 the view shows.
        writeSheet(16, 16);
        writeConfig("Name = Frame\nWidth = 128\nHeight = 128\n");
        editor = newEditor();
        ASSERT_NE(editor->session.tiles, nullptr);
        // The view is 34 cells wide, so columns 34 to 39 lie outside it. The mask keeps the code
        // within the sheet's 256 tiles: layer 2 at (39, 38) gives 273 + 38 + 2 = 313, which
        // becomes 57.
        TileMap& map = *editor->session.tiles;
        // tiles on every layer, over the view's right and bottom edges and beyond them
        for (int layer = 0; layer < 4; ++layer)
            for (int y = layer; y < 40; y += 3)
                for (int x = layer * 2; x < 40; x += 5)
                    map.layers[layer][tileCellIndex(map, x, y)] = static_cast<std::int16_t>((x * 7 + y + layer) & 0xFF);
        CollisionMap& shapes = *editor->session.collision;
        addSegment(shapes, Cl, 16, 32, 300, 32);
        // This segment and the next two leave the 544 by 600 view, so the hashes cover clipping as
        // well.
        addSegment(shapes, Pl, 40, 500, 700, 520);
        addSegment(shapes, Dr, 530, 10, 560, 590);
        addSegment(shapes, Kl, 100, 100, 2000, 1500);
        addMarker(shapes, LG, 64, 64);
        addMarker(shapes, RG, 540, 596);
        buffer = create_bitmap(WindowWidth, WindowHeight);
    }
    void TearDown() override
    {
        delete editor;
        destroy_bitmap(buffer);
        EditorFixture::TearDown();
    }
    // The frame's hash with the pointer at window point (x, y) and the flicker colours from a fixed seed.
    std::uint64_t frameAt(int x, int y)
    {
        mouse_x = x;
        mouse_y = y;
        // The buffer is shared by the cases, so what an earlier frame left must not reach this
        // hash.
        clear_to_color(buffer, makecol(1, 2, 3));
        // Seeding before each frame makes its colours independent of how many numbers earlier
        // frames drew. The sequence is the C library's own, so another library's rand can change
        // the hashes.
        std::srand(7);
        editor->draw(buffer);
        return frameHash(buffer);
    }

    // Both pointers start null because gtest runs TearDown even when an assertion in SetUp has
    // stopped it early.
    EditorScreen* editor = nullptr;
    BITMAP* buffer = nullptr;
};

}  // namespace

TEST_F(EditorFrameAtOrigin, EveryPixelIsAsBefore)
{
    const struct {
        const char* name;
        int layer, snapX, snapY, brushWidth, brushHeight;
        bool dragging, hideB2, hideCollision;
        int x, y;
        std::uint64_t expected;
    } cases[] = {
        {"brush over the map", 0, SnapNone, SnapNone, 2, 3, false, false, false, 300 + PanelWidth, 200, 452287731700629938ULL},
        {"brush at the view's corner", 2, SnapNone, SnapNone, 1, 1, false, false, false, 799, 599, 2383201683046990960ULL},
        {"pointer over the panel", 1, SnapNone, SnapNone, 1, 1, false, true, false, 100, 100, 14600925500341002302ULL},
        {"cross hair, grid snap", 4, SnapGrid, SnapGrid, 1, 1, false, false, false, 413, 77, 13364585348459991897ULL},
        {"rubber band, centre snap", 7, SnapCentre, SnapGrid, 1, 1, true, false, false, 700, 450, 5251150867939164256ULL},
        {"collision hidden", 9, SnapNone, SnapCentre, 1, 1, true, true, true, 520, 333, 17447720510572706556ULL},
    };
    // One editor serves all the cases, so each sets every field again instead of inheriting it
    // from the case before.
    for (const auto& c : cases) {
        editor->selectLayer(c.layer);
        editor->setSnapModeX(c.snapX);
        editor->setSnapModeY(c.snapY);
        editor->brushWidth = c.brushWidth;
        editor->brushHeight = c.brushHeight;
        editor->dragging = c.dragging;
        editor->dragStartX = 37;
        editor->dragStartY = 45;
        // Equal means the flag is the opposite of what the case wants. B2 is switched off for the
        // third case and back on for the fourth.
        if (editor->layerVisible[1] == c.hideB2) editor->toggleVisibility(1);
        if (editor->layerVisible[4] == c.hideCollision) editor->toggleVisibility(4);
        EXPECT_EQ(frameAt(c.x, c.y), c.expected) << c.name;
    }
}

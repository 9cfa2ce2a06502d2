// A temporary directory laid out as the program's working directory, a fixture sheet and map in it, and editors on it.
#pragma once
#include <allegro.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "editor/EditorScreen.h"
#include "gui/Button.h"
#include "tests/support/TempDir.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

// The colour the fixture sheet gives tile index t: every tile distinct, none the mask colour.
inline int fixtureTileColour(int t)
{
    return makecol(t & 0xF0, (t & 0x0F) << 4, 100);
}

class EditorFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty()) << "no temporary directory";
        std::error_code error;
        ASSERT_TRUE(std::filesystem::create_directories(root.path() + "/Data/Tiles", error)) << error.message();
        ASSERT_TRUE(std::filesystem::create_directories(mapDirectory, error)) << error.message();
        // a save that fails keeps the map under $HOME: the test's own, not the user's
        const char* home = getenv("HOME");
        previousHome = home ? home : "";
        setenv("HOME", (root.path() + "/home").c_str(), 1);
        mouse_x = 0;
        mouse_y = 0;
    }

    void TearDown() override { setenv("HOME", previousHome.c_str(), 1); }

    // An editor on the fixture's map directory and sheet, as the program's editor is on its working directory's.
    EditorScreen* newEditor() { return new EditorScreen(mapDirectory, sheetPath); }

    // The path of a file of the map directory.
    std::string mapFile(const std::string& name) const { return mapDirectory + name; }

    // A sheet of columns x rows tiles, each filled with fixtureTileColour of its index.
    void writeSheet(int columns, int rows)
    {
        BITMAP* sheet = create_bitmap(columns * 16, rows * 16);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                rectfill(sheet, c * 16, r * 16, c * 16 + 15, r * 16 + 15, fixtureTileColour(c + r * columns));
        ASSERT_EQ(save_bitmap(sheetPath.c_str(), sheet, nullptr), 0);
        destroy_bitmap(sheet);
    }

    void writeConfig(const std::string& text)
    {
        std::ofstream(mapFile("Map.cfg")) << text;
    }

    std::vector<unsigned char> fileBytes(const std::string& name)
    {
        std::ifstream in(mapFile(name), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    bool fileExists(const std::string& name) { return std::filesystem::exists(mapFile(name)); }

    // A 16 by 16 sheet and a 64 by 32 map; the editor is built afterwards.
    EditorScreen* standardEditor()
    {
        writeSheet(16, 16);
        writeConfig("Name = Test\nWidth = 64\nHeight = 32\n");
        return newEditor();
    }

    int cell(EditorScreen* editor, int layer, int x, int y)
    {
        const TileMap& map = *editor->session.tiles;
        return map.layers[layer][x + (y << map.rowShift)];
    }

    TempDir root{"editor-test-"};
    const std::string mapDirectory = root.path() + "/" + MapDirectory;
    const std::string sheetPath = root.path() + "/" + TileSheetPath;
    std::string previousHome;
};

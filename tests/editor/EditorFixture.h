// A temporary working directory holding a fixture sheet and map, and an editor built in it.
#pragma once
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "collision/CollisionMap.h"
#include "editor/EditorScreen.h"
#include "gui/Button.h"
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
        char pattern[] = "/tmp/editor-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_EQ(getcwd(previous, sizeof previous), previous);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        ASSERT_EQ(system("mkdir -p Data/Tiles Data/Maps/Map1"), 0);
        // a save that fails keeps the map under $HOME: the test's own, not the user's
        const char* home = getenv("HOME");
        previousHome = home ? home : "";
        setenv("HOME", (directory + "/home").c_str(), 1);
        mouse_x = 0;
        mouse_y = 0;
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(previous), 0);
        setenv("HOME", previousHome.c_str(), 1);
        std::string command = "rm -rf '" + directory + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // A sheet of columns x rows tiles, each filled with fixtureTileColour of its index.
    void writeSheet(int columns, int rows)
    {
        BITMAP* sheet = create_bitmap(columns * 16, rows * 16);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                rectfill(sheet, c * 16, r * 16, c * 16 + 15, r * 16 + 15, fixtureTileColour(c + r * columns));
        ASSERT_EQ(save_bitmap("Data/Tiles/Tile1.bmp", sheet, nullptr), 0);
        destroy_bitmap(sheet);
    }

    void writeConfig(const std::string& text)
    {
        std::ofstream("Data/Maps/Map1/Map.cfg") << text;
    }

    std::vector<unsigned char> fileBytes(const std::string& name)
    {
        std::ifstream in("Data/Maps/Map1/" + name, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    bool fileExists(const std::string& name) { return access(("Data/Maps/Map1/" + name).c_str(), F_OK) == 0; }

    // A 16 by 16 sheet and a 64 by 32 map; the editor is built afterwards.
    EditorScreen* standardEditor()
    {
        writeSheet(16, 16);
        writeConfig("Name = Test\nWidth = 64\nHeight = 32\n");
        return new EditorScreen();
    }

    int cell(EditorScreen* editor, int layer, int x, int y)
    {
        const TileMap& map = *editor->tileMap;
        return map.layers[layer][x + (y << map.rowShift)];
    }

    std::string directory;
    std::string previousHome;
    char previous[4096];
};

// Test entry: Allegro without a display, 32-bit colour, then every registered test.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>

int main(int argc, char** argv)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

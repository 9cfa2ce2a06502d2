// maptool: checks, renders and converts the editor's maps from the command line, without a display.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <cerrno>
#include <cstdlib>

#include "tools/maptool/cli/Commands.h"

int main(int argc, char** argv)
{
    // no system driver: memory bitmaps, config files and packfiles work without a display
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    return runMaptool(std::vector<std::string>(argv + 1, argv + argc));
}

// Starts the library without a display once per fuzzing process: config, packfiles and memory bitmaps work.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <cerrno>
#include <cstdlib>

// libFuzzer calls this once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    return 0;
}

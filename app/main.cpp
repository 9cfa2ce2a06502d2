// The program's entry: bring up the library and an 800x600 window, then run the map editor until Esc.
#include <allegro.h>

#include <cstdlib>

#include "app/Application.h"
#include "editor/EditorScreen.h"

namespace {

// Opens the window at the first colour depth the display accepts.
bool setGraphicsMode()
{
    const int depths[] = {32, 16, 24, 15};
    for (int depth : depths) {
        set_color_depth(depth);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 800, 600, 0, 0) == 0) return true;
    }
    return false;
}

// The editor reads keys as raw scancodes, never as text, so the X input method that installing the keyboard
// opens needs no table of compose sequences; parsing the locale's large one took about 20 ms of the time
// between the window and the first frame.
void skipComposeTable()
{
#ifdef ALLEGRO_UNIX
    setenv("XCOMPOSEFILE", "/dev/null", 1);
#endif
}

}  // namespace

int main(int, char**)
{
    // Without a display allegro_init fails and leaves no system driver, and setting a mode would then crash.
    bool windowOpen = allegro_init() == 0;
    if (windowOpen) {
        request_refresh_rate(60);
        windowOpen = setGraphicsMode();
    }
    if (!windowOpen) {
        allegro_message("Couldn't set 800x600 graphics mode");
        return 0;
    }
    skipComposeTable();
    install_keyboard();
    install_timer();
    install_mouse();

    Application* application = new Application();
    EditorScreen* editor = new EditorScreen();
    if (!editor->loadFailure.empty()) {
        allegro_message("%s", editor->loadFailure.c_str());
        return 1;
    }
    if (!application->run(editor)) return 1;
    if (!EditorScreen::saveFailure.empty()) {
        allegro_message("%s", EditorScreen::saveFailure.c_str());
        return 1;
    }
    return 0;
}
END_OF_MAIN()

// The program's entry: read the command line, bring up the library and an 800x600 window, then run the map editor
// until Esc.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "app/DisplayLoss.h"
#include "app/EndSignals.h"
#include "app/FailureMessage.h"
#include "app/StartOptions.h"
#include "editor/EditorScreen.h"
#include "io/FolderLock.h"

namespace {

const std::string NoModeMessage =
    "Couldn't set " + std::to_string(WindowWidth) + "x" + std::to_string(WindowHeight) + " graphics mode";

// Opens the window at the first colour depth the display accepts.
bool setGraphicsMode()
{
    const int depths[] = {32, 16, 24, 15};
    for (int depth : depths) {
        set_color_depth(depth);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, WindowWidth, WindowHeight, 0, 0) == 0) return true;
    }
    return false;
}

// Without a system driver the likely cause is the display: none named, or one that does not answer.
std::string noDisplayMessage()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return NoModeMessage + ": no display (DISPLAY is not set)";
    return NoModeMessage + ": the display " + display + " cannot be reached";
}

// A display that took us but offers no such mode; the library says why when it knows.
std::string noModeMessage()
{
    if (!allegro_error[0]) return NoModeMessage;
    return NoModeMessage + ": " + allegro_error;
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

// What the lost display's ending works on, set once the editor runs. Read and written with the screens' work held.
Application* runningApplication = nullptr;
EditorScreen* runningEditor = nullptr;
// The map folder as the user named it, for the lost display's last word when the editor is gone.
std::string mapFolderName;
// How the editor's save on close went, written by its destructor.
SaveOutcome closingSave;
// Set once the main thread has said how the editor ended: a lost display's ending has nothing left to say then.
bool endSaid = false;

// Says on stderr which saved files replaced a damaged original, and which files were not saved.
void sayOutcome(const SaveOutcome& outcome)
{
    if (!outcome.notice.empty()) std::fprintf(stderr, "%s\n", outcome.notice.c_str());
    if (!outcome.failure.empty()) sayFailure(outcome.failure);
}

// The lost display's ending, with the screens' work held: an editor still open saves as on close, or keeps its
// map aside when it may be half changed; then stderr says what became of the map, unless main said it already.
void rescueOnLostDisplay(bool betweenPasses)
{
    if (endSaid || !runningEditor) return;
    // a loop that could not start has the editor on its stack, unopened: nothing was edited or saved
    if (!runningApplication->current && !runningApplication->stack.empty()) return;
    // after the close the editor is gone, and its destructor has saved
    SaveOutcome outcome = closingSave;
    if (runningApplication->current) {
        outcome = betweenPasses ? runningEditor->saveMaps() : runningEditor->keepMapsAside();
        // saved: the process ends without the editor's destructor, which would let go of the folder
        unlockFolder(runningEditor->session.folderLock);
    }
    sayOutcome(outcome);
    if (outcome.failure.empty()) std::fprintf(stderr, "Saved the map in %s.\n", mapFolderName.c_str());
}

// Once the loop is over: says on stderr how the save went when it failed. False when the display was lost, whose
// ending says it instead and ends the process.
bool sayHowTheSaveWent()
{
    ScreenWork work;
    if (displayLost()) return false;
    endSaid = true;
    sayOutcome(closingSave);
    return true;
}

// What a command line that opens no map asks for, answered without a display: the status to end with.
int answerCommandLine(const StartOptions& options)
{
    if (options.request == ShowHelp) return std::fputs(startHelp().c_str(), stdout), 0;
    if (options.request == ShowVersion) return std::fputs(startVersion().c_str(), stdout), 0;
    std::fprintf(stderr, "mapeditor: %s\n%s", oneLine(options.problem).c_str(), startUsage().c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before the library starts, so that these need no display; a folder that is not there is refused before
    // anything could be made in its place.
    StartOptions options = readStartOptions(argc, argv);
    if (options.request != OpenMap) return answerCommandLine(options);
    std::string folderProblem = givenFolderProblem(options);
    if (!folderProblem.empty()) {
        sayFailure(folderProblem);
        return 1;
    }
    mapFolderName = folderName(options.folderGiven ? options.mapDirectory : MapDirectory);
    StartingSignals startingSignals = readStartingSignals();
    // Without a display allegro_init fails and leaves no system driver, and setting a mode would then crash.
    // allegro_message would only print to stdout then, without a newline, so the line goes to stderr alone.
    if (allegro_init() != 0) {
        std::fprintf(stderr, "%s\n", noDisplayMessage().c_str());
        return 1;
    }
    request_refresh_rate(60);
    if (!setGraphicsMode()) {
        showFailure(noModeMessage());
        return 1;
    }
    skipComposeTable();
    install_keyboard();
    install_timer();
    install_mouse();
    // Only allegro_init installs handlers of the library's own (on SIGTERM, SIGINT, SIGQUIT and the faults); ours
    // replace them, and the kept signals get back what they did at start.
    installEndHandlers(startingSignals);
    installLostDisplayEnding(rescueOnLostDisplay);

    Application* application = new Application();
    EditorScreen* editor =
        options.folderGiven ? new EditorScreen(options.mapDirectory, options.sheetPath) : new EditorScreen();
    editor->closingSave = &closingSave;
    if (!editor->session.loadFailure.empty()) {
        showFailure(editor->session.loadFailure);
        // a refused map has nothing to save: its lock file goes as the editor ends
        unlockFolder(editor->session.folderLock);
        return 1;
    }
    if (!editor->session.openNotice.empty()) {
        std::fprintf(stderr, "%s\n", editor->session.openNotice.c_str());
        set_window_title(("mapeditor: " + editor->session.openNotice.substr(0, editor->session.openNotice.find('\n'))).c_str());
    }
    {
        ScreenWork work;
        runningApplication = application;
        runningEditor = editor;
    }
    bool ran = application->run(editor);
    if (!sayHowTheSaveWent()) awaitLostDisplayEnding();
    if (!ran) return 1;
    if (!closingSave.failure.empty()) {
        // said on stderr already
        allegro_message("%s", closingSave.failure.c_str());
        return 1;
    }
    return 0;
}
END_OF_MAIN()

// The editor's key bindings: Esc closes, digits choose the layer, QWERT toggle visibility, ASD and ZXC snap,
// arrows, Page Up, Page Down and Home move the view, Tab shows the overview; with Ctrl, S saves, Z undoes, Y and
// Shift+Z redo.
#include <allegro.h>

#include "editor/EditorScreen.h"

namespace {

EditorScreen* editorOf(Screen* owner)
{
    return static_cast<EditorScreen*>(owner);
}

Screen* closeEditor(Screen* owner, bool, int)
{
    editorOf(owner)->closedByEsc = true;
    return nullptr;
}

// 1..9 choose layers 0..8 and 0 chooses layer 9, as the digits lie on the keyboard.
Screen* chooseLayer(Screen* owner, bool, int scancode)
{
    editorOf(owner)->selectLayer(scancode == KEY_0 ? 9 : scancode - KEY_1);
    return owner;
}

template <int Flag>
Screen* toggleFlag(Screen* owner, bool, int)
{
    editorOf(owner)->toggleVisibility(Flag);
    return owner;
}

template <int Mode>
Screen* snapX(Screen* owner, bool, int)
{
    editorOf(owner)->setSnapModeX(Mode);
    return owner;
}

template <int Mode>
Screen* snapY(Screen* owner, bool, int)
{
    editorOf(owner)->setSnapModeY(Mode);
    return owner;
}

Screen* undoKey(Screen* owner, bool, int)
{
    editorOf(owner)->undo();
    return owner;
}

// Ctrl+Y, and Ctrl+Shift+Z, which the Ctrl+Z entry tells apart by the Shift key.
Screen* redoKey(Screen* owner, bool, int)
{
    editorOf(owner)->redo();
    return owner;
}

Screen* undoOrRedoKey(Screen* owner, bool released, int scancode)
{
    return (owner->eventShifts & KB_SHIFT_FLAG) ? redoKey(owner, released, scancode) : undoKey(owner, released, scancode);
}

Screen* saveKey(Screen* owner, bool, int)
{
    editorOf(owner)->saveAndGoOn();
    return owner;
}

// Presses and releases alike: the release ends the held key's repeat.
Screen* moveViewKey(Screen* owner, bool released, int scancode)
{
    editorOf(owner)->pressViewKey(scancode, released);
    return owner;
}

// Home also ends a held moving key's repeat, as another key's press ends it in a text field.
Screen* viewHome(Screen* owner, bool, int)
{
    EditorScreen* editor = editorOf(owner);
    placeView(editor->view, 0, 0);
    editor->heldViewKey = HeldViewKey{};
    return owner;
}

Screen* overviewKey(Screen* owner, bool, int)
{
    editorOf(owner)->toggleOverview();
    return owner;
}

}  // namespace

void EditorScreen::installKeyHandlers()
{
    keyHandlers[KEY_ESC] = closeEditor;
    for (int scancode = KEY_0; scancode <= KEY_9; ++scancode) keyHandlers[scancode] = chooseLayer;
    keyHandlers[KEY_Q] = toggleFlag<0>;
    keyHandlers[KEY_W] = toggleFlag<1>;
    keyHandlers[KEY_E] = toggleFlag<2>;
    keyHandlers[KEY_R] = toggleFlag<3>;
    keyHandlers[KEY_T] = toggleFlag<4>;
    keyHandlers[KEY_A] = snapX<SnapNone>;
    keyHandlers[KEY_S] = snapX<SnapGrid>;
    keyHandlers[KEY_D] = snapX<SnapCentre>;
    keyHandlers[KEY_Z] = snapY<SnapNone>;
    keyHandlers[KEY_X] = snapY<SnapGrid>;
    keyHandlers[KEY_C] = snapY<SnapCentre>;
    ctrlKeyHandlers[KEY_S] = saveKey;
    ctrlKeyHandlers[KEY_Z] = undoOrRedoKey;
    ctrlKeyHandlers[KEY_Y] = redoKey;
    for (int scancode : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN}) {
        keyHandlers[scancode] = moveViewKey;
        keyHandlers[scancode | 0x80] = moveViewKey;
    }
    keyHandlers[KEY_HOME] = viewHome;
    keyHandlers[KEY_TAB] = overviewKey;
}

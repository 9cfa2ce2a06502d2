// The editor's start state and what its keys do.
#include "tests/editor/EditorFixture.h"

#include <algorithm>
#include <iterator>


using EditorKeys = EditorFixture;

TEST_F(EditorKeys, StartsOnLayerB1WithEverythingShownAndNoSnapping)
{
    EditorScreen* editor = standardEditor();
    EXPECT_TRUE(editor->drawsMouse);
    EXPECT_TRUE(editor->deleteOnPop);
    EXPECT_EQ(editor->tickInterval(), 10);
    for (int i = 0; i < LayerCount; ++i) EXPECT_EQ(editor->layerButtons[i].pressed, i == 0);
    for (int i = 0; i < VisibilityFlags; ++i) EXPECT_TRUE(editor->visibilityButtons[i].pressed && editor->layerVisible[i]);
    for (int i = 0; i < SnapModes; ++i) EXPECT_EQ(editor->snapXButtons[i].pressed && editor->snapYButtons[i].pressed, i == 0);
    EXPECT_EQ(editor->selectedTile, 0);
    // For positive sizes the product is 1 just when width and height are both 1.
    EXPECT_EQ(editor->brushWidth * editor->brushHeight, 1);
    EXPECT_FALSE(editor->dragging);
    EXPECT_EQ(editor->session.tiles->name, "Test");
    EXPECT_EQ(editor->layerButtons[9].label, "Kl");
    EXPECT_EQ(editor->visibilityButtons[4].label, "eCL");
    EXPECT_EQ(editor->snapYButtons[2].label, "Centre");
    delete editor;
}

// What the editor shows and edits with, as the keys can change it.
struct KeyState {
    int layer, snapX, snapY;
    std::vector<bool> visible, pressed;
    bool operator==(const KeyState& other) const
    {
        return layer == other.layer && snapX == other.snapX && snapY == other.snapY && visible == other.visible &&
               pressed == other.pressed;
    }
};

// Copies the values out, so a state taken before a key press stays as it was while the editor
// changes. The buttons go into one list in a fixed order (layers, visibility, snap X, snap Y), and
// the comparison goes by position.
KeyState keyState(const EditorScreen& editor)
{
    KeyState state{editor.currentLayer, editor.snapModeX, editor.snapModeY, {}, {}};
    for (bool visible : editor.layerVisible) state.visible.push_back(visible);
    for (const Button& button : editor.layerButtons) state.pressed.push_back(button.pressed);
    for (const Button& button : editor.visibilityButtons) state.pressed.push_back(button.pressed);
    for (int i = 0; i < SnapModes; ++i) state.pressed.push_back(editor.snapXButtons[i].pressed);
    for (int i = 0; i < SnapModes; ++i) state.pressed.push_back(editor.snapYButtons[i].pressed);
    return state;
}

// A key event as the main loop delivers it: to the handler of its scancode (release bit included), if any.
Screen* pressOrRelease(EditorScreen* editor, int scancode)
{
    // Press and release have separate table entries: bit 0x80 stays in the index but is split off
    // for the handler, which gets it as a flag beside the bare scancode. A release of scancode 16
    // is looked up at 144 and passed on as (true, 16). Without a handler the editor itself is
    // returned, which means the screen stays open.
    KeyHandler handler = editor->keyHandlers[scancode & 0xFF];
    return handler ? handler(editor, (scancode & 0x80) != 0, scancode & 0x7F) : editor;
}

// One editor goes through scancodes 1 to 127: releases for all of them, presses for those not in
// the bound list. The state is compared after each scancode, so a failure names the key that
// caused it.
TEST_F(EditorKeys, KeysWithoutAMeaningAndEveryReleaseChangeNothing)
{
    const int bound[] = {KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0, KEY_Q,
                         KEY_W, KEY_E, KEY_R, KEY_T, KEY_A, KEY_S, KEY_D, KEY_Z, KEY_X, KEY_C, KEY_ESC};
    EditorScreen* editor = standardEditor();
    const KeyState start = keyState(*editor);
    for (int scancode = 1; scancode < 128; ++scancode) {
        EXPECT_EQ(pressOrRelease(editor, scancode | 0x80), editor) << "release of " << scancode;
        if (std::find(std::begin(bound), std::end(bound), scancode) == std::end(bound)) {
            EXPECT_EQ(pressOrRelease(editor, scancode), editor) << scancode;
        }
        EXPECT_TRUE(keyState(*editor) == start) << scancode;
    }
    // Esc comes last, as its null return means the screen is to close. The handler does not free
    // the editor, so the test still deletes it.
    EXPECT_EQ(pressOrRelease(editor, KEY_ESC), nullptr) << "Esc closes the editor";
    delete editor;
}

TEST_F(EditorKeys, EachKeyChangesOnlyItsFieldAndItsButtons)
{
    // Expected values after one press from the start state. KEY_0 gives the tenth layer, index 9.
    // KEY_A and KEY_Z are absent because they select the snapping the editor starts with.
    const struct {
        int scancode;
        int layer, snapX, snapY, hidden;  // hidden: the visibility flag turned off, or -1
    } cases[] = {
        {KEY_1, 0, 0, 0, -1}, {KEY_5, 4, 0, 0, -1}, {KEY_9, 8, 0, 0, -1}, {KEY_0, 9, 0, 0, -1},
        {KEY_Q, 0, 0, 0, 0},  {KEY_W, 0, 0, 0, 1},  {KEY_E, 0, 0, 0, 2},  {KEY_R, 0, 0, 0, 3},
        {KEY_T, 0, 0, 0, 4},  {KEY_S, 0, 1, 0, -1}, {KEY_D, 0, 2, 0, -1}, {KEY_X, 0, 0, 1, -1},
        {KEY_C, 0, 0, 2, -1},
    };
    for (const auto& c : cases) {
        // A fresh editor for each case: otherwise a flag hidden by KEY_Q would still be hidden
        // when KEY_W is checked.
        EditorScreen* editor = standardEditor();
        // Values away from the defaults, so a handler that reset the mouse or brush state would be
        // noticed at the end of the case.
        editor->mouseHeld = true;
        editor->dragging = true;
        editor->brushWidth = 2;
        EXPECT_EQ(editor->keyHandlers[c.scancode](editor, false, c.scancode), editor);
        EXPECT_EQ(editor->currentLayer, c.layer) << c.scancode;
        EXPECT_EQ(editor->snapModeX, c.snapX) << c.scancode;
        EXPECT_EQ(editor->snapModeY, c.snapY) << c.scancode;
        for (int i = 0; i < LayerCount; ++i) EXPECT_EQ(editor->layerButtons[i].pressed, i == c.layer);
        for (int i = 0; i < SnapModes; ++i) {
            EXPECT_EQ(editor->snapXButtons[i].pressed, i == c.snapX);
            EXPECT_EQ(editor->snapYButtons[i].pressed, i == c.snapY);
        }
        for (int i = 0; i < VisibilityFlags; ++i) {
            EXPECT_EQ(editor->layerVisible[i], i != c.hidden) << c.scancode;
            EXPECT_EQ(editor->visibilityButtons[i].pressed, i != c.hidden);
        }
        EXPECT_TRUE(editor->mouseHeld && editor->dragging && editor->brushWidth == 2);
        delete editor;
    }
}

TEST_F(EditorKeys, TheNoneKeysAndTwoTogglesComeBack)
{
    EditorScreen* editor = standardEditor();
    // D sets X snapping to 2 and A takes it back to none, C and Z do the same for Y, and the
    // second Q shows again what the first one hid.
    for (int scancode : {KEY_D, KEY_A, KEY_C, KEY_Z, KEY_Q, KEY_Q}) editor->keyHandlers[scancode](editor, false, scancode);
    EXPECT_EQ(editor->snapModeX, SnapNone);
    EXPECT_EQ(editor->snapModeY, SnapNone);
    EXPECT_TRUE(editor->snapXButtons[0].pressed && !editor->snapXButtons[2].pressed);
    EXPECT_TRUE(editor->snapYButtons[0].pressed && !editor->snapYButtons[2].pressed);
    EXPECT_TRUE(editor->layerVisible[0] && editor->visibilityButtons[0].pressed);
    delete editor;
}


// The repeat of a held key that moves the view, built from its press and release and the logic ticks, since the
// library's own key repeat is off.
#pragma once

// A held moving key moves the view again after ViewRepeatDelay ticks (10 ms each), then every ViewRepeatPeriod
// ticks, as a held key does in a text field.
constexpr int ViewRepeatDelay = 40;
constexpr int ViewRepeatPeriod = 4;

// A moving key held down: its scancode (-1 when none is), the move each repeat makes, and ticks since its press.
struct HeldViewKey {
    int scancode = -1;
    int dx = 0;
    int dy = 0;
    int ticks = 0;
};

// Counts one tick of a held key; true when its move is due again on this tick. Nothing is due without a key.
bool heldKeyRepeats(HeldViewKey& held);

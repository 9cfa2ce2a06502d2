// The held moving key's ticks: when its next move is due.
#include "editor/HeldViewKey.h"

bool heldKeyRepeats(HeldViewKey& held)
{
    if (held.scancode < 0) return false;
    ++held.ticks;
    return held.ticks >= ViewRepeatDelay && (held.ticks - ViewRepeatDelay) % ViewRepeatPeriod == 0;
}

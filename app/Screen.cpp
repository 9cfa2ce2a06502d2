// The base screen: does nothing, draws nothing and never ends by itself.
#include "app/Screen.h"

Screen* Screen::update()
{
    return this;
}

bool Screen::draw(BITMAP*)
{
    return false;
}

int Screen::tickInterval()
{
    return 10;
}

Screen* Screen::onMouse(EventCode, int, int)
{
    return this;
}

Screen* Screen::onWheel(int, unsigned, int, int)
{
    return this;
}

Screen* Screen::onWheelTilt(int, unsigned, int, int)
{
    return this;
}

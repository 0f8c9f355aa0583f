// What a command on the panels hands an engine: the window that owns its
// boxes and the panel whose selection it works on, with the other panel
// beside it. Engines take this request instead of reading the active side
// or the panel records themselves, so a command runs on whichever panel its
// caller names (the main window names its source side) and a test names
// the panel it set up.
#pragma once

#include "panel/panel.h"
#include "platform/core/winmsg.h"

struct PanelRequest {
    HWND owner = 0;
    int side = -1;               // RightSide or LeftSide; a request without one does nothing
    PanelState *panel = nullptr; // that panel
    PanelState *other = nullptr; // the other one

    bool Valid() const { return (side == RightSide || side == LeftSide) && panel && other; }
};

// The request for panel `side` of the panel engine.
inline PanelRequest RequestForPanel(HWND owner, int side) {
    PanelRequest r;
    r.owner = owner;
    if (side == RightSide || side == LeftSide) {
        r.side = side;
        r.panel = &Panels[side];
        r.other = &Panels[1 - side];
    }
    return r;
}

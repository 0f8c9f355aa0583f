// The history menu from a panel's path label: the right button held on the
// label starts timer 10 (500 ms); when it fires while the pressed point is
// still inside that label, the panel's directory history opens there.
#pragma once

#include <QPoint>

class TQORVANMAIN;

constexpr unsigned kPathHistoryTimer = 10;

// The right button went down on the path label of `side` at `global`.
void PathLabelRightPressed(TQORVANMAIN &w, int side, QPoint global);
// Timer 10 fired (the window has already stopped it).
void PathLabelHistoryTimer(TQORVANMAIN &w);

// The history menu from a panel's path label (see pathpopup.h).
#include "mainwin/menus/pathpopup.h"

#include "mainwin/mainwin.h"
#include "mainwin/menus/popupmenus.h"
#include "platform/core/winmsg.h"
#include "shared/widgets/mypanel.h"

namespace {

// The press the timer answers; one window shows one such menu at a time.
struct PathPress {
    int side = -1;
    QPoint at;
};
PathPress gPress;

} // namespace

void PathLabelRightPressed(TQORVANMAIN &w, int side, QPoint global) {
    gPress = PathPress{side, global};
    SetTimer(w.Handle(), kPathHistoryTimer, 500);
}

void PathLabelHistoryTimer(TQORVANMAIN &w) {
    const PathPress press = gPress;
    gPress = PathPress();
    if (press.side < 0)
        return;
    QWidget *label = w.P[press.side].path;
    if (label == nullptr || !label->isVisible())
        return;
    const QRect area(label->mapToGlobal(QPoint(0, 0)), label->size());
    if (area.contains(press.at))
        ShowDirHistory(w, press.side, press.at);
}

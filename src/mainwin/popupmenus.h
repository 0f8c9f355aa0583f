// The popup menus of the main window: the directory hotlist and a panel's
// directory history. Both are tracked at a screen point and act on the
// choice themselves.
#pragma once

#include <QPoint>

class TQORVANMAIN;

// Menu ids of the hotlist: 16000 adds or removes the current directory,
// 16001 configures the list, 16001 + i chooses entry i.
constexpr int kHotlistAddRemoveId = 16000;
constexpr int kHotlistConfigureId = 16001;
// 17001 + n: history position n.
constexpr int kHistoryMenuFirstId = 17001;

void ShowDirHotlist(TQORVANMAIN &w, QPoint at);
// Removes the source panel's place from the hotlist when an entry names it,
// else asks for a title and adds it.
void AddRemoveHotlistDir(TQORVANMAIN &w);
// The history of `side` (of the other panel when this one shows the tree and
// the other does not); a choice goes there.
void ShowDirHistory(TQORVANMAIN &w, int side, QPoint at);

// The popup menus of the main window: the directory hotlist and a panel's
// directory history. Both are tracked at a screen point and act on the
// choice themselves.
#pragma once

#include <QPoint>

class TQORVANMAIN;

// The context menu of the source panel's entries at `at`: the caret entry (or
// the number of selected entries), the file type's actions and the program's
// own file commands. Actions have the ids 15000 + their verb number.
constexpr int kShellVerbFirstId = 15000;
void ShowFileContextMenu(TQORVANMAIN &w, QPoint at);
// Runs the file type's action `verb` (its number) on the source panel's
// caret entry.
void RunShellVerb(TQORVANMAIN &w, int verb);

// The right button arms the context menu at a point of a side's list; it
// opens after `ms` unless the button came up first or the mouse moved more
// than 4 pixels away.
void ArmContextMenu(TQORVANMAIN &w, int side, QPoint listPoint, int ms);
// True when the menu was armed (it is not any more).
bool DisarmContextMenu();
void ContextMenuMouseMoved(QPoint listPoint);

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

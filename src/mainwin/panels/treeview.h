// The tree view of a panel grows and shrinks folder by folder: Num + lists
// the caret folder's subfolders below it (dropping rows of folders that are
// gone), Num - hides them again. A caret that stops in a tree (autotreechange)
// shows its folder in the other panel.
#pragma once

#include <string>

class TQORVANMAIN;

// Lists the caret folder's subfolders below its row (links to folders are
// not entered, as in every walk of the tree).
void ExpandTreeFolder(int side);
// Removes the rows below the caret row that are deeper than it; true when
// any was removed.
bool CollapseTreeFolder(int side);
// Puts the caret on the row of the folder `relPath` (relative to the tree's
// root, ".\\." or "" for the root), expanding the folders on the way; a
// folder that cannot be found leaves the caret where it was. With `update`
// the row's plus state is read again and its subfolders are listed.
void ExpandTreeToPath(int side, const std::string &relPath, bool update);
// A panel in the tree view shows `path` (the program's form): its drive's
// tree is read when it shows another, the folders on the way are expanded
// and the caret goes to the folder's row.
void SelectTreeFolder(const std::string &path, int side);
// Where x (in the list's row, from its left edge) lies on the row `index`
// of a panel in the tree view: 1 on the plus box of a folder with unseen
// subfolders (a click expands), 2 on the box of an expanded folder (a click
// collapses), 0 elsewhere or for a row without a box. x = 32767 always
// hits the box.
int TreeBoxHitTest(int side, int index, int x);
// A key released in a panel's list.
void PanelListKeyUp(TQORVANMAIN &w, int side);

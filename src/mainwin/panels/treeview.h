// The tree view of a panel grows and shrinks folder by folder: Num + lists
// the caret folder's subfolders below it (dropping rows of folders that are
// gone), Num - hides them again. A caret that stops in a tree (autotreechange)
// shows its folder in the other panel.
#pragma once

class TQORVANMAIN;

// Lists the caret folder's subfolders below its row (links to folders are
// not entered, as in every walk of the tree).
void ExpandTreeFolder(int side);
// Removes the rows below the caret row that are deeper than it; true when
// any was removed.
bool CollapseTreeFolder(int side);
// A key released in a panel's list.
void PanelListKeyUp(TQORVANMAIN &w, int side);

// Folder sizes in the panels: Space on a folder counts the bytes below it
// into its size column, and a command counts every listed folder. Counting
// never goes through a link to a folder (a listed link is left alone), and
// Esc stops it: the folder being counted then shows 0.
#pragma once

class TQORVANMAIN;

// Space in the source panel's list: counts the caret folder when it is not
// selected yet (CountMarked on, outside the tree view and connections).
// Returns false: the list then toggles the entry as usual.
bool CountDirUnderCaret(TQORVANMAIN &w);
// Counts every listed folder except ".." in order and sorts the panel again.
void CalcAllDirSizes(TQORVANMAIN &w);

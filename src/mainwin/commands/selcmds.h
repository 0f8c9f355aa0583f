// Commands on a panel as a whole: selecting groups of entries by mask or
// search template, selecting all, none or the rest, swapping and matching
// the panels' folders, keeping only the selected entries, and copying the
// names of the selection to the clipboard.
#pragma once

#include <string>

class TQORVANMAIN;

// The mask the selection box shows first: "*.*" at start, then the last
// mask that selected or unselected something.
extern std::string LastSelectionMask;
void InitSelectionMask();

// Gives every entry of the panel whose name (the part behind its last "\")
// matches `mask` the state `select`: a mask list, or ">" and the name of a
// search template (a template that cannot be loaded is matched as a mask
// list). Folders take part only when unselecting or with MarkDirectories;
// ".." in the first row is never selected. Returns the number of entries
// that matched.
int SelectGroup(int side, const std::string &mask, bool select);
// "*." and the caret entry's extension ("*." for a name without "."); empty
// without a caret entry.
std::string CaretExtensionMask(int side);

void SelectAllEntries(int side);
// Saves a non-empty selection first (RestoreSelection brings it back).
void UnselectAllEntries(int side);
void InvertSelection(int side);
// Drops every unselected entry except ".." in the first row from the list.
void KeepOnlySelected(int side);

// The clipboard text of CopyNamesToClipboard: one line per selected entry
// (else the caret entry), lines separated by CR LF, none after the last;
// folders end with "/". With `withPath` each name is the entry's whole path
// in its Linux form (a panel inside an archive keeps its own form).
std::string ClipboardNames(int side, bool withPath);

// ---- Command handlers of the main window ----

// The selection box ("Expand selection" / "Shrink selection"), or without
// `ask` the caret entry's extension; "No matches found!" when nothing
// matched.
void SelectGroupCommand(TQORVANMAIN &w, bool ask, bool select);
void SelectAllCommand(TQORVANMAIN &w);
void UnselectAllCommand(TQORVANMAIN &w);
void InvertSelectionCommand(TQORVANMAIN &w);
void KeepOnlySelectedCommand(TQORVANMAIN &w);
// Each panel shows the other's folder; a beep when either has none or one
// shows the tree view.
void SwapPanelDirsCommand(TQORVANMAIN &w);
// The target panel shows the source panel's folder.
void TargetShowsSourceDirCommand(TQORVANMAIN &w);
// The other panel shows the giver's folder; a source giver hands over its
// caret entry as well: a folder is entered, an archive file is listed, and
// the caret goes to a file (in a result list, to the file in its folder),
// which becomes the one selected entry. A tree-view giver hands over the
// folder under its caret. Nothing happens when the receiver shows the tree.
void OtherPanelFollowsCommand(TQORVANMAIN &w, int giver);
void CopyNamesToClipboardCommand(TQORVANMAIN &w, bool withPath);

// Find Files from the main window: the start folder chosen by the command,
// the window, and its answers: the results fed into the source panel as a
// result list, or the panel going to the file chosen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TQORVANMAIN;
class tfilecollection;

// Opens Find Files. `where`: 0 the source panel's folder (with `underCaret`
// the folder under its caret), 1 the right panel's, 2 the left panel's, '\\'
// the source panel's, any other letter that drive's root.
void FindFilesFrom(TQORVANMAIN &w, bool underCaret, int where);
// Shows `list` in panel `side` as a result list (mark 1 results, 2 duplicates).
void FeedResultList(TQORVANMAIN &w, int side, std::unique_ptr<tfilecollection> list, int mark);
// Shows the folder (or the archive folder) of `path` in the source panel with
// the caret on its entry.
void GoToFoundFile(TQORVANMAIN &w, const std::string &path);

// A new button of the button bar for an entry dropped on the bar's free
// area (or, with Shift, anywhere on the bar): a folder becomes a "cd"
// button, a bar file a button that switches to it, any other file a button
// that starts it (a document through its type's program). The command is
// the entry's path; nothing runs at the drop. The user sees the command in a
// question first and the button is added only after Yes.
#pragma once

#include "shared/barfile.h"

#include <QPoint>

class TQORVANMAIN;
class tfileitem;

// The keys of a button for entry `e` of the local folder `folder` (program
// form, ending with "\"); false when the entry has no local file.
bool DroppedButtonValues(const std::string &folder, const tfileitem &e, BarItemValues &v);

// Adds a button at `barPoint` (bar coordinates) for the source panel's first
// selected entry, else its caret entry, once the user agreed. Nothing for
// archive and connection panels or when [Configuration] RestrictInterface
// bit 4 keeps the bar as it is.
void AddDroppedButton(TQORVANMAIN &w, QPoint barPoint);

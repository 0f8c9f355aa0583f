// The cursor of the whole program (an hourglass while something long runs)
// and whether the Esc key is held down, for work that polls for a cancel
// between steps instead of waiting for key events.
#pragma once

#include <cstdint>

class QWidget;

// Cursor ids as the program names them.
constexpr uint16_t IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515,
                   IDC_UPARROW = 32516, IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643,
                   IDC_SIZEWE = 32644, IDC_SIZENS = 32645, IDC_SIZEALL = 32646, IDC_NO = 32648,
                   IDC_HAND = 32649, IDC_APPSTARTING = 32650, IDC_HELP = 32651;

// Shows the cursor `id` over every window of the program and remembers it;
// IDC_ARROW gives every window its own cursor back and forgets the
// remembered one. An id without a cursor of its own shows the arrow but is
// remembered.
void SetAppCursor(uint16_t id);
// The remembered cursor, 0 when none.
uint16_t AppCursor();

// True while the Esc key is held down in a window of the program (seen from
// the key events the program received; letting the program lose the focus
// counts as a release).
bool EscapeKeyDown();
// Starts following the Esc key; called once the application object exists.
void TrackEscapeKey();
// True when Esc is down and `owner` (0: any window) is the active window.
bool EscapeDownFor(QWidget *owner);

// The quick view: the other panel's place shows the viewer for the entry
// under the source panel's caret and follows the caret; a folder shows the
// space its files take. Ctrl+Q (or 304) switches it on and off, 104 and 204
// open it over the left or the right panel; closing it gives the covered
// panel back as it was.
#pragma once

#include "platform/core/winmsg.h"

class TQORVANMAIN;
class QKeyEvent;
class QWidget;

bool QuickViewOpen();
// The panel whose caret the view follows (-1 while closed).
int QuickViewSourceSide();
// The viewer widget (nullptr while closed).
QWidget *QuickViewWidget();

// Opens the view over the panel opposite `sourceSide` (closing one that
// covers the other panel first).
void OpenQuickView(TQORVANMAIN &w, int sourceSide);
void CloseQuickView(TQORVANMAIN &w);
// Fits the viewer to the covered panel.
void PlaceQuickView(TQORVANMAIN &w);
// After a panel was laid out: a covered panel's controls stay hidden under
// the viewer.
void QuickViewPanelResized(TQORVANMAIN &w, int side);
// Shows the source panel's caret entry (nothing when it is still shown): a
// file, a folder's space summary, an archive's description file (the best
// of file_id.diz, read*, *.nfo, *.txt, *.doc under 32 KB), or an entry of
// an archive panel unpacked into the work folder "$q".
void UpdateQuickView(TQORVANMAIN &w);
// The main window's timer that shows an archive panel's caret entry once
// the caret rested.
constexpr unsigned kQuickViewTimer = 6;
// A key came up in the list of `side`: the view follows at once, or in an
// archive panel 500 ms after the last key (kQuickViewTimer).
void QuickViewKeyUp(TQORVANMAIN &w, int side);
// kQuickViewTimer fired.
void QuickViewTimer(TQORVANMAIN &w);
// A key for the window's key preview while the view is open: Tab moves the
// focus between the source list and the viewer (1, handled); the viewer's
// own keys stay with it (-1, not the preview's); 0 for the others.
int QuickViewKey(TQORVANMAIN &w, QWidget *focus, QKeyEvent *e);
// The commands 104, 204 and 304.
void QuickViewCommand(TQORVANMAIN &w, int command);

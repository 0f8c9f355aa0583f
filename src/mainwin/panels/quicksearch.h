// The quick-search box: a small borderless box below the source panel's list.
// Typed text moves the caret to the first entry whose name begins with it
// (shared/quickmatch.h); Up and Down step to the previous and next match;
// navigation and function keys close the box and go on to the list. The
// matched entry carries flag 0x80 while the box is open.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;
class TQORVANMAIN;

// Opens the box on `side` with `first` as the first typed character; with a
// box already open the character goes to it instead.
void StartQuickSearch(TQORVANMAIN &w, QChar first, int side);
// Removes the mark from the matched entry and closes the box.
void EndQuickSearch();
bool QuickSearchOpen();
// The box's edit (nullptr when closed), and whether a widget belongs to it.
QLineEdit *QuickSearchLine();
bool IsQuickSearchWidget(const QWidget *widget);
// Index of the entry marked as match, -1 for none.
int QuickSearchMatchIndex();

// The command numbers of the main window: one number space for menu items,
// function-key buttons, keys, shortcuts, bar files and UM_COMMAND. Per-panel
// commands carry the panel in the hundreds digit: 1xx left, 2xx right, 3xx
// the source panel. TQORVANMAIN::ExecuteCommand runs them (dispatch.cpp).
#pragma once

#include <cstddef>
#include <string>

class QMenuBar;

// The side a per-panel command acts on (1xx left, 2xx right, 3xx source).
int CommandSide(int command);
// True when ExecuteCommand has an action of its own for the number; other
// numbers answer "Function not implemented!".
bool IsHandledCommand(int command);
// The numbers that answer "Function not implemented!" because the part of
// the program they start is not built yet.
bool IsPendingCommand(int command);

// ---- Main-menu items by command number ----
// Each walks the whole menu tree, an item before its sub-items, and matches
// an item by its "tag" property, which holds its command number.

// Checks every item whose tag is `checked` and unchecks every other item
// with a tag from `first` to `last`; forRightPanel raises all three by 100
// (per-panel commands: 1xx left, 2xx right).
void CheckMenuCommand(QMenuBar *menu, int first, int last, int checked, bool forRightPanel);
// Enables or disables the connection commands 552, 554 and 555.
void EnableConnectionCommands(QMenuBar *menu, bool enabled);
// Takes every item with the tag out of its menu, at any depth below the menu
// bar; the bar's own items stay. The item objects live on with the window,
// so pointers to them stay valid.
void DeleteMenuCommand(QMenuBar *menu, int command);
// Shows `text` on every item with the tag; the item's own caption (what
// GetMenuCommandCaption answers) stays as it was.
void SetMenuCommandCaption(QMenuBar *menu, int command, const std::string &text);
// The own caption of the last item with the tag, cut to `maxLength` bytes
// (never inside a character). False when no item has the tag.
bool GetMenuCommandCaption(QMenuBar *menu, int command, std::string &text, size_t maxLength);

// The command numbers of the main window: one number space for menu items,
// function-key buttons, keys, shortcuts, bar files and UM_COMMAND. The numbers
// have names (mainwin/cmdnumbers.h, generated from the command-name file
// data/qorvan.inc); code names a command only by its name. Per-panel
// commands carry the panel in the hundreds digit: 1xx left, 2xx right, 3xx
// the source panel.
//
// TQORVANMAIN::ExecuteCommand runs them through one table (dispatch.cpp) with
// a row a command: its number, its handler and the page of the configuration
// notebook it opens. A command of the file without a row answers "Function
// not implemented!" and is listed as pending until its part of the program is
// built; adding a command is one line in the file and one row in the table.
#pragma once

#include "mainwin/cmdnumbers.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class QMenuBar;
class TQORVANMAIN;

struct CommandRow;
// Runs one command; `row` is the command's own row, `argument` what came
// with the number (0 from menus, keys and buttons; UM_COMMAND's lParam).
using CommandHandler = void (*)(TQORVANMAIN &window, const CommandRow &row, int32_t argument);

// The configuration page of a command that opens none (page 0 is a page:
// the layout page the plain Options command opens).
inline constexpr int NoConfigPage = -1;

struct CommandRow {
    int number;
    CommandHandler handler;
    int configPage = NoConfigPage; // the configuration notebook's page the command opens
};

// Shift+F10 produces a number that names no command; the dispatcher answers
// it with "Function not implemented!" like every number without a row.
inline constexpr int NotACommandShiftF10 = 2500;

// Every row of the dispatcher, one per command it carries out.
std::span<const CommandRow> CommandTable();
// The row of a number; nullptr when it has none.
const CommandRow *FindCommand(int command);
// True when ExecuteCommand has a row for the number; other numbers answer
// "Function not implemented!".
bool IsHandledCommand(int command);
// The numbers that answer "Function not implemented!" on purpose: commands of
// the command-name file whose part of the program is not built yet, and
// NotACommandShiftF10. None of them has a row.
std::span<const int> PendingCommands();
bool IsPendingCommand(int command);

// The side a per-panel command acts on (1xx left, 2xx right, 3xx source).
int CommandSide(int command);

// ---- Main-menu items by command number ----
// Each walks the whole menu tree, an item before its sub-items, and matches
// an item by its "tag" property, which holds its command number.

// Checks every item whose tag is `checked` and unchecks every other item
// with a tag from `first` to `last`; forRightPanel raises all three by 100
// (per-panel commands: 1xx left, 2xx right).
void CheckMenuCommand(QMenuBar *menu, int first, int last, int checked, bool forRightPanel);
// Enables or disables the connection commands cm_FtpDisconnect, cm_FtpAbort
// and cm_FtpResumeDownload.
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

// The user's main menu from a menu file: one statement a line in the words
// of a resource script (POPUP "caption" ... END_POPUP, MENUITEM "caption",
// command, MENUITEM SEPARATOR, HELP_BREAK, STARTMENU, BEGIN and END).
// Commands are numbers or names of the command-name file. The reading here
// is free of windows: it gives a tree of items, and every bad line goes to
// the caller, who asks the user whether to go on.
#pragma once

#include "mainwin/cmdnames.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct MenuFileNode {
    enum class Kind { Popup, Item, Separator, Start };
    Kind kind = Kind::Item;
    std::string caption; // a TAB separates the item's text from its key name
    int command = 0;     // the item's tag: 0 for a popup, -1 for an unknown name
    bool enabled = true;
    bool barBreak = false; // this popup and the later top-level ones stand at the right
    std::vector<MenuFileNode> children;
};

struct MenuFileTree {
    std::vector<MenuFileNode> items; // the menu bar
    bool startGiven = false;         // a STARTMENU statement placed the Start item
};

// One bad line: the text id (640 syntax, 641 identifier missing, 642
// unknown identifier, 643 popup not closed), the line number counted from 1
// and the offending text. The answer is true to go on with the next line,
// false to stop reading.
struct MenuFileError {
    int textId = 0;
    int line = 0;
    std::string text;
};
using MenuFileErrorHandler = std::function<bool(const MenuFileError &)>;

inline constexpr int kMenuFileMaxDepth = 10;
inline constexpr size_t kMenuFileMaxLine = 511;

// Reads the menu file's text. Nothing when a submenu is still open at the
// end (reported as error 643 unless the user stopped earlier) or when the
// user stopped; otherwise the menu, with the Start item appended at the end
// of the bar when no STARTMENU statement placed it.
std::optional<MenuFileTree> ParseMenuFile(const std::string &text, const CommandNameTable &names,
                                          const MenuFileErrorHandler &onError);

// The message of an error: the id's text with the line number, a line break
// and the offending text, at most 255 characters in all.
std::string MenuFileErrorText(const MenuFileError &error);

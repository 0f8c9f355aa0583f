// Command names and the user's keyboard shortcuts.
//
// Settings and the program's own files name a command by its number or by a
// symbolic "cm_" name; the pairs come from the command-name file "qorvan.inc"
// beside the program (lines "name=number" with an optional ";" comment). The
// table is loaded by each user, consulted and dropped again.
//
// [Shortcuts] of the main settings file maps key descriptions ("CS+F5",
// "A+1", "F13", "C+-") to commands; the main window's key handler asks the
// shortcut table before its built-in key map.
#pragma once

#include "platform/core/settings.h"

#include <cstdint>
#include <string>
#include <vector>

// The command-name file's pairs, in file order; at most kMaxCommandNames.
struct CommandNameTable {
    std::vector<std::string> names;
    std::vector<int16_t> numbers;
    int Count() const { return int(names.size()); }
};
inline constexpr int kMaxCommandNames = 200;

// Linux path of "qorvan.inc" beside the program.
std::string CommandNamesFile();
// Reads the valid entries of the file (lines longer than 511 characters are
// cut there; a line whose number is not a whole integer is skipped). A file
// that cannot be read gives an empty table. Returns the count.
int LoadCommandNames(const std::string &linuxFile, CommandNameTable &table);
// 0 for an empty text, the number for a text that reads as a whole integer
// (blanks before it, a sign, decimal digits or "$" and hex digits), the
// number of the first name equal to a "cm_" text without regard to case,
// else -1.
int ResolveCommand(const std::string &text, const CommandNameTable &table);
// A whole-integer reading of `text` by the rule above.
bool ReadWholeInteger(const std::string &text, int32_t &value);
// Every line with "=" of the file as "name" or "name (comment)", for the
// editors; no number check and no limit.
void ListCommandNames(const std::string &linuxFile, std::vector<std::string> &out);

// Modifier bits of a shortcut and of the key handler.
constexpr unsigned KM_CTRL = 1, KM_ALT = 2, KM_SHIFT = 4;

struct ShortcutEntry {
    uint16_t key = 0;       // virtual-key number
    uint16_t modifiers = 0; // KM_*
    int16_t command = 0;
};
// The user's shortcuts in [Shortcuts] key order.
extern std::vector<ShortcutEntry> ShortcutTable;

void ClearShortcuts();
// [Shortcuts] of the main settings file: a key description ("CS+F1") and
// the command it runs (a name or a number).
extern TextSetting Shortcuts;
// Rebuilds the table from Shortcuts; `names` null loads the command-name
// file for the time of the call.
void LoadShortcuts(const CommandNameTable *names);
// Parses a key description; false when it names no key.
bool ParseShortcut(const std::string &description, uint16_t &key, uint16_t &modifiers);
// Adds an entry when the description parses.
bool AddShortcut(const std::string &description, int command);
// The command of the first entry for the key and exactly these modifiers; 0 when none.
int LookupShortcut(uint16_t key, unsigned modifiers);

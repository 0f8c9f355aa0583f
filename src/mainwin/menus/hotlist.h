// The directory hotlist ([DirMenu] of the main settings file: menu<i>,
// cmd<i>, param<i>, path<i>, read up to the first empty menu<i>) and the
// items of a panel's history menu. No widgets here; popupmenus shows them.
#pragma once

#include <string>
#include <vector>

constexpr int kHotlistMax = 199;

// The source panel's place as the user sees it: a connection as its URL
// (prefix, user and "@" unless anonymous, host, remote path, one trailing
// "/"), anything else as the raw path with a trailing "\".
std::string GetPanelLocation(int side);
// Every "&" doubled, so that a menu shows it.
std::string DoubleAmpersands(const std::string &text);

struct HotlistEntry {
    int number = 0; // i of menu<i>
    std::string caption, cmd;
};
std::vector<HotlistEntry> ReadHotlist(const std::string &ini);

// The place a "cd" command names, with a trailing separator; with `cutMask`
// a last component holding "*" or "?" is cut off. Empty for commands of
// three characters or less.
std::string HotlistCommandPlace(const std::string &cmd, bool cutMask);
// Number of the first entry whose command names `location` (without regard
// to case); 0 when none does. `cutMask` as above.
int FindHotlistDir(const std::string &ini, const std::string &location, bool cutMask);
// Removes entry k: every later entry moves down one number with all its keys.
bool RemoveHotlistEntry(const std::string &ini, int k);
// The title proposed for a new entry: the location's last component.
std::string ProposedHotlistTitle(const std::string &location);
// Writes menu<i> and cmd<i> = "cd <location>" at the first free number;
// false when the list is full or the file could not be written.
bool AddHotlistEntry(const std::string &ini, const std::string &title, const std::string &location);

// One item of a panel's history menu, oldest first.
struct HistoryMenuItem {
    int index = 0; // history position
    std::string text;
    bool checked = false;
};
std::vector<HistoryMenuItem> DirHistoryMenuItems(int side);

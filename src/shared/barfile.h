// Bar files: settings files whose section [Buttonbar] lists the buttons of a
// button bar. "Buttoncount" holds the number of buttons n; button i (1..n) is
// the group of keys button<i> (icon source "file[,index]"), cmd<i> (command
// number or "cm_" name, program, document, "cd <dir>" or another bar file),
// param<i>, path<i>, menu<i> (tooltip) and iconic<i>. A key name comes from
// the text table (so a language file names the keys as its bars do).
//
// Values that begin with a double quote are stored in one more pair of quotes
// (the settings reader strips one pair), an empty value is stored by deleting
// its key. Every change of a bar file reaches the disk as one replacement:
// the new content is made on a scratch copy and renamed over the bar file
// when complete, so a failure or a kill leaves the old bar as it was.
#pragma once

#include <string>
#include <vector>

// The keys of one button as the bar file holds them (quotes stripped).
struct BarItemValues {
    std::string button, cmd, param, path, menu, iconic;
    bool operator==(const BarItemValues &) const = default;
};

// Name of a button's key: the text of `textId` (1056 menu, 1057 cmd,
// 1058 param, 1059 path, 1060 button, 1061 iconic) with "%i" replaced by i.
std::string BarKeyName(int textId, int i);

// [Buttonbar] Buttoncount of the bar file (program or Linux path); 0 when
// missing.
int ReadBarButtonCount(const std::string &barFile);
// The keys of button i.
BarItemValues ReadBarItem(const std::string &barFile, int i);
// The icon source of button%i split at its first ",": file and icon index
// (0 when missing or not a number).
void SplitBarIconSource(const std::string &source, std::string &file, int &index);

// Writes a whole bar: Buttoncount and the keys of every button; keys of
// higher numbers that a longer bar left are deleted. True when the new file
// is in place.
bool WriteBarFile(const std::string &barFile, const std::vector<BarItemValues> &items);
// Inserts a button at position p (1..n+1): the keys of buttons p..n move one
// number up, the new ones are written at p, Buttoncount becomes n + 1.
bool InsertBarItem(const std::string &barFile, int p, const BarItemValues &item);
// Removes button p (1..n): the keys of buttons p+1..n move one number down,
// those of n are deleted, Buttoncount becomes n - 1.
bool RemoveBarItem(const std::string &barFile, int p);

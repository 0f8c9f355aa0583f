// Changing the attributes and the date and time of the selected entries of a
// local panel, optionally through everything below the selected folders.
//
// Read-only, hidden, system and archive are set and cleared through the file
// system layer (permission bits and the stored DOS bits); read-only is set on
// files only (a folder without write permission would forbid creating files
// in it), while clearing it also gives folders their write permission back.
// Times are set by name with nanosecond precision and never by opening a
// file. Walks never go through a link to a folder; a link met inside a walk
// gets its own time and keeps the target's attributes as they are (a link
// has no mode of its own, and the file it points to may lie anywhere).
#pragma once

#include "panel/panelrequest.h"
#include "platform/core/winmsg.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What one run changes. Bits are FA_READONLY, FA_HIDDEN, FA_SYSTEM and
// FA_ARCHIVE; a bit in `set` wins over the same bit in `clear`.
struct AttributeSwitches {
    uint8_t set = 0;
    uint8_t clear = 0;
    bool recurse = false;
    int dateTimeMode = 0;     // 0 no change, 1 date only, 2 time only, 3 date and time
    int64_t newDateTime = -1; // DOS stamp (date in the high word), -1 none known
};

// A run of the change over one or more entries.
struct AttributeRun {
    AttributeSwitches sw;
    bool treeView = false;           // the source panel shows a tree: walks stay one level
    std::vector<std::string> failed; // program paths that kept something of what they had
};

// Applies the switches to one file or folder (program path).
void ApplyAttributeChange(const std::string &name, AttributeRun &run, bool insideWalk = false);
// Applies them to everything below the folder `dir` (not to `dir` itself).
void ApplyAttributesInTree(const std::string &dir, AttributeRun &run);

// The dialog that asks for the switches. It gets them filled from the one
// entry asked about (its bits as set or clear, its date and time), or empty
// for several entries; it fills them from the user's answer. 1 means OK.
using AttributesDialogFunc = std::function<int(HWND owner, AttributeSwitches &sw)>;

// The command on the request's panel: asks through `ask`, applies, tells
// what could not be changed and rereads the panels.
void ChangeAttributes(const PanelRequest &request, const AttributesDialogFunc &ask);

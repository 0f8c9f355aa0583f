// Properties of the caret entry (cm_Properties, Alt+Enter, and
// cm_PropertiesOrSpace for one entry): the desktop's file manager shows its
// properties sheet when it answers on the session bus
// (org.freedesktop.FileManager1.ShowItemProperties); otherwise the program
// shows a sheet of its own with the name, the folder, the type, the 64-bit
// size, the occupied space, the times, the permissions and the owner.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

class TQORVANMAIN;

// What the own sheet shows, read without any window.
struct ItemProperties {
    std::string name;   // last component
    std::string folder; // Linux path of the folder that holds it
    bool isDir = false, isLink = false, brokenLink = false;
    std::string linkTarget;
    uint64_t size = 0;     // bytes of a file (a folder's own entry size is not shown)
    uint64_t occupied = 0; // bytes allocated on the disk
    int64_t mtimeNs = 0, atimeNs = 0, ctimeNs = 0;
    unsigned mode = 0;
    std::string owner, group;
};

// Reads the properties of `linuxPath`; false (with `err` the error number)
// when the entry cannot be looked at.
bool ReadItemProperties(const std::string &linuxPath, ItemProperties &out, int &err);

// "rwxr-x---" and the like, with the set-id and sticky letters.
std::string PermissionText(unsigned mode);

// Asks the desktop's file manager to show the properties of `linuxPath`;
// true when it answered that it does.
bool AskFileManagerForProperties(const std::string &linuxPath);

// The properties of `linuxPath`: the file manager's sheet, else the own one
// (modal over `owner`). False when the entry cannot be looked at (said in a
// box).
bool ShowPropertiesSheet(HWND owner, const std::string &linuxPath);

// cm_Properties and Alt+Enter on the source panel.
void ShowEntryPropertiesCommand(TQORVANMAIN &w);
// cm_PropertiesOrSpace with at most one entry selected.
void ShowItemPropertiesCommand(TQORVANMAIN &w);

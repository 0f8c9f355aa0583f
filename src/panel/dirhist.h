// The directory history of a panel: the last 50 places it showed, like a web
// browser's history, with back and forward. Archive paths are kept with "/"
// after the archive file's name; connection places as URLs, so that going
// back into a connection reopens it. Each panel also remembers its last local
// directory, where it goes when a connection panel closes.
#pragma once

#include <array>
#include <string>

constexpr int DirHistorySize = 50;

struct DirHistory {
    std::array<std::string, DirHistorySize> entries; // empty = unused
    int position = 0; // index of the next slot; the current entry is position - 1
    int count = 0;    // valid entries
};

// The text a history entry holds for a panel path (archivePrefixLen > 0: the
// first that many characters are the archive file).
std::string DirHistoryText(const std::string &path, int archivePrefixLen);
void AddDirHistory(int side, const std::string &path, int archivePrefixLen);
void ClearDirHistory(int side, int from);
// Empty outside 0..count-1.
std::string GetDirHistoryEntry(int side, int index);
int GetDirHistoryPos(int side);
// False at the first entry; else the entry before the current one.
bool DirHistoryBack(int side, std::string &text);
// False at the last entry; else the entry after the current one.
bool DirHistoryForward(int side, std::string &text);
// Goes to an entry: a local or archive path, or a connection URL.
void GoDirHistory(int side, const std::string &text);
// With HistoryAppend off the position moves to the entry first.
void GoDirHistoryIndex(int side, int index);
// The back and forward commands on the source panel (the other panel's
// history when the source shows a tree and the other panel does not).
void DirHistoryBackCommand();
void DirHistoryForwardCommand();

// The panel's path becomes the last local directory when it is on a drive letter.
void RememberLocalDir(int side);
// The last local directory, or the default root.
std::string GetLastLocalDir(int side);
// Sets the panel to its last local directory and asks for a reread.
void ReturnToLocalDir(int side);

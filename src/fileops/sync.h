// The synchronisation run over a comparison of two local trees: it copies
// the rows marked "copy to the right" and "copy to the left" through the copy
// engine (every target complete under its name or absent, whatever stops the
// run) and deletes on the right the rows marked for it, after the user has
// confirmed them. A file is deleted only when it is still the file that the
// comparison listed (same size and time); anything else is left and reported.
#pragma once

#include "fileops/compare.h"
#include "platform/core/winmsg.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SyncCounts {
    int toRight = 0, toLeft = 0, deletes = 0;
    int64_t bytesToRight = 0, bytesToLeft = 0;
};

// What the rows shown (`shown[i]` for row i; all when empty) propose.
SyncCounts CountSyncActions(const CompareList &list, const std::vector<bool> &shown);

struct SyncRequest {
    HWND owner = 0;
    HWND progress = 0;   // progress window of the copies (0: none)
    bool toRight = true; // the three directions the user ticked
    bool toLeft = true;
    bool deleteRight = true;
    bool confirm = true;     // ask before every overwrite
    bool recycle = true;     // deletes go to the Trash
    std::vector<bool> shown; // rows shown in the list; all when empty
    // Where the copies go (program paths); empty: the compared folders.
    std::string rightTarget, leftTarget;
    // Remote sides: 'I' binary, 'A' text, 'X' by the text masks; upload
    // names lower-cased; the hours remote times are moved by.
    char transferMode = 'X';
    bool lowercase = false;
    int hourOffset = 0;
};

struct SyncReport {
    int copied = 0;
    int deleted = 0;
    bool cancelled = false;
    // Files left alone, with the reason.
    std::vector<std::pair<std::string, std::string>> leftOut;
};

// A file of a ZIP side as the comparison listed it.
struct SyncZipFile {
    std::string name; // full name inside the archive ("\" between components)
    uint64_t size = 0;
    uint32_t dosTime = 0;
};

// What a run needs of the archive commands for a ZIP side; the program fills
// it at the start (a run without it reports ZIP sides as not possible here).
struct SyncArchiveHooks {
    // Unpacks the files below `targetDir`, each keeping its name after the
    // first `prefixLength` characters, asking about existing targets with
    // the run's flags. 0 done, 2 stopped.
    std::function<int(HWND owner, const std::string &archive, const std::vector<SyncZipFile> &files,
                      const std::string &targetDir, size_t prefixLength, uint32_t &flags)>
        unpack;
    // Adds the files (relative names below `sourceDir`) into the archive's
    // folder `inner` ("\"-terminated or empty). True when the archive was
    // written.
    std::function<bool(HWND owner, HWND progress, const std::string &archive,
                       const std::string &inner, const std::string &sourceDir,
                       const std::vector<std::string> &names, uint32_t &flags)>
        add;
    // Deletes the files from the archive, each only while it is still the
    // entry listed; the others go into `leftOut`.
    std::function<bool(HWND owner, const std::string &archive,
                       const std::vector<SyncZipFile> &files,
                       std::vector<std::pair<std::string, std::string>> &leftOut)>
        remove;
};
SyncArchiveHooks &SyncArchiveHooksRef();

// Runs the directions of the request over the list: left to right, right to
// left, then the deletes (asked once, "RIGHT: " and the count). When the
// right side is a ZIP archive and left to right runs with another
// direction, the order is right to left, the deletes, then left to right. A
// target beginning with "zip:" is the ZIP archive (or folder inside one)
// after those four characters.
SyncReport RunSynchronisation(const CompareList &list, const SyncRequest &request);
// Deletes the rows of `side` (1 left, 2 right) whose action is `action` and
// that are shown; each file only while it is still the one listed.
void DeleteCompareFiles(int side, const CompareList &list, const std::vector<bool> &shown,
                        int action, bool recycle, SyncReport &report);

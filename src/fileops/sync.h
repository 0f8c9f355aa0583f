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
};

struct SyncReport {
    int copied = 0;
    int deleted = 0;
    bool cancelled = false;
    // Files left alone, with the reason.
    std::vector<std::pair<std::string, std::string>> leftOut;
};

// Runs the directions of the request over the list: left to right, right to
// left, then the deletes (asked once, "RIGHT: " and the count).
SyncReport RunSynchronisation(const CompareList &list, const SyncRequest &request);
// Deletes the rows of `side` (1 left, 2 right) whose action is `action` and
// that are shown; each file only while it is still the one listed.
void DeleteCompareFiles(int side, const CompareList &list, const std::vector<bool> &shown,
                        int action, bool recycle, SyncReport &report);

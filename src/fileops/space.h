// Occupied space: the bytes, files and folders of a selection, what they take
// on the source drive and would take on the target drive when every file is
// rounded up to the drive's allocation unit, and the free space of the drives.
// The folder walk also measures trees for other operations. Walks never go
// through a link to a folder (the link counts as a file of no bytes).
#pragma once

#include "panel/panelrequest.h"
#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

class tfilecollection;

struct SpaceTotals {
    int64_t bytes = 0;
    int64_t files = 0;
    int64_t dirs = 0;
    int64_t roundedA = 0; // rounded to clusterA (the source drive)
    int64_t roundedB = 0; // rounded to clusterB (the target drive)
    int64_t clusterA = 0; // 0: no rounding for that drive
    int64_t clusterB = 0;
};

// `size` rounded up to whole clusters; a cluster size of 0 (or less) leaves it.
int64_t RoundToCluster(int64_t size, int64_t cluster);

// Adds the files below the folder `dir` (program path) that match `mask`
// (empty: all) and counts its subfolders. With `oneLevel` (a panel in tree
// view) only files lying directly in `dir` count. False when Esc ended it;
// the totals so far stay.
bool CalcDirectorySize(const std::string &dir, const std::string &mask, SpaceTotals &totals,
                       bool oneLevel = false);

// Adds the entries of an archive's whole directory (names with "\"
// separators) that lie below `dirPath`; hidden and system entries count only
// with `withHidSys`. Rounds to clusterB only.
void CalcArchiveDirSize(tfilecollection &archive, const std::string &dirPath, bool withHidSys,
                        SpaceTotals &totals);

// The summary texts (118/119, then 120 and 121 when the cluster sizes are known).
std::string FormatSpaceSummary(const SpaceTotals &totals, bool treeView);
// "\r\n<root> :  <free> of <total> k free" for the folder `path` (program
// path); nothing when its space cannot be learnt.
void AppendDriveSpace(std::string &text, const std::string &path);

// The command on the request's panel: the selection, or with `caretOnly`
// the caret entry, measured and shown in an information box over the
// request's owner.
void CalcOccupiedSpace(const PanelRequest &request, bool caretOnly);

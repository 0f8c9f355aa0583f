// The list the print command of the panels prints: the source panel's
// selection with a totals line, or, with subfolders, the selected files and
// a block per folder (a blank line, the folder's path as heading, its files
// that match the type masks and a totals line), folder after folder depth
// first down to the chosen number of levels. A link to a folder is listed
// as an entry of its folder but never entered.
#pragma once

#include "panel/panelrequest.h"
#include "shared/fileitem.h"

#include <memory>
#include <string>

// Heading, totals and blank lines span the whole printed line.
constexpr uint8_t kPrintSpanning = 0x40;

struct FileListPrintSpec {
    bool withSubdirs = false;
    std::string masks = "*.*"; // blank-separated type masks
    int levels = -1;           // -1 every level
};

// The totals line of the files (not folders) of `list`, appended at the end
// ("1,234 k in 17 files"); nothing when the list holds no files.
void AppendTotalsLine(tfilecollection &list);

// The list for `request`'s panel; empty when there is nothing to print.
// Esc (EscapePressed on the request's owner) stops the walk of folders,
// keeping what was gathered.
std::unique_ptr<tfilecollection> BuildPrintFileList(const PanelRequest &request,
                                                    const FileListPrintSpec &listing);

// The files a viewer is opened on: a folder, the names in it (a name may
// itself hold a path; with no folder the names are whole paths) and whether
// they are temporary copies the viewer deletes when it is done with them.
#pragma once

#include <string>
#include <vector>

struct ListerFileList {
    std::string directory; // program form; empty: the names are whole paths
    std::vector<std::string> names;
    bool tempCopies = false;

    // The program path of entry i.
    std::string FullName(size_t i) const;
    bool operator==(const ListerFileList &) const = default;
};

// Deletes the listed temporary copies. Only names that resolve to a place
// inside the private temporary folder are touched: each name's folder is
// resolved (links followed) and the entry itself removed, never what a link
// points to. A folder "$qv" (or below one) that the copies leave empty is
// removed as well. Returns the number of files deleted.
int DeleteListerTempCopies(const ListerFileList &list);

// A new empty file "<prefix><random>" in the private temporary folder for
// the viewer's own use (the text an HTML file is turned into). Made with
// O_EXCL, so a name that exists, a link planted under it included, is never
// opened. The descriptor, or -1 when no file could be made; `linuxPath`
// receives its name.
int CreateListerTempFile(const std::string &prefix, std::string &linuxPath);

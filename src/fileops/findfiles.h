// Find Files: walks folders (and, when asked, the archives in them) for the
// entries a search template accepts and reports each one in the order found.
//
// The walk runs on the caller's thread. Between entries it calls `poll`, and
// a text search lets pending messages be processed between its blocks, so a
// window stays live and its Esc or Stop sets `cancel`, which ends the walk
// and a text search in the middle of a file. Folder links are listed but
// never entered; folders of the kernel's own file systems (proc, sysfs,
// cgroup, devtmpfs...) below a starting folder are not entered either. There
// is no cap on the number of results.
#pragma once

#include "shared/matchtpl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class tfilecollection;

// One result. `path` is the full program-form path; an entry inside an
// archive has the form archive + "/" + path inside it.
struct FoundFile {
    std::string path;
    uint64_t size = 0;
    uint32_t dosTime = 0; // DOS stamp, date high word
    int64_t mtimeNs = INT64_MIN;
    uint8_t attr = 0; // DOS attribute bits
    bool isLink = false;
    // Archive entries: the packer type, header position, the unpacker
    // handles the entry's method, the entry's ARCF_* flags.
    int packerType = 0;
    uint64_t headerOffset = 0;
    bool supported = false;
    uint16_t entryFlags = 0;
    // Duplicate search: the last entry of a group of duplicates.
    bool groupEnd = false;

    bool InArchive() const { return packerType != 0; }
    bool IsDirectory() const { return (attr & 0x10) != 0; }
};

struct FindFilesRequest {
    TMatchFile tpl;
    // Folders walked one after the other (program form).
    std::vector<std::string> roots;
    // Walk with only the selected entries of a panel instead: folders are
    // walked, files tested themselves. Used when not empty.
    std::vector<std::string> selected;
    bool recursive = true;
    // Enter folders on the kernel's own file systems below the roots too.
    bool enterPseudoFs = false;
    // Attribute mask of the listings (hidden and system files only with 0x06).
    uint16_t listAttr = 0x37;
};

class FileFinder {
  public:
    // Called for each result in the order found.
    std::function<void(const FoundFile &)> onFound;
    // Called with each folder (or archive) as the walk enters it.
    std::function<void(const std::string &)> onPlace;
    // Called between entries; may set `cancel`.
    std::function<void()> poll;

    bool cancel = false;      // set to stop; the search ends soon after
    int64_t bytesRead = 0;    // bytes read by text searches so far
    int files = 0;            // results that are not folders
    int dirs = 0;             // folder results
    bool aborted = false;     // ended by `cancel`
    bool pathMissing = false; // no root could be entered
    std::vector<FoundFile> results;

    // Runs the search; results collects what `onFound` saw. False when it
    // was aborted or nothing could be searched.
    bool Run(const FindFilesRequest &request);

  private:
    void WalkDir(const std::string &dir, int depth);
    void TestEntry(const std::string &dir, const std::string &name, uint32_t dosTime, uint64_t size,
                   uint8_t attr, int64_t mtimeNs, bool isLink);
    void SearchArchive(const std::string &archive);
    void Add(FoundFile f);
    bool Stopped() const { return cancel; }
    std::string TempFile();

    const FindFilesRequest *req_ = nullptr;
    TMatchFile tpl_;
    std::string workDir_;
    bool enterPseudo_ = false;
};

// The results as a file list for a panel: full paths as names (the list's
// FullPathNames set), duplicates allowed, in the given sort mode
// (SortUnsorted keeps the order found).
std::unique_ptr<tfilecollection> FoundFilesToCollection(const std::vector<FoundFile> &found,
                                                        int sortMode, bool reverse);

// Splits a search-in text at ";" into folders (leading blanks dropped, empty
// parts left out).
std::vector<std::string> SplitSearchRoots(const std::string &searchIn);

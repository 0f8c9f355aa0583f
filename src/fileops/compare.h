// Comparing files and folders: the quick compares of the two panels (mark
// what is newer or missing on the other side, hide what is equal on both),
// the comparison of two files by content, and the comparison of two local
// trees into one list of rows (tCompareFileItem) that says for every file
// where it exists, which side is newer, whether the contents are equal and
// what a synchronisation would do with it.
//
// Two times are the same when they lie within two seconds of each other, on
// every kind of side: DOS stamps (FAT folders, ZIP entries) come in steps of
// two seconds, and copies made by tools that keep whole seconds (tar, zip,
// FTP) must not count as newer than what they copied; local files keep that
// rule too, so Compare directories, Synchronise and the copy's overwrite
// question agree. With [Configuration] 1hourdif, times exactly one hour apart
// (within the same two seconds) are the same as well. Sizes are compared as
// 64-bit numbers. Names are compared as bytes: two names that differ only in
// letter case are two files.
#pragma once

#include "panel/panelrequest.h"
#include "platform/core/winmsg.h"
#include "shared/fileitem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- Time precision ----

// Nanoseconds two file times may differ and still be the same time.
inline constexpr int64_t kSameTimeNs = 2'000'000'000;
// -1 a older, 0 the same within `precisionNs` (or, with OneHourDiff, exactly
// one hour apart within it), 1 a newer. Entries without a full time
// (kNoModTime) compare by their DOS stamps (CompareDosTimes).
int CompareEntryTimes(const tfileitem &a, const tfileitem &b, int64_t precisionNs);
int CompareTimesNs(int64_t a, int64_t b, int64_t precisionNs);

// ---- Quick compares of the panels ----

// Indices of the files of `side` without a counterpart in `other`: a file of
// the same name (exact bytes) that is newer, or equally old with the same
// size. Directories never take part.
std::vector<int> NewerOrMissingFiles(tfilecollection &side, tfilecollection &other,
                                     int64_t precisionNs);
// Removes from both lists the files that are equal on both sides (same name,
// size and time); marks (attribute bit 0x80) the files of `side` that are
// newer than their counterpart or have none, clears the mark of older ones.
// Returns the number marked.
int HideEqualFiles(tfilecollection &side, tfilecollection &other, int64_t precisionNs);
// Selects in each panel the files that are newer than or missing in the other
// panel (the request's panel first); says so when there are none. Number of
// files selected.
int CompareDirectories(const PanelRequest &request);
// Hides the files equal in both panels and selects the rest that are newer
// or alone: a panel whose list is not its plain listing any more (checksum 0)
// is read again first through `reread`; both lists are then compared in
// place, their checksums set to 0 (the next read replaces them) and their
// path bars say "Comparison: ". The request's panel is compared first.
// Number of files selected.
int CompareDirectoriesHideEqual(const PanelRequest &request,
                                const std::function<void(int side)> &reread);
// Compares two files and tells the verdict in a box: identical, different,
// one of them missing; nothing when Esc ended the comparison. DeleteFlags bit
// 1 deletes the first file afterwards and bit 2 the second.
int CompareFilesReport(HWND owner, const std::string &first, const std::string &second,
                       int deleteFlags);

// ---- Rows of a tree comparison ----

enum CompareSideValue : uint8_t { CS_HEADING = 0, CS_LEFT = 1, CS_RIGHT = 2, CS_BOTH = 3 };
enum SyncActionValue : uint8_t {
    SA_NONE = 0,
    SA_COPY_RIGHT = 1, // copy left to right
    SA_COPY_LEFT = 2,  // copy right to left
    SA_DELETE_RIGHT = 4,
};
enum ContentStateValue : int8_t {
    CT_EQUAL = 0,
    CT_NOT_COMPARED = 1, // equal date and size, contents not compared
    CT_SIZES_DIFFER = 2,
    CT_DIFFERENT = 3,
    CT_CR_ONLY = -1, // sizes differ only by the carriage returns of a text file
};

// One row: the inherited fields hold the first side's file (the left one when
// it exists there) with its path relative to the compared folder ("\"
// between components; a heading row's ends in "\"); Group is the depth.
class tCompareFileItem : public tfileitem {
  public:
    using tfileitem::tfileitem;
    uint64_t FirstFileTime = 0;
    uint64_t SecondFileTime = 0;
    uint32_t RightSizeLow = 0;
    uint32_t RightDateTime = 0;
    uint32_t RightSizeHigh = 0;
    int32_t RightNumber = 0;
    std::string RightName; // empty unless the right file is spelt differently
    uint16_t RightAttr = 0;
    int64_t RightModTimeNs = kNoModTime;
    uint8_t CompareSide = CS_HEADING;
    uint8_t NewerSide = 0;
    uint8_t SyncAction = SA_NONE;
    int8_t ContentState = CT_EQUAL;

    uint64_t RightSize() const { return (uint64_t(RightSizeHigh) << 32) | RightSizeLow; }
    const std::string &RightFileName() const {
        return RightName.empty() ? GetNameText() : RightName;
    }
    bool IsHeading() const { return CompareSide == CS_HEADING; }
};

struct CompareOptions {
    std::string mask = "*.*"; // blank-separated masks
    bool subdirs = true;
    bool ignoreDates = false;
    bool asymmetric = false; // right-only files are deleted, older left ones kept
    bool byContent = false;  // pairs that look equal are compared by content
    HWND owner = 0;          // asked for Esc
    int hourOffset = 0;      // hours a remote side's listed times are moved by
};

// The result of a comparison: rows in path order (the files of a folder
// together and before its subfolders, each folder's files after its heading
// row). The list owns its rows.
struct CompareList {
    std::string leftPath, rightPath; // program paths without a trailing "\"
    std::vector<std::unique_ptr<tCompareFileItem>> rows;
    // What the walks had to leave out, with the reason (a folder that could
    // not be read, a name that cannot be used as a path here).
    std::vector<std::pair<std::string, std::string>> leftOut;
    int64_t precisionNs = 1;
    bool aborted = false;
    int invalidSide = 0; // 1 left, 2 right when a path was no folder
    // A ZIP side: the archive file and the folder inside it ("\"-terminated,
    // empty for the whole archive); the archive empty for a folder side.
    std::string zipArchive[2], zipInner[2];
    bool IsZipSide(int side) const { return !zipArchive[side - 1].empty(); }
    // A remote side ("n:/dir"): its slot (-1 for other sides), the folder the
    // server named when it was entered, and the hours its times were moved by.
    int remoteSlot[2] = {-1, -1};
    std::string remoteDir[2];
    int hourOffset = 0;
    bool IsRemoteSide(int side) const { return remoteSlot[side - 1] >= 0; }
    const std::string &SidePath(int side) const { return side == 1 ? leftPath : rightPath; }
};

// Whether `path` (program form) names a ZIP archive or a folder inside one:
// the whole path is tried first, then one component less after the other.
// `archiveLength` is the length of the archive file's part.
bool FindZipInPath(const std::string &path, size_t &archiveLength);

// Reads both trees and merges them into rows. A side is a folder or a ZIP
// archive (or a folder inside one); a ZIP side's rows carry the entry's
// position in the archive as their running number and no full time. On an invalid path the list is
// empty and invalidSide says which; Esc sets aborted and empties it.
std::unique_ptr<CompareList> CompareTrees(const std::string &leftPath, const std::string &rightPath,
                                          const CompareOptions &options);
// Compares the contents of every pair with equal date and size not compared
// yet; true when any state changed.
bool CompareContentsOfList(CompareList &list, HWND owner);
// Size of the file less its line breaks' carriage returns (the size it has
// with LF line ends); -1 when it cannot be read or is not text (a NUL byte).
int64_t TextSizeWithoutCR(const std::string &path);
// Whether `name` (relative, "\" between components) is made only of plain
// components: none empty, ".", "..", or holding "/", ":" or control bytes.
bool IsPlainRelativeName(const std::string &name);

// The panel engine: everything a file panel knows, without its window.
// Two PanelState records (right = side 0, left = side 1) live for the whole
// run. Each owns the panel's file list (never null), the path it shows, its
// mask, view and sort settings, the listing checksum, the directory history
// and the saved selection. The window's list control is a mirror: the engine
// keeps the selection (one flag per entry), the caret and the top row itself,
// and tells the window through PanelHost when the list was refilled.
//
// Other parts reach a panel only through the helpers declared here (path
// getters, selection queries, CollectSelection in selection.h) and change
// what it shows only through the readers of panelread.cpp.
#pragma once

#include "panel/dirhist.h"
#include "shared/fileitem.h"
#include "shared/progpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Panel sides.
constexpr int RightSide = 0;
constexpr int LeftSide = 1;
// UM_REFRESH bits of the right and the left panel.
constexpr int RefreshBitOfSide[2] = {2, 1};

// UM_REFRESH and UM_INFOBAR of the main window.
constexpr unsigned UM_REFRESH = 0x400 + 3;
constexpr unsigned UM_INFOBAR = 0x400 + 4;

// The panel views.
constexpr int ViewBrief = 0, ViewFull = 1, ViewTree = 2;
// PanelFilter values.
constexpr int FilterPrograms = 0, FilterAll = 1, FilterUser = 2;

// The programs mask of the "programs" filter.
extern const char *const ProgramsMask;

struct PanelState {
    PanelState();
    ~PanelState();

    // The panel's list; replaced whole by every changed read.
    std::unique_ptr<tfilecollection> collection;
    // Mirror of the list control: one selected flag per entry, caret and top row.
    std::vector<uint8_t> selected;
    int caret = 0;
    int top = 0;
    int visibleRows = 20; // rows the window shows (the window keeps it current)

    // The path shown: a directory, an archive file plus "\" and the directory
    // inside it, or a connection slot digit, ":" and the remote path.
    std::string path;
    std::string mask = "*.*";     // mask in use
    std::string userMask = "*.*"; // the user's own mask
    int filter = FilterAll;       // PanelFilter
    int viewMode = ViewFull;
    int sortColumn = 0; // 0 name, 1 extension, 2 size, 3 date, 4 unsorted, 5 result lists
    bool reverse = false;
    uint32_t storedChecksum = 0; // 0 = none

    // Archive panels: the archive's whole directory in reading order, and the
    // hash of the archive file it was read from (-1 = none).
    std::unique_ptr<tfilecollection> archiveCache;
    int32_t archiveHash = -1;
    // The archive file the cache was read from: any change of its device,
    // inode, size or nanosecond time reads the listing again.
    struct ArchiveIdentity {
        uint64_t dev = 0, ino = 0, size = 0;
        int64_t timeNs = 0;
        bool operator==(const ArchiveIdentity &) const = default;
    } archiveIdentity;

    int resultListMark = 0; // 1 Find Files results, 2 duplicate list
    int savedViewMode = 0;
    // The folder the panel showed before it went into the tree view; it
    // shows it again when it leaves the tree.
    std::string pathBeforeTree;

    DirHistory history;
    std::string lastLocalDir;

    // Names of the saved selection, each followed by a zero byte, plus one
    // more zero byte; empty when none is saved.
    std::string savedSelection;

    // Texts of the path bar, the info bar and the size line.
    std::string pathCaption;
    std::string infoCaption;
    std::string sizeCaption;
    char driveLetter = 0; // drive shown in the drive combo, lower case

    // Puts a new list in place: selection cleared, caret and top on row 0.
    void InstallCollection(std::unique_ptr<tfilecollection> list);
};

extern PanelState Panels[2];
// The source (active) side; the other is the target.
extern int SourceSide;
inline int TargetSide() {
    return 1 - SourceSide;
}
// Name the next refill puts the caret on (consumed there).
extern std::string PendingCaretName;
// Caret index of the source panel, remembered for quick search and quick view.
extern int RememberedSourceCaret;

// Back to the start state: empty lists, no paths, empty histories.
void ResetPanels();

// ---- Path getters (each returns a new text) ----

bool IsArchivePanel(int side);
// The archive file and the directory inside it that an archive panel shows.
ArchivePath PanelArchivePath(int side);
// The path with a trailing separator (inside an archive: archive plus inner directory).
std::string GetPanelFullPath(int side);
// The path with its separator; inside an archive cut after the archive file and "\".
std::string GetPanelRawPath(int side);
// The raw path, but inside an archive the folder that holds the archive.
std::string GetPanelPath(int side);
// There are no short names: the same as GetPanelPath.
std::string GetPanelShortPath(int side);
// The raw path inside an archive, else GetPanelPath.
std::string GetPanelDosPath(int side);

// ---- Setting the path ----

void SetPanelPath(int side, const std::string &path, bool withHistory);
inline void ChangePanelPath(int side, const std::string &path) {
    SetPanelPath(side, path, true);
}
inline void SetPanelPathNoHistory(int side, const std::string &path) {
    SetPanelPath(side, path, false);
}
void SetPathCaption(int side, const std::string &text);
std::string GetPathCaption(int side);
// Also keeps ResultListMark: the search-result text sets it, others clear it.
void SetInfoCaption(int side, const std::string &text);
void SetSizeCaption(int side, const std::string &text);

// ---- List mirror ----

int GetPanelCaret(int side);
inline int GetPanelCaretIndex(int side) {
    return GetPanelCaret(side);
}
int GetPanelSelCount(int side);
int GetPanelItemCount(int side);
// Negative indexes become 0; indexes past the end the last row.
void SetPanelCaret(int side, int index);
int GetPanelTopIndex(int side);
void SetPanelTopIndex(int side, int index);
bool IsPanelItemSelected(int side, int index);
// index -1: every entry.
void SelectPanelItem(int side, bool state, int index);
void SelectPanelRange(int side, bool state, int first, int last);
bool IsValidItemIndex(int index, int side);

// ---- Tests on paths and names ----

// The raw path begins with a connection slot digit.
bool IsConnectionPanel(int side);
inline bool IsSourceConnection() {
    return IsConnectionPanel(SourceSide);
}
inline bool IsTargetConnection() {
    return IsConnectionPanel(TargetSide());
}
// An archive extension (IsArchiveExtension: the list Find Files searches inside too).
bool IsArchiveName(const std::string &extension);
// The archives that can be packed into: zip arj lzh rar lha uc2 ace.
bool IsPackerArchiveExt(const std::string &extension);
// [Configuration] Allowed, noreread and driveisCD.
bool IsDriveAllowed(char letter);
bool DriveMayBeReread(char letter);
bool IsDriveMarkedCD(char letter);
// Drive lowered, all-capital 8.3 components lowered after their first letter.
std::string NiceCasePath(const std::string &path);
// In the tree view, the folder under the caret and "\" appended (not the root).
void AppendTreeCursorDir(int side, std::string &buffer);

// ---- Listing checksum ----

// Adler-32 continued over one entry: its name, then the low size (0 for
// directories), DOS stamp, attributes and flags as little-endian 32-bit
// values, then the high size, the link flag and the full-resolution time, so
// a file rewritten within the same two seconds with the same size, or beyond
// 4 GB, still changes the checksum.
uint32_t FileEntryChecksum(uint32_t running, const tfileitem &entry);
// From -1 over every entry plus `extra` added at the end; 0 becomes 1.
uint32_t ListingChecksum(tfilecollection &list, uint32_t extra = 0);

// ---- Sorting ----

// The same column again toggles Reverse; a new column starts descending for
// size, date and unsorted.
void SetSortColumn(int side, int column);
// Sorts the panel's list anew; selection and caret stay on the same entries.
void ResortPanel(int side);

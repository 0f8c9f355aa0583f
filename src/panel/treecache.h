// The directory tree cache: one file per drive root that lists every
// directory below it, so tree displays need not scan the whole drive. A full
// scan writes it; the operations that create, remove or rename directories
// keep it current: creations and removals are queued while an operation runs
// and applied in one pass afterwards, a rename rewrites the file at once.
//
// The file lives in the cache folder ($XDG_CACHE_HOME/quorvane/tree/), one
// folder per drive root named after the root's Linux folder (each "%" and "/"
// written as %25 and %2F), holding "treeinfo.qv". Every write, a rename's
// included, replaces the file as a whole through the file layer
// (FsReplaceContent), so a reader or a crash never finds a part of a list.
// Format: one line per directory below the
// root, "[" + its path relative to the root ("\"-separated, no leading or
// trailing "\") + "]" + CR LF; the root has no line. Names are bytes and
// keep their case: "Docs" and "docs" are two directories.
//
// The tree list in memory is a tfilecollection in name order: the root entry
// ".\." first (depth -1), then every directory right before its
// subdirectories. Each entry's DateTime holds its depth (number of "\" in
// its name) and SizeLow the line bits: bit k (k < 31) set when the vertical
// line of level k continues below the row, bit 31 when the directory has
// subdirectories the list does not hold.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/fileitem.h"

#include <memory>
#include <string>
#include <vector>

// Set when a cache changed (flush, rename, delete); the tree view reads and
// clears it to decide whether to rescan. True at start.
extern bool TreeCacheTouched;

// Installs the queue functions with the file system layer and archive
// handling, so the directories they create are noted.
void InitTreeCache();
// Frees the queues (program end).
void FreeTreeCacheQueues();

void NoteDirCreated(const std::string &path);
void NoteDirRemoved(const std::string &path);
// Applies both queues to the caches, one drive per pass; nothing when none
// was noted. Queued paths of a drive without a cache file are dropped.
void FlushTreeCacheChanges();
// After a directory was renamed or moved within one drive: every line of the
// old path and below it gets the new path.
void RenameInTreeCache(const std::string &oldPath, const std::string &newPath);
void DeleteTreeCache(const std::string &path);

// Linux path of the cache file for a path's drive root; empty when the drive
// has none (A:, B:, connections, roots that are not in use).
std::string TreeCacheFile(const std::string &path);
// Root of a drive or UNC path ("c:\", "\\srv\share\"); empty for other paths.
std::string TreeRootOf(const std::string &path);

// A line or path to its normal form "[" + relative path + "]": a leading drive
// or share root is dropped, and so are the brackets around it, doubled,
// leading and trailing separators and "." components. Returns the depth.
int NormalizeTreeLine(std::string &text);

// New tree list from the drive's cache, missing parents added (and then the
// file rewritten). False when the file cannot be read.
bool ReadTreeCache(const std::string &path, std::unique_ptr<tfilecollection> &tree);
// The cache's relative paths in name order, no root entry.
bool ReadTreeCacheNames(const std::string &path, std::vector<std::string> &names);
// Full scan of the path's drive, written to the cache. False after Esc: the
// directories found so far are kept in the list, and the drive is left
// without a cache file. Links to directories and pseudo file systems are
// never entered.
// A cache file whose last line has no line end was cut short: the readers
// take it as unreadable (so it is scanned again).
bool ScanDirectoryTree(HWND window, const std::string &path, std::unique_ptr<tfilecollection> &tree,
                       const std::string &progressText);
// The root and its own subdirectories only; the cache is not touched.
bool ReadTreeOneLevel(HWND window, const std::string &path, std::unique_ptr<tfilecollection> &tree);
// Writes the list from its second entry (the first is the root entry); no
// entry deletes the file.
void WriteTreeCache(const std::string &root, tfilecollection &tree);
void WriteTreeCache(const std::string &root, const std::vector<std::string> &names);
// An empty tree list with the root entry.
std::unique_ptr<tfilecollection> NewTreeList();
// Line bits of every entry from the depths.
void ComputeTreeLineBits(tfilecollection &tree);

// The file system layer: the one interface through which the program lists,
// opens, reads, writes, renames and deletes files. It takes paths in the
// program's form ("c:\dir\name.ext", "\\server\share\x") and converts them
// to Linux paths at its boundary; the POSIX calls themselves live in
// platform/core/fsposix and fstrash.
//
// Every operation hands back its error number (FS_OK after success, else
// one of the FS_* names: FS_FILE_NOT_FOUND, FS_PATH_NOT_FOUND,
// FS_ACCESS_DENIED, FS_NOT_SAME_DEVICE, FS_NO_MORE_FILES, FS_WRITE_PROTECT,
// FS_FILE_EXISTS, FS_DISK_FULL, FS_ALREADY_EXISTS, ...): as its result where
// it has nothing else to return, else through its optional `err` parameter.
// No operation raises an exception. Long names are always
// on; there are no short names.
//
// Current directories are the layer's own: a current directory and one
// remembered directory per drive letter; the process never changes its
// working directory. Relative program paths are taken against them.
#pragma once

#include "platform/core/fsposix.h"
#include "platform/core/winmsg.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// ---- Switch, start, errors ----

// Always true here: the long-name back end is the only one.
extern bool LongNamesOn;
extern bool FileSystemReady;

// Unit start: declares nothing (the layer calls POSIX directly), clears the
// per-drive table and sets FileSystemReady. The exit procedure frees the table.
void DeclareWin32Functions();
void ExitFileSystem();
bool IsWin32Available();
// Long names cannot be switched off: the call is accepted and changes nothing.
void SetLongNames(bool on);

// Program path -> Linux path (relative paths against the layer's current
// directories, "." and ".." folded). False with FS_PATH_NOT_FOUND when it has no
// Linux form.
bool FsToLinux(const std::string &programPath, std::string &linuxPath, int *err = nullptr);
// FsToLinux, then FsStatPath on the Linux path. False with `err` set when
// either fails; `err` is left alone on success.
bool FsStatProgramPath(const std::string &programPath, std::string &linuxPath, FsStat &st,
                       int *err = nullptr);
// The absolute program form of a path (drive, folder, "." and ".." folded).
std::string FsAbsolutePath(const std::string &programPath);

// ---- Searching ----

// One directory search and its current entry.
struct FsFindState;
struct TFindEntry {
    uint8_t Attr = 0;      // DOS attribute bits (FA_*)
    uint32_t Time = 0;     // DOS time stamp, local: time low word, date high word
    uint64_t Size = 0;     // 64-bit size (0 for directories)
    std::string Name;      // exact bytes
    uint16_t AttrWord = 0; // full attribute word (FA_* | FA_NORMAL | FA_REPARSE_POINT)
    std::string ShortName; // always empty: there are no short names
    uint64_t FileTime = 0; // last write, 100 ns since 1601-01-01 UTC
    int64_t MTimeNs = 0;   // last write, ns since 1970-01-01 UTC
    bool IsLink = false;   // the name is a symbolic link (typed by its target)
    // Set before FindFirstEntry (may be empty): an entry that the folder
    // itself types as neither a folder nor a link, and whose name this
    // accepts, is passed over without looking at it (no stat).
    std::function<bool(const std::string &)> PassOver;
    std::shared_ptr<FsFindState> Search;
    // A remote search: the transport's open listing, and the entry's Unix
    // permission bits (0 unknown).
    std::shared_ptr<void> RemoteSearch;
    uint16_t Rights = 0;

    uint32_t SizeLow() const { return uint32_t(Size); }
    uint32_t SizeHigh() const { return uint32_t(Size >> 32); }
};

// Added to FindFirstEntry's attributes: the entries' stored hidden, system
// and archive bits are not read (a walk that only needs names, types and
// sizes saves a look into every file's extended attributes).
constexpr uint16_t FIND_WITHOUT_STORED_BITS = 0x8000;

// Starts a search of "dir\pattern" (wildcards "*" and "?" in the last part,
// matched without regard to case; a last part without wildcards names that
// exact entry). Entries with an attribute bit among 0x3F that `attributes`
// lacks are skipped. FS_OK and `entry` filled when something matched,
// else 2 (or 3 when the folder is missing).
int FindFirstEntry(const std::string &pattern, uint16_t attributes, TFindEntry &entry);
// The next match; FS_NO_MORE_FILES at the end, or the error of a directory read
// that failed before the end.
int FindNextEntry(TFindEntry &entry);
// Ends the search (call after every FindFirstEntry).
void FindCloseEntry(TFindEntry &entry);

// A relative name with "." and empty components dropped and each ".."
// taking the component before it away (dropped where there is none), so
// the result never climbs above where it starts; "/" counts as "\".
std::string FoldRelativeName(const std::string &name);

// ---- Existence ----

// 0 nothing there, 1 file, 2 directory (a link counts as what it points to;
// a dangling link is a file). Probes by stat and access only.
int GetPathKind(const std::string &path);
bool DirExists(const std::string &path);
bool PathExists(const std::string &path);
// A regular file (or a link to one) that this user may execute.
bool IsExecutableFile(const std::string &path);
bool HasSubdirectories(const std::string &dir);

// ---- Current directories ----

// Remembered directory of a drive letter ("X:\" stored when none). FS_PATH_NOT_FOUND
// for a letter outside A-Z, or with `verify` when the directory is gone.
std::string GetDriveDir(char letter, bool verify, int *err = nullptr);
void RememberDriveDir(const std::string &path);
// Current directory of a drive (0 = current drive, 1 = A:).
std::string GetDriveCurDir(int drive);
std::string GetDriveCurDirRemember(int drive);
int SetCurDir(const std::string &path);
int SetCurDirRemember(const std::string &path);
int SwitchToDir(const std::string &path);
int SwitchToDirRemember(const std::string &path);
// Changes to a drive or directory and writes the resulting current directory
// back into `path`. 0, 1 (CD-ROM drive unreadable) or an error number.
int ChangeDriveDir(std::string &path);

// ---- Drives and space (of the file system holding the path) ----

int QueryDriveType(int drive); // 0 = A:
int GetPathDriveType(const std::string &path);
int64_t GetDiskFreeBlocks(const std::string &path); // 512-byte units
bool GetDiskSpaceKB(const std::string &path, int64_t &freeKB, int64_t &totalKB);
bool GetDriveSpaceKB(char letter, int64_t &freeKB, int64_t &totalKB);
int64_t GetClusterSize(const std::string &path);

// ---- Names ----

// Flags: 1 extension after a dot, 2 name not empty, 4 has a folder, 8 wildcards.
int SplitPath(const std::string &path, std::string &dir, std::string &name, std::string &ext);
// Blanks removed and all dots but the last made "_" (a component without a short form).
void LongToShortName(std::string &name);
// There are no short names: both return the path unchanged.
std::string ConvertToShortPath(const std::string &path);
std::string ConvertToLongPath(const std::string &path);
// 0 when both name the same file (device and inode), else the byte order.
int CompareShortPaths(const std::string &a, const std::string &b);
// Same file by device and inode; paths that do not exist compare as text.
bool IsSamePath(const std::string &a, const std::string &b);
// True when `inner` is `outer` or one of its ancestors once both are resolved
// through links, compared by whole components, or when a folder on the way
// up from `outer` is `inner` by device and inode (a bind mount): the target
// `outer` lies inside the source `inner`.
bool ContainsPath(const std::string &outer, const std::string &inner);
void ExpandSystemRoot(std::string &path);

// ---- Files ----

using FileHandle = int32_t; // -1 = invalid
constexpr FileHandle INVALID_FILE_HANDLE = -1;

// DOS open mode: access 0 read, 1 write, 2 read and write (sharing bits are
// accepted and have no effect here). Regular files only.
FileHandle OpenFileHandle(const std::string &name, uint16_t mode, int *err = nullptr);
FileHandle CreateFileAttrs(const std::string &name, uint16_t attributes, int *err = nullptr);
FileHandle CreateFileHandle(const std::string &name, int *err = nullptr);
FileHandle CreateNewFileAttrs(const std::string &name, uint16_t attributes, int *err = nullptr);
FileHandle CreateNewFileHandle(const std::string &name, int *err = nullptr);
// Closing a handle from ReplaceFileBegin without commit abandons the new content.
int CloseFileHandle(FileHandle handle);
// A file handle with one owner: closed (a staged file dropped) when the owner
// goes, unless given up with Release(). Move-only; the one way code outside
// the layer keeps a handle open for the length of a scope.
class OwnedFileHandle {
  public:
    OwnedFileHandle() = default;
    explicit OwnedFileHandle(FileHandle handle) noexcept : handle_(handle) {}
    OwnedFileHandle(OwnedFileHandle &&other) noexcept : handle_(other.Release()) {}
    OwnedFileHandle &operator=(OwnedFileHandle &&other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    OwnedFileHandle(const OwnedFileHandle &) = delete;
    OwnedFileHandle &operator=(const OwnedFileHandle &) = delete;
    ~OwnedFileHandle() { Reset(); }

    FileHandle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_FILE_HANDLE; }
    // Gives the handle up without closing it.
    FileHandle Release() noexcept {
        const FileHandle h = handle_;
        handle_ = INVALID_FILE_HANDLE;
        return h;
    }
    // Closes the handle held (if any) and takes `handle`.
    void Reset(FileHandle handle = INVALID_FILE_HANDLE) noexcept {
        if (handle_ != INVALID_FILE_HANDLE)
            CloseFileHandle(handle_);
        handle_ = handle;
    }

  private:
    FileHandle handle_ = INVALID_FILE_HANDLE;
};
int64_t ReadFileBlock(FileHandle handle, void *buffer, int64_t count, int *err = nullptr);
int64_t ReadFileBlockLong(FileHandle handle, void *buffer, int64_t count, int *err = nullptr);
int64_t WriteFileBlock(FileHandle handle, const void *buffer, int64_t count, int *err = nullptr);
int64_t WriteFileBlockLong(FileHandle handle, const void *buffer, int64_t count,
                           int *err = nullptr);
// origin: 0 start, 1 current, 2 end; new position or -1.
int64_t SeekFile(FileHandle handle, int32_t distance, int origin);
int64_t SeekFile64(FileHandle handle, int64_t distance, int origin);
int64_t GetFilePos(FileHandle handle);
int64_t GetFileLength(FileHandle handle);
int64_t GetFileLength64(FileHandle handle);
int TruncateFileHere(FileHandle handle);
int FlushFileHandle(FileHandle handle);
uint32_t GetFileDateTime(FileHandle handle);
int SetFileDateTime(FileHandle handle, uint32_t dosStamp);
// Full-precision modification times (ns since 1970 UTC).
int64_t GetFileTimeNs(FileHandle handle);
int SetFileTimeNs(FileHandle handle, int64_t mtimeNs);
int SetPathTimeNs(const std::string &path, int64_t mtimeNs);

// Files that get their name only when complete (see FsNewFileBegin): the
// handle writes the new content, CommitStagedFile gives it its name and
// CloseFileHandle without a commit drops it. `sysErr` (may be null) receives
// the system's error of a failure, for messages that give its reason.
// A new file: FS_FILE_EXISTS when the name exists.
FileHandle StageNewFile(const std::string &name, int *sysErr = nullptr, int *err = nullptr);
// An overwrite the user agreed to: the entry is replaced at the commit.
FileHandle ReplaceFileBegin(const std::string &name, bool append, int *sysErr = nullptr,
                            int *err = nullptr);
// Links a new file in (never replacing: FS_FILE_EXISTS when the name was taken
// meanwhile) or renames a replacement over the old entry. Replacements are
// always synced first, new files with `sync`.
int CommitStagedFile(FileHandle handle, bool sync, int *sysErr = nullptr);
int ReplaceFileCommit(FileHandle handle);
// Removes temporary files that killed writers left in a folder.
int SweepStaleTemps(const std::string &dir);

uint16_t GetFileAttr(const std::string &path, int *err = nullptr); // 0 on failure
int SetFileAttr(const std::string &path, uint16_t attributes);
// Rename or move that never replaces an existing name (183); 17 across file systems.
int RenamePath(const std::string &oldPath, const std::string &newPath);
int MakeLocalDir(const std::string &path);
int RemoveLocalDir(const std::string &path);
// With `recycle` the entry goes to the Trash (5 when that fails; nothing is
// deleted then). Without it a file or link is deleted.
int EraseFile(const std::string &path, bool recycle);
// A unique name "<dir>\<prefix><hex>.TMP" in the temporary folder; the file is
// created empty. Returns the number used (0 on failure).
uint32_t MakeTempFileName(char drive, const std::string &prefix, uint32_t unique,
                          std::string &name);
bool SetDriveLabel(char letter, const std::string &label);
bool SetRootLabel(const std::string &root, const std::string &label);
bool GetDriveLabel(char letter, std::string &label);
bool GetPathLabel(const std::string &path, std::string &label);
// Creates the file (or with `dirsOnly` only its folders) and any missing
// folders on the way; each folder made is reported to the notifier.
FileHandle ForceCreateFile(const std::string &path, bool dirsOnly, int *err = nullptr);
FileHandle ForceFileDirs(const std::string &path, bool dirsOnly, int *err = nullptr);
using DirCreatedNotifier = std::function<void(const std::string &programPath)>;
void SetDirCreatedNotifier(DirCreatedNotifier notifier);

// 0 equal, 1 different (no block looked binary), 2 different and binary,
// -1 / -2 the first / second file cannot be opened or read, -3 cancelled.
// "Equal" only when both files were read to their end without error.
int CompareFilesBinary(const std::string &name1, const std::string &name2, HWND owner, bool pump,
                       bool firstBlockOnly);
// How a comparison learns that the user pressed Esc (set by the user interface).
using EscapeTest = std::function<bool(HWND owner)>;
void SetEscapeTest(EscapeTest test);
// Asks that test now; false while none is set.
bool EscapePressed(HWND owner);

// Same file by device and inode.
bool IsSameFile(const std::string &a, const std::string &b);

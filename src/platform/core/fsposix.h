// The POSIX half of the file system layer: every call that touches files by
// Linux path lives here (the program-form layer in shared/filesys converts its
// paths and calls these). Results are the program's error numbers (FsError),
// mapped from errno in one table, so callers can test 80, 183, 17 and the like.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

// Error numbers the program decides on.
enum FsErrorCode : int {
    FS_OK = 0,
    FS_FILE_NOT_FOUND = 2,
    FS_PATH_NOT_FOUND = 3,
    FS_TOO_MANY_OPEN = 4,
    FS_ACCESS_DENIED = 5,
    FS_INVALID_HANDLE = 6,
    FS_NOT_ENOUGH_MEMORY = 8,
    FS_NOT_SAME_DEVICE = 17,
    FS_NO_MORE_FILES = 18,
    FS_WRITE_PROTECT = 19,
    FS_GEN_FAILURE = 31,
    FS_SHARING_VIOLATION = 32,
    FS_NOT_SUPPORTED = 50,
    FS_FILE_EXISTS = 80,
    FS_INVALID_PARAMETER = 87,
    FS_DISK_FULL = 112,
    FS_DIR_NOT_EMPTY = 145,
    FS_ALREADY_EXISTS = 183,
    FS_FILENAME_TOO_LONG = 206,
};

// What the failed call was doing: EEXIST reads 80 on create, 183 on rename.
enum class FsCall { General, Create, Rename };

// errno -> error number. `path` (may be empty) tells a missing name (2) from a
// missing parent folder (3) for ENOENT.
int FsErrorFromErrno(int err, const std::string &path = {}, FsCall call = FsCall::General);

// DOS attribute bits.
constexpr uint16_t FA_READONLY = 0x01, FA_HIDDEN = 0x02, FA_SYSTEM = 0x04, FA_VOLUME = 0x08,
                   FA_DIRECTORY = 0x10, FA_ARCHIVE = 0x20;
// Further bits of the full attribute word.
constexpr uint16_t FA_NORMAL = 0x80, FA_REPARSE_POINT = 0x400;

// What a listing needs of one name: type by what a link points to, the link
// flag, 64-bit size, nanosecond modification time, identity.
struct FsStat {
    bool exists = false;
    bool isDir = false;     // a directory, or a link to one
    bool isRegular = false; // a regular file, or a link to one
    bool isLink = false;    // the name itself is a symbolic link
    bool brokenLink = false;
    uint64_t size = 0;
    int64_t mtimeNs = 0; // nanoseconds since 1970-01-01 UTC
    mode_t mode = 0;
    uid_t uid = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    nlink_t nlink = 0;
};
// lstat, then stat through a link. Error number, 0 on success.
int FsStatPath(const std::string &path, FsStat &st);
// The same relative to an open directory (used by directory listings).
int FsStatAt(int dirFd, const char *name, FsStat &st);

// Where a file system keeps the hidden, system and archive bits.
enum class FsAttrStore { Unknown, Fat, Ntfs, Xattr, None };
// Looks the store up for the file system holding `path` (statfs).
FsAttrStore FsAttrStoreOf(const std::string &path);

// DOS attributes of a name: read-only = no owner write bit; hidden = leading
// "." or the stored hidden bit; system and archive only from storage; the
// directory bit from the type. `store` (may be null) caches the file system's
// store across the entries of one folder; it becomes None when the file system
// turns out to keep no extended attributes, so a listing stops asking.
uint16_t FsDosAttributes(const std::string &path, const FsStat &st, FsAttrStore *store = nullptr);
// Sets the DOS attributes: read-only through the permission bits (setting it
// clears every write bit, clearing it gives the owner write back); hidden,
// system and archive through the file system's own store (FAT ioctl, ntfs
// attribute, else user.DOSATTRIB). A change of the archive bit alone is never
// written. Returns 0, or 50 when the bits cannot be stored here.
int FsSetDosAttributes(const std::string &path, uint16_t attrs);
// The stored hidden/system/archive bits only (-1 when nothing is stored).
int FsStoredDosBits(const std::string &path);

// Rename that never replaces an existing name. Order: renameat2 with
// RENAME_NOREPLACE; where the file system refuses the flag, link and unlink
// (files), else lstat and rename. A rename that changes only letter case on a
// file system where both spellings are one file goes through a temporary name
// and counts only when the new name exists with the source's inode.
// Returns 0, 183 when the target exists, 17 across file systems, or another error.
int FsRenameNoReplace(const std::string &from, const std::string &to);

// Device and inode equality (false when either is missing).
bool FsSameFile(const std::string &a, const std::string &b);

// Opens a regular file for content: FIFOs, sockets and devices are refused
// with 5 without blocking. flags: O_RDONLY / O_WRONLY / O_RDWR (plus O_NOFOLLOW
// where a name comes from outside). Returns the descriptor or -1 with `err` set.
int FsOpenRegular(const std::string &path, int flags, int &err);
// Creates (O_CREAT, with O_EXCL when `exclusive`) or truncates a regular file
// for reading and writing; an existing name that is not a regular file is refused.
int FsCreateRegular(const std::string &path, bool exclusive, int &err);

// Modification time of an open file / a path, nanoseconds since 1970 UTC.
int FsSetFdMTime(int fd, int64_t mtimeNs);
int FsSetPathMTime(const std::string &path, int64_t mtimeNs, bool followLinks = true);

// Agreed overwrite: new content goes to a temporary name beside the target and
// replaces it only when complete, so a failure leaves the old file as it was.
// A target that is a symbolic link or has several hard links must stay the
// same file (the link is what the user sees): its new content also goes to a
// temporary file beside the file the link resolves to, and only the commit
// copies it into the old file in place. With `append` the new file starts as
// a copy of the old one.
struct FsReplace {
    std::string target; // path that will be replaced (resolved for a link)
    std::string temp;   // the temporary file that receives the new content
    int fd = -1;        // the temporary file, for the caller's writes
    int targetFd = -1;  // the old file, open while it is to be written in place
};
int FsReplaceBegin(const std::string &target, bool append, FsReplace &r);
// Flushes, gives the new file the old one's mode and owner where allowed and
// renames it over the target. For a target written in place: the complete
// temporary file is copied into the old file (same inode), which is cut to
// the new length, synced and given the new file's modification time; then the
// temporary file goes. Should that copy fail part way, the error is returned
// and the temporary file is kept, as it then holds the only complete copy of
// the new content. The descriptors are closed either way.
int FsReplaceCommit(FsReplace &r);
// Closes and removes the temporary file; the target stays as it was.
void FsReplaceAbort(FsReplace &r);

// Space of the file system that holds a path (its deepest existing folder).
struct FsSpace {
    uint64_t freeBytes = 0; // available to this user
    uint64_t totalBytes = 0;
    uint64_t clusterSize = 0;
};
int FsSpaceOf(const std::string &path, FsSpace &space);

// Label of the file system holding the path, from /dev/disk/by-label.
// False when it has none. `byLabelDir` is a test seam.
bool FsLabelOf(const std::string &path, std::string &label,
               const std::string &byLabelDir = "/dev/disk/by-label");

// Resolves a path that need not exist: the deepest existing prefix through
// realpath, the rest appended as plain components. Empty on failure.
std::string FsResolvePath(const std::string &path);
// The deepest existing folder at or above a path.
std::string FsDeepestExisting(const std::string &path);

// ---- Copying: probes, links, modes and content ----

// The name itself, a link not followed (lstat): isLink set for a link, isDir
// and isRegular only for a real directory or file. Error number, 0 on success.
int FsLinkStatPath(const std::string &path, FsStat &st);
// What an open descriptor refers to.
int FsStatFd(int fd, FsStat &st);

// The text a symbolic link holds.
int FsReadLinkText(const std::string &path, std::string &text);
// Makes a symbolic link holding `text`; 80 when the name exists. `sysErr`
// (may be null) receives the system's error for messages with its reason.
int FsMakeLink(const std::string &text, const std::string &path, int *sysErr = nullptr);
// After the user agreed to replace `path`: a new link holding `text` is made
// beside it and renamed over it, so a failure leaves the old entry as it was.
int FsReplaceWithLink(const std::string &text, const std::string &path, int *sysErr = nullptr);

// After the user agreed to replace `to`: renames `from` over it in one step
// (a failure leaves both as they were).
int FsRenameReplacing(const std::string &from, const std::string &to);

// Permission bits of a path or an open file; setuid and setgid are never set.
int FsSetMode(const std::string &path, mode_t mode);
int FsSetFdMode(int fd, mode_t mode);
// Reserves `size` bytes from the current position of an open file.
int FsPreallocate(int fd, int64_t size);
// Writes an open file's data to the disk. `sysErr` (may be null) receives
// the system's error for messages that give its reason.
int FsSyncFd(int fd, int *sysErr = nullptr);

// File content copied between two descriptors in steps, so the caller can
// report progress and take a cancel between them: copy_file_range where the
// kernel offers it, else reads and writes through a large buffer. Read and
// write faults stay apart, and the system's error is kept for the message.
struct FsCopyStream {
    int64_t copied = 0;
    bool useCopyRange = true;
    std::string buffer;
};
enum class FsCopyFault { None, Read, Write };
// One step of at most `maxStep` bytes; `atEnd` set when the source is done.
FsCopyFault FsCopyStep(FsCopyStream &s, int in, int out, int64_t maxStep, bool &atEnd,
                       int &sysErr);

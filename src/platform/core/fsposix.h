// The POSIX half of the file system layer: every call that touches files by
// Linux path lives here (the program-form layer in shared/filesys converts its
// paths and calls these). Results are the program's error numbers (FsError),
// mapped from errno in one table, so callers can test 80, 183, 17 and the like.
#pragma once

#include <cstdint>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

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
// The system's words for an error number ("Permission denied", "No space
// left on device"), for messages that give the reason of a failure.
std::string FsErrorText(int err);
// The system's words for the system error a layer call handed back in its
// `sysErr` out-parameter (more exact than the error number's words).
std::string FsSystemText(int sysErr);
// The system error that says a folder holds the name a file was to get (what
// FsReplaceBegin hands back for a directory target); callers that find such
// a folder themselves hand it on the same way, and FsFolderInTheWay tells it.
extern const int kFsSysErrFolderInTheWay;
bool FsFolderInTheWay(int sysErr);

// ---- Owned descriptors and directory streams ----

// A file descriptor with one owner, closed when the owner goes. Move-only.
class FsFd {
  public:
    FsFd() = default;
    explicit FsFd(int fd) noexcept : fd_(fd) {}
    FsFd(FsFd &&other) noexcept : fd_(other.Release()) {}
    FsFd &operator=(FsFd &&other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    FsFd(const FsFd &) = delete;
    FsFd &operator=(const FsFd &) = delete;
    ~FsFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() noexcept {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and takes `fd`.
    void Reset(int fd = -1) noexcept;
    // Closes now and tells how that went: 0, or the error number of a late
    // write error the close reported (`sysErr`, may be null, the system's).
    int Close(int *sysErr = nullptr) noexcept;

  private:
    int fd_ = -1;
};

// What a directory listing says of an entry's type without a look at it.
enum class FsEntryKind : uint8_t { Unknown, Directory, Link, Other };
struct FsDirEntry {
    std::string name;
    FsEntryKind kind = FsEntryKind::Unknown;
};

// A directory stream with one owner, closed when the owner goes. Move-only.
// "." and ".." are never returned.
class FsDir {
  public:
    FsDir() = default;
    FsDir(FsDir &&other) noexcept : dir_(other.dir_), readError_(other.readError_) {
        other.dir_ = nullptr;
    }
    FsDir &operator=(FsDir &&other) noexcept;
    FsDir(const FsDir &) = delete;
    FsDir &operator=(const FsDir &) = delete;
    ~FsDir() { Close(); }

    // Opens the directory `path` (through a link, unless `noFollow`). Error
    // number: 2 or 3 for a missing folder (FsErrorFromErrno), 3 for a name
    // that is no folder, 5 and others.
    int Open(const std::string &path, bool noFollow = false);
    // Opens `name` in the directory open at `dirFd`, never through a link
    // ("." for that directory itself).
    int OpenAt(int dirFd, const char *name);
    bool IsOpen() const { return dir_ != nullptr; }
    // The stream's descriptor, for calls relative to the directory.
    int Fd() const;
    // The next entry. False at the end or after a failed read; ReadError()
    // then tells which (0 at the end, else the error number).
    bool Next(FsDirEntry &entry);
    int ReadError() const { return readError_; }
    void Close() noexcept;

  private:
    // Takes a freshly opened directory descriptor (or the error of the open).
    int Adopt(int fd, int openErr);

    DIR *dir_ = nullptr;
    int readError_ = 0;
};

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
    int64_t atimeNs = 0;
    int64_t blocks = 0; // 512-byte blocks allocated
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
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
// where a name comes from outside). Returns the descriptor, or none with `err`
// set. `st` (may be null) receives what the descriptor refers to.
FsFd FsOpenRegular(const std::string &path, int flags, int &err, FsStat *st = nullptr);
// Creates (O_CREAT, with O_EXCL when `exclusive`) or truncates a regular file
// for reading and writing; an existing name that is not a regular file is refused.
FsFd FsCreateRegular(const std::string &path, bool exclusive, int &err);

// ---- Whole files, folders and names ----

// The whole content of a regular file (links followed; a FIFO, socket or
// device is refused with 5, without blocking). Error number, 0 on success;
// `data` is empty after a failure.
int FsReadFile(const std::string &path, std::string &data);
// Writes `size` bytes at the descriptor's position, however many calls that
// takes. 0, or the error number (112 when the disk is full).
int FsWriteAll(int fd, const void *data, size_t size, int *sysErr = nullptr);
// Gives `path` the content `data` as a whole: the new content is staged
// beside it (FsReplaceBegin), synced and renamed over the old file
// (FsStagedCommit), so a reader, a failure or a kill -9 finds the old content
// or the new, never a part of it. A missing file is made. What killed
// writers left in the folder is swept away first, once per folder and run.
// Returns 0 or the error number; the old file is as it was after a failure.
int FsReplaceContent(const std::string &path, const std::string &data, int *sysErr = nullptr);

// Makes a folder with `mode` (less the umask). 80 when the name is taken
// (by whatever kind of entry), else 0 or the error number (3, 5, 19, 112).
int FsMakeDir(const std::string &path, mode_t mode, int *sysErr = nullptr);
// Removes an empty folder: 0, 145 when something is in it, or the error.
int FsRemoveDir(const std::string &path);
// Removes a name that is no folder: a file, a FIFO or a symbolic link (the
// link itself, never what it points to). A real folder is refused with 5.
int FsRemoveFile(const std::string &path);
// Truncates an open file to `length` bytes.
int FsTruncateFd(int fd, int64_t length, int *sysErr = nullptr);
// Reads up to `size` bytes from `offset` of an open file; the bytes read
// (0 at the end) or -1 with `err` set.
int64_t FsReadAt(int fd, void *data, size_t size, int64_t offset, int &err);
// Reads from the descriptor's position until `size` bytes or the end of the
// file; the bytes read, fewer than `size` with `err` set after a failure.
int64_t FsReadFull(int fd, void *data, size_t size, int &err);
// Writes from the descriptor's position; the bytes written, fewer than `size`
// with `err` set (112 when the disk is full) after a failure.
int64_t FsWriteFull(int fd, const void *data, size_t size, int &err);
// Moves an open file's position; the new position, or -1 with `err` set.
enum class FsSeekFrom { Start, Current, End };
int64_t FsSeek(int fd, int64_t offset, FsSeekFrom from, int &err);
// Closes a descriptor that has no FsFd owner (a handle of the program's own
// table): 0, or the error number of a late write error.
int FsCloseFd(int fd);
// Creates an empty file only this user may read and write, never through a
// link and never over an existing name (80 then). Error number, 0 on success.
int FsCreatePrivateFile(const std::string &path);
// Creates a new file only this user may read and write, named `prefix`
// followed by six random characters; `path` receives its name. The open
// file, or none with `err` set.
FsFd FsCreateTempFile(const std::string &prefix, std::string &path, int &err);
// Makes a new folder only this user may enter, named `prefix` followed by
// six random characters. Its path, or empty with `err` set.
std::string FsMakeTempDir(const std::string &prefix, int &err);
// Opens a device for reading and control requests, without waiting for a
// medium or a door (O_NONBLOCK). With `blockOnly` anything but a block
// device is refused with 5 (a regular file stands in for other devices in
// tests). Error number in `err`.
FsFd FsOpenDevice(const std::string &path, bool blockOnly, int &err);

// ---- Removing a folder with everything in it ----

struct FsRemoveTreeOptions {
    bool keepTop = false; // empty the folder, keep the folder itself
    // Also go into folders where another file system, or a bind mount, is
    // mounted (their mount points themselves stay, the system keeps them).
    bool crossMounts = false;
    // A folder without read, write or search permission for its owner gets
    // them before its content goes (a read-only folder still gives up its
    // content, as its attribute allows on the program's home system).
    bool forceWritable = false;
    // Told of every folder removed, by its path below the top ("a/b"; "" for
    // the top itself), children before their parents.
    std::function<void(const std::string &relative)> dirRemoved;
};
// An entry the removal left, with the reason.
struct FsNotRemoved {
    std::string path; // the Linux path
    int err = 0;      // error number (5, 32 for a mount point, ...)
    int sysErr = 0;   // the system's error, for messages
};
// Removes `path` with everything below it. Links are removed as links and
// never followed (a `path` that is itself a link is removed as a link, or
// refused with 3 under `keepTop`); folders where something else is mounted
// are left, unless `crossMounts`. An entry that cannot go does not stop the
// rest: every entry left for a reason of its own is listed in `left` (may be
// null); the folders above it stay too, without an entry of their own.
// Returns 0 when everything went, else the error of the first entry left.
int FsRemoveTree(const std::string &path, const FsRemoveTreeOptions &options,
                 std::vector<FsNotRemoved> *left = nullptr);

// Whether the folder `child` (a link not followed) is a place where another
// file system, or a second view of one (a bind mount), is mounted, as seen
// from `parent`, the folder that holds it. A walk that removes a tree leaves
// such a folder and everything in it alone. A `child` that cannot be asked
// counts as one.
bool FsOnOtherMount(const std::string &parent, const std::string &child);
// The mount points that lie strictly below the folder `dir` (resolved through
// links), from the kernel's mount table.
std::vector<std::string> FsMountsBelow(const std::string &dir);

// Whether `path` lies on a file system of the kernel's own (proc, sysfs,
// cgroup, devtmpfs and the like), which walks of the disk leave alone. A
// path that cannot be asked counts as one.
bool FsIsPseudoFileSystem(const std::string &path);

// The mount table as something to watch: the kernel marks its descriptor
// with an exceptional condition whenever a file system is mounted or
// unmounted, and reading the table to its end takes that notice.
class FsMountWatch {
  public:
    // Error number, 0 on success.
    int Open();
    int Fd() const { return fd_.Get(); }
    void TakeNotice();

  private:
    FsFd fd_;
};

// Modification time of an open file / a path, nanoseconds since 1970 UTC.
int FsSetFdMTime(int fd, int64_t mtimeNs);
int FsSetPathMTime(const std::string &path, int64_t mtimeNs, bool followLinks = true);

// ---- Files that get their final name only when complete ----
//
// New content is written into an unnamed file (O_TMPFILE) in the target's
// folder or, where the file system cannot make one, under a temporary name
// beside the target that starts with kFsTempPrefix, carries the writer's
// process id and is locked (flock) while it is written. Only the commit gives
// the content its final name, so after a crash or kill -9 every final name
// holds either what it held before or the complete new content. Nothing is
// ever written into an existing file in place.
//
// A temporary name is exactly ".qv~<pid>.<random>", the process id in
// decimal without leading zeros and the random part kFsTempRandomDigits
// lower-case hexadecimal digits; only names of exactly this form are ever
// swept.
inline constexpr const char *kFsTempPrefix = ".qv~";
inline constexpr size_t kFsTempRandomDigits = 16;
// The process id of a temporary name of that form, or -1 for any other name.
pid_t FsTempNamePid(const std::string &name);
// A fresh temporary name of that form in `dir` (a Linux path), for files the
// caller creates itself with O_EXCL; FsSweepStaleTemps removes what a killed
// run left under such a name.
std::string FsTempNameIn(const std::string &dir);

struct FsStagedFile {
    std::string target;     // the final name (Linux path)
    std::string temp;       // the temporary name; empty while the file has none
    int fd = -1;            // the new content, for the caller's writes
    bool replacing = false; // the commit replaces the existing entry
    int sysErr = 0;         // the system's error of the last failure, for messages
};
// A new file. 80 when `target` exists already (nothing is made then), else 0
// or the error of making the unnamed or temporary file (3, 5, 19, 112, 206).
// The file starts with the mode new files get (0666 less the umask).
int FsNewFileBegin(const std::string &target, FsStagedFile &f);
// An overwrite the user agreed to. The commit replaces the entry itself: a
// symbolic link is replaced as a link (the file it points to stays as it
// is), a file with several hard links only under this name, while its other
// names keep the old content. With `append` the new content starts as a copy
// of the old (read through a link). The new file takes the old regular
// file's mode and owner where allowed. A real directory is refused with 5;
// so is an entry in a sticky folder that belongs to somebody else.
int FsReplaceBegin(const std::string &target, bool append, FsStagedFile &f);
// Gives the content its final name. A new file is linked in without ever
// replacing (80 when the name was taken meanwhile); a replacement is synced
// first and renamed over the old entry. With `sync` a new file is synced too.
// Returns 0 or the error (112 for a full disk); on any failure the temporary
// file is gone and the old entry is as it was. The descriptor is closed.
int FsStagedCommit(FsStagedFile &f, bool sync);
// Closes and removes the new content; the target stays as it was.
void FsStagedAbort(FsStagedFile &f);
// Removes what killed writers left in `dir`: temporary files of this user
// that no process holds any more (their writer has ended and so has its
// lock), and temporary links of ended processes. Returns how many went.
int FsSweepStaleTemps(const std::string &dir);

// Whether `path` (which need not exist) lies in the directory `dir` or is
// it, judged by device and inode of each existing folder on the way up from
// `path`, so that links and bind mounts of `dir` are caught too.
bool FsLiesWithin(const std::string &path, const std::string &dir);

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

// The process's current directory (empty when it is gone).
std::string FsCurrentDir();
// Whether this user may read, write or search/run `path`, by its permission
// bits (access(2)); Exists asks only whether the name leads anywhere. 0 when
// allowed, else the error number (2, 3, 5, ...).
enum class FsAccess { Exists, Read, Write, Execute };
int FsCheckAccess(const std::string &path, FsAccess how);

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
// kernel offers it, else reads and writes through a large buffer. A sparse
// source (fewer blocks than its size needs) is copied by its data regions
// (SEEK_DATA / SEEK_HOLE), so its holes stay holes. Read and write faults
// stay apart, and the system's error is kept for the message.
struct FsCopyStream {
    int64_t copied = 0;    // bytes of the source passed, holes included
    int64_t outOffset = 0; // where the source's first byte goes in the target (appending)
    int64_t dataEnd = -1;  // end of the data region being copied (sparse sources)
    int sparse = -1;       // -1 not decided yet (the source is looked at), 0 no, 1 yes
    // The size the source had when it was opened (-1 unknown): a copy that
    // has reached it ends without asking the source once more; a source that
    // grew meanwhile is the caller's to notice (its size changed).
    int64_t expectedSize = -1;
    bool useCopyRange = true;
    std::unique_ptr<char[]> buffer; // for reads and writes, grown as the data asks
    size_t bufferSize = 0;
};
enum class FsCopyFault { None, Read, Write };
// Whether a source is sparse: it has fewer blocks than its size needs.
inline bool FsLooksSparse(const FsStat &st) {
    return st.isRegular && st.size > 0 && uint64_t(st.blocks) * 512 < st.size;
}
// One step of at most `maxStep` bytes; `atEnd` set when the source is done
// (a sparse copy then has its final length). The descriptors' positions are
// not used: the stream keeps its own offsets.
FsCopyFault FsCopyStep(FsCopyStream &s, int in, int out, int64_t maxStep, bool &atEnd, int &sysErr);

// ---- Metadata a copy carries over ----

// What could not be kept (bits of FsCopyMetadata's result).
enum FsKeepBits : unsigned {
    FS_LOST_MODE = 1,   // the permission bits
    FS_LOST_OWNER = 2,  // owner or group
    FS_LOST_TIMES = 4,  // access and modification times
    FS_LOST_XATTRS = 8, // extended attributes
    FS_LOST_ACL = 16,   // access control lists
    FS_LOST_SETID = 32, // set-user-ID or set-group-ID bit (never copied)
};
// Gives `dst` what `cp -a` keeps of `src` (both open descriptors of files or
// directories): the owner where allowed, the permission bits without setuid
// and setgid, extended attributes (user and, where the user may, the other
// namespaces; never a security label) and ACLs, then the access and
// modification times to the nanosecond. Returns the FS_LOST_* bits of what
// the target did not take; with `verify` the target is also looked at
// afterwards, since some file systems accept a mode or owner they cannot keep.
// `srcStat` and `dstOwner` (may be null) are what the caller already knows
// of the source, and of the target's owner and group.
unsigned FsCopyMetadata(int src, int dst, bool verify = false, const FsStat *srcStat = nullptr,
                        const FsStat *dstOwner = nullptr);
// The same for two directories by path, with the times `before` holds (a
// directory's own times change while a move empties it). A source folder
// that cannot be opened still gives its mode and times.
unsigned FsCopyDirMetadata(const std::string &src, const std::string &dst, const FsStat &before);

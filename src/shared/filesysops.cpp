// File system layer, second half: file handles, attributes and times,
// rename, folders, delete (to the Trash on request), temporary names, labels,
// creating a file with its folders, and the byte-by-byte comparison.
// A file handle is the Linux descriptor.
#include "shared/filesys.h"

#include "platform/core/drives.h"
#include "platform/core/fstrash.h"
#include "platform/core/locations.h"
#include "shared/fslayerstate.h"
#include "shared/numdate.h"
#include "shared/progpath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keyed by descriptor number. An entry lives from KeepStaged until CommitStagedFile or
// CloseFileHandle erases it. It must not outlive the descriptor: the kernel reuses numbers, and a
// leftover entry would make closing a later, ordinary handle abort a staged file.
std::map<FileHandle, FsStagedFile> gStaged; // handles of files not yet under their names
DirCreatedNotifier gDirCreated;
EscapeTest gEscapeTest;

constexpr int64_t kCompareBlock = 32768;

// Callers return FsError straight after a false result, so they rely on FsToLinux having set it.
bool ToLinux(const std::string &path, std::string &linux) {
    return FsToLinux(path, linux);
}

// Byte values 0 to 6 count as binary; bell, TAB, line feed and everything above pass. The cast to
// unsigned matters: with a signed char, bytes from 0x80 up would be negative and count as binary.
// An empty block is not binary.
bool LooksBinary(const char *p, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if ((unsigned char)p[i] < 7)
            return true;
    return false;
}

} // namespace

// ---- Handles ----

FileHandle OpenFileHandle(const std::string &name, uint16_t mode, int *err) {
    std::string linux;
    if (!ToLinux(name, linux))
        return Reported(INVALID_FILE_HANDLE, err);
    int flags;
    // Only the low four bits select the access, so sharing bits above them drop out: 0x42 gives 2
    // and opens for reading and writing. Values 3 to 15 are refused.
    switch (mode & 0x0F) {
    case 0:
        flags = O_RDONLY;
        break;
    case 1:
        flags = O_WRONLY;
        break;
    case 2:
        flags = O_RDWR;
        break;
    default:
        FsError = FS_INVALID_PARAMETER;
        return Reported(INVALID_FILE_HANDLE, err);
    }
    int callErr = 0;
    FsFd fd = FsOpenRegular(linux, flags, callErr);
    FsError = callErr;
    // Release takes the descriptor out of its scoped owner; from here on the caller must close it
    // with CloseFileHandle.
    return Reported(fd.Release(), err);
}

namespace {
FileHandle CreateWith(const std::string &name, uint16_t attributes, bool exclusive) {
    std::string linux;
    if (!ToLinux(name, linux))
        return INVALID_FILE_HANDLE;
    int err = 0;
    FsFd fd = FsCreateRegular(linux, exclusive, err);
    FsError = err;
    // The archive bit alone does not trigger a store, but it is stored along with any of the other
    // three. The handle is returned even when storing fails, so a valid handle can come with a
    // nonzero error number.
    if (fd && (attributes & (FA_READONLY | FA_HIDDEN | FA_SYSTEM)))
        FsError = FsSetDosAttributes(linux, attributes &
                                                (FA_READONLY | FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE));
    return fd.Release();
}
} // namespace

FileHandle CreateFileAttrs(const std::string &name, uint16_t attributes, int *err) {
    return Reported(CreateWith(name, attributes, false), err);
}
FileHandle CreateFileHandle(const std::string &name, int *err) {
    return Reported(CreateWith(name, 0, false), err);
}
FileHandle CreateNewFileAttrs(const std::string &name, uint16_t attributes, int *err) {
    return Reported(CreateWith(name, attributes, true), err);
}
FileHandle CreateNewFileHandle(const std::string &name, int *err) {
    return Reported(CreateWith(name, 0, true), err);
}

// Staged handles are looked up first, because closing one means dropping its unfinished content.
// That path reports success; other handles return the result of the close itself.
int CloseFileHandle(FileHandle handle) {
    auto it = gStaged.find(handle);
    if (it != gStaged.end()) {
        FsStagedAbort(it->second);
        gStaged.erase(it);
        FsError = 0;
        return FsError;
    }
    FsError = FsCloseFd(handle);
    return FsError;
}

int64_t ReadFileBlock(FileHandle handle, void *buffer, int64_t count, int *err) {
    int callErr = 0;
    // A count of zero or less never reaches the descriptor and gives 0 with no error. The test
    // also keeps a negative count from turning into a huge size_t.
    const int64_t done = count > 0 ? FsReadFull(handle, buffer, size_t(count), callErr) : 0;
    FsError = callErr;
    return Reported(done, err);
}

int64_t ReadFileBlockLong(FileHandle handle, void *buffer, int64_t count, int *err) {
    // The inner call gets no err pointer but leaves its error in FsError, from where Reported
    // copies it to the caller.
    return Reported(ReadFileBlock(handle, buffer, count), err);
}

int64_t WriteFileBlock(FileHandle handle, const void *buffer, int64_t count, int *err) {
    int callErr = 0;
    const int64_t done = count > 0 ? FsWriteFull(handle, buffer, size_t(count), callErr) : 0;
    FsError = callErr;
    return Reported(done, err);
}

int64_t WriteFileBlockLong(FileHandle handle, const void *buffer, int64_t count, int *err) {
    return Reported(WriteFileBlock(handle, buffer, count), err);
}

int64_t SeekFile64(FileHandle handle, int64_t distance, int origin) {
    // Checked before the mapping below, which would otherwise treat every value except 0 and 1 as
    // the end of the file.
    if (origin < 0 || origin > 2) {
        FsError = FS_INVALID_PARAMETER;
        return -1;
    }
    const FsSeekFrom from = origin == 0   ? FsSeekFrom::Start
                            : origin == 1 ? FsSeekFrom::Current
                                          : FsSeekFrom::End;
    int err = 0;
    const int64_t pos = FsSeek(handle, distance, from, err);
    FsError = err;
    return pos;
}

int64_t SeekFile(FileHandle handle, int32_t distance, int origin) {
    return SeekFile64(handle, distance, origin);
}

int64_t GetFilePos(FileHandle handle) {
    // A seek by zero from the current position reports the offset without moving it; a failure
    // gives -1.
    return SeekFile64(handle, 0, 1);
}

int64_t GetFileLength64(FileHandle handle) {
    FsStat st;
    FsError = FsStatFd(handle, st);
    // An empty file and a failed query both give 0; only FsError tells them apart.
    return FsError == 0 ? int64_t(st.size) : 0;
}

int64_t GetFileLength(FileHandle handle) {
    return GetFileLength64(handle);
}

// Cuts or extends the file to the current position, so callers seek first. A failed seek returns
// its own error and the length stays as it was.
int TruncateFileHere(FileHandle handle) {
    int err = 0;
    const int64_t pos = FsSeek(handle, 0, FsSeekFrom::Current, err);
    FsError = pos < 0 ? err : FsTruncateFd(handle, pos);
    return FsError;
}

int FlushFileHandle(FileHandle handle) {
    FsError = FsSyncFd(handle);
    return FsError;
}

uint32_t GetFileDateTime(FileHandle handle) {
    FsStat st;
    FsError = FsStatFd(handle, st);
    if (FsError != 0)
        return 0;
    struct timespec ts;
    ts.tv_sec = time_t(st.mtimeNs / 1000000000);
    ts.tv_nsec = long(st.mtimeNs % 1000000000);
    // Division rounds towards zero, so a time before 1970 leaves a negative remainder, while a
    // timespec needs 0 to 999999999. For -1.5 s the split gives -1 and -500000000, corrected to -2
    // s and 500000000 ns.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        --ts.tv_sec;
    }
    return TimespecToDosStamp(ts);
}

int SetFileDateTime(FileHandle handle, uint32_t dosStamp) {
    // Widened to 64 bits before multiplying, since the nanosecond count would overflow 32 bits.
    // Only whole seconds are taken from the stamp.
    FsError = FsSetFdMTime(handle, int64_t(DosStampToTimespec(dosStamp).tv_sec) * 1000000000);
    return FsError;
}

int64_t GetFileTimeNs(FileHandle handle) {
    FsStat st;
    FsError = FsStatFd(handle, st);
    return FsError == 0 ? st.mtimeNs : 0;
}

int SetFileTimeNs(FileHandle handle, int64_t mtimeNs) {
    FsError = FsSetFdMTime(handle, mtimeNs);
    return FsError;
}

int SetPathTimeNs(const std::string &path, int64_t mtimeNs) {
    std::string linux;
    if (ToLinux(path, linux))
        FsError = FsSetPathMTime(linux, mtimeNs);
    return FsError;
}

namespace {

// Shared end of StageNewFile and ReplaceFileBegin: stores a copy of the record under its
// descriptor, which becomes the handle. On failure nothing is stored. The system error is passed
// on in both cases.
FileHandle KeepStaged(FsStagedFile &f, int err, int *sysErr) {
    FsError = err;
    if (sysErr)
        *sysErr = f.sysErr;
    if (err != 0 || f.fd < 0)
        return INVALID_FILE_HANDLE;
    FileHandle h = f.fd;
    gStaged[h] = f;
    return h;
}

} // namespace

FileHandle StageNewFile(const std::string &name, int *sysErr, int *err) {
    std::string linux;
    // A path without a Linux form returns before staging starts and leaves sysErr untouched, so
    // callers should initialise it.
    if (!ToLinux(name, linux))
        return Reported(INVALID_FILE_HANDLE, err);
    FsStagedFile f;
    const int beginErr = FsNewFileBegin(linux, f);
    return Reported(KeepStaged(f, beginErr, sysErr), err);
}

FileHandle ReplaceFileBegin(const std::string &name, bool append, int *sysErr, int *err) {
    std::string linux;
    if (!ToLinux(name, linux))
        return Reported(INVALID_FILE_HANDLE, err);
    FsStagedFile f;
    const int beginErr = FsReplaceBegin(linux, append, f);
    return Reported(KeepStaged(f, beginErr, sysErr), err);
}

// Works once per handle: the entry is erased whether or not the commit succeeded, so a failed
// commit cannot be repeated, and a second call returns FS_INVALID_HANDLE.
int CommitStagedFile(FileHandle handle, bool sync, int *sysErr) {
    auto it = gStaged.find(handle);
    if (it == gStaged.end()) {
        FsError = FS_INVALID_HANDLE;
        return FsError;
    }
    FsError = FsStagedCommit(it->second, sync);
    // Must come before the erase, which destroys the record holding this value.
    if (sysErr)
        *sysErr = it->second.sysErr;
    gStaged.erase(it);
    return FsError;
}

int ReplaceFileCommit(FileHandle handle) {
    CommitStagedFile(handle, true);
    return FsError;
}

int SweepStaleTemps(const std::string &dir) {
    std::string linux;
    return ToLinux(dir, linux) ? FsSweepStaleTemps(linux) : 0;
}

// ---- Attributes, rename, folders, delete ----

uint16_t GetFileAttr(const std::string &path, int *err) {
    std::string linux;
    FsStat st;
    if (!FsStatProgramPath(path, linux, st))
        return Reported(0, err);
    FsError = 0;
    // Keeps the six DOS attribute bits; the link flag lies outside them and is added afterwards.
    uint16_t a = FsDosAttributes(linux, st) & 0x3F;
    if (st.isLink)
        a |= FA_REPARSE_POINT;
    // Zero is the failure result, so an entry with no bits set is reported as FA_NORMAL.
    return Reported(a ? a : FA_NORMAL, err);
}

int SetFileAttr(const std::string &path, uint16_t attributes) {
    std::string linux;
    if (ToLinux(path, linux))
        FsError = FsSetDosAttributes(linux, attributes &
                                                (FA_READONLY | FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE));
    return FsError;
}

int RenamePath(const std::string &oldPath, const std::string &newPath) {
    std::string from, to;
    // The second path is translated only when the first succeeded, so the error returned belongs
    // to the first path that failed.
    if (ToLinux(oldPath, from) && ToLinux(newPath, to))
        FsError = FsRenameNoReplace(from, to);
    return FsError;
}

int MakeLocalDir(const std::string &path) {
    std::string linux;
    if (ToLinux(path, linux))
        FsError = FsMakeDir(linux, 0777);
    return FsError;
}

int RemoveLocalDir(const std::string &path) {
    std::string linux;
    if (!ToLinux(path, linux))
        return FsError;
    FsStat st;
    // The name itself is examined, not its target, because removing a directory fails on a
    // symbolic link. If this look fails, FsRemoveDir below supplies the error.
    if (FsLinkStatPath(linux, st) == 0 && st.isLink) {
        // A link to a folder: the link is what goes.
        FsError = FsRemoveFile(linux);
        return FsError;
    }
    FsError = FsRemoveDir(linux);
    return FsError;
}

int EraseFile(const std::string &path, bool recycle) {
    std::string linux;
    if (!ToLinux(path, linux))
        return FsError;
    // Returns even when the move fails, so a request for the Trash never falls through to
    // permanent deletion.
    if (recycle) {
        FsError = FsMoveToTrash(linux);
        return FsError;
    }
    FsError = FsRemoveFile(linux);
    return FsError;
}

// The drive argument is ignored. The folder is kept in two forms: the Linux one to create the
// file, the program one for the name handed back.
uint32_t MakeTempFileName(char, const std::string &prefix, uint32_t unique, std::string &name) {
    std::string dir = PrivateTempDir();
    if (dir.empty()) {
        FsError = FS_ACCESS_DENIED;
        return 0;
    }
    std::string pre = prefix.substr(0, 3);
    auto nameFor = [&](uint32_t n) {
        char hex[16];
        // Upper-case hex without padding, from the low 16 bits: 0x1A gives "1A.TMP" after a prefix
        // of at most three bytes.
        std::snprintf(hex, sizeof hex, "%X.TMP", unsigned(n & 0xFFFF));
        return pre + hex;
    };
    std::string progDir = LinuxToProgram(dir);
    AppendBackslash(progDir);
    // With a number given, the name is only composed; no file is created and none is looked for.
    if (unique != 0) {
        name = progDir + nameFor(unique);
        FsError = 0;
        return unique & 0xFFFF;
    }
    static std::mt19937 gen(std::random_device{}());
    uint32_t start = gen() % 0xFFFF + 1;
    for (uint32_t k = 0; k < 0xFFFF; ++k) {
        // Walks through 1 to 65535 once from a random start, leaving out 0 because it means
        // failure. From a start of 65535, k = 0 gives 65535 and k = 1 wraps to 1.
        uint32_t n = (start + k - 1) % 0xFFFF + 1;
        std::string file = dir + "/" + nameFor(n);
        const int err = FsCreatePrivateFile(file);
        if (err == 0) {
            name = progDir + nameFor(n);
            FsError = 0;
            return n;
        }
        // Only a taken name is worth another try; any other error would be likely to repeat for
        // the remaining numbers.
        if (err != FS_FILE_EXISTS) {
            FsError = err;
            return 0;
        }
    }
    FsError = FS_FILE_EXISTS;
    return 0;
}

// ---- Labels ----

bool SetDriveLabel(char, const std::string &) {
    // Relabelling a mounted Linux file system needs tools and privileges
    // the program does not use.
    FsError = FS_NOT_SUPPORTED;
    return false;
}

bool SetRootLabel(const std::string &, const std::string &) {
    FsError = FS_NOT_SUPPORTED;
    return false;
}

bool GetPathLabel(const std::string &path, std::string &label) {
    label.clear();
    // A path such as "\dir" names neither a drive nor a share, so it has no label and that is no
    // error. "\\server\share" goes on.
    if (!path.empty() && path[0] == '\\' && !(path.size() > 1 && path[1] == '\\')) {
        FsError = 0;
        return false;
    }
    std::string linux;
    if (!ToLinux(path, linux))
        return false;
    FsError = 0;
    // A missing label returns false with FsError 0, unlike a path that cannot be translated.
    if (!FsLabelOf(linux, label))
        return false;
    // Only ASCII letters are lowered, so the bytes of UTF-8 characters stay intact.
    for (char &c : label)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return true;
}

bool GetDriveLabel(char letter, std::string &label) {
    return GetPathLabel(std::string(1, letter) + ":\\", label);
}

// ---- Creating a file with its folders ----

void SetDirCreatedNotifier(DirCreatedNotifier notifier) {
    gDirCreated = std::move(notifier);
}

// Tries the plain operation first and makes folders only after FS_PATH_NOT_FOUND. With dirsOnly
// the result is 0, which is no handle opened here and must not be closed; success shows in err
// alone.
FileHandle ForceCreateFile(const std::string &path, bool dirsOnly, int *err) {
    std::string abs = FsAbsolutePath(path);
    // The loop below makes a folder only where a backslash follows its name, so the closing one
    // decides: "c:\a\b\" makes both a and b, "c:\a\b" only a. A bare root already ends in its own.
    if (!path.empty() && path.back() == '\\' && abs.size() > RootLength(abs))
        abs += '\\';
    FileHandle h = 0;
    int state;
    if (dirsOnly) {
        state = DirExists(abs) ? 0 : FS_PATH_NOT_FOUND;
        FsError = state;
    } else {
        h = CreateFileHandle(abs);
        state = FsError;
    }
    if (state != FS_PATH_NOT_FOUND)
        return Reported(h, err);
    // Drops the error of the first try, so that dirsOnly does not report it when no folder needs
    // making.
    FsError = 0;
    // Starts after the root, which cannot be made, and goes from the top down since each folder
    // needs its parent. For "c:\a\b\f.txt" the prefixes are "c:\a" and "c:\a\b".
    for (size_t i = RootLength(abs); i < abs.size(); ++i) {
        if (abs[i] != '\\')
            continue;
        std::string prefix = abs.substr(0, i);
        if (DirExists(prefix))
            continue;
        MakeLocalDir(prefix);
        if (FsError != 0)
            break; // the levels below cannot be made either; FsError says why
        if (gDirCreated)
            gDirCreated(prefix);
    }
    if (dirsOnly)
        return Reported(0, err);
    return Reported(CreateFileHandle(abs), err);
}

FileHandle ForceFileDirs(const std::string &path, bool dirsOnly, int *err) {
    return Reported(ForceCreateFile(path, dirsOnly), err);
}

// ---- Comparing two files ----

void SetEscapeTest(EscapeTest test) {
    gEscapeTest = std::move(test);
}

bool EscapePressed(HWND owner) {
    // An empty function tests false, which keeps it from being called; calling it would throw.
    return gEscapeTest && gEscapeTest(owner);
}

// Reads both files in step, one block each, until the answer is settled. The owned handles close
// both files on every return.
int CompareFilesBinary(const std::string &name1, const std::string &name2, HWND owner, bool pump,
                       bool firstBlockOnly) {
    OwnedFileHandle f1(OpenFileHandle(name1, 0));
    if (!f1)
        return -1;
    OwnedFileHandle f2(OpenFileHandle(name2, 0));
    if (!f2)
        return -2;
    std::string b1(size_t(kCompareBlock), '\0'), b2(size_t(kCompareBlock), '\0');
    bool equal = true, binary = false, cancelled = false, full;
    int result = 0;
    int64_t blocks = 0;
    do {
        int readErr = 0;
        int64_t n1 = FsReadFull(f1.Get(), b1.data(), kCompareBlock, readErr);
        const bool firstFailed = readErr != 0;
        // Skipped after a failed first read, so that readErr keeps the first file's error and the
        // result becomes -1 rather than -2.
        int64_t n2 = firstFailed ? 0 : FsReadFull(f2.Get(), b2.data(), kCompareBlock, readErr);
        if (readErr != 0) {
            // A read error never counts as equal.
            FsError = readErr;
            result = firstFailed ? -1 : -2;
            break;
        }
        // The lengths are compared first, so memcmp runs only when both blocks hold n1 valid
        // bytes.
        if (n1 != n2 || std::memcmp(b1.data(), b2.data(), size_t(n1)) != 0)
            equal = false;
        // With firstBlockOnly, only the first block of each file can mark the pair as binary.
        if (!binary && (!firstBlockOnly || blocks == 0))
            binary = LooksBinary(b1.data(), n1) || LooksBinary(b2.data(), n2);
        ++blocks;
        // The user is asked every 4 blocks (128 KB) when messages are pumped, otherwise every 16
        // (512 KB).
        if (pump && blocks % 4 == 0) {
            ProcessMessages();
            cancelled = gEscapeTest && gEscapeTest(owner);
        } else if (!pump && blocks % 16 == 0) {
            cancelled = gEscapeTest && gEscapeTest(owner);
        }
        // One full block is enough to go on, as the files may differ in length. With 40000 and
        // 32768 bytes and the same first block, round two reads 7232 and 0 bytes, finds the
        // difference and ends the loop. Equal files of exactly 32768 bytes take a second, empty
        // round.
        full = n1 == kCompareBlock || n2 == kCompareBlock;
        // Equality wins over binary content. The loop stops early only at 2, which no later block
        // can change; after 1, a later block may still look binary.
        result = equal ? 0 : (binary ? 2 : 1);
    } while ((equal || !binary) && full && !cancelled);
    if (cancelled)
        return -3;
    if (result >= 0)
        FsError = 0;
    return result;
}

// File system layer, first half: path conversion, directory searches,
// existence probes, the layer's current directories, drive and space
// questions and name helpers. File and directory operations are in
// filesysops.cpp.
#include "shared/filesys.h"

#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "platform/core/linuxpath.h"
#include "shared/casefold.h"
#include "shared/fslayerstate.h"
#include "shared/numdate.h"
#include "shared/progpath.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Turns program-style paths (drive letters, shares, backslashes) into absolute, folded text, has
// that converted to Linux paths, and answers file system questions on the result. Most calls run
// FsAbsolutePath, then FsToLinux, then a stat or directory read. Relative paths are resolved
// against gCurDir and the per-letter gDriveDirs, which SetCurDir and its relatives update.
// Searches keep their position in an FsFindState held by the caller's TFindEntry. Failures are
// left in the global FsError, which the low-level helpers do not clear on success, so callers
// reset it themselves.
int FsError = 0;
bool LongNamesOn = true;
bool FileSystemReady = false;

namespace {

// Indexed by letter minus 'A'. An empty string means nothing is remembered yet, and readers then
// use the drive's root.
std::array<std::string, 26> gDriveDirs; // remembered directory per letter
// Empty until first use. CurrentDir fills it, so read it through that function unless it has
// surely been set.
std::string gCurDir;                    // the layer's current directory

char UpperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
// A root length one past the end of the text also counts, which covers a root written without its
// closing separator.
bool IsRoot(const std::string &abs) {
    size_t r = RootLength(abs);
    return r != 0 && (r == abs.size() || (r == abs.size() + 1));
}

// Folds "." and ".." and doubled separators below the root.
std::string Normalise(const std::string &abs) {
    // "C:\a\.\b\..\c" becomes "C:\a\c". A ".." with nothing left to remove is dropped, so the
    // result cannot climb above the root, and a trailing separator below the root disappears.
    size_t rootLen = RootLength(abs);
    std::string root = abs.substr(0, rootLen);
    if (!root.empty() && root.back() != '\\')
        root += '\\';
    std::vector<std::string> parts;
    size_t i = rootLen;
    // The bound includes abs.size() so that the last component is handled even when it is empty; a
    // root length beyond the text skips the loop.
    while (i <= abs.size()) {
        size_t j = abs.find('\\', i);
        if (j == std::string::npos)
            j = abs.size();
        std::string c = abs.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    std::string out = root;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            out += '\\';
        out += parts[k];
    }
    return out;
}

// Takes the process directory on first use and falls back to "C:\" when that is unavailable or has
// no program form. The reference is to gCurDir itself, so its text changes with the next
// SetCurDir.
const std::string &CurrentDir() {
    if (gCurDir.empty()) {
        const std::string cwd = FsCurrentDir();
        gCurDir = !cwd.empty() ? LinuxToProgram(cwd) : std::string("C:\\");
        if (gCurDir.empty())
            gCurDir = "C:\\";
    }
    return gCurDir;
}

// Directory used for "x:" and "x:name": the current directory when it is on
// that drive, else the drive's remembered one.
std::string DriveBase(char letter) {
    const std::string &cur = CurrentDir();
    if (HasDrivePrefix(cur) && UpperLetter(cur[0]) == UpperLetter(letter))
        return cur;
    // The letter must be A to Z in either case, because it becomes an array index without a check
    // here.
    const std::string &d = gDriveDirs[size_t(UpperLetter(letter) - 'A')];
    if (!d.empty())
        return d;
    return std::string(1, UpperLetter(letter)) + ":\\";
}

// Division truncates toward zero, so times before 1970 need the nanoseconds brought back into
// range: -1 ns first gives 0 s and -1 ns, then -1 s and 999999999 ns.
timespec TimespecFromNs(int64_t ns) {
    timespec ts{};
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        --ts.tv_sec;
    }
    return ts;
}

// Windows-style wildcard match on folded text: "*" any run, "?" one
// character; "x.*" also matches "x", "x." matches names without a dot.
bool Glob(const char *p, const char *n) {
    const char *starP = nullptr, *starN = nullptr;
    while (*n) {
        if (*p == '*') {
            // Remembers the text after the star and where its run began. Only the latest star is
            // needed for backtracking.
            starP = ++p;
            starN = n;
        } else if (*p == '?' || *p == *n) {
            bool q = *p == '?';
            ++p;
            // A byte from 0xC0 up starts a multi-byte UTF-8 character; its continuation bytes are
            // skipped too, so "?" takes a whole character and not one byte.
            if (q && (unsigned char)*n >= 0xC0) {
                ++n;
                while ((unsigned char)*n >= 0x80 && (unsigned char)*n < 0xC0)
                    ++n;
            } else {
                ++n;
            }
        } else if (starP) {
            // On a mismatch the last star swallows one more byte and matching restarts behind it.
            // For "*ab" on "aab" the first try fails at the second "a", and the retry from there
            // succeeds.
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so whatever remains of the pattern may only be stars.
    while (*p == '*')
        ++p;
    return *p == 0;
}

// The pattern must already be folded; the name is folded here. The plain match is tried first, and
// the two dot rules only add matches: "x.*" is retried as "x", and "x." as "x" when the name has
// no dot.
bool MatchPattern(const std::string &foldedPattern, const std::string &name) {
    const std::string &p = foldedPattern;
    if (p == "*" || p == "*.*")
        return true;
    std::string n = FoldCase(name);
    if (Glob(p.c_str(), n.c_str()))
        return true;
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0)
        return Glob(p.substr(0, p.size() - 2).c_str(), n.c_str());
    if (p.size() >= 2 && p.back() == '.' && n.find('.') == std::string::npos)
        return Glob(p.substr(0, p.size() - 1).c_str(), n.c_str());
    return false;
}

// The mask permits attributes and does not demand them: an entry fails if it has one of the six
// low bits that the mask lacks. Attribute 0x12 with mask 0x10 leaves 0x02 and is refused, while an
// entry with no bits passes every mask.
bool Passes(uint8_t attr, uint16_t mask) {
    return (attr & 0x3F & ~mask) == 0;
}

// Leaves PassOver and Search alone, since a running search still needs both in the same entry.
void FillEntry(TFindEntry &e, const std::string &name, const FsStat &st, uint16_t attrs) {
    e.Name = name;
    e.Attr = uint8_t(attrs & 0x3F);
    e.AttrWord = uint16_t(e.Attr | (st.isLink ? FA_REPARSE_POINT : 0));
    if (e.AttrWord == 0)
        e.AttrWord = FA_NORMAL;
    e.Size = st.isDir ? 0 : st.size;
    e.MTimeNs = st.mtimeNs;
    const timespec mtime = TimespecFromNs(st.mtimeNs);
    const int64_t fileTime = TimespecToFileTime(mtime);
    // Times before the file time epoch come out negative and would wrap to huge unsigned values,
    // so they become 0.
    e.FileTime = fileTime < 0 ? 0 : uint64_t(fileTime);
    e.Time = TimespecToDosStamp(mtime);
    e.ShortName.clear();
    e.IsLink = st.isLink;
}

} // namespace

// The state of one search.
struct FsFindState {
    FsDir dir;
    std::string linuxDir;
    std::string pattern; // folded
    uint16_t mask = 0;
    int phase = 0; // 0 ".", 1 "..", 2 directory entries
    bool ended = false;
    int readError = 0; // error number of a failed directory read, which ends the search early
    // One value serves the whole search and is handed by pointer to each attribute query.
    FsAttrStore store = FsAttrStore::Unknown;
};

namespace {

// Advances the search to the next entry that passes pattern and mask. The contents of e count only
// when this returns true, as a refused "." or ".." may already have overwritten them.
bool NextMatch(FsFindState &s, TFindEntry &e) {
    while (!s.ended) {
        std::string name;
        FsStat st;
        if (s.phase < 2) {
            name = s.phase == 0 ? "." : "..";
            // Advanced before any test, so that each "continue" below moves on instead of trying
            // the same name again.
            ++s.phase;
            if (!MatchPattern(s.pattern, name))
                continue;
            std::string target = name == ".." ? LinuxParentOf(s.linuxDir) : s.linuxDir;
            if (FsStatPath(target, st) != 0)
                continue;
            FillEntry(e, name, st, FA_DIRECTORY);
            if (Passes(e.Attr, s.mask))
                return true;
            continue;
        }
        FsDirEntry d;
        // False means either the end of the directory or a failed read; the saved error number
        // tells them apart for the callers.
        if (!s.dir.Next(d)) {
            s.readError = s.dir.ReadError();
            s.ended = true;
            break;
        }
        name = std::move(d.name);
        if (!MatchPattern(s.pattern, name))
            continue;
        // Decided from the name and kind alone, before the entry is touched by a stat.
        if (d.kind == FsEntryKind::Other && e.PassOver && e.PassOver(name))
            continue;
        if (FsStatAt(s.dir.Fd(), name.c_str(), st) != 0)
            continue; // removed while we looked
        uint16_t attrs = FsDosAttributes(LinuxJoin(s.linuxDir, name), st, &s.store);
        if (!Passes(uint8_t(attrs), s.mask))
            continue;
        FillEntry(e, name, st, attrs);
        return true;
    }
    return false;
}

} // namespace

// Forgets all directories, so the next CurrentDir call reads the process directory afresh.
void DeclareWin32Functions() {
    for (auto &d : gDriveDirs)
        d.clear();
    gCurDir.clear();
    FileSystemReady = true;
}

void ExitFileSystem() {
    for (auto &d : gDriveDirs)
        d.clear();
    FileSystemReady = false;
}

bool IsWin32Available() {
    return true;
}
void SetLongNames(bool) {
    LongNamesOn = true;
}

// With "D:\src" as the base of drive D, "D:a\..\b" gives "D:\src\b". An empty path means the
// current directory here, whereas FsToLinux refuses it.
std::string FsAbsolutePath(const std::string &path) {
    if (path.empty())
        return CurrentDir();
    std::string abs;
    if (HasDrivePrefix(path)) {
        if (path.size() >= 3 && path[2] == '\\')
            abs = path;
        else
            abs = JoinPath(DriveBase(path[0]), path.substr(2));
    } else if (IsUncPath(path)) {
        abs = path;
    } else if (path[0] == '\\') {
        // A path such as "\x" keeps the drive or share of the current directory and replaces the
        // rest.
        abs = CurrentDir().substr(0, RootStemLength(CurrentDir())) + path;
    } else {
        abs = JoinPath(CurrentDir(), path);
    }
    return Normalise(abs);
}

// "a/../../b" becomes "b": leading ".." cannot escape, and the three characters of "C:\" are cut
// off again at the end. A name that folds away entirely gives an empty string.
std::string FoldRelativeName(const std::string &name) {
    std::string s = name;
    std::replace(s.begin(), s.end(), '/', '\\');
    // Below a root of its own, whatever the name begins with.
    return Normalise("C:\\" + s).substr(3);
}

// Success sets only *err and leaves FsError at its former value, so a caller that reports through
// FsError must clear it.
bool FsToLinux(const std::string &programPath, std::string &linuxPath, int *err) {
    if (programPath.empty()) { // never "the current folder" by accident
        FsError = FS_PATH_NOT_FOUND;
        return Reported(false, err);
    }
    std::string abs = FsAbsolutePath(programPath);
    if (!ProgramToLinux(abs, linuxPath)) {
        FsError = FS_PATH_NOT_FOUND;
        return Reported(false, err);
    }
    if (err != nullptr)
        *err = FS_OK;
    return true;
}

// linuxPath is already filled in when the stat itself fails, so a caller can still use it for an
// object that does not exist.
bool FsStatProgramPath(const std::string &programPath, std::string &linuxPath, FsStat &st,
                       int *err) {
    if (!FsToLinux(programPath, linuxPath))
        return Reported(false, err);
    int rc = FsStatPath(linuxPath, st);
    if (rc != 0)
        FsError = rc;
    if (err != nullptr)
        *err = rc;
    return rc == 0;
}

// ---- Searching ----

int FindFirstEntry(const std::string &pattern, uint16_t attributes, TFindEntry &entry) {
    // Releases any earlier search held by this entry. Search stays empty unless this call
    // succeeds.
    entry.Search.reset();
    std::string abs = FsAbsolutePath(pattern);
    size_t rootLen = RootLength(abs);
    // A bare root has no last component that could serve as a name or pattern.
    if (abs.size() <= rootLen) {
        FsError = FS_FILE_NOT_FOUND;
        return FsError;
    }
    std::string last(LeafOf(abs));
    std::string dir(DirPartOf(abs));
    if (dir.size() > rootLen)
        dir.pop_back(); // the separator, except the one that ends the root
    std::string linuxDir;
    if (!FsToLinux(dir, linuxDir))
        return FsError;
    // No directory is read for a name without wildcards; neither PassOver nor the choice of
    // attribute store applies on this route.
    if (last.find_first_of("*?") == std::string::npos) {
        // One exact name.
        FsStat st;
        std::string full = LinuxJoin(linuxDir, last);
        int rc = FsStatPath(full, st);
        if (rc != 0) {
            FsError = rc;
            return FsError;
        }
        uint16_t attrs = FsDosAttributes(full, st);
        if (!Passes(uint8_t(attrs), attributes)) {
            FsError = FS_FILE_NOT_FOUND;
            return FsError;
        }
        FillEntry(entry, last, st, attrs);
        auto s = std::make_shared<FsFindState>();
        // An already finished state lets the following FindNextEntry report FS_NO_MORE_FILES in
        // the usual way.
        s->ended = true;
        entry.Search = s;
        FsError = 0;
        return FsError;
    }
    auto s = std::make_shared<FsFindState>();
    if (int err = s->dir.Open(linuxDir); err != 0) {
        // A search in a folder that is not there: its path is not found.
        FsError = err == FS_FILE_NOT_FOUND ? FS_PATH_NOT_FOUND : err;
        return FsError;
    }
    s->linuxDir = linuxDir;
    s->pattern = FoldCase(last);
    s->mask = attributes;
    if (attributes & FIND_WITHOUT_STORED_BITS)
        s->store = FsAttrStore::None;
    // A root offers no "." or "..", so its search starts directly with the directory entries.
    s->phase = IsRoot(dir) ? 2 : 0;
    if (!NextMatch(*s, entry)) {
        FsError = s->readError ? s->readError : FS_FILE_NOT_FOUND;
        return FsError;
    }
    // The state is shared, so copies of the entry advance one common search, and the directory
    // stays open until the last copy lets go.
    entry.Search = s;
    FsError = 0;
    return FsError;
}

int FindNextEntry(TFindEntry &entry) {
    if (!entry.Search || !NextMatch(*entry.Search, entry)) {
        // Must be read before the reset below, which may destroy the state. Later calls find no
        // search and report FS_NO_MORE_FILES.
        int readError = entry.Search ? entry.Search->readError : 0;
        FsError = readError ? readError : FS_NO_MORE_FILES;
        entry.Search.reset();
        return FsError;
    }
    FsError = 0;
    return FsError;
}

void FindCloseEntry(TFindEntry &entry) {
    entry.Search.reset();
    FsError = 0;
}

// ---- Existence ----

int GetPathKind(const std::string &path) {
    if (path.empty())
        return 0;
    std::string abs = FsAbsolutePath(path);
    if (LeafOf(abs).find_first_of("*?") != std::string_view::npos) {
        // A pattern: what its first match is.
        TFindEntry e;
        FindFirstEntry(abs, 0x3F, e);
        return FsError != 0 ? 0 : (e.Attr & FA_DIRECTORY) ? 2 : 1;
    }
    std::string linux;
    FsStat st;
    if (!FsStatProgramPath(abs, linux, st))
        return 0;
    FsError = 0;
    // A root counts as present only if it can also be entered.
    if (IsRoot(abs))
        return (st.isDir && FsCheckAccess(linux, FsAccess::Execute) == 0) ? 2 : 0;
    return st.isDir ? 2 : 1;
}

bool DirExists(const std::string &path) {
    return GetPathKind(path) == 2;
}
bool PathExists(const std::string &path) {
    return GetPathKind(path) != 0;
}

bool IsExecutableFile(const std::string &path) {
    std::string linux;
    FsStat st;
    return FsToLinux(path, linux) && FsStatPath(linux, st) == 0 && st.isRegular &&
           FsCheckAccess(linux, FsAccess::Execute) == 0;
}

bool HasSubdirectories(const std::string &dir) {
    std::string linux;
    if (!FsToLinux(dir, linux))
        return false;
    FsDir d;
    if (int err = d.Open(linux); err != 0) {
        FsError = err;
        return false;
    }
    bool found = false;
    FsDirEntry e;
    while (!found && d.Next(e)) {
        if (e.kind == FsEntryKind::Directory) {
            found = true;
        } else if (e.kind == FsEntryKind::Link || e.kind == FsEntryKind::Unknown) {
            FsStat st;
            found = FsStatAt(d.Fd(), e.name.c_str(), st) == 0 && st.isDir;
        }
    }
    FsError = 0;
    return found;
}

// ---- Current directories ----

std::string GetDriveDir(char letter, bool verify, int *err) {
    char up = UpperLetter(letter);
    if (up < 'A' || up > 'Z') {
        FsError = FS_PATH_NOT_FOUND;
        return Reported(std::string(), err);
    }
    std::string &entry = gDriveDirs[size_t(up - 'A')];
    std::string root = std::string(1, up) + ":\\";
    // Collected locally because DirExists changes FsError along the way.
    int state = 0;
    if (entry.empty()) {
        if (verify && !DirExists(root))
            state = FS_PATH_NOT_FOUND;
    } else if (verify && !DirExists(entry)) {
        state = FS_PATH_NOT_FOUND;
        entry.clear();
    }
    if (entry.empty())
        entry = root;
    FsError = state;
    return Reported(entry, err);
}

void RememberDriveDir(const std::string &path) {
    // Share paths begin with a backslash and are therefore ignored, as is anything else without a
    // leading letter.
    if (path.empty() || UpperLetter(path[0]) < 'A' || UpperLetter(path[0]) > 'Z')
        return;
    // Such paths leave the directory remembered for the drive as it was.
    if (path.find("$qv") != std::string::npos || path.find("$QV") != std::string::npos)
        return;
    gDriveDirs[size_t(UpperLetter(path[0]) - 'A')] = path;
}

// Drive 0 means the current directory, which is also remembered; 1 to 26 mean A to Z, so 3 gives
// 'C'. A vanished directory is answered with the drive's root and FsError 0.
std::string GetDriveCurDir(int drive) {
    const std::string &cur = CurrentDir();
    FsError = 0;
    if (drive == 0) {
        RememberDriveDir(cur);
        return cur;
    }
    if (drive < 1 || drive > 26) {
        FsError = FS_PATH_NOT_FOUND;
        return {};
    }
    char letter = char('A' + drive - 1);
    if (HasDrivePrefix(cur) && UpperLetter(cur[0]) == letter)
        return cur;
    std::string dir = GetDriveDir(letter, true);
    FsError = 0;
    return dir;
}

std::string GetDriveCurDirRemember(int drive) {
    std::string dir = GetDriveCurDir(drive);
    if (FsError == 0)
        RememberDriveDir(dir);
    return dir;
}

int SetCurDir(const std::string &path) {
    // "D:" alone returns to the directory remembered for D. It is fetched unverified, since the
    // checks below cover it.
    bool bareDrive = path.size() == 2 && HasDrivePrefix(path);
    std::string abs = bareDrive ? GetDriveDir(path[0], false) : FsAbsolutePath(path);
    std::string linux;
    FsStat st;
    if (!FsStatProgramPath(abs, linux, st))
        return FsError;
    if (!st.isDir) {
        FsError = FS_PATH_NOT_FOUND;
        return FsError;
    }
    // Execute permission on a directory is what allows entering it.
    if (const int err = FsCheckAccess(linux, FsAccess::Execute); err != 0) {
        FsError = err;
        return FsError;
    }
    // Changed only after all checks, so a failed call keeps the old directory. The process's own
    // working directory is not moved.
    gCurDir = abs;
    if (!bareDrive)
        RememberDriveDir(abs);
    FsError = 0;
    return FsError;
}

int SetCurDirRemember(const std::string &path) {
    SetCurDir(path);
    if (FsError != 0)
        return FsError;
    if (HasDrivePrefix(gCurDir))
        GetDriveCurDirRemember(UpperLetter(gCurDir[0]) - 'A' + 1);
    FsError = 0;
    return FsError;
}

int SwitchToDir(const std::string &path) {
    if (path.empty()) {
        FsError = 0;
        return FsError;
    }
    SetCurDir(WithoutTrailingBackslash(path));
    return FsError;
}

int SwitchToDirRemember(const std::string &path) {
    if (path.empty()) {
        FsError = 0;
        return FsError;
    }
    SetCurDirRemember(WithoutTrailingBackslash(path));
    return FsError;
}

// On success path is replaced by the full directory now current. On failure it keeps its text,
// though the current directory may already have changed if only the final drive comparison failed.
int ChangeDriveDir(std::string &path) {
    // Drive numbers count from 0 for A here, but from 1 in GetDriveCurDir.
    if (HasDrivePrefix(path) && QueryDriveType(UpperLetter(path[0]) - 'A') == DRIVE_CDROM) {
        // A drive without a readable medium: nothing else happens.
        std::string folder = DriveFolder(UpperLetter(path[0]) - 'A');
        FsDir d;
        if (folder.empty() || d.Open(folder) != 0)
            return 1;
    }
    SwitchToDirRemember(path);
    if (FsError != 0)
        return FsError;
    std::string work = GetDriveCurDirRemember(0);
    if (FsError != 0)
        return FsError;
    if (HasDrivePrefix(path)) {
        if (!HasDrivePrefix(work) || UpperLetter(work[0]) != UpperLetter(path[0]))
            return FS_PATH_NOT_FOUND;
    }
    path = work;
    return 0;
}

// ---- Drives and space ----

int QueryDriveType(int drive) {
    return DriveType(drive);
}
int GetPathDriveType(const std::string &path) {
    return DriveTypeOfPath(FsAbsolutePath(path));
}

namespace {
bool SpaceOf(const std::string &path, FsSpace &space) {
    std::string linux;
    if (!FsToLinux(path, linux))
        return false;
    FsError = FsSpaceOf(linux, space);
    return FsError == 0;
}
} // namespace

// Counts whole 512-byte units: 1048576 free bytes give 2048. A full disk and a failure both give
// 0, and FsError distinguishes them.
int64_t GetDiskFreeBlocks(const std::string &path) {
    FsSpace s;
    return SpaceOf(path, s) ? int64_t(s.freeBytes / 512) : 0;
}

bool GetDiskSpaceKB(const std::string &path, int64_t &freeKB, int64_t &totalKB) {
    FsSpace s;
    // Cleared first so that both outputs are defined on failure.
    freeKB = totalKB = 0;
    if (!SpaceOf(path, s))
        return false;
    freeKB = int64_t(s.freeBytes / 1024);
    totalKB = int64_t(s.totalBytes / 1024);
    return true;
}

bool GetDriveSpaceKB(char letter, int64_t &freeKB, int64_t &totalKB) {
    return GetDiskSpaceKB(std::string(1, letter) + ":\\", freeKB, totalKB);
}

int64_t GetClusterSize(const std::string &path) {
    FsSpace s;
    return SpaceOf(path, s) ? int64_t(s.clusterSize) : 0;
}

// ---- Names ----

int SplitPath(const std::string &path, std::string &dir, std::string &name, std::string &ext) {
    int flags = 0;
    size_t slash = path.rfind('\\');
    std::string rest = path;
    dir.clear();
    if (slash != std::string::npos) {
        dir = path.substr(0, slash);
        // "C:" alone would mean the drive's remembered directory, so the root keeps its separator.
        if (!dir.empty() && dir.back() == ':')
            dir += '\\';
        rest = path.substr(slash + 1);
        flags |= 4;
    }
    size_t dot = rest.rfind('.');
    ext.clear();
    if (dot != std::string::npos) {
        ext = rest.substr(dot);
        if (ext.size() > 1)
            flags |= 1;
        rest.resize(dot);
    }
    name = rest;
    if (!name.empty())
        flags |= 2;
    if (path.find_first_of("*?") != std::string::npos)
        flags |= 8;
    return flags;
}

// Removes spaces and keeps just the last dot, turning the others and a leading one into "_": "my
// file.tar.gz" becomes "myfile_tar.gz". The length is not limited.
void LongToShortName(std::string &name) {
    std::string out;
    bool lastDotSeen = false;
    // Runs backwards because the first dot met from the end is the one to keep.
    for (size_t i = name.size(); i-- > 0;) {
        char c = name[i];
        if (c == ' ')
            continue;
        if (c == '.') {
            if (!lastDotSeen && i != 0) {
                lastDotSeen = true;
            } else {
                c = '_';
            }
        }
        out.insert(out.begin(), c);
    }
    name = out;
}

std::string ConvertToShortPath(const std::string &path) {
    FsError = 0;
    return path;
}

std::string ConvertToLongPath(const std::string &path) {
    FsError = 0;
    return path;
}

bool IsSameFile(const std::string &a, const std::string &b) {
    std::string la, lb;
    if (!FsToLinux(a, la) || !FsToLinux(b, lb))
        return false;
    FsError = 0;
    return FsSameFile(la, lb);
}

// Two names of one file compare as 0; otherwise the order is that of the absolute texts, with case
// counting.
int CompareShortPaths(const std::string &a, const std::string &b) {
    if (IsSameFile(a, b))
        return 0;
    int c = FsAbsolutePath(a).compare(FsAbsolutePath(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool IsSamePath(const std::string &a, const std::string &b) {
    std::string la, lb;
    if (FsToLinux(a, la) && FsToLinux(b, lb)) {
        FsStat sa, sb;
        // Both must exist for device and inode to decide; otherwise the absolute texts are
        // compared, so paths to nothing can still be equal.
        if (FsStatPath(la, sa) == 0 && FsStatPath(lb, sb) == 0)
            return sa.dev == sb.dev && sa.ino == sb.ino;
    }
    FsError = 0;
    return FsAbsolutePath(a) == FsAbsolutePath(b);
}

// True when the first path equals the second or lies below it: the first argument is the one
// looked for inside the second.
bool ContainsPath(const std::string &outer, const std::string &inner) {
    std::string lo, li;
    if (!FsToLinux(outer, lo) || !FsToLinux(inner, li))
        return false;
    FsError = 0;
    std::string ro = FsResolvePath(lo), ri = FsResolvePath(li);
    // A path that cannot be resolved is compared in its plain converted form.
    if (ro.empty())
        ro = lo;
    if (ri.empty())
        ri = li;
    // The root needs its own case, because the separator test below would look for a second "/"
    // right after it.
    if (ri == "/" || ro == ri)
        return true;
    // The separator check keeps "/a/bc" from passing as part of "/a/b".
    if (ro.size() > ri.size() && ro.compare(0, ri.size(), ri) == 0 && ro[ri.size()] == '/')
        return true;
    // The same folder can also be reached by other names (a bind mount):
    // device and inode of every folder on the way up decide.
    return FsLiesWithin(lo, li);
}

// Works only at the start of the path and in any ASCII case. With SystemRoot set to "C:\Windows",
// "%SystemRoot%\system32" becomes "C:\Windows\system32"; without the variable the path stays
// unchanged.
void ExpandSystemRoot(std::string &path) {
    // Has to be lower case, since only the path's characters are lowered for the comparison.
    static const std::string key = "%systemroot%";
    if (path.size() < key.size())
        return;
    for (size_t i = 0; i < key.size(); ++i)
        if (LowerAsciiChar(path[i]) != key[i])
            return;
    const char *root = std::getenv("SystemRoot");
    if (!root)
        return;
    std::string rest = path.substr(key.size());
    if (!rest.empty() && rest[0] == '\\')
        rest.erase(0, 1);
    path = JoinPath(root, rest);
}

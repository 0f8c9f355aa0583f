// Making and emptying the work directories, through the file layer: a
// folder is emptied by FsRemoveTree, so a link met on the way is removed as
// a link and nothing outside the walked folder (nor a file system mounted
// inside it) is touched.
#include "archive/tempdirs.h"

#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "shared/strutil.h"

namespace {

constexpr int NumberedDirCount = 200;

DirNoteFunc createdHook = nullptr;
DirNoteFunc removedHook = nullptr;

// Makes base + name. Returns 1 when this call created it, 0 when a real
// directory (not a link) of that name was there, -1 when neither.
int MakeWorkDir(const std::string &name) {
    const std::string linuxBase = PrivateTempDir();
    if (linuxBase.empty())
        return -1;
    const std::string path = linuxBase + "/" + name;
    const int err = FsMakeDir(path, 0700);
    if (err == 0) {
        NoteWorkDirCreated(GetTempBaseDir() + name);
        return 1;
    }
    if (err != FS_FILE_EXISTS)
        return -1;
    FsStat st;
    if (FsLinkStatPath(path, st) != 0 || !st.isDir)
        return -1;
    return 0;
}

std::string MadeDir(const std::string &name) {
    return MakeWorkDir(name) >= 0 ? GetTempBaseDir() + name + "\\" : std::string();
}

// Removes the folder named by `dir` (program form, a drive or UNC path) with
// everything in it, or with `keepTop` only what is in it. Every folder that
// goes is noted with NoteWorkDirRemoved. False when anything stayed.
bool RemoveWorkTree(const std::string &dir, bool keepTop) {
    std::string programPath = dir;
    while (programPath.size() > 3 && programPath.back() == '\\')
        programPath.pop_back();
    std::string linuxPath;
    if (!ProgramToLinux(programPath, linuxPath))
        return false;
    FsRemoveTreeOptions options;
    options.keepTop = keepTop;
    options.forceWritable = true;
    options.dirRemoved = [&](const std::string &relative) {
        std::string path = programPath;
        if (!relative.empty()) {
            if (path.back() != '\\')
                path += '\\';
            for (char c : relative)
                path += c == '/' ? '\\' : c;
        }
        NoteWorkDirRemoved(path);
    };
    return FsRemoveTree(linuxPath, options) == 0;
}

} // namespace

std::string GetTempBaseDir() {
    const std::string linuxBase = PrivateTempDir();
    if (linuxBase.empty())
        return {};
    std::string base = LinuxToProgram(linuxBase);
    if (base.empty() || base.back() != '\\')
        base += '\\';
    return base;
}

std::string MakeTempDir() {
    return MadeDir("$qv");
}

std::string GetTempDirName() {
    const std::string base = GetTempBaseDir();
    return base.empty() ? base : base + "$qv";
}

std::string MakeSecondTempDir() {
    return MadeDir("$qv$");
}

bool MakeNumberedTempDir(std::string &dir) {
    const std::string linuxBase = PrivateTempDir();
    if (linuxBase.empty())
        return false;
    for (int n = 0; n < NumberedDirCount; ++n) {
        const std::string name = "$qv" + std::to_string(n);
        // Making it decides "free": no gap between the test and the creation.
        const int err = FsMakeDir(linuxBase + "/" + name, 0700);
        if (err == 0) {
            dir = GetTempBaseDir() + name;
            NoteWorkDirCreated(dir);
            dir += '\\';
            return true;
        }
        if (err != FS_FILE_EXISTS)
            return false;
    }
    return false;
}

std::string MakeNumberedWorkDir() {
    std::string dir;
    return MakeNumberedTempDir(dir) ? dir : std::string();
}

bool EmptyDirectory(const std::string &dir) {
    if (!HasDriveOrUnc(dir))
        return true;
    return RemoveWorkTree(dir, true);
}

bool RemoveDirectoryTree(const std::string &dir) {
    if (!HasDriveOrUnc(dir))
        return true;
    return RemoveWorkTree(dir, false);
}

void SetDirNoteHooks(DirNoteFunc created, DirNoteFunc removed) {
    createdHook = created;
    removedHook = removed;
}

void NoteWorkDirCreated(const std::string &path) {
    if (createdHook != nullptr)
        createdHook(path);
}

void NoteWorkDirRemoved(const std::string &path) {
    if (removedHook != nullptr)
        removedHook(path);
}

// Making and emptying the work directories. Walks use directory descriptors
// (openat/unlinkat with O_NOFOLLOW), so a link met on the way is removed as a
// link and nothing outside the walked folder is touched.
#include "archive/tempdirs.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/strutil.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    if (mkdir(path.c_str(), 0700) == 0) {
        NoteWorkDirCreated(GetTempBaseDir() + name);
        return 1;
    }
    if (errno != EEXIST)
        return -1;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return 0;
}

std::string MadeDir(const std::string &name) {
    return MakeWorkDir(name) >= 0 ? GetTempBaseDir() + name + "\\" : std::string();
}

// Empties the folder open at `fd`; `programPath` names it for the notes.
bool EmptyAt(int fd, const std::string &programPath) {
    // Read the names first, so deleting does not disturb the listing.
    std::vector<std::string> names;
    {
        int listFd = dup(fd);
        if (listFd < 0)
            return false;
        DIR *d = fdopendir(listFd);
        if (d == nullptr) {
            close(listFd);
            return false;
        }
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(std::move(n));
        }
        closedir(d);
    }

    for (const std::string &name : names) {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (!S_ISDIR(st.st_mode)) {
            // Files of any kind and links: the name goes, whatever it points to.
            if (unlinkat(fd, name.c_str(), 0) != 0)
                return false;
            continue;
        }
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            return false;
        // A read-only folder still gives up its contents, as its attribute
        // would allow on the program's home system.
        if ((st.st_mode & S_IRWXU) != S_IRWXU)
            fchmod(sub, (st.st_mode & 07777) | S_IRWXU);
        const std::string subPath =
            programPath + (!programPath.empty() && programPath.back() == '\\' ? "" : "\\") + name;
        const bool ok = EmptyAt(sub, subPath);
        close(sub);
        if (!ok || unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
            return false;
        NoteWorkDirRemoved(subPath);
    }
    return true;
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
        // mkdir itself decides "free": no gap between the test and the creation.
        if (mkdir((linuxBase + "/" + name).c_str(), 0700) == 0) {
            dir = GetTempBaseDir() + name;
            NoteWorkDirCreated(dir);
            dir += '\\';
            return true;
        }
        if (errno != EEXIST)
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
    std::string programPath = dir;
    while (programPath.size() > 3 && programPath.back() == '\\')
        programPath.pop_back();
    std::string linuxPath;
    if (!ProgramToLinux(programPath, linuxPath))
        return false;
    int fd = open(linuxPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = EmptyAt(fd, programPath);
    close(fd);
    return ok;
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

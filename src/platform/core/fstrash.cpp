// The freedesktop Trash: a trash folder holds files/ (the trashed entries)
// and info/ (one "<name>.trashinfo" per entry with its original path and the
// deletion date). The info record is made first with O_EXCL, which reserves
// the name; the entry then moves in with a rename that never replaces.
#include "platform/core/fstrash.h"

#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of ours: made with 0700 when missing; refused when it is a link,
// not a folder, or somebody else's.
bool EnsureOwnDir(const std::string &dir) {
    // EEXIST also comes back when a file or a link has the name, so it does not settle the matter;
    // the lstat below decides.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat s;
    // lstat looks at the name itself, so a link to a folder fails S_ISDIR, where stat would have
    // followed it.
    return ::lstat(dir.c_str(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::getuid();
}

// Recurses upwards until it meets a folder that exists, then makes the missing ones on the way
// back down. With only /home/a present, /home/a/.local/share first makes .local, then share.
// Unlike EnsureOwnDir it uses stat, so links to folders and other owners are accepted.
bool EnsureDirs(const std::string &dir) {
    if (dir.empty())
        return false;
    struct stat s;
    if (::stat(dir.c_str(), &s) == 0)
        return S_ISDIR(s.st_mode);
    if (!EnsureDirs(LinuxParentOf(dir)))
        return false;
    // EEXIST counts as success because another process may make the folder after the stat above.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool PrepareTrash(const std::string &trash) {
    return EnsureOwnDir(trash) && EnsureOwnDir(trash + "/files") && EnsureOwnDir(trash + "/info");
}

// The mount point of the file system that holds `dir` (a resolved folder).
std::string TopDirOf(const std::string &dir) {
    struct stat s;
    if (::stat(dir.c_str(), &s) != 0)
        return {};
    std::string p = dir;
    // Climbs while the parent is on the same device. With a mount at /mnt/usb, /mnt/usb/a climbs
    // to /mnt/usb and stops there, because /mnt has another st_dev. The path must be free of
    // links, or its textual parents would not be its real ones.
    while (p != "/") {
        std::string up = LinuxParentOf(p);
        struct stat u;
        if (::stat(up.c_str(), &u) != 0 || u.st_dev != s.st_dev)
            break;
        p = up;
    }
    return p;
}

std::string DeletionDate() {
    time_t now = ::time(nullptr);
    struct tm lt;
    ::localtime_r(&now, &lt);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &lt);
    return buf;
}

bool WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    // write may take only part of the text, so each round goes on from `done`. An interrupted call
    // is repeated; a result of 0 counts as failure, which keeps the loop from spinning.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::string FsHomeTrashDir() {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as is an empty one.
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/Trash";
    const char *home = std::getenv("HOME");
    std::string h;
    if (home && *home)
        h = home;
    else if (struct passwd *pw = ::getpwuid(::getuid()))
        h = pw->pw_dir;
    return h + "/.local/share/Trash";
}

std::string FsTrashEscape(const std::string &path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: 0xC3 then gives the indexes 12 and 3, so "%C3", while a negative
    // char would index outside `hex`. "a b%" becomes "a%20b%25".
    for (unsigned char c : path) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int FsMoveToTrash(const std::string &linuxPath) {
    struct stat self;
    // lstat, so that a link is trashed itself and not judged by its target.
    if (::lstat(linuxPath.c_str(), &self) != 0)
        return FsErrorFromErrno(errno, linuxPath);
    std::string leaf = LinuxLeafOf(linuxPath);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return FS_INVALID_PARAMETER;
    // Only the parent is resolved. Resolving the whole path would replace a link by its target,
    // and the record would name the wrong entry.
    char *realParent = ::realpath(LinuxParentOf(linuxPath).c_str(), nullptr);
    if (!realParent)
        return FsErrorFromErrno(errno, linuxPath);
    std::string parent = realParent;
    std::free(realParent);
    std::string original = LinuxJoin(parent, leaf);

    // Home trash when the entry lives on its file system.
    std::string trash, pathKey;
    std::string home = FsHomeTrashDir();
    struct stat hs;
    std::string homeBase = LinuxParentOf(home);
    // The trash must share the entry's device, since a rename cannot cross file systems. The base
    // folder may not exist yet, so the device is read from its deepest existing ancestor.
    if (::stat(FsDeepestExisting(homeBase).c_str(), &hs) == 0 && hs.st_dev == self.st_dev) {
        if (!EnsureDirs(homeBase) || !PrepareTrash(home))
            return FS_ACCESS_DENIED;
        trash = home;
        pathKey = original;
    } else {
        std::string top = TopDirOf(parent);
        if (top.empty())
            return FS_PATH_NOT_FOUND;
        std::string uid = std::to_string(::getuid());
        std::string admin = LinuxJoin(top, ".Trash");
        struct stat as;
        // If the shared folder is missing, is a link, lacks the sticky bit or cannot be prepared,
        // the code falls back to the per-user one. For uid 1000 the choices are .Trash/1000 and
        // then .Trash-1000.
        if (::lstat(admin.c_str(), &as) == 0 && S_ISDIR(as.st_mode) && (as.st_mode & S_ISVTX) &&
            PrepareTrash(admin + "/" + uid)) {
            trash = admin + "/" + uid;
        } else {
            trash = LinuxJoin(top, ".Trash-" + uid);
            if (!PrepareTrash(trash))
                return errno == EROFS ? FS_WRITE_PROTECT : FS_ACCESS_DENIED;
        }
        // Relative to the top folder, so the volume can be mounted elsewhere.
        pathKey = top == "/" ? original.substr(1) : original.substr(top.size() + 1);
    }

    std::string text =
        "[Trash Info]\nPath=" + FsTrashEscape(pathKey) + "\nDeletionDate=" + DeletionDate() + "\n";
    // Tries a.txt, then a.txt.2, a.txt.3 and so on up to a.txt.9999, until both the record and the
    // entry name are free.
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? leaf : leaf + "." + std::to_string(n);
        std::string info = trash + "/info/" + name + ".trashinfo";
        std::string dest = trash + "/files/" + name;
        struct stat ds;
        // A leftover entry without a record also blocks the name; checking first avoids making a
        // record that would have to be removed again.
        if (::lstat(dest.c_str(), &ds) == 0)
            continue;
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FsErrorFromErrno(errno, info, FsCall::Create);
        }
        bool ok = WriteAll(fd, text);
        // close stands before `&& ok` so that the descriptor is closed even after a failed write,
        // and an error reported only at close still counts.
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(info.c_str());
            return FS_DISK_FULL;
        }
        int rc = FsRenameNoReplace(linuxPath, dest);
        // Somebody took the name in files/ after the lstat above. The record is dropped and the
        // next number tried.
        if (rc == FS_ALREADY_EXISTS) {
            ::unlink(info.c_str());
            continue;
        }
        // On other failures the record goes too, so that it does not describe an entry that never
        // arrived.
        if (rc != 0)
            ::unlink(info.c_str());
        return rc;
    }
    return FS_FILE_EXISTS;
}

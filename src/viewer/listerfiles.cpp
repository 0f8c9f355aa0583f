// The viewer's file lists and the removal of temporary copies (see listerfiles.h).
#include "viewer/listerfiles.h"

#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"

#include <climits>
#include <cstdlib>
#include <random>

namespace {

// The real path of a folder, links resolved; empty when it does not exist.
std::string Resolved(const std::string &linuxPath) {
    // FsResolvePath runs only after the path was found, so callers take an empty result to mean
    // there is nothing there.
    FsStat st;
    return FsStatPath(linuxPath, st) == 0 ? FsResolvePath(linuxPath) : std::string();
}

// Strict containment on plain text, so both arguments must already be resolved. The check for '/'
// after the prefix keeps "/tmp/ab" from counting as inside "/tmp/a"; the folder itself, with or
// without a closing slash, fails the size test.
bool Inside(const std::string &path, const std::string &folder) {
    return !folder.empty() && path.size() > folder.size() + 1 &&
           path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The entry `linuxPath` named by its resolved folder and its own name; empty
// when it lies outside `root`.
std::string EntryInside(const std::string &linuxPath, const std::string &root) {
    size_t slash = linuxPath.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == linuxPath.size())
        return {};
    std::string name = linuxPath.substr(slash + 1);
    // Joined to the resolved folder, these names would pass the text test in Inside while naming
    // another place: "/tmp/a/.." starts with "/tmp/a/".
    if (name == "." || name == "..")
        return {};
    std::string dir = Resolved(slash == 0 ? "/" : linuxPath.substr(0, slash));
    if (dir.empty())
        return {};
    std::string entry = (dir == "/" ? "" : dir) + "/" + name;
    return Inside(entry, root) ? entry : std::string();
}

} // namespace

std::string ListerFileList::FullName(size_t i) const {
    const std::string &name = names.at(i);
    if (directory.empty())
        return name;
    if (directory.back() == '\\')
        return directory + name;
    return directory + "\\" + name;
}

int DeleteListerTempCopies(const ListerFileList &list) {
    // EntryInside compares text, so the root needs its links resolved in the same way as the
    // folders of the entries.
    const std::string root = Resolved(PrivateTempDir());
    if (root.empty())
        return 0;
    int deleted = 0;
    for (size_t i = 0; i < list.names.size(); ++i) {
        std::string linux;
        if (!FsToLinux(list.FullName(i), linux))
            continue;
        std::string entry = EntryInside(linux, root);
        if (entry.empty())
            continue;
        FsStat st;
        if (FsStatPath(entry, st) == 0 && st.exists && st.isDir && !st.isLink)
            continue; // folders are never taken for copies
        if (FsRemoveFile(entry) == 0)
            ++deleted;
    }
    // The work folder "$qv" that held the copies goes when they leave it empty.
    const std::string marker = "\\$qv\\";
    size_t at = list.directory.find(marker);
    // The search above needs a backslash after "$qv", so a directory that ends in the name is
    // matched here.
    if (at == std::string::npos && list.directory.size() >= 4 &&
        list.directory.compare(list.directory.size() - 4, 4, "\\$qv") == 0)
        at = list.directory.size() - 4;
    std::string linuxWork;
    // The cut at + 4 keeps the four characters of "\$qv" and drops what follows: in "C:\t\$qv\sub"
    // the marker is at 4, and the first 8 characters give "C:\t\$qv".
    if (at != std::string::npos && list.directory.find("\\$q\\") == std::string::npos &&
        FsToLinux(list.directory.substr(0, at + 4), linuxWork)) {
        std::string work = Resolved(linuxWork);
        if (Inside(work, root))
            FsRemoveDir(work);
    }
    return deleted;
}

int CreateListerTempFile(const std::string &prefix, std::string &linuxPath) {
    linuxPath.clear();
    const std::string dir = PrivateTempDir();
    if (dir.empty())
        return -1;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 gen(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i)
            name += kLetters[gen() % (sizeof kLetters - 1)];
        const std::string path = dir + "/" + name;
        int err = 0;
        FsFd fd = FsCreateRegular(path, true, err);
        if (fd) {
            linuxPath = path;
            // Release gives up ownership, so the descriptor stays open after fd is gone and the
            // caller has to close it.
            return fd.Release();
        }
        // Only a name clash is worth another random name; a different error would come back on
        // each of the 100 attempts.
        if (err != FS_FILE_EXISTS)
            return -1;
    }
    return -1;
}

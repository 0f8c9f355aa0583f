// What the formats' packer lines share (see packerline.h).
#include "archive/packerline.h"

#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "shared/textids.h"

#include <algorithm>

namespace {

// An entry as listed ("\"-separated, a directory with a trailing "\") in
// the packers' "/" form; `isDir` tells whether it was a directory.
std::string EntryToSlashes(const std::string &entry, bool &isDir) {
    std::string s = entry;
    std::replace(s.begin(), s.end(), '\\', '/');
    isDir = !s.empty() && s.back() == '/';
    // All trailing slashes go, so an entry "\" ends up empty and IsPlainPackerName refuses it.
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

bool IsPackingAction(PackerAction a) {
    return a == PackerAction::Add || a == PackerAction::Move;
}

bool IsPlainPackerName(std::string_view name, bool listLine) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find('\0') != std::string_view::npos)
        return false;
    // A line break would split one name into two lines of the list file; within an argument it
    // does no harm.
    if (listLine && name.find_first_of("\r\n") != std::string_view::npos)
        return false;
    size_t start = 0;
    // "<=" also examines the empty part behind a trailing slash, so "a/" is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string NotASwitch(const std::string &name) {
    // "-x" becomes "./-x", the same file seen from the working folder. For an empty name, name[0]
    // is the terminating NUL, so it comes back unchanged.
    return name[0] == '-' ? "./" + name : name;
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// Takes off one slash at most, enough to undo the mark NamesToPack puts on a folder.
std::string NoSlash(std::string name) {
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

// The regular files in the folder `dir` (links left out, never followed),
// with `rel` and "/" before their names; with `recurse` those in its
// subfolders too.
static void RegularFilesIn(const std::string &dir, const std::string &rel, bool recurse,
                           std::vector<std::string> &files) {
    FsDir folder;
    if (folder.Open(dir, true) != 0)
        return;
    FsDirEntry entry;
    while (folder.Next(entry)) {
        FsStat st;
        // Skipping links keeps the recursion finite, since a link could lead back to a folder
        // above. An entry that can't be examined is passed over too.
        if (FsStatAt(folder.Fd(), entry.name.c_str(), st) != 0 || st.isLink)
            continue;
        const std::string name = rel + "/" + entry.name;
        if (st.isRegular)
            files.push_back(name);
        else if (st.isDir && recurse)
            RegularFilesIn(LinuxJoin(dir, entry.name), name, true, files);
    }
}

std::vector<std::string> NamesToPack(const PackerJob &job, bool walk) {
    std::vector<std::string> out;
    for (const std::string &name : job.names) {
        const std::string full = LinuxJoin(job.folder, name);
        FsStat st;
        // A name that can't be examined is kept as given, not dropped from the line.
        if (FsLinkStatPath(full, st) != 0 || !st.isDir) {
            out.push_back(name);
            continue;
        }
        // For a folder "docs" with a.txt and sub/b.txt, recursing gives "docs/" without `walk`,
        // and "docs/a.txt" and "docs/sub/b.txt" with it. Without recursing, the result is
        // "docs/a.txt" either way.
        if (job.recurse && !walk) {
            out.push_back(name + "/");
            continue;
        }
        std::vector<std::string> files;
        RegularFilesIn(full, name, job.recurse, files);
        // Directory order is arbitrary, so sorting makes the line repeatable; only this folder's
        // files are sorted, and the job's names keep their order.
        std::sort(files.begin(), files.end());
        out.insert(out.end(), files.begin(), files.end());
    }
    return out;
}

// Stops at the first refused name and leaves the earlier entries in `out`, so use `out` only when
// the result is 0.
int PackerLineBuilder::Entries(std::vector<Entry> &out, bool listLines) const {
    for (const std::string &e : job.names) {
        Entry entry;
        entry.name = EntryToSlashes(e, entry.dir);
        if (!IsPlainPackerName(entry.name, listLines))
            return texts::kNotPlainNameForPacker;
        out.push_back(entry);
    }
    return 0;
}

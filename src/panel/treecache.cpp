// The directory tree cache files and the tree list.
#include "panel/treecache.h"

#include "archive/tempdirs.h"
#include "panel/panelhost.h"
#include "panel/panelsettings.h"
#include "platform/core/drives.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/strutil.h"

#include <algorithm>
#include <set>

bool TreeCacheTouched = true;

namespace {

std::unique_ptr<std::vector<std::string>> gCreated;
std::unique_ptr<std::vector<std::string>> gRemoved;

const char *const CacheName = "treeinfo.qv";

char Lower(char c) {
    return LowerAsciiChar(c);
}

// No cache for A:, B:, connection drives and anything whose first character
// sorts at or below "B".
bool HasNoCache(const std::string &path) {
    return path.empty() || UpperAsciiChar(path[0]) <= 'B';
}

std::string Escape(const std::string &linuxPath) {
    std::string out;
    for (char c : linuxPath) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else
            out += c;
    }
    return out;
}

std::string CacheFolderOf(const std::string &path, bool create) {
    std::string root = TreeRootOf(path);
    if (root.empty() || HasNoCache(root))
        return {};
    std::string linux;
    if (IsAsciiLetter(root[0])) {
        linux = DriveFolder(DriveNumberOfLetter(root[0]));
    } else {
        std::string share = root;
        share.pop_back();
        if (!ProgramToLinux(share, linux))
            return {};
    }
    if (linux.empty())
        return {};
    std::string base = CacheDir();
    if (base.empty())
        return {};
    std::string tree = base + "/tree";
    std::string folder = tree + "/" + Escape(linux);
    if (create) {
        // Made private; one that is there already is fine.
        FsMakeDir(tree, 0700);
        FsMakeDir(folder, 0700);
    }
    return folder;
}

// The lines of a cache file, without their line ends. The error number
// when it cannot be read whole or was cut short (2 or 3 when there is none).
int ReadLines(const std::string &file, std::vector<std::string> &lines) {
    std::string text;
    if (int err = FsReadFile(file, text); err != 0)
        return err;
    // Every line the program writes ends with CR LF; a file whose last line
    // has no end was cut short (by a full disk or another program) and may
    // lack any number of folders, so it is not read at all.
    if (!text.empty() && text.back() != '\n')
        return FS_GEN_FAILURE;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return 0;
}

// The relative path of a normalised line.
std::string Unbracket(const std::string &normal) {
    return normal.size() >= 2 ? normal.substr(1, normal.size() - 2) : std::string();
}

int DepthOf(const std::string &rel) {
    return int(std::count(rel.begin(), rel.end(), '\\'));
}

tfileitem *NewDirEntry(const std::string &rel, int depth) {
    return new tfileitem(rel, "", 0, 0, uint32_t(depth), 0, 0x10, 0, 0);
}

// Fills a tree list (holding its root entry) with relative paths: sorted once
// by the list's own order, duplicates dropped, then appended in order.
void FillTree(tfilecollection &tree, std::vector<std::string> rels) {
    std::vector<tfileitem *> items;
    items.reserve(rels.size());
    for (const std::string &r : rels)
        items.push_back(NewDirEntry(r, DepthOf(r)));
    std::stable_sort(items.begin(), items.end(),
                     [&](tfileitem *a, tfileitem *b) { return tree.CompareKeys(a, b) < 0; });
    for (tfileitem *e : items)
        if (!tree.Insert(e))
            delete e;
}

bool SameRoot(const std::string &a, const std::string &b) {
    return !a.empty() && SameTextFolded(a, b);
}

// The normalised line of a full path. The path gets brackets of its own
// first, so a "[" or "]" that ends or begins a name stays part of it.
std::string PathLine(const std::string &path) {
    std::string s = "[" + path + "]";
    NormalizeTreeLine(s);
    return s;
}

std::string RelativeOf(const std::string &path) {
    return Unbracket(PathLine(path));
}

bool NameLess(const std::string &a, const std::string &b) {
    return CompareNames(a, b) < 0;
}

struct ScanState {
    std::vector<std::pair<std::string, int>> found; // relative path, depth
    char driveLetter = 0;
    bool stopped = false;
    std::string progressText;
    bool statusShown = false;
};

void ScanLevel(ScanState &s, const std::string &linuxDir, dev_t dev, const std::string &rel,
               int depth) {
    FsDir d;
    if (d.Open(linuxDir) != 0)
        return;
    FsDirEntry de;
    while (!s.stopped && d.Next(de)) {
        if (Host().EscapeDown()) {
            Host().Beep(0);
            s.stopped = true;
            break;
        }
        const std::string &name = de.name;
        if (de.kind != FsEntryKind::Directory && de.kind != FsEntryKind::Unknown)
            continue; // links to directories are never walked
        // Names the line format or the program's paths cannot carry.
        if (name.find_first_of("\\\r\n") != std::string::npos)
            continue;
        std::string full = LinuxJoin(linuxDir, name);
        FsStat st;
        if (FsLinkStatPath(full, st) != 0 || !st.isDir)
            continue;
        if (st.dev != dev) {
            if (FsIsPseudoFileSystem(full))
                continue;
            std::string prog = LinuxToProgram(full);
            if (prog.size() == 3 && prog[1] == ':' && Lower(prog[0]) != Lower(s.driveLetter))
                continue; // a mount with a drive letter of its own
        }
        std::string childRel = rel.empty() ? name : rel + "\\" + name;
        s.found.emplace_back(childRel, depth);
        size_t n = s.found.size();
        if (n % 10 == 0) {
            Host().StatusText(FormatTextArgs(s.progressText, int(n)));
            s.statusShown = true;
        }
        ScanLevel(s, full, st.dev, childRel, depth + 1);
    }
}

} // namespace

// ---- Queues ----

void InitTreeCache() {
    SetDirNoteHooks(NoteDirCreated, NoteDirRemoved);
    SetDirCreatedNotifier([](const std::string &path) { NoteDirCreated(path); });
}

void FreeTreeCacheQueues() {
    gCreated.reset();
    gRemoved.reset();
}

void NoteDirCreated(const std::string &path) {
    if (!gCreated)
        gCreated = std::make_unique<std::vector<std::string>>();
    gCreated->push_back(path);
}

void NoteDirRemoved(const std::string &path) {
    if (!gRemoved)
        gRemoved = std::make_unique<std::vector<std::string>>();
    gRemoved->push_back(path);
}

void FlushTreeCacheChanges() {
    if (!gCreated && !gRemoved)
        return;
    TreeCacheTouched = true;
    if (!gCreated)
        gCreated = std::make_unique<std::vector<std::string>>();
    if (!gRemoved)
        gRemoved = std::make_unique<std::vector<std::string>>();
    while (!gCreated->empty() || !gRemoved->empty()) {
        std::string first = !gCreated->empty() ? gCreated->front() : gRemoved->front();
        std::string root = TreeRootOf(FsAbsolutePath(first));
        std::vector<std::string> names;
        bool have = !root.empty() && ReadTreeCacheNames(root, names);
        bool changed = false;
        auto take = [&](std::vector<std::string> &queue, bool add) {
            std::vector<std::string> rest;
            for (const std::string &q : queue) {
                std::string abs = FsAbsolutePath(q);
                std::string r = TreeRootOf(abs);
                bool mine = root.empty() ? r.empty() : SameRoot(r, root);
                if (!mine) {
                    rest.push_back(q);
                    continue;
                }
                if (!have)
                    continue;
                std::string rel = RelativeOf(abs);
                if (rel.empty())
                    continue;
                auto it = std::lower_bound(names.begin(), names.end(), rel, NameLess);
                bool present = it != names.end() && *it == rel;
                if (add && !present) {
                    names.insert(it, rel);
                    changed = true;
                } else if (!add && present) {
                    names.erase(it);
                    changed = true;
                }
            }
            queue.swap(rest);
        };
        take(*gCreated, true);
        take(*gRemoved, false);
        if (have && changed)
            WriteTreeCache(root, names);
    }
    FreeTreeCacheQueues();
}

// ---- Files ----

std::string TreeRootOf(const std::string &path) {
    if (HasDrivePrefix(path))
        return std::string(1, Lower(path[0])) + ":\\";
    if (IsUncPath(path) && !IsUncServer(path))
        return RootOf(path);
    return {};
}

std::string TreeCacheFile(const std::string &path) {
    std::string folder = CacheFolderOf(path, false);
    return folder.empty() ? std::string() : folder + "/" + CacheName;
}

int NormalizeTreeLine(std::string &text) {
    std::string s = text;
    if (!s.empty() && s.front() == '[')
        s.erase(0, 1);
    if (!s.empty() && s.back() == ']')
        s.pop_back();
    // A drive root is "x:" followed by "\" or the end; a Linux name such as
    // "a:b" below the root keeps its colon.
    if (HasDrivePrefix(s) && (s.size() == 2 || s[2] == '\\')) {
        s.erase(0, 2);
    } else if (IsUncPath(s)) {
        s.erase(0, RootStemLength(s));
    }
    // Components: empty ones and "." are dropped.
    std::string out;
    int depth = 0;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t end = s.find('\\', pos);
        if (end == std::string::npos)
            end = s.size();
        std::string comp = s.substr(pos, end - pos);
        if (!comp.empty() && comp != ".") {
            if (!out.empty()) {
                out += '\\';
                ++depth;
            }
            out += comp;
        }
        pos = end + 1;
    }
    text = "[" + out + "]";
    return depth;
}

std::unique_ptr<tfilecollection> NewTreeList() {
    auto tree = std::make_unique<tfilecollection>(20, 20, SortByName, false, SortDirsByName, 0);
    tree->Duplicates = false;
    tree->Insert(new tfileitem(".\\.", "", 0, 0, uint32_t(-1), 0, 0x10, 0, 0));
    return tree;
}

void ComputeTreeLineBits(tfilecollection &tree) {
    uint32_t r = 0;
    for (int i = tree.Count() - 1; i >= 0; --i) {
        tfileitem *e = tree.At(i);
        int depth = int32_t(e->DateTime);
        if (depth < 0) {
            r = 0;
            e->SizeLow = 0;
            continue;
        }
        e->SizeLow = (e->SizeLow & 0x80000000u) | r;
        if (depth <= 30) {
            uint32_t below = depth >= 30 ? 0x7FFFFFFFu : ((1u << (depth + 1)) - 1);
            r = (r | (1u << depth)) & below;
        }
    }
}

bool ReadTreeCacheNames(const std::string &path, std::vector<std::string> &names) {
    names.clear();
    std::string file = TreeCacheFile(path);
    if (file.empty())
        return false;
    std::vector<std::string> lines;
    if (ReadLines(file, lines) != 0)
        return false;
    for (std::string &line : lines) {
        if (line.empty() || line[0] != '[')
            continue;
        NormalizeTreeLine(line);
        std::string rel = Unbracket(line);
        if (!rel.empty())
            names.push_back(rel);
    }
    std::sort(names.begin(), names.end(), NameLess);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return true;
}

bool ReadTreeCache(const std::string &path, std::unique_ptr<tfilecollection> &tree) {
    tree = NewTreeList();
    std::string file = TreeCacheFile(path);
    if (file.empty())
        return false;
    std::vector<std::string> lines;
    bool ok = ReadLines(file, lines) == 0;
    std::vector<std::string> rels;
    std::set<std::string> have;
    for (std::string &line : lines) {
        if (line.empty() || line[0] != '[')
            continue;
        NormalizeTreeLine(line);
        std::string rel = Unbracket(line);
        if (!rel.empty() && have.insert(rel).second)
            rels.push_back(rel);
    }
    if (!ok) {
        FillTree(*tree, rels);
        return false;
    }
    // Parents that have no line of their own are added.
    bool added = false;
    size_t n = rels.size();
    for (size_t i = 0; i < n; ++i) {
        std::string p = rels[i];
        for (size_t k = p.rfind('\\'); k != std::string::npos; k = p.rfind('\\')) {
            p.resize(k);
            if (!have.insert(p).second)
                break;
            rels.push_back(p);
            added = true;
        }
    }
    FillTree(*tree, rels);
    if (added)
        WriteTreeCache(TreeRootOf(path), *tree);
    ComputeTreeLineBits(*tree);
    return true;
}

// Puts `text` into the cache file of `folder` as a whole, through the file
// layer's replacing write: an interrupted or killed write never leaves a cut
// file that would lose directories. After a failed write the old file goes
// too, as it no longer matches the disk (the tree is scanned again when
// next needed).
static void ReplaceCacheFile(const std::string &folder, const std::string &text) {
    std::string file = folder + "/" + CacheName;
    if (FsReplaceContent(file, text) != 0)
        FsRemoveFile(file);
}

static void WriteNames(const std::string &root, const std::vector<const std::string *> &names) {
    if (HasNoCache(root))
        return;
    std::string folder = CacheFolderOf(root, !names.empty());
    if (folder.empty())
        return;
    if (names.empty()) {
        FsRemoveFile(folder + "/" + CacheName);
        return;
    }
    std::string text;
    for (const std::string *n : names) {
        text += '[';
        text += *n;
        text += "]\r\n";
    }
    ReplaceCacheFile(folder, text);
}

void WriteTreeCache(const std::string &root, tfilecollection &tree) {
    std::vector<const std::string *> names;
    for (int i = 1; i < tree.Count(); ++i)
        names.push_back(&tree.At(i)->GetNameText());
    WriteNames(root, names);
}

void WriteTreeCache(const std::string &root, const std::vector<std::string> &list) {
    std::vector<const std::string *> names;
    for (const std::string &n : list)
        names.push_back(&n);
    WriteNames(root, names);
}

void RenameInTreeCache(const std::string &oldPath, const std::string &newPath) {
    std::string o = FsAbsolutePath(oldPath), n = FsAbsolutePath(newPath);
    if (o.size() < 2 || n.size() < 2 || o[1] != ':' || n[1] != ':')
        return;
    if (Lower(o[0]) != Lower(n[0]) || HasNoCache(o))
        return;
    std::string folder = CacheFolderOf(o, false);
    if (folder.empty())
        return;
    std::vector<std::string> lines;
    if (int err = ReadLines(folder + "/" + CacheName, lines); err != 0) {
        if (err == FS_FILE_NOT_FOUND || err == FS_PATH_NOT_FOUND)
            return;
        // A cache we cannot read whole cannot be brought up to date.
        FsRemoveFile(folder + "/" + CacheName);
        TreeCacheTouched = true;
        return;
    }
    TreeCacheTouched = true;
    std::string oldPrefix = PathLine(o), newPrefix = PathLine(n);
    oldPrefix.pop_back();
    newPrefix.pop_back();
    std::string text;
    for (std::string &line : lines) {
        if (line.empty() || line[0] != '[')
            continue;
        NormalizeTreeLine(line);
        if (line.compare(0, oldPrefix.size(), oldPrefix) == 0 && line.size() > oldPrefix.size() &&
            (line[oldPrefix.size()] == '\\' || line[oldPrefix.size()] == ']'))
            line = newPrefix + line.substr(oldPrefix.size());
        text += line;
        text += "\r\n";
    }
    ReplaceCacheFile(folder, text);
}

void DeleteTreeCache(const std::string &path) {
    if (TreeRootOf(path).empty() || HasNoCache(path))
        return;
    std::string file = TreeCacheFile(path);
    if (!file.empty() && FsRemoveFile(file) == 0)
        TreeCacheTouched = true;
}

// ---- Scans ----

bool ScanDirectoryTree(HWND window, const std::string &path, std::unique_ptr<tfilecollection> &tree,
                       const std::string &progressText) {
    std::string root = TreeRootOf(path.empty() ? GetDriveCurDir(0) : FsAbsolutePath(path));
    tree = NewTreeList();
    std::string linux;
    if (root.empty() || !FsToLinux(root, linux))
        return true;
    ScanState s;
    s.driveLetter = IsAsciiLetter(root[0]) ? root[0] : 0;
    s.progressText = progressText;
    FsStat st;
    if (FsStatPath(linux, st) == 0)
        ScanLevel(s, linux, st.dev, "", 0);
    if (s.statusShown)
        Host().StatusText("");
    std::vector<std::string> rels;
    rels.reserve(s.found.size());
    for (auto &f : s.found)
        rels.push_back(std::move(f.first));
    FillTree(*tree, std::move(rels));
    ComputeTreeLineBits(*tree);
    if (s.stopped) {
        // A scan stopped with Esc knows only part of the drive: the list
        // keeps what was found, but no cache is written from it (the next
        // tree scans again) and an older one goes as well.
        DeleteTreeCache(root);
        return false;
    }
    WriteTreeCache(root, *tree);
    return true;
}

bool ReadTreeOneLevel(HWND window, const std::string &path,
                      std::unique_ptr<tfilecollection> &tree) {
    std::string root = TreeRootOf(path.empty() ? GetDriveCurDir(0) : FsAbsolutePath(path));
    tree = NewTreeList();
    if (root.empty())
        return true;
    TFindEntry e;
    std::vector<std::string> rels;
    for (int searchErr = FindFirstEntry(root + "*.*", 0x37, e); searchErr == FS_OK;
         searchErr = FindNextEntry(e)) {
        if ((e.Attr & 0x10) && !IsDotEntry(e.Name))
            rels.push_back(e.Name);
    }

    FindCloseEntry(e);
    FillTree(*tree, rels);
    for (int i = 1; i < tree->Count(); ++i) {
        tfileitem *d = tree->At(i);
        d->SizeLow = 1;
        if (HasSubdirectories(root + d->GetNameText()))
            d->SizeLow |= 0x80000000u;
    }
    if (tree->Count() > 1)
        tree->At(tree->Count() - 1)->SizeLow &= ~1u;
    return true;
}

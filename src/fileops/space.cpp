// Occupied space (see space.h).
#include "fileops/space.h"

#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "panel/panelsettings.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/fsposix.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <functional>

namespace {

// Deep enough for any real tree; a bind mount of a folder inside itself
// would otherwise never end.
constexpr int kMaxDepth = 256;

// Each file is rounded on its own before it is summed, so many small files weigh more than their
// bytes: two files of 1 byte on 4096-byte clusters add 2 to `bytes` but 8192 to the rounded total.
// A cluster size of 0 makes the rounded sum equal to the plain one.
void AddFile(SpaceTotals &t, int64_t size) {
    ++t.files;
    t.bytes += size;
    t.roundedA += RoundToCluster(size, t.clusterA);
    t.roundedB += RoundToCluster(size, t.clusterB);
}

// Recurses with the same `t` and `stopped`, so the counts of all levels run together. Once a
// nested call sets `stopped`, the loop condition ends every outer loop too, and each level still
// closes its own search on the way out.
void Walk(const std::string &dir, const std::string &mask, SpaceTotals &t, bool oneLevel, int depth,
          bool &stopped) {
    const std::function<bool()> &escape = FileOpsHooksRef().escapeDown;
    TFindEntry e;
    for (int searchErr = FindFirstEntry(dir + "\\*", 0x37 | FIND_WITHOUT_STORED_BITS, e);
         searchErr == FS_OK && !stopped; searchErr = FindNextEntry(e)) {

        // Asked before the entry is counted, so the totals hold just the entries finished so far.
        // The hook may be unset; the walk then cannot be interrupted.
        if (escape && escape()) {
            stopped = true;
            break;
        }
        if (IsDotEntry(e.Name))
            continue;
        if ((e.Attr & FA_DIRECTORY) && !e.IsLink) {
            if (oneLevel)
                continue;
            // The folder is counted before the depth and name tests, so one that is too deep still
            // counts but is not entered. A name with a backslash in it would read as two path
            // levels once joined. The mask plays no part for folders.
            ++t.dirs;
            if (depth < kMaxDepth && !NameHasBackslash(e.Name))
                Walk(dir + "\\" + e.Name, mask, t, oneLevel, depth + 1, stopped);
        } else if (mask.empty() || MatchMaskList(mask, e.Name)) {
            AddFile(t, e.IsLink ? 0 : int64_t(e.Size));
        }
    }
    FindCloseEntry(e);
}

// A cluster size the totals can use: unknown counts as none.
int64_t ClusterOf(const std::string &path) {
    if (path.empty())
        return 0;
    const int64_t c = GetClusterSize(path);
    return c > 0 ? c : 0;
}

} // namespace

// Adding `cluster - 1` before the integer division rounds up: 5000 on 4096 gives 9095 / 4096 = 2
// clusters, 8192 bytes, while exactly 4096 stays 4096. With a real cluster size, a size of zero or
// less gives 0.
int64_t RoundToCluster(int64_t size, int64_t cluster) {
    if (cluster <= 0 || size <= 0)
        return cluster <= 0 ? size : 0;
    return (size + cluster - 1) / cluster * cluster;
}

// Adds to `totals` without clearing them, so calls can be chained over several folders. The
// cluster sizes must be set beforehand, since files are rounded as they are met.
bool CalcDirectorySize(const std::string &dir, const std::string &mask, SpaceTotals &totals,
                       bool oneLevel) {
    bool stopped = false;
    const std::string d = FolderForJoining(dir);
    Walk(d, mask, totals, oneLevel, 0, stopped);
    return !stopped;
}

void CalcArchiveDirSize(tfilecollection &archive, const std::string &dirPath, bool withHidSys,
                        SpaceTotals &totals) {
    // The archive is a flat list of full names, so the whole list is scanned and a folder's
    // content is found by comparing the folder part of each name.
    const std::string want = ArchiveInnerOf(dirPath);

    for (int i = 0; i < archive.Count(); ++i) {
        const tfileitem *c = archive.At(i);
        const std::string &name = c->GetNameText();
        const size_t slash = name.rfind('\\');
        if (c->IsDirectory() || slash == std::string::npos)
            continue;
        std::string dir = name.substr(0, slash);
        // A drive prefix and one leading backslash are dropped so that stored names compare with
        // `want`: "C:\docs\a.txt" is compared as "docs".
        if (dir.size() >= 2 && dir[1] == ':')
            dir.erase(0, 2);
        if (!dir.empty() && dir.front() == '\\')
            dir.erase(0, 1);
        // A match must end at a separator: "doc" takes in "doc" and "doc\old" but not "docs".
        // Deeper folders match as well, so no recursion is needed.
        if (dir.size() < want.size() || CompareNoCaseN(dir, want, want.size()) != 0 ||
            (dir.size() > want.size() && dir[want.size()] != '\\'))
            continue;
        if ((c->GetAttr() & (FA_HIDDEN | FA_SYSTEM)) && !withHidSys)
            continue;
        ++totals.files;
        totals.bytes += c->CountedSize();
        totals.roundedB += RoundToCluster(c->CountedSize(), totals.clusterB);
    }
}

std::string FormatSpaceSummary(const SpaceTotals &t, bool treeView) {
    const std::string bytes = FormatInt64Grouped(t.bytes);
    const std::string files = FormatInt64Grouped(t.files);
    std::string text;
    // Outside tree view one counted folder is enough for the text with directories (1 + 1 > 1); in
    // tree view it takes two.
    if (t.dirs + (treeView ? 0 : 1) > 1)
        text = FormatTextArgs(TextById(texts::kSpaceWithDirectories), bytes, files,
                              FormatInt64Grouped(t.dirs));
    else
        text = FormatTextArgs(TextById(texts::kSpaceFilesOnly), bytes, files);
    if (t.clusterA > 0)
        text +=
            FormatTextArgs(TextById(texts::kSpaceOnSourceDrive), FormatInt64Grouped(t.roundedA));
    else
        text += "\r";
    if (t.clusterB > 0)
        text +=
            FormatTextArgs(TextById(texts::kSpaceOnTargetDrive), FormatInt64Grouped(t.roundedB));
    return text;
}

void AppendDriveSpace(std::string &text, const std::string &path) {
    std::string root = RootOf(path);
    if (root.empty())
        return;
    // The folder's own file system: a mount without a drive letter of its
    // own shares the root's text but not its space.
    int64_t freeKB = -1, totalKB = -1;
    if (!GetDiskSpaceKB(path, freeKB, totalKB))
        return;
    // The drive letter is shown in lower case; a root without a drive colon is left as it is.
    if (root.size() >= 2 && root[1] == ':')
        root[0] = LowerAsciiChar(root[0]);
    text += "\r\n" + ShownPath(root) + " :  " + FormatInt64Grouped(freeKB) +
            TextById(texts::kOfWord) + FormatInt64Grouped(totalKB) + TextById(texts::kKFree);
}

void CalcOccupiedSpace(const PanelRequest &request, bool caretOnly) {
    if (!request.Valid())
        return;
    const HWND owner = request.owner;
    const int side = request.side, other = 1 - side;
    const bool inArchive = IsArchivePanel(side);
    tfilecollection *list = request.panel->collection.get();
    // From here on each way out must call UndoCaretSelection, and once the hourglass is on, switch
    // it off again.
    if (SelectOrCaretItem(owner, side, list) < 0)
        return;
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.hourglass)
        hooks.hourglass(true);
    SpaceTotals t;
    t.clusterB = ClusterOf(GetPanelPath(other));
    const std::string base = JoinPath(GetPanelRawPath(side), {});
    if (!inArchive && !GetPanelRawPath(side).empty()) {
        // A source folder that has gone ends the command with a beep and no box. In an archive, or
        // without a raw path, this test is skipped and clusterA stays 0, so the summary has no
        // source drive figure.
        if (!DirExists(base)) {
            OpBeep(0);
            UndoCaretSelection(owner, side);
            if (hooks.hourglass)
                hooks.hourglass(false);
            return;
        }
        t.clusterA = ClusterOf(base);
    }
    const bool treeView = request.panel->viewMode == ViewTree;
    const int caret = GetPanelCaret(side);
    for (int i = 0; list && i < list->Count(); ++i) {
        // With `caretOnly` the selection is ignored and just the entry under the caret passes.
        if (caretOnly ? i != caret : !IsPanelItemSelected(side, i))
            continue;
        const tfileitem *item = list->At(i);
        const std::string &name = item->GetNameText();
        if (!item->IsDirectory() || item->IsLink) {
            if (!IsDotEntry(name))
                AddFile(t, item->IsLink && item->IsDirectory() ? 0 : item->CountedSize());
            continue;
        }
        if (IsDotEntry(name))
            continue;
        // Counts the chosen folder itself, because the walk counts just the folders below it.
        ++t.dirs;
        if (inArchive) {
            if (request.panel->archiveCache) {
                std::string inner = PanelArchivePath(side).inner;
                if (!inner.empty() && inner.back() != '\\')
                    inner += '\\';
                CalcArchiveDirSize(*request.panel->archiveCache, inner + name,
                                   bool(ShowHiddenSystem), t);
            }
        } else if (!CalcDirectorySize(base + name, std::string(), t, treeView)) {
            // Esc leaves the loop but not the command: the box still shows what was added up so
            // far.
            break;
        }
    }
    // Subfolders inside an archive are not counted, so the number of chosen folders alone would
    // mislead. Zero selects the text with files only.
    if (inArchive)
        t.dirs = 0;
    std::string text = FormatSpaceSummary(t, treeView) + "\r\n";
    const std::string here = GetPanelPath(side), there = GetPanelPath(other);
    AppendDriveSpace(text, here);
    // The second drive is listed when its letter differs, ignoring case. Two paths starting with a
    // backslash are both listed, since their first character does not tell their drives apart.
    if (!there.empty() && (here.empty() || LowerAsciiChar(here[0]) != LowerAsciiChar(there[0]) ||
                           (here[0] == '\\' && there[0] == '\\')))
        AppendDriveSpace(text, there);
    // Switched off before the box, which waits for the user.
    if (hooks.hourglass)
        hooks.hourglass(false);
    MessageBox(owner, text, kProductCaption, MB_OK | MB_ICONASTERISK);
    UndoCaretSelection(owner, side);
}

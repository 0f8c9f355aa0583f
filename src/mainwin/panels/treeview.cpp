// The tree view's folders opened and closed (see treeview.h).
#include "mainwin/panels/treeview.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/paneldraw.h"
#include "mainwin/panels/quickview.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "panel/panelread.h"
#include "panel/treecache.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// In a tree the row's DateTime field holds its depth instead of a time. The cast to a signed type
// lets a negative depth come back as such.
int DepthOf(const tfileitem &e) {
    return int32_t(e.DateTime);
}

// Also vouches for the caret row, so callers may use At(caret) without a further check.
bool IsTree(int side) {
    const PanelState &p = Panels[side];
    return p.viewMode == ViewTree && IsValidItemIndex(p.caret, side);
}

// Row 0 is the root and is named by TreeRoot alone; the other rows hold paths relative to it, so
// "C:\" and "docs\old" give "C:\docs\old".
std::string FolderOfRow(const PanelState &p, int row) {
    std::string path = p.collection->TreeRoot;
    if (row > 0)
        path += p.collection->At(row)->GetNameText();
    return path;
}

// The caret row stays the caret; the list control follows the collection.
void Refilled(int side) {
    ComputeTreeLineBits(*Panels[side].collection);
    Host().ListRefilled(side);
}

} // namespace

void ExpandTreeFolder(int side) {
    if (!IsTree(side))
        return;
    PanelState &p = Panels[side];
    tfilecollection &tree = *p.collection;
    const int caret = p.caret;
    tfileitem &row = *tree.At(caret);
    const int depth = DepthOf(row);
    // The top bit of SizeLow marks a folder whose subfolders are not listed. They are listed
    // below, so the mark goes.
    row.SizeLow &= ~0x80000000u;
    // Rows of the subtree whose folders are gone.
    int end = caret + 1;
    // A folder's subtree is the unbroken run of deeper rows after it; `end` is the first row
    // behind that run and is kept so through every removal and insertion.
    while (end < tree.Count() && DepthOf(*tree.At(end)) > depth)
        ++end;
    // Goes backwards, so removing a row does not shift the rows still to be checked.
    for (int i = end - 1; i > caret; --i)
        if (!DirExists(FolderOfRow(p, i))) {
            tree.FreeAt(i);
            --end;
        }
    // Subfolders not yet listed, each among its siblings in name order.
    std::string folder = FolderOfRow(p, caret);
    AppendBackslash(folder);
    const std::string prefix = caret == 0 ? std::string() : row.GetNameText() + "\\";
    // The names are collected and the search closed before the first row is inserted.
    std::vector<std::string> found;
    TFindEntry e;
    int searchErr = FindFirstEntry(folder + "*.*", 0x37, e);
    while (searchErr == FS_OK) {
        if ((e.Attr & 0x10) && !e.IsLink && !IsDotEntry(e.Name))
            found.push_back(e.Name);
        searchErr = FindNextEntry(e);
    }
    FindCloseEntry(e);
    for (const std::string &name : found) {
        const std::string rel = prefix + name;
        if (tree.FindNameNoCase(caret, rel) >= 0)
            continue;
        int at = caret + 1;
        // Stops at the first direct child whose name sorts after the new one. Deeper rows are
        // passed over, so a new "lib" between "bin" and "src" lands behind all of bin's subtree
        // and never inside it.
        while (at < end) {
            const tfileitem &s = *tree.At(at);
            if (DepthOf(s) == depth + 1 &&
                CompareFolded(std::string(LeafOf(s.GetNameText())), name) > 0)
                break;
            ++at;
        }
        auto *child = new tfileitem(rel, "", 0, 0, uint32_t(depth + 1), 0, 0x10, 0, 0);
        child->Number = -1;
        // The new row gets the mark for unseen subfolders at once, which is what gives it a plus
        // box before it is ever expanded.
        if (HasSubdirectories(folder + name))
            child->SizeLow = 0x80000000u;
        tree.InsertAt(at, child);
        ++end;
    }
    Refilled(side);
}

bool CollapseTreeFolder(int side) {
    if (!IsTree(side))
        return false;
    PanelState &p = Panels[side];
    tfilecollection &tree = *p.collection;
    const int caret = p.caret;
    const int depth = DepthOf(*tree.At(caret));
    bool removed = false;
    // The next row moves up after each removal, so the index stays the same. With depths 1, 2, 3,
    // 2, 1 and the caret on the first row, three rows go and the last one ends the loop.
    while (caret + 1 < tree.Count() && DepthOf(*tree.At(caret + 1)) > depth) {
        tree.FreeAt(caret + 1);
        removed = true;
    }
    if (!removed)
        return false;
    // Set only after rows were removed, so a folder that had nothing listed keeps its state.
    tree.At(caret)->SizeLow |= 0x80000000u;
    Refilled(side);
    return true;
}

void ExpandTreeToPath(int side, const std::string &relPath, bool update) {
    PanelState &p = Panels[side];
    if (p.viewMode != ViewTree || p.collection->Count() == 0)
        return;
    tfilecollection &tree = *p.collection;
    std::string rel = relPath;
    while (!rel.empty() && rel.back() == '\\')
        rel.pop_back();
    int row = 0;
    if (!rel.empty() && rel != ".\\.") {
        int previous = 0; // the root's row
        bool retried = false;
        size_t at = 0;
        // Looks up the path one component longer each time: for "docs\old" first "docs", then
        // "docs\old". `previous` is the deepest folder found so far and the one to expand when the
        // next is missing.
        for (;;) {
            const size_t next = rel.find('\\', at);
            const std::string prefix = rel.substr(0, next);
            const int i = tree.FindNameNoCase(-1, prefix);
            if (i >= 0 && DirExists(FolderOfRow(p, i))) {
                previous = i;
                retried = false;
                if (next == std::string::npos) {
                    row = i;
                    break;
                }
                at = next + 1;
                continue;
            }
            // The folder above is not expanded yet: expand it and look again.
            if (retried)
                return;
            // ExpandTreeFolder works on the caret row, so the caret has to move there first.
            p.caret = previous;
            ExpandTreeFolder(side);
            retried = true;
        }
    }
    p.caret = row;
    if (update) {
        tfileitem &e = *tree.At(row);
        if (HasSubdirectories(FolderOfRow(p, row)))
            e.SizeLow |= 0x80000000u;
        else
            e.SizeLow &= ~0x80000000u;
        // A deeper row right below means the subfolders are already listed, and they are not read
        // again.
        const bool loaded = row + 1 < tree.Count() && DepthOf(*tree.At(row + 1)) > DepthOf(e);
        if (!loaded)
            ExpandTreeFolder(side);
    }
    Refilled(side);
}

void SelectTreeFolder(const std::string &path, int side) {
    PanelState &p = Panels[side];
    if (p.viewMode != ViewTree || (!HasDrivePrefix(path) && !IsUncPath(path)))
        return;
    std::string root = path;
    CutToRoot(root);
    AppendBackslash(root);
    // The root is compared again after reading, because the rows are of use only if the tree of
    // the wanted drive was really loaded.
    if (!SameTextFolded(p.collection->TreeRoot, root)) {
        ReadPanelDirectory(root, Panels[SourceSide].mask, side, false);
        if (!SameTextFolded(p.collection->TreeRoot, root))
            return;
    }
    std::string rel = path.size() > root.size() ? path.substr(root.size()) : std::string();
    while (!rel.empty() && rel.back() == '\\')
        rel.pop_back();
    if (!rel.empty())
        ExpandTreeToPath(side, rel, false);
    // ExpandTreeToPath returns nothing, so looking the row up again is how a folder that was not
    // found shows.
    const int row = rel.empty() ? 0 : p.collection->FindNameNoCase(-1, rel);
    if (row < 0)
        return;
    SetPanelCaret(side, row);
    // A row already in view does not scroll the list. Otherwise it is put near the middle: row 50
    // with 20 visible rows gives top row 40, and row 5 gives 0.
    if (row < p.top || row >= p.top + p.visibleRows)
        SetPanelTopIndex(side, std::max(0, row - p.visibleRows / 2));
    Host().SelectionChanged(side);
    UpdateSizeLine(side);
}

int TreeBoxHitTest(int side, int index, int x) {
    const PanelState &p = Panels[side];
    if (p.viewMode != ViewTree || !IsValidItemIndex(index, side))
        return 0;
    tfilecollection &tree = *p.collection;
    const tfileitem &e = *tree.At(index);
    const int depth = DepthOf(e);
    // Expanded is read from the rows themselves, not from the mark: a deeper row directly below is
    // enough.
    const bool expanded = index + 1 < tree.Count() && DepthOf(*tree.At(index + 1)) > depth;
    if (depth < 0 || (!expanded && !(e.SizeLow & 0x80000000u)))
        return 0;
    // Where the row's box is drawn (DrawTreeLines).
    const int indent = TreeIndent();
    // With an indent of 18 and depth 2 the centre is 45 and the tolerance 6, so x from 40 to 50
    // hits the box.
    const int centre = depth * indent + indent / 2;
    const int tolerance = std::min(6, indent / 3);
    if (x != 32767 && std::abs(x - centre) >= tolerance)
        return 0;
    return expanded ? 2 : 1;
}

void PanelListKeyUp(TQORVANMAIN &w, int side) {
    if (QuickViewOpen()) {
        QuickViewKeyUp(w, side);
        return;
    }
    // Only the source panel's tree drives the other panel, and only while the quick view does not
    // take its place.
    if (Panels[side].viewMode == ViewTree && AutoTreeChange && side == SourceSide)
        w.OpenCaretEntry(side, true);
}

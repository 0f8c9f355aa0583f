// Folder sizes in the panels (see dirsizes.h).
#include "mainwin/panels/dirsizes.h"

#include "fileops/opsettings.h"
#include "fileops/space.h"
#include "mainwin/commands/copystart.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panel.h"
#include "panel/panelsettings.h"
#include "shared/progpath.h"
#include "shared/widgets/lbox.h"

#include <QApplication>

namespace {

// The index must be valid. Links are left out so that counting stays below the listed folder, and
// ".." because it lies above.
bool Countable(int side, int index) {
    const tfileitem &e = *Panels[side].collection->At(index);
    return e.IsDirectory() && !e.IsLink && e.GetNameText() != "..";
}

// Counts the folder of row `index` into its size; false when Esc stopped it
// (the size is then 0).
bool CountRow(int side, int index) {
    tfilecollection &list = *Panels[side].collection;
    tfileitem &e = *list.At(index);
    SpaceTotals totals;
    bool complete = true;
    if (IsArchivePanel(side)) {
        PanelState &p = Panels[side];
        // Without a cache nothing is counted, yet the row still passes as complete, so a run over
        // all folders goes on.
        if (p.archiveCache) {
            std::string inner = PanelArchivePath(side).inner;
            AppendBackslash(inner);
            CalcArchiveDirSize(*p.archiveCache, inner + e.GetNameText(), ShowHiddenSystem, totals);
        }
    } else {
        std::string dir = GetPanelPath(side);
        AppendBackslash(dir);
        complete = CalcDirectorySize(dir + e.GetNameText(), std::string(), totals);
    }
    const int64_t size = complete ? totals.bytes : 0;
    // Keeps the panel's total in step by adding only the difference: a folder recounted from 500
    // to 700 bytes adds 200. This must precede SetSize, while the old size can still be read.
    list.TotalSize += size - e.CountedSize();
    e.SetSize(uint64_t(size));
    return complete;
}

bool CountingPanel(int side) {
    return Panels[side].viewMode != ViewTree && !IsConnectionPanel(side);
}

} // namespace

bool CountDirUnderCaret(TQORVANMAIN &w) {
    const int side = SourceSide;
    const int caret = Panels[side].caret;
    // The caret is validated before the tests that read its entry.
    if (!CountMarked || !CountingPanel(side) || !IsValidItemIndex(caret, side) ||
        IsPanelItemSelected(side, caret) || !Countable(side, caret))
        return false;
    InstallCopyEngineHooks();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CountRow(side, caret);
    QApplication::restoreOverrideCursor();
    w.P[side].list->viewport()->update();
    return false;
}

void CalcAllDirSizes(TQORVANMAIN &w) {
    const int side = SourceSide;
    if (!CountingPanel(side))
        return;
    InstallCopyEngineHooks();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int i = 0; i < GetPanelItemCount(side); ++i) {
        if (!Countable(side, i))
            continue;
        const bool complete = CountRow(side, i);
        // Painted at once, because the loop doesn't return to the event loop between folders.
        w.P[side].list->viewport()->repaint();
        if (!complete)
            break;
    }
    // Sorted only after the loop, since moving rows earlier would make the index skip or repeat
    // folders. A stop by Esc comes here too, so sizes already counted are sorted and shown.
    ResortPanel(side);
    QApplication::restoreOverrideCursor();
    w.SyncPanel(side);
    UpdateSizeLine(side);
}

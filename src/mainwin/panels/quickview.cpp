// The quick-view panel (see quickview.h).
#include "mainwin/panels/quickview.h"

#include "archive/archive.h"
#include "archive/tempdirs.h"
#include "fileops/space.h"
#include "mainwin/dispatch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panel.h"
#include "panel/panelread.h"
#include "panel/treecache.h"
#include "platform/core/ascii.h"
#include "platform/core/fsposix.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/headclk.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/mypanel.h"
#include "viewer/ui/lister.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

struct QuickViewState {
    QPointer<QWidget> viewer;
    HWND handle = 0;
    int sourceSide = -1;
    std::string shown; // path, name and time of the entry shown last
    bool guard = false;
    int dividerBefore = 500;
};

QuickViewState &State() {
    static QuickViewState s;
    return s;
}

// The work folder of the view's own files (TEMP\$qv\$q\), made when missing.
std::string WorkFolder() {
    std::string base = MakeTempDir();
    if (base.empty())
        return {};
    std::string dir = base + "$q";
    std::string linux;
    if (!FsToLinux(dir, linux))
        return {};
    FsMakeDir(linux, 0700);
    return dir;
}

void SetCoveredShown(TQORVANMAIN &w, int covered, bool shown) {
    PanelWidgets &pw = w.P[covered];
    for (QWidget *c : {static_cast<QWidget *>(pw.header), static_cast<QWidget *>(pw.list),
                       static_cast<QWidget *>(pw.size)})
        if (c != nullptr)
            c->setVisible(shown);
}

// The viewer shows `name` of the work folder as its temporary copy, which it
// deletes when it shows the next.
void ShowWorkCopy(HWND viewer, const std::string &work, const std::string &name) {
    ListerFileList files;
    files.directory = work;
    files.names.push_back(name);
    files.tempCopies = true;
    ListerLoadFile(files, viewer);
}

// What the viewer shows for a folder: its name and the space its files take.
bool ShowFolderSummary(HWND viewer, const std::string &dir, const std::string &name) {
    std::string full = dir;
    AppendBackslash(full);
    full += name;
    SpaceTotals totals;
    std::string text = name + "\r\r\n";
    if (CalcDirectorySize(full, "", totals))
        text += FormatSpaceSummary(totals, false);
    else
        text += "?";
    const std::string work = WorkFolder();
    std::string linux;
    if (work.empty() || !FsToLinux(work + "\\" + name, linux) || FsReplaceContent(linux, text) != 0)
        return false;
    ShowWorkCopy(viewer, work, name);
    return true;
}

// Unpacks `entry` of `archive` into the view's work folder and shows it
// there as a temporary copy; false when it could not be unpacked (a type the
// program's own unpackers cannot read among them).
bool ShowUnpackedEntry(HWND viewer, const std::string &archive, const ArchiveEntry &entry) {
    const std::string work = WorkFolder();
    const std::string leaf(LeafOf(entry.name));
    if (work.empty() || leaf.empty())
        return false;
    const std::string dest = work + "\\" + leaf;
    std::string linux;
    if (!FsToLinux(dest, linux))
        return false;
    FsRemoveFile(linux); // a copy of an earlier entry of that name
    uint16_t status = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int r = ArchiveUnpackFile(entry.type, archive, entry.name, dest, entry.attributes,
                                    entry.headerOffset, status, 27);
    QApplication::restoreOverrideCursor();
    if (r != UNPACK_OK)
        return false;
    ShowWorkCopy(viewer, work, leaf);
    return true;
}

// How well an entry's name part serves as the archive's description: 1
// "file_id.diz", 2 a name beginning with "read" (no ".com"), 3 ".nfo", 4
// ".txt", 5 ".doc"; 0 none.
int DescriptionRank(const std::string &leaf) {
    std::string lower = leaf;
    for (char &c : lower)
        c = LowerAsciiChar(c);
    auto holds = [&](const char *a, const char *b) {
        return leaf.find(a) != std::string::npos || leaf.find(b) != std::string::npos;
    };
    if (lower == "file_id.diz")
        return 1;
    if (lower.rfind("read", 0) == 0 && !holds(".com", ".COM"))
        return 2;
    if (holds(".nfo", ".NFO"))
        return 3;
    if (holds(".txt", ".TXT"))
        return 4;
    if (holds(".doc", ".DOC"))
        return 5;
    return 0;
}

// The best description file among the small files of an archive of a type
// the program lists itself; false when it has none.
bool FindDescriptionFile(const std::string &archive, ArchiveEntry &best) {
    const int type = GetArchiveType(archive);
    if (type != PACKER_ZIP && type != PACKER_ARJ && type != PACKER_LZH && type != PACKER_GZIP &&
        type != PACKER_TAR)
        return false;
    int bestRank = 0;
    ArchiveListingPtr listing;
    ArchiveEntry e;
    for (ListingResult r = OpenArchiveListing(archive, listing, e); r == LISTING_ENTRY;
         r = NextArchiveEntry(listing, e)) {
        if (e.size >= 32768 || e.name.empty() || e.name.back() == '\\' || (e.attributes & 0x10) ||
            (e.flags & ARCF_NOT_A_FILE))
            continue;
        const int rank = DescriptionRank(std::string(LeafOf(e.name)));
        // A later file_id.diz always wins; others only with a better rank.
        if (rank != 0 && (bestRank == 0 || rank < bestRank || rank == 1)) {
            best = e;
            bestRank = rank;
        }
    }
    CloseArchiveListing(listing);
    return bestRank != 0;
}

// The divider while the view is open, as the left panel's share when the
// left panel is the source (else 1000 minus it); "Divider" until one was
// stored.
int StoredQuickDivider(int current) {
    return QuickViewDivider.ReadWith(FormatScreenKey(), current);
}

} // namespace

bool QuickViewOpen() {
    return !State().viewer.isNull();
}

int QuickViewSourceSide() {
    return QuickViewOpen() ? State().sourceSide : -1;
}

QWidget *QuickViewWidget() {
    return State().viewer.data();
}

void PlaceQuickView(TQORVANMAIN &w) {
    QuickViewState &s = State();
    if (s.viewer.isNull())
        return;
    PanelWidgets &pw = w.P[1 - s.sourceSide];
    QWidget *parent = s.viewer->parentWidget();
    if (pw.frame == nullptr || parent == nullptr)
        return;
    // The covered panel's area from its header to its size line.
    QRect area(pw.frame->mapTo(parent, QPoint(0, 0)), pw.frame->size());
    if (pw.path != nullptr && pw.path->height() > 0)
        area.setTop(pw.path->mapTo(parent, QPoint(0, pw.path->height() + 1)).y());
    s.viewer->setGeometry(area);
}

void QuickViewPanelResized(TQORVANMAIN &w, int side) {
    if (!QuickViewOpen() || side != 1 - State().sourceSide)
        return;
    SetCoveredShown(w, side, false);
    PlaceQuickView(w);
}

void UpdateQuickView(TQORVANMAIN &w) {
    (void)w;
    QuickViewState &s = State();
    if (s.viewer.isNull() || s.guard)
        return;
    const int side = s.sourceSide;
    PanelState &p = Panels[side];
    if (!IsValidItemIndex(p.caret, side))
        return;
    const tfileitem &e = *p.collection->At(p.caret);
    const std::string dir = GetPanelFullPath(side);
    std::string name = e.GetNameText();
    const bool folder = e.IsDirectory();
    const std::string key =
        dir + "\t" + name + (folder ? "\\" : "") + "\t" + std::to_string(e.DateTime);
    if (key == s.shown)
        return;
    s.guard = true;
    s.shown = key;
    std::string caption = name;
    if (IsConnectionPanel(side)) {
        ListerUnloadFile(s.handle);
    } else if (IsArchivePanel(side)) {
        // An entry of the archive: unpacked into the view's work folder.
        ListerUnloadFile(s.handle);
        if (!folder) {
            const ArchivePath place = PanelArchivePath(side);
            std::string inner = place.inner;
            while (!inner.empty() && inner.back() == '\\')
                inner.pop_back();
            const std::string entryName = inner.empty() ? name : inner + "\\" + name;
            const auto entries = ArchiveEntriesByName(place.archive);
            if (const auto found = entries.find(entryName); found != entries.end())
                ShowUnpackedEntry(s.handle, place.archive, found->second);
        }
    } else if (folder) {
        if (name == "..")
            name.clear();
        if (name.empty() || !ShowFolderSummary(s.handle, dir, name))
            ListerUnloadFile(s.handle);
    } else {
        // An archive shows its description file when it holds one.
        std::string full = dir;
        AppendBackslash(full);
        full += name;
        ArchiveEntry description;
        bool shownDescription = false;
        if (FindDescriptionFile(full, description)) {
            ListerUnloadFile(s.handle);
            shownDescription = ShowUnpackedEntry(s.handle, full, description);
            if (shownDescription)
                caption = name + "/" + std::string(LeafOf(description.name));
        }
        if (!shownDescription) {
            ListerFileList files;
            files.directory = dir;
            files.names.push_back(name);
            ListerLoadFile(files, s.handle);
        }
    }
    if (w.P[1 - side].path != nullptr)
        w.P[1 - side].path->SetCaption(QStr(caption));
    s.guard = false;
}

void QuickViewKeyUp(TQORVANMAIN &w, int side) {
    if (side != QuickViewSourceSide())
        return;
    // In an archive each entry is unpacked first: only once the caret has
    // rested for 500 ms (a held arrow key releases again and again, and
    // every release starts the wait anew).
    if (IsArchivePanel(side))
        SetTimer(w.Handle(), kQuickViewTimer, 500);
    else
        UpdateQuickView(w);
}

void QuickViewTimer(TQORVANMAIN &w) {
    if (w.isEnabled())
        UpdateQuickView(w);
}

void OpenQuickView(TQORVANMAIN &w, int sourceSide) {
    QuickViewState &s = State();
    if (s.guard)
        return;
    if (QuickViewOpen() && s.sourceSide != sourceSide)
        CloseQuickView(w);
    if (QuickViewOpen())
        return;
    s.guard = true;
    if (SourceSide != sourceSide)
        w.ActivatePanel(sourceSide);
    s.sourceSide = sourceSide;
    s.shown.clear();
    s.handle = CreateQuickViewLister(w.Handle(), GetPanelFullPath(sourceSide), "");
    s.viewer = ListerOfHandle(s.handle);
    if (s.viewer.isNull()) {
        s.guard = false;
        return;
    }
    s.dividerBefore = w.DividerRatio();
    const int quick = StoredQuickDivider(s.dividerBefore);
    SetCoveredShown(w, 1 - sourceSide, false);
    w.SetDividerRatio(sourceSide == LeftSide ? quick : 1000 - quick);
    PlaceQuickView(w);
    s.viewer->show();
    s.viewer->raise();
    s.viewer->setEnabled(true);
    s.guard = false;
    UpdateQuickView(w);
    w.P[sourceSide].list->setFocus();
    w.UpdateMenuMarks();
}

void CloseQuickView(TQORVANMAIN &w) {
    QuickViewState &s = State();
    if (s.guard || s.viewer.isNull())
        return;
    s.guard = true;
    const int covered = 1 - s.sourceSide;
    const bool hadFocus = s.viewer->isAncestorOf(QApplication::focusWidget());
    SetCoveredShown(w, covered, true);
    ListerUnloadFile(s.handle);
    s.viewer->hide();
    PostMessage(s.handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    s.viewer.clear();
    s.handle = 0;
    if (hadFocus)
        w.P[s.sourceSide].list->setFocus();
    // The divider chosen meanwhile is the next view's; the one from before
    // comes back.
    const int current = w.DividerRatio();
    const int quick = s.sourceSide == LeftSide ? current : 1000 - current;
    QuickViewDivider.WriteAt(FormatScreenKey(), quick);
    if (s.dividerBefore != current)
        w.SetDividerRatio(s.dividerBefore);
    s.shown.clear();
    // The covered panel's label and history are its folder's again.
    ShowPanelPath(covered, GetPanelFullPath(covered), Panels[covered].collection->ArchivePrefixLen,
                  true);
    UpdateSizeLine(covered);
    // The view's work folder goes when it is empty.
    const std::string base = GetTempDirName();
    std::string linux;
    if (!base.empty() && FsToLinux(base + "\\$q", linux) && FsRemoveDir(linux) == 0) {
        NoteDirRemoved(base + "\\$q");
        if (FsToLinux(base, linux) && FsRemoveDir(linux) == 0)
            NoteDirRemoved(base);
    }
    s.sourceSide = -1;
    s.guard = false;
    w.UpdateMenuMarks();
}

int QuickViewKey(TQORVANMAIN &w, QWidget *focus, QKeyEvent *e) {
    QuickViewState &s = State();
    if (s.viewer.isNull() || focus == nullptr)
        return 0;
    const bool inViewer = focus == s.viewer || s.viewer->isAncestorOf(focus);
    const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    if (e->type() == QEvent::KeyPress && tab) {
        if (inViewer) {
            w.P[s.sourceSide].list->setFocus();
            return 1;
        }
        if (focus == w.P[s.sourceSide].list) {
            s.viewer->setFocus();
            return 1;
        }
        return 0;
    }
    if (!inViewer)
        return 0;
    // Ctrl+Q still ends the view; every other key is the viewer's.
    const bool ctrlQ = e->key() == Qt::Key_Q && (e->modifiers() & Qt::ControlModifier);
    return ctrlQ ? 0 : -1;
}

void QuickViewCommand(TQORVANMAIN &w, int command) {
    const int source = command == cm_LeftQuickView    ? RightSide
                       : command == cm_RightQuickView ? LeftSide
                                                      : SourceSide;
    if (command == cm_SrcQuickView && QuickViewOpen()) {
        CloseQuickView(w);
        return;
    }
    OpenQuickView(w, source);
}

// The quick-view panel (see quickview.h).
#include "mainwin/panels/quickview.h"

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
    ListerFileList files;
    files.directory = work;
    files.names.push_back(name);
    files.tempCopies = true;
    ListerLoadFile(files, viewer);
    return true;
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
    if (IsArchivePanel(side) || IsConnectionPanel(side)) {
        ListerUnloadFile(s.handle);
    } else if (folder) {
        if (name == "..")
            name.clear();
        if (name.empty() || !ShowFolderSummary(s.handle, dir, name))
            ListerUnloadFile(s.handle);
    } else {
        ListerFileList files;
        files.directory = dir;
        files.names.push_back(name);
        ListerLoadFile(files, s.handle);
    }
    if (w.P[1 - side].path != nullptr)
        w.P[1 - side].path->SetCaption(QStr(name));
    s.guard = false;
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

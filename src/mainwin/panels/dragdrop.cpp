// Drag and drop of files (see dragdrop.h).
#include "mainwin/panels/dragdrop.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainwin.h"

#include "archive/commands/archivecommands.h"
#include "archive/ui/packcmd.h"
#include "fileops/copymove.h"
#include "fileops/opshelpers.h"
#include "fileops/ui/copymovedlg.h"
#include "mainwin/bars/buttonbar.h"
#include "mainwin/bars/drivebars.h"
#include "mainwin/bars/dropbutton.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/commands/copystart.h"
#include "mainwin/launch/cmdline.h"
#include "mainwin/panels/dropfeedback.h"
#include "panel/panel.h"
#include "platform/core/deskentry.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "remote/commands/remotecopy.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <map>
#include <memory>

#include <unistd.h>

const char *const kPanelDragMime = "application/x-quorvane-panel-drag";

namespace {

constexpr int KindCopy = 1, KindMove = 3, KindShortcut = 4;

// The program path of an entry of a panel.
std::string EntryPath(int side, const std::string &name) {
    std::string dir = GetPanelRawPath(side);
    AppendBackslash(dir);
    return dir + name;
}

// The copy mode of the keys: Shift or Alt move, Ctrl+Shift makes shortcuts.
int DropMode(unsigned mods) {
    const bool ctrl = mods & 1, alt = mods & 2, shift = mods & 4;
    if (ctrl && shift)
        return KindShortcut;
    return shift || alt ? KindMove : KindCopy;
}

// The marker: the process, the panel and the names, each ended by a NUL.
QByteArray MarkerOf(int side, const std::vector<std::string> &names) {
    QByteArray m = QByteArray::number(qint64(::getpid())) + '\0' + QByteArray::number(side) + '\0';
    for (const std::string &n : names)
        m += QByteArray(n.data(), qsizetype(n.size())) + '\0';
    return m;
}

// The panel and names of a marker made by this process; false otherwise.
bool ReadMarker(const QByteArray &m, int &side, std::vector<std::string> &names) {
    const QList<QByteArray> parts = m.split('\0');
    if (parts.size() < 3 || parts[0].toLongLong() != qint64(::getpid()))
        return false;
    bool ok = false;
    side = parts[1].toInt(&ok);
    if (!ok || (side != LeftSide && side != RightSide))
        return false;
    names.clear();
    for (qsizetype i = 2; i + 1 < parts.size(); ++i)
        names.emplace_back(parts[i].constData(), size_t(parts[i].size()));
    return !names.empty();
}

// Makes exactly `names` the selection of the panel; false when one of them
// is no longer listed there.
bool SelectDragged(int side, const std::vector<std::string> &names) {
    tfilecollection *list = Panels[side].collection.get();
    std::vector<int> rows;
    for (const std::string &n : names) {
        int found = -1;
        for (int i = 0; i < list->Count() && found < 0; ++i)
            if (list->At(i)->GetNameText() == n)
                found = i;
        if (found < 0)
            return false;
        rows.push_back(found);
    }
    // A drag of the caret entry alone works on the caret, as a key would.
    if (rows.size() == 1 && GetPanelSelCount(side) == 0 && rows[0] == GetPanelCaret(side))
        return true;
    SelectPanelItem(side, false, -1);
    for (int r : rows)
        SelectPanelItem(side, true, r);
    return true;
}

// The row of a panel list at a window point, and whether the point lies on the list.
bool ListPoint(TQORVANMAIN &w, int side, QPoint at, int &row) {
    TMyListBox *list = w.P[side].list;
    row = -1;
    if (list == nullptr || !list->isVisible())
        return false;
    const QPoint p = list->viewport()->mapFrom(&w, at);
    if (!list->viewport()->rect().contains(p))
        return false;
    const QModelIndex index = list->indexAt(p);
    if (index.isValid() && IsValidItemIndex(index.row(), side))
        row = index.row();
    return true;
}

// A row files can be dropped on: a folder, or an archive that can be packed into.
bool IsDropRow(int side, int row) {
    const tfileitem *e = Panels[side].collection->At(row);
    if (e->IsDirectory())
        return true;
    const std::string name = e->GetNameText();
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && IsPackerArchiveExt(name.substr(dot + 1));
}

bool Over(QWidget *widget, TQORVANMAIN &w, QPoint at) {
    return widget != nullptr && widget->isVisible() &&
           widget->rect().contains(widget->mapFrom(&w, at));
}

// The folder a drop on panel `side` (row `row`, -1 none) goes to, in the
// program's form, ending with "\"; `archiveFile` tells a row of an archive.
std::string DropFolder(int side, int row, int fromSide, bool &archiveFile) {
    archiveFile = false;
    std::string dir = side == fromSide ? GetPanelRawPath(side) : GetPanelFullPath(side);
    AppendBackslash(dir);
    if (row < 0)
        return dir;
    const tfileitem *e = Panels[side].collection->At(row);
    const std::string name = e->GetNameText();
    if (!e->IsDirectory()) {
        archiveFile = true;
        return dir + name;
    }
    if (name == "..") {
        RemoveBackslash(dir);
        dir = std::string(DirPartOf(dir));
        AppendBackslash(dir);
        return dir;
    }
    return dir + name + "\\";
}

void NotImplemented(TQORVANMAIN &w) {
    ShowNotImplemented(w.Handle());
}

// The dragged entries of panel `src` go to `folder` (a panel's or a row's).
void CopyDraggedTo(TQORVANMAIN &w, int src, int targetSide, const std::string &folder,
                   bool archiveFile, int mode) {
    const HWND me = w.Handle();
    InstallCopyEngineHooks();
    const bool targetConnection = targetSide >= 0 && IsConnectionPanel(targetSide);
    if (IsArchivePanel(src)) {
        // Out of an archive only copying acts.
        if (mode != KindCopy)
            return;
        if (targetConnection)
            NotImplemented(w); // uploads belong to the connection engine
        else if (archiveFile)
            CopyFromArchive(folder + "/", me, false);
        else if (targetSide >= 0 && IsArchivePanel(targetSide))
            CopyFromArchive(WithArchiveSeparator(targetSide, folder), me, false);
        else
            ExtractSelectedFiles(RequestForPanel(me, src), folder);
        return;
    }
    if (IsConnectionPanel(src) || targetConnection) {
        if (targetSide == src || (targetSide >= 0 && IsArchivePanel(targetSide)) ||
            (IsConnectionPanel(src) && targetConnection && mode != KindCopy)) {
            w.Beep(0); // no move on one server, no archive joined to a connection
        } else if (IsConnectionPanel(src) && targetConnection) {
            CopyBetweenConnectionsCommand(me, src);
        } else if (IsConnectionPanel(src)) {
            DownloadCommand(me, src, folder);
        } else {
            UploadCommand(me, src, mode == KindMove);
        }
        return;
    }
    if (archiveFile) {
        PackIntoArchiveCommand(me, mode != KindCopy, folder + "/");
        return;
    }
    if (targetSide >= 0 && IsArchivePanel(targetSide)) {
        PackIntoArchiveCommand(me, mode != KindCopy, WithArchiveSeparator(targetSide, folder));
        return;
    }
    const int other = targetSide >= 0 ? targetSide : 1 - src;
    CopyMoveDialog(mode, folder, me, src, Panels[src].viewMode, Panels[other].viewMode,
                   Panels[src].visibleRows, true, false);
}

// The command line gets the first dragged name (with Shift its folder first).
void DropOnCommandLine(TQORVANMAIN &w, int side, const std::vector<std::string> &names,
                       bool shift) {
    QComboBox *line = w.CmdLine;
    std::string word = shift ? EntryPath(side, names.front()) : names.front();
    if (shift)
        word = PathForShell(word);
    line->setEditText(line->currentText() + QString::fromStdString(ShellWord(word)) +
                      QLatin1Char(' '));
    line->lineEdit()->end(false);
    line->setFocus();
}

// A drop that began in a panel of this window.
void PanelDrop(TQORVANMAIN &w, int src, const std::vector<std::string> &names, QPoint at,
               unsigned mods) {
    const DropTarget t = DropTargetAt(w, at, src, mods);
    if (t.kind == DropTarget::None)
        return;
    if (!SelectDragged(src, names))
        return; // the panel changed meanwhile: nothing of it is touched
    w.ActivatePanel(src);
    switch (t.kind) {
    case DropTarget::DeleteButton:
        DeleteCommand(w, true);
        break;
    case DropTarget::ViewButton:
        w.ExecuteCommand(cm_List, 0);
        break;
    case DropTarget::EditButton:
        w.ExecuteCommand(cm_Edit, 0);
        break;
    case DropTarget::CommandLine:
        DropOnCommandLine(w, src, names, mods & 4);
        break;
    case DropTarget::Bar:
        if (t.barKind == 1)
            w.ButtonBar->RunDroppedOnButton(t.barPoint.x(), t.barPoint.y());
        else
            AddDroppedButton(w, t.barPoint);
        break;
    case DropTarget::Drive:
        if (t.letter >= '0' && t.letter <= '9') {
            w.Beep(0); // a connection is no drive to copy to
            break;
        }
        CopyDraggedTo(w, src, -1, std::string(1, t.letter) + ":\\", false, DropMode(mods));
        break;
    case DropTarget::Panel: {
        bool archiveFile = false;
        const std::string folder = DropFolder(t.side, t.row, src, archiveFile);
        CopyDraggedTo(w, src, t.side, folder, archiveFile, DropMode(mods));
        break;
    }
    case DropTarget::None:
        break;
    }
}

// Files of another program: copied or moved into the folder of the panel
// or row under the point, each source folder one run of the copy engine.
void ForeignDrop(TQORVANMAIN &w, const QByteArray &uriList, QPoint at, unsigned mods) {
    const DropTarget t = DropTargetAt(w, at, -1, mods);
    if (t.kind != DropTarget::Panel && t.kind != DropTarget::Drive)
        return;
    std::vector<std::string> paths;
    for (const std::string &uri : UriListLines(uriList.toStdString())) {
        std::string path;
        if (!LocalPathOfFileUri(uri, path)) {
            MessageBox(w.Handle(), FormatTextV(TextById(texts::kNotLocalDrop), uri),
                       kProductCaption, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        paths.push_back(path);
    }
    if (paths.empty())
        return;
    std::string folder;
    int other = LeftSide;
    if (t.kind == DropTarget::Drive) {
        if (t.letter >= '0' && t.letter <= '9') {
            w.Beep(0);
            return;
        }
        folder = std::string(1, t.letter) + ":\\";
    } else {
        if (IsArchivePanel(t.side) || IsConnectionPanel(t.side)) {
            // Packing and uploads of other programs' files come with their engines.
            NotImplemented(w);
            return;
        }
        bool archiveFile = false;
        folder = DropFolder(t.side, t.row, -1, archiveFile);
        if (archiveFile) {
            NotImplemented(w);
            return;
        }
        other = t.side;
    }
    const int mode = (mods & 4) || (mods & 2) ? KindMove : KindCopy;
    // One run per source folder, in the order of the list.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const std::string &path : paths) {
        const size_t slash = path.find_last_of('/');
        std::string dir = path.substr(0, slash == 0 ? 1 : slash);
        const std::string name = path.substr(slash + 1);
        if (name.empty())
            continue;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto &g) { return g.first == dir; });
        if (it == groups.end()) {
            groups.push_back({dir, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(name);
    }
    InstallCopyEngineHooks();
    for (const auto &[dir, names] : groups) {
        auto list =
            std::make_unique<tfilecollection>(int(names.size()), 10, SortUnsorted, false, true, 0);
        list->Duplicates = true;
        int number = 0;
        const std::string sourceDir = LinuxToProgram(dir);
        for (const std::string &name : names) {
            FsStat st;
            FsStatPath(dir == "/" ? "/" + name : dir + "/" + name, st);
            const bool isDir = st.isDir;
            const uint64_t size = isDir ? 0 : st.size;
            auto *item = new tfileitem(name, "", uint32_t(size), uint32_t(size >> 32), 0, ++number,
                                       isDir ? 0x10 : 0x20, 0, 0);
            item->IsLink = st.isLink;
            list->Insert(item);
        }
        CopyRequest r;
        r.SourcePanel = kListOnly;
        r.SourceDir = sourceDir;
        r.ItemCount = list->Count();
        r.Operation = mode;
        r.Target = folder;
        r.Owner = w.Handle();
        r.SourceList = list.get();
        r.SourceViewMode = Panels[other].viewMode;
        r.TargetViewMode = Panels[other].viewMode;
        RunCopyMove(r);
    }
}

// Takes the drags and drops of the window.
class DropFilter : public QObject {
  public:
    explicit DropFilter(TQORVANMAIN &w) : QObject(&w), w_(w), feedback_(new DropFeedback(w)) {}

  protected:
    bool eventFilter(QObject *obj, QEvent *e) override {
        // The command line's edit keeps its own text drops; only drags of
        // the panels are taken there.
        if (obj != &w_ && IsDragEvent(e) &&
            !static_cast<QDropEvent *>(e)->mimeData()->hasFormat(kPanelDragMime))
            return false;
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *de = static_cast<QDragMoveEvent *>(e);
            const QPoint at = InWindow(obj, de->position());
            int from = -1;
            const DropTarget t = TargetOf(*de->mimeData(), at, &from);
            feedback_->Moved(at, t, from);
            if (t.kind == DropTarget::None && e->type() == QEvent::DragEnter &&
                Takes(*de->mimeData())) {
                // Entering where nothing is taken: the window still wants
                // the moves that follow (an ignored entry gets none).
                de->setDropAction(Qt::IgnoreAction);
                de->accept();
            } else if (t.kind == DropTarget::None) {
                de->ignore();
            } else {
                de->setDropAction(ForeignAction(*de->mimeData(), de->proposedAction()));
                de->accept();
            }
            return true;
        }
        case QEvent::DragLeave:
            feedback_->Clear();
            return false;
        case QEvent::Drop: {
            feedback_->Clear();
            auto *de = static_cast<QDropEvent *>(e);
            const QMimeData *data = de->mimeData();
            const QPoint at = InWindow(obj, de->position());
            if (TargetOf(*data, at).kind == DropTarget::None) {
                de->ignore();
                return true;
            }
            de->setDropAction(ForeignAction(*data, de->proposedAction()));
            de->accept();
            // Carried out once the drop has been answered.
            auto copy = std::make_shared<QMimeData>();
            for (const QString &f : data->formats())
                copy->setData(f, data->data(f));
            const unsigned mods = ModifierBits(de->modifiers());
            QPointer<TQORVANMAIN> w(&w_);
            QTimer::singleShot(0, &w_, [w, copy, at, mods] {
                if (w)
                    ProcessDrop(*w, *copy, at, mods);
            });
            return true;
        }
        default:
            return false;
        }
    }

  private:
    static bool IsDragEvent(const QEvent *e) {
        return e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove ||
               e->type() == QEvent::Drop;
    }
    // A point of a watched widget in the window's coordinates.
    QPoint InWindow(QObject *obj, QPointF p) const {
        auto *widget = qobject_cast<QWidget *>(obj);
        return widget == nullptr || widget == &w_ ? p.toPoint() : widget->mapTo(&w_, p.toPoint());
    }
    static unsigned ModifierBits(Qt::KeyboardModifiers m) {
        return (m & Qt::ControlModifier ? 1u : 0u) | (m & Qt::AltModifier ? 2u : 0u) |
               (m & Qt::ShiftModifier ? 4u : 0u);
    }
    // Files of a panel of this window or local files of another program.
    bool Takes(const QMimeData &data) const {
        int side = -1;
        std::vector<std::string> names;
        return ReadMarker(data.data(kPanelDragMime), side, names) ||
               data.hasFormat(QStringLiteral("text/uri-list"));
    }
    // What a drop of `data` at `at` would do; `from` gets the panel a drag
    // of this window came from (-1 another program's).
    DropTarget TargetOf(const QMimeData &data, QPoint at, int *from = nullptr) {
        int side = -1;
        std::vector<std::string> names;
        if (!ReadMarker(data.data(kPanelDragMime), side, names)) {
            side = -1;
            if (!data.hasFormat(QStringLiteral("text/uri-list")))
                return {};
        }
        if (from != nullptr)
            *from = side;
        return DropTargetAt(w_, at, side, CurrentModifierBits());
    }
    // Another program is told of a copy, whatever happens here, so that it
    // never removes its files itself.
    static Qt::DropAction ForeignAction(const QMimeData &data, Qt::DropAction proposed) {
        int side = -1;
        std::vector<std::string> names;
        return ReadMarker(data.data(kPanelDragMime), side, names) ? proposed : Qt::CopyAction;
    }
    TQORVANMAIN &w_;
    DropFeedback *feedback_;
};

} // namespace

std::vector<std::string> DragNamesOf(int side) {
    std::vector<std::string> names;
    tfilecollection *list = Panels[side].collection.get();
    for (int i = 0; i < list->Count(); ++i)
        if (IsPanelItemSelected(side, i) && list->At(i)->GetNameText() != "..")
            names.push_back(list->At(i)->GetNameText());
    if (names.empty() && GetPanelSelCount(side) == 0) {
        const int caret = GetPanelCaret(side);
        if (IsValidItemIndex(caret, side) && list->At(caret)->GetNameText() != "..")
            names.push_back(list->At(caret)->GetNameText());
    }
    return names;
}

QMimeData *MakePanelDragData(int side, const std::vector<std::string> &names) {
    auto *data = new QMimeData;
    QByteArray uris, text;
    // Entries of archives and connections have no local file to name.
    if (!IsArchivePanel(side) && !IsConnectionPanel(side))
        for (const std::string &n : names) {
            std::string linux;
            if (!FsToLinux(EntryPath(side, n), linux))
                continue;
            const std::string url = FileUrlOf(linux);
            uris += QByteArray(url.data(), qsizetype(url.size())) + "\r\n";
            text += QByteArray(linux.data(), qsizetype(linux.size())) + "\n";
        }
    if (!uris.isEmpty()) {
        data->setData(QStringLiteral("text/uri-list"), uris);
        data->setData(QStringLiteral("text/plain"), text);
    }
    data->setData(QString::fromLatin1(kPanelDragMime), MarkerOf(side, names));
    return data;
}

bool LocalPathOfFileUri(const std::string &uri, std::string &path) {
    static const std::string scheme = "file://";
    if (uri.size() <= scheme.size() || !EqualNoCaseAscii(uri.substr(0, scheme.size()), scheme))
        return false;
    std::string rest = uri.substr(scheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && !EqualNoCaseAscii(host, "localhost"))
        return false;
    std::string out;
    for (size_t i = slash; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '?' || c == '#')
            return false; // a query or fragment names no file
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 2 >= rest.size() || !IsHexDigit(rest[i + 1]) || !IsHexDigit(rest[i + 2]))
            return false;
        out += char(HexPairToByte(std::string_view(rest).substr(i + 1, 2)));
        i += 2;
    }
    if (out.find('\0') != std::string::npos)
        return false;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    path = out;
    return true;
}

std::vector<std::string> UriListLines(const std::string &list) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

DropTarget DropTargetAt(TQORVANMAIN &w, QPoint at, int fromSide, unsigned modifiers) {
    DropTarget t;
    const bool fromPanel = fromSide == LeftSide || fromSide == RightSide;
    if (fromPanel) {
        if (Over(w.KeyButtons[0], w, at))
            t.kind = DropTarget::ViewButton;
        else if (Over(w.KeyButtons[1], w, at))
            t.kind = DropTarget::EditButton;
        else if (Over(w.KeyButtons[5], w, at))
            t.kind = DropTarget::DeleteButton;
        else if (Over(w.CmdLine, w, at))
            t.kind = DropTarget::CommandLine;
        if (t.kind != DropTarget::None)
            return t;
        if (w.ButtonBar != nullptr && Over(w.ButtonBar, w, at)) {
            const QPoint p = w.ButtonBar->mapFrom(&w, at);
            const int kind = (modifiers & 4) ? 2 : w.ButtonBar->BarDropTarget(p.x(), p.y());
            if (kind != 0) {
                t.kind = DropTarget::Bar;
                t.barKind = kind;
                t.barPoint = p;
            }
            return t;
        }
    }
    for (TDrivePanel *bar : w.DriveBar)
        if (bar != nullptr && Over(bar, w, at)) {
            const char letter = bar->DriveAtPoint(bar->mapFrom(&w, at));
            if (letter != 0) {
                t.kind = DropTarget::Drive;
                t.letter = letter;
            }
            return t;
        }
    // Rows of the other panel first, then of the source panel.
    const int order[2] = {fromPanel ? 1 - fromSide : SourceSide,
                          fromPanel ? fromSide : 1 - SourceSide};
    for (int side : order) {
        int row = -1;
        if (!ListPoint(w, side, at, row))
            continue;
        const bool own = side == fromSide;
        if (row >= 0 && IsConnectionPanel(side))
            row = -1;
        if (row >= 0 && IsArchivePanel(side) &&
            !(own && Panels[side].collection->At(row)->GetNameText() == ".."))
            row = -1;
        if (row >= 0 && (!IsDropRow(side, row) || (own && IsPanelItemSelected(side, row))))
            row = -1;
        if (own && row < 0)
            return t; // the source panel takes drops only on its folder rows
        if (own && Panels[side].collection->At(row)->GetNameText() != ".." &&
            GetPanelSelCount(side) == 0 && row == GetPanelCaret(side))
            return t; // the dragged entry itself
        t.kind = DropTarget::Panel;
        t.side = side;
        t.row = row;
        return t;
    }
    return t;
}

void DropIntoFolder(TQORVANMAIN &w, int src, const std::string &folder, int mode) {
    CopyDraggedTo(w, src, -1, folder, false, mode);
}

void ProcessDrop(TQORVANMAIN &w, const QMimeData &data, QPoint at, unsigned modifiers) {
    int side = -1;
    std::vector<std::string> names;
    if (ReadMarker(data.data(kPanelDragMime), side, names)) {
        PanelDrop(w, side, names, at, modifiers);
        return;
    }
    if (data.hasFormat(QStringLiteral("text/uri-list")))
        ForeignDrop(w, data.data(QStringLiteral("text/uri-list")), at, modifiers);
}

void StartFileDrag(TQORVANMAIN &w, int side) {
    if (NtFlags.Read() & 0x80)
        return;
    if (GetPanelItemCount(side) == 0)
        return;
    const std::vector<std::string> names = DragNamesOf(side);
    if (names.empty())
        return;
    auto *drag = new QDrag(w.P[side].list);
    drag->setMimeData(MakePanelDragData(side, names));
    // What another program does with the files is its own business: nothing
    // is removed here whatever it answers.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    if (DropFeedback *feedback = DropFeedback::Of(w))
        feedback->Clear();
    SendMessage(w.Handle(), UM_REFRESH, 3, 0);
}

void InstallDropTarget(TQORVANMAIN &w) {
    w.setAcceptDrops(true);
    auto *filter = new DropFilter(w);
    w.installEventFilter(filter);
    // The command line's edit would take dropped text itself.
    if (w.CmdLine != nullptr && w.CmdLine->lineEdit() != nullptr)
        w.CmdLine->lineEdit()->installEventFilter(filter);
}

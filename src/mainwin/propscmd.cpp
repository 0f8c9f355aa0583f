// Properties of the caret entry (see propscmd.h).
#include "mainwin/propscmd.h"

#include "archive/archive.h"
#include "archive/ui/packinfo.h"

#include "mainwin/dirsizes.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "platform/ui/formhandle.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>

namespace {

// The number itself is returned when the lookup fails, finds no account or needs more than the
// 4096 bytes of buf. The name points into buf, so it has to be copied into the returned string
// before buf goes out of scope.
std::string UserName(uid_t uid) {
    struct passwd pw {};
    struct passwd *found = nullptr;
    char buf[4096];
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

// Works as UserName does; a group's record includes its member list, which has to fit into buf
// too.
std::string GroupName(gid_t gid) {
    struct group gr {};
    struct group *found = nullptr;
    char buf[4096];
    if (getgrgid_r(gid, &gr, buf, sizeof buf, &found) == 0 && found != nullptr)
        return found->gr_name;
    return std::to_string(gid);
}

// A time that cannot be split into local date parts gives an empty text, and its row in the sheet
// then stays blank.
std::string DateText(int64_t ns) {
    TDosTimeParts parts{};
    if (!LocalTimeParts(ns, parts))
        return {};
    return FormatDateParts(parts, true) + "  " + FormatTimeParts(parts, true);
}

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// The program's own sheet.
class TPropertiesDlg : public QDialog {
  public:
    TPropertiesDlg(QWidget *parent, const ItemProperties &p) : QDialog(parent) {
        setObjectName("TPropertiesDlg");
        setWindowTitle(Q(FormatTextV(TextById(texts::kPropertiesCaption), p.name.c_str())));
        auto *form = new QFormLayout;
        // Adds one row; rows appear in the order of the calls. The object name lets a single value
        // be found among the dialog's children, and the text can be selected with the mouse for
        // copying.
        auto add = [&](const std::string &label, const std::string &value, const char *name) {
            auto *l = new QLabel(Q(value));
            l->setObjectName(name);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(Q(label), l);
        };
        add(TextById(texts::kPropName), p.name, "name");
        add(TextById(texts::kPropFolder), p.folder, "folder");
        std::string type = TextById(p.isDir ? texts::kPropTypeFolder : texts::kPropTypeFile);
        // For a link the target replaces the file or folder type, whatever the link leads to.
        if (p.isLink)
            type = FormatTextV(TextById(texts::kLinkTo), p.linkTarget.c_str());
        add(TextById(texts::kPropType), type, "type");
        // Folders get no size row, but the occupied space below is shown for them as well.
        if (!p.isDir) {
            add(TextById(texts::kPropSize),
                FormatTextV(TextById(texts::kBytesCount),
                            FormatInt64Grouped(int64_t(p.size)).c_str()),
                "size");
        }
        add(TextById(texts::kPropOccupied),
            FormatTextV(TextById(texts::kBytesCount),
                        FormatInt64Grouped(int64_t(p.occupied)).c_str()),
            "occupied");
        add(TextById(texts::kPropModified), DateText(p.mtimeNs), "modified");
        add(TextById(texts::kPropAccessed), DateText(p.atimeNs), "accessed");
        add(TextById(texts::kPropPermissions), PermissionText(p.mode), "permissions");
        add(TextById(texts::kPropOwner), p.owner + ":" + p.group, "owner");
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        auto *box = new QVBoxLayout(this);
        box->addLayout(form);
        box->addWidget(buttons);
    }
};

// The caret entry of the side as a Linux path ("" when there is none); a
// tree view gives the folder under its caret.
std::string CaretEntryLinuxPath(int side, bool &isDir) {
    const PanelState &p = Panels[side];
    if (p.caret < 0 || p.caret >= p.collection->Count())
        return {};
    std::string path = GetPanelPath(side);
    if (p.viewMode == ViewTree) {
        AppendTreeCursorDir(side, path);
        // A tree holds only folders, so no item is looked up for the flag.
        isDir = true;
    } else {
        const tfileitem &e = *p.collection->At(p.caret);
        const std::string name = e.GetNameText();
        isDir = e.IsDirectory();
        if (name == "..") {
            // The folder the panel shows.
        } else if (name.size() > 1 && name[1] == ':') {
            path = name; // a result list holds whole paths
        } else {
            AppendBackslash(path);
            path += name;
        }
    }
    std::string linux;
    // A path without a Linux counterpart also gives "", although isDir may already be set by then;
    // callers must test the path before they use the flag.
    if (!ProgramToLinux(path, linux))
        return {};
    return linux;
}

void NotImplementedHere(TQORVANMAIN &w) {
    ShowNotImplemented(w.Handle());
}

} // namespace

// The mask 0400 moves right one bit per letter, from the owner's read bit to the others' execute
// bit, so 0755 gives "rwxr-xr-x". File type bits in mode have no effect.
std::string PermissionText(unsigned mode) {
    std::string s = "---------";
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            s[size_t(i)] = letters[i];
    // Has to run after the loop, because it looks at whether an x was already placed: 04755 gives
    // "rwsr-xr-x", while 04644 without execute gives "rwSr--r--".
    auto special = [&](size_t at, unsigned bit, char withX, char withoutX) {
        if (mode & bit)
            s[at] = s[at] == 'x' ? withX : withoutX;
    };
    special(2, 04000, 's', 'S');
    special(5, 02000, 's', 'S');
    special(8, 01000, 't', 'T');
    return s;
}

// The result is reset first, so a failed read leaves no values of an earlier entry in it. When
// false is returned, err is never 0: a status call that succeeds but finds nothing is turned into
// FS_FILE_NOT_FOUND, which gives the caller a reason to show.
bool ReadItemProperties(const std::string &linuxPath, ItemProperties &out, int &err) {
    out = ItemProperties();
    FsStat st;
    err = FsStatPath(linuxPath, st);
    if (err != 0 || !st.exists) {
        if (err == 0)
            err = FS_FILE_NOT_FOUND;
        return false;
    }
    out.name = LinuxLeafOf(linuxPath);
    out.folder =
        linuxPath.find('/') == std::string::npos ? std::string() : LinuxParentOf(linuxPath);
    // The root folder has no last component, so "/" stands in as its name.
    if (out.name.empty())

        out.name = "/";
    out.isDir = st.isDir;
    out.isLink = st.isLink;
    out.brokenLink = st.brokenLink;
    if (st.isLink)
        FsReadLinkText(linuxPath, out.linkTarget);
    out.size = st.size;
    // Blocks are counted in units of 512 bytes whatever the file system's own block size: 8 blocks
    // are 4096 bytes. A sparse file can therefore occupy less than its size.
    out.occupied = uint64_t(st.blocks) * 512u;
    out.mtimeNs = st.mtimeNs;
    out.atimeNs = st.atimeNs;
    out.mode = unsigned(st.mode);
    out.owner = UserName(st.uid);
    out.group = GroupName(st.gid);
    return true;
}

// True only when a file manager answered the call without an error. False covers a missing bus, an
// error reply and a timeout alike, and makes ShowPropertiesSheet fall back to the program's own
// dialog.
bool AskFileManagerForProperties(const std::string &linuxPath) {
    // The bus the environment names now (a connection of its own, so a
    // changed address counts), else the session bus Qt finds by itself.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const QString name = QStringLiteral("quorvane-properties");
    QDBusConnection bus = address != nullptr && *address != '\0'
                              ? QDBusConnection::connectToBus(QString::fromUtf8(address), name)
                              : QDBusConnection::sessionBus();
    // Closes the private connection on every return path, including the early one below. Qt hands
    // back an existing connection when a name is used again, so one left open would keep a later
    // call on the old address. Qt's shared session bus is not closed.
    struct Leave {
        bool own;
        QString name;
        ~Leave() {
            if (own)
                QDBusConnection::disconnectFromBus(name);
        }
    } leave{address != nullptr && *address != '\0', name};
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItemProperties");
    const QString uri =
        QString::fromLatin1(QUrl::fromLocalFile(QFile::decodeName(linuxPath.c_str())).toEncoded());
    call << QStringList{uri} << QString();
    // The caller is blocked until the answer comes, for at most five seconds.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The entry is read before the file manager is asked, so one that has vanished is reported here
// and nothing else opens. The values read are used only when the own dialog is shown. False means
// the read failed.
bool ShowPropertiesSheet(HWND owner, const std::string &linuxPath) {
    ItemProperties props;
    int err = 0;
    if (!ReadItemProperties(linuxPath, props, err)) {
        MessageBox(owner,
                   FormatTextV(TextById(texts::kCannotReadProperties), linuxPath.c_str(),
                               FsErrorText(err).c_str()),
                   "Quorvane", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (AskFileManagerForProperties(linuxPath))
        return true;
    TPropertiesDlg dlg(WidgetOfHandle(owner), props);
    dlg.exec();
    return true;
}

// The packed-file dialog for the caret entry of an archive panel, from the
// archive as it is now.
void ShowPackedEntryProperties(TQORVANMAIN &w, int side) {
    const int caret = GetPanelCaret(side);
    if (!IsValidItemIndex(caret, side))
        return;
    const ArchivePath place = PanelArchivePath(side);
    // Builds the key the archive's entries are looked up by: the inner folder, exactly one
    // backslash, then the name. Inside "docs\" the entry "a.txt" becomes "docs\a.txt"; at the
    // archive's top the name stands alone.
    std::string name = place.inner;
    while (!name.empty() && name.back() == '\\')
        name.pop_back();
    if (!name.empty())
        name += '\\';
    name += Panels[side].collection->At(caret)->GetName();
    const auto entries = ArchiveEntriesByName(place.archive);
    auto found = entries.find(name);
    // A folder may be listed with a backslash at its end, so that spelling is tried second. If
    // neither is found there is only a beep.
    if (found == entries.end())
        found = entries.find(name + "\\");
    if (found == entries.end()) {
        QApplication::beep();
        return;
    }
    ShowPackedFileInfo(w.Handle(), found->second);
    w.P[side].list->setFocus();
}

// This command and ShowEntryPropertiesCommand call each other. It ends because that one deals with
// archive and connection panels itself and passes back only the others; a panel kind added to the
// test here must be handled there too, or the two would call each other without end.
void ShowItemPropertiesCommand(TQORVANMAIN &w) {
    const int side = SourceSide;
    if (IsArchivePanel(side) || IsConnectionPanel(side)) {
        ShowEntryPropertiesCommand(w);
        return;
    }
    bool isDir = false;
    const std::string path = CaretEntryLinuxPath(side, isDir);
    if (path.empty())
        return;
    // With Shift held, a folder in a list view starts the size calculation for all folders instead
    // of the sheet. A tree view is excluded and shows the sheet.
    if (isDir && Panels[side].viewMode != ViewTree &&
        (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        CalcAllDirSizes(w);
        return;
    }
    ShowPropertiesSheet(w.Handle(), path);
    w.P[SourceSide].list->setFocus();
}

void ShowEntryPropertiesCommand(TQORVANMAIN &w) {
    const int side = SourceSide;
    if (GetPanelItemCount(side) == 0)
        return;
    if (IsArchivePanel(side)) {
        ShowPackedEntryProperties(w, side);
        return;
    }
    if (IsConnectionPanel(side)) {
        // The raw remote listing comes with the connection drives.
        NotImplementedHere(w);
        return;
    }
    ShowItemPropertiesCommand(w);
}

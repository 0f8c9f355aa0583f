// The copy, rename/move and shortcut starters (see copystart.h).
#include "mainwin/commands/copystart.h"
#include "mainwin/commands/propscmd.h"

#include "mainwin/mainwin.h"

#include "archive/archive.h"
#include "archive/commands/archivecommands.h"
#include "archive/commands/internalzip.h"
#include "archive/ui/packcmd.h"
#include "fileops/attrib.h"
#include "fileops/deletesel.h"
#include "fileops/makedir.h"
#include "fileops/opshelpers.h"
#include "fileops/space.h"
#include "fileops/ui/attribdlg.h"
#include "fileops/ui/copymovedlg.h"
#include "fileops/ui/multirenwin.h"
#include "mainwin/mainutil.h"
#include "panel/panel.h"
#include "panel/selection.h"
#include "panel/treecache.h"
#include "platform/core/dialogs.h"
#include "remote/commands/remotecopy.h"
#include "remote/commands/remotefiles.h"
#include "remote/commands/remotepanel.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/stdtreed.h"
#include "viewer/ui/lister.h"
#include "viewer/viewerapi.h"

#include <QGuiApplication>

namespace {

// StartCopyMove hands these numbers on to CopyMoveDialog unchanged, so they cannot be renumbered
// here alone.
constexpr int KindCopy = 1, KindMove = 3, KindShortcut = 4;

void NotImplemented(TQORVANMAIN &w) {
    ShowNotImplemented(w.Handle());
}

// The archive file of an archive panel is a ZIP file.
bool SourceArchiveIsZip() {
    return GetArchiveType(PanelArchivePath(SourceSide).archive) == PACKER_ZIP;
}

// The file list of the source panel takes the focus after a button.
void FocusSourceList(TQORVANMAIN &w) {
    w.P[SourceSide].list->setFocus();
}

} // namespace

std::string WithArchiveSeparator(int side, std::string full) {
    const size_t archiveEnd = PanelArchivePath(side).archive.size();
    // For archive "c:\a.zip" index 8 is the joint, so "c:\a.zip\sub" becomes "c:\a.zip/sub".
    // "c:\a.zip\" with nothing behind the joint stays as it is, and so does any path when the side
    // has no archive.
    if (archiveEnd > 0 && full.size() > archiveEnd + 1 && full[archiveEnd] == '\\')
        full[archiveEnd] = '/';
    return full;
}

unsigned CurrentModifierBits() {
    const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
    // The bits add up, Ctrl with Shift giving 5; the button commands take them apart again with
    // the same masks.
    unsigned bits = 0;
    if (m & Qt::ControlModifier)
        bits |= 1;
    if (m & Qt::AltModifier)
        bits |= 2;
    if (m & Qt::ShiftModifier)
        bits |= 4;
    return bits;
}

void CopyButtonCommand(TQORVANMAIN &w, unsigned mods) {
    const bool ctrl = mods & 1, alt = mods & 2, shift = mods & 4;
    const bool connection = IsConnectionPanel(SourceSide);
    // The order of the tests decides between combined keys: Shift on a connection comes first,
    // then Ctrl for shortcuts, and Alt counts only when neither applied.
    if (shift && connection) {
        CopyOnServerCommand(w.Handle(), SourceSide);
    } else if (IsNewShell && ctrl) {
        w.StartCopyMove(KindShortcut, false);
    } else if (!alt || connection) {
        // Alt has no effect on a connection, which ends up here as a plain copy. Shift can be set
        // here only for other panels, as the first branch took it for connections.
        w.StartCopyMove(KindCopy, shift);
    } else if (IsArchivePanel(SourceSide)) {
        // The empty string stands where StartCopyMove passes a target path. Ctrl can be set here
        // only when IsNewShell is false, otherwise the shortcut branch has taken it.
        CopyFromArchive(std::string(), w.Handle(), ctrl);
    } else {
        InstallCopyEngineHooks(); // without a packer the dialog copies
        PackFilesCommand(w.Handle(), shift, ctrl);
    }
    FocusSourceList(w);
}

void RenameMoveButtonCommand(TQORVANMAIN &w, unsigned mods) {
    const bool shift = mods & 4;
    const bool connection = IsConnectionPanel(SourceSide);
    // Entries inside an archive can be renamed in place only when it is a ZIP; panels that show no
    // archive pass without that test.
    const bool renamable = !IsArchivePanel(SourceSide) || SourceArchiveIsZip();
    // A count of 0 is included, so no selection is needed. A connection renames a single entry in
    // place even without Shift, while a local panel needs Shift for it.
    if (GetPanelSelCount(SourceSide) <= 1 && renamable && (shift || connection)) {
        // The edit over the row keeps the focus.
        w.StartInPlaceRename(SourceSide);
        return;
    } else if (connection) {
        RenameMoveRemoteCommand(w.Handle(), SourceSide);
    } else {
        w.StartCopyMove(KindMove, shift);
    }
    FocusSourceList(w);
}

void RenameCommand(TQORVANMAIN &w) {
    // Several entries go to the server command or the dialog, at most one to the edit in the row.
    // For one entry in an archive other than ZIP nothing happens.
    if (GetPanelSelCount(SourceSide) > 1 && IsConnectionPanel(SourceSide))
        RenameMoveRemoteCommand(w.Handle(), SourceSide);
    else if (GetPanelSelCount(SourceSide) > 1)
        w.StartCopyMove(KindMove, true);
    else if (!IsArchivePanel(SourceSide) || SourceArchiveIsZip())
        w.StartInPlaceRename(SourceSide);
}

// F7 in a ZIP archive's panel: a relative name becomes a folder entry below
// the folder the panel shows; a name with a drive or a leading "\" is a
// folder on disk as elsewhere.
static void MakeDirInArchivePanel(TQORVANMAIN &w, int src) {
    std::string name;
    // Cancel and an empty name both end the command before anything is created.
    if (ShowInputLinePlain(w.Handle(), kProductCaption, TextById(texts::kNewDirectory), name) !=
            IDOK ||
        name.empty())
        return;
    // Such a name does not depend on the folder shown in the archive, so it takes the same way as
    // in a disk panel, including the hooks that report new folders to the tree cache.
    if (name[0] == '\\' || name[0] == '/' || HasDriveOrUnc(name)) {
        InstallCopyEngineHooks();
        MakeDirectoryPath(name, w.Handle(), src);
        return;
    }
    const ArchivePath shown = PanelArchivePath(src);
    // With "docs" shown, the name "new" becomes "docs\new"; at the archive's root the name is used
    // alone, without a leading backslash.
    MakeDirInZip(w.Handle(), shown.archive, shown.inner.empty() ? name : shown.inner + "\\" + name);
}

void MakeDirectoryCommand(TQORVANMAIN &w) {
    const int src = SourceSide;
    // Tested before the selections are saved, so this return needs no restore.
    if (IsArchivePanel(src) && !SourceArchiveIsZip()) {
        w.Beep(48);
        MessageBox(w.Handle(), TextById(texts::kNotForPackedFiles), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Each save is paired with a restore at the end. The branches between must fall through to it:
    // a return there would skip both restores.
    SaveSelection(LeftSide);
    SaveSelection(RightSide);
    // With an empty panel path no name is asked for, but the selections and the focus are still
    // put back.
    if (!GetPanelRawPath(src).empty()) {
        if (IsConnectionPanel(src)) {
            MakeRemoteDirCommand(w.Handle(), src);
        } else if (IsArchivePanel(src)) {
            MakeDirInArchivePanel(w, src);
        } else {
            std::string name;
            if (ShowInputLinePlain(w.Handle(), kProductCaption, TextById(texts::kNewDirectory),
                                   name) == IDOK &&
                !name.empty()) {
                // The hooks have to be in place before the folder is made, otherwise its creation
                // would not reach the tree cache through dirCreated.
                InstallCopyEngineHooks();
                MakeDirectoryPath(name, w.Handle(), src);
            }
        }
    }
    RestoreSelection(LeftSide);
    RestoreSelection(RightSide);
    FocusSourceList(w);
}

void DeleteCommand(TQORVANMAIN &w, bool byMouse) {
    const int src = SourceSide;
    if (IsArchivePanel(src)) {
        DeleteFromArchiveCommand(w.Handle());
    } else if (IsConnectionPanel(src)) {
        DeleteRemoteCommand(w.Handle(), src);
    } else {
        InstallCopyEngineHooks();
        DeleteRequest r;
        r.SourcePanel = src;
        r.Owner = w.Handle();
        // A borrowed pointer: the panel keeps owning the list, which therefore has to stay in
        // place while DeleteSelection works with it.
        r.SourceList = Panels[src].collection.get();
        r.SourceViewMode = Panels[src].viewMode;
        r.TargetViewMode = Panels[TargetSide()].viewMode;
        r.VisibleRows = Panels[src].visibleRows;
        r.ByMouse = byMouse;
        // Shift is read at this moment and not passed in, so it applies alike to a key and a
        // click. The mask 4 is the Shift bit of CurrentModifierBits.
        r.Shift = CurrentModifierBits() & 4;
        DeleteSelection(r);
    }
    FocusSourceList(w);
}

void AttributesCommand(TQORVANMAIN &w) {
    if (IsConnectionPanel(SourceSide)) {
        ChmodRemoteCommand(w.Handle(), SourceSide);
    } else {
        // Set up before the engine call, like in the other local commands here, so that progress
        // and directory changes have somewhere to go.
        InstallCopyEngineHooks();
        ChangeAttributes(RequestForPanel(w.Handle(), SourceSide), ShowAttributesDialog);
    }
    FocusSourceList(w);
}

void OccupiedSpaceCommand(TQORVANMAIN &w, bool properties) {
    // One entry or none shows the properties and returns without moving the focus to the list; two
    // or more fall through to the space calculation.
    if (properties && GetPanelSelCount(SourceSide) <= 1) {
        ShowItemPropertiesCommand(w);
        return;
    }
    InstallCopyEngineHooks();
    CalcOccupiedSpace(RequestForPanel(w.Handle(), SourceSide), false);
    FocusSourceList(w);
}

void MultiRenameCommand(TQORVANMAIN &w) {
    const int src = SourceSide;
    if (IsArchivePanel(src)) {
        w.Beep(0);
        return;
    }
    const bool connection = IsConnectionPanel(src);
    InstallCopyEngineHooks();
    // The result may be null. The loop tests that in its condition, `items` then stays empty and
    // the command ends below without opening the tool.
    std::unique_ptr<tfilecollection> chosen = CollectSelection(w.Handle(), src, 0, -1, false);
    std::vector<RenameEntry> items;
    for (int i = 0; chosen && i < chosen->Count(); ++i) {
        const tfileitem *e = chosen->At(i);
        // A server's name with a backslash is no name of this folder here.
        if (connection && NameHasBackslash(e->GetNameText()))
            continue;
        RenameEntry r;
        r.name = e->GetNameText();
        r.size = uint64_t(e->CountedSize());
        r.dateTime = e->DateTime;
        r.isDir = e->IsDirectory();
        items.push_back(r);
    }
    if (items.empty())
        return;
    // On a connection the names are renamed on the server, in its folder.
    std::string base = connection ? std::string() : GetPanelRawPath(src);
    // The local base needs its closing backslash: "c:\docs" becomes "c:\docs\", while "c:\" is
    // left alone. On a connection it stays empty.
    if (!connection && (base.empty() || base.back() != '\\'))
        base += '\\';
    // The callback below captures this handle by value, so it holds no reference to the window
    // object.
    const HWND me = w.Handle();
    ShowMultiRename(
        me, std::move(items), base,
        [me](const std::string &log) {
            ListerFileList files;
            // "c:\tmp\log.txt" splits into the directory "c:\tmp\", which keeps its backslash, and
            // the name "log.txt".
            const size_t slash = log.rfind('\\');
            files.directory = log.substr(0, slash + 1);
            files.names.push_back(log.substr(slash + 1));
            files.tempCopies = true;
            return OpenLister(me, files) != 0;
        },
        connection ? RemoteRenameSite(PanelSlot(src)) : RenameSite{});
    // Dropped before the refresh is posted, so that the reread does not meet the listing with the
    // old names.
    if (connection)
        ForgetPanelListing(src);
    // Posted and not sent: the message waits in the queue until this command has returned.
    PostMessage(me, UM_REFRESH, 3, 0);
    FocusSourceList(w);
}

void InstallCopyEngineHooks() {
    // Must come first, because the assignments below put this window's own functions into the same
    // shared hooks. Installing again merely assigns the same functions, so each command can do it
    // before its engine call.
    InstallFileOpsUiHooks();
    FileOpsHooks &h = FileOpsHooksRef();
    h.dirCreated = [](const std::string &dir) { NoteDirCreated(dir); };
    h.dirRemoved = [](const std::string &dir) { NoteDirRemoved(dir); };
    h.dirRenamed = [](const std::string &from, const std::string &to) {
        RenameInTreeCache(from, to);
    };
    h.flushTreeCache = [] { FlushTreeCacheChanges(); };
    // The global window pointer is tested at each call, since the hook stays installed
    // independently of the window's lifetime.
    h.escapeDown = [] { return QORVANMAIN != nullptr && QORVANMAIN->EscapeDown(); };
    h.viewFiles = [](HWND owner, const ListerFileList &files) {
        return OpenLister(owner, files) != 0;
    };
}

// The panels are tested in a fixed order: an archive as source first, then a connection on either
// side, then an archive as target. What remains is a copy between local panels. Each branch
// returns, so the later ones may rely on the earlier kinds being excluded.
void TQORVANMAIN::StartCopyMove(int kind, bool ask) {
    const int src = SourceSide, tgt = TargetSide();
    const HWND me = Handle();
    InstallCopyEngineHooks();
    std::string target = GetPanelRawPath(tgt);
    // In a tree view the target is the folder under the tree's cursor, so it is added to the
    // panel's path.
    if (Panels[tgt].viewMode == ViewTree)
        AppendTreeCursorDir(tgt, target);

    if (IsArchivePanel(src)) {
        // Out of an archive: unpacked into the target folder (a move then
        // deletes what came out whole), or repacked into the target panel's
        // archive.
        if (kind != KindCopy && kind != KindMove)
            return;
        // Worked out anew, because the raw path in `target` is not what the archive functions get:
        // they take the full path, with the tree cursor's folder added in the same way.
        std::string full = GetPanelFullPath(tgt);
        if (Panels[tgt].viewMode == ViewTree)
            AppendTreeCursorDir(tgt, full);
        if (!IsArchivePanel(tgt))
            ExtractSelectedFiles(RequestForPanel(me, src), full, kind == KindMove);
        else if (kind == KindCopy)
            CopyFromArchive(WithArchiveSeparator(tgt, full), me, false);
        return;
    }
    if (IsConnectionPanel(src) || IsConnectionPanel(tgt)) {
        // Transfers ask their own question, so Shift changes nothing here.
        if (kind == KindShortcut || IsArchivePanel(tgt))
            NotImplemented(*this); // archive panels and connections are not joined yet
        else if (IsConnectionPanel(src) && IsConnectionPanel(tgt))
            CopyBetweenConnectionsCommand(me, src);
        else if (IsConnectionPanel(src))
            DownloadCommand(me, src);
        else
            UploadCommand(me, src, kind == KindMove);
        return;
    }
    // A local target always goes through the dialog. For an archive target it appears only when
    // `ask` is set; otherwise the files are packed at once.
    if (!IsArchivePanel(tgt) || ask) {
        CopyMoveDialog(kind, target, me, src, Panels[src].viewMode, Panels[tgt].viewMode,
                       Panels[src].visibleRows, false, ask);
        return;
    }
    // Into the archive the target panel shows.
    PackIntoArchiveCommand(me, kind != KindCopy, WithArchiveSeparator(tgt, GetPanelFullPath(tgt)));
}

// Folder work on a connection panel (see remotefiles.h).
#include "remote/commands/remotefiles.h"

#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "panel/panelread.h"
#include "panel/selection.h"
#include "platform/core/dialogs.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/remotepanel.h"
#include "remote/ftpproto.h"
#include "remote/remotetree.h"
#include "shared/fileitem.h"
#include "shared/masks.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <cstdio>
#include <memory>
#include <set>

namespace {

// Creates, deletes, renames and changes permissions of entries in the folder a remote connection
// shows, and gives the multi-rename run its access to that folder. The worker functions take a
// slot, fetch its transport and stop if it is missing or not ready. The panel commands turn a side
// into a slot, gather the selection or name, call a worker and then test the connection again: a
// live slot gets its panel reread, a lost one gets a refresh message posted to the main window.
// Deleting and permission changes also drop the transport's cached listing of the current folder,
// so later listings do not show old entries.
constexpr const char *kFtpCaption = "ftp";
constexpr uint8_t kFlagLink = 0x10;
// The longest command line the transport sends whole.
constexpr size_t kMaxCommandLine = 259;

// The remembered listing has to go before the folder is listed, otherwise the panel could be
// filled from what was known before the change.
void RereadPanel(HWND owner, int side) {
    ForgetPanelListing(side);
    ListConnectionDir(owner, Panels[side].path, Panels[side].mask, side, true);
}

enum class TreeAnswer { Delete, All, Skip, Cancel };

// Buttons answer from 101 upwards in the order of the button text, so a translation must keep the
// order delete, all, skip, cancel. Any other result, such as closing the box, counts as Cancel.
TreeAnswer AskNonEmptyDir(HWND owner, const std::string &name) {
    Host().Beep(MB_ICONEXCLAMATION);
    DialogRequest req;
    req.kind = DialogKind::ButtonBox;
    req.owner = owner;
    req.caption = name;
    req.text = TextById(texts::kDeleteNonEmptyDir);
    req.buttons = SplitButtonList(TextById(texts::kDeleteAllSkipCancel));
    switch (AskDialog(req)) {
    case 101:
        return TreeAnswer::Delete;
    case 102:
        return TreeAnswer::All;
    case 103:
        return TreeAnswer::Skip;
    default:
        return TreeAnswer::Cancel;
    }
}

// One entry is asked about by name, several by their number. A link to a directory gets the file
// question, matching DeleteRemoteFiles, which removes the link and not the tree behind it.
bool Confirmed(HWND owner, tfilecollection &selection) {
    std::string text;
    if (selection.Count() == 1) {
        const tfileitem &e = *selection.At(0);
        const bool dir = e.IsDirectory() && (e.Flags & kFlagLink) == 0;
        text = FormatTextArgs(TextById(dir ? texts::kDeleteDirectory : texts::kDeleteFile),
                              e.GetNameText());
    } else {
        text = FormatTextArgs(TextById(texts::kDeleteSelected), selection.Count());
    }
    return MessageBox(owner, text, kFtpCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace

// `name` works both ways: an empty one is asked for and the typed text is handed back, which
// MakeRemoteDirCommand needs to find the new folder afterwards. A cancelled or empty input returns
// false without a message.
bool MakeRemoteDir(HWND owner, ConnectionSlot slot, std::string &name, bool showError) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return false;
    if (name.empty()) {
        DialogRequest req;
        req.kind = DialogKind::Input;
        req.owner = owner;
        req.caption = kFtpCaption;
        req.text = TextById(texts::kNewDirectory);
        req.formName = "InputLinePlain";
        if (AskDialog(req) != IDOK || req.input.empty())
            return false;
        name = req.input;
    }
    if (t->MakeDir(name))
        return true;
    if (showError)
        MessageBox(owner, FormatTextArgs(TextById(texts::kDirectoryNotCreated), name), kFtpCaption,
                   MB_OK | MB_ICONASTERISK);
    return false;
}

void MakeRemoteDirCommand(HWND owner, int side) {
    const int slot = PanelSlot(side);
    if (slot < 0)
        return;
    std::string name;
    if (!MakeRemoteDir(owner, slot, name, true)) {
        // False also covers a cancelled input, so the connection is tested before anything is
        // posted; with a live connection nothing changed and the panel stays as it is.
        if (!IsSlotConnected(slot))
            Host().PostToMain(UM_REFRESH, 11, 0);
        return;
    }
    RereadPanel(owner, side);
    PanelState &p = Panels[side];
    // The exact spelling is tried first, because a server may hold both "Docs" and "docs". The
    // search without case is for servers that store the name in another case than typed.
    int i = p.collection->FindNameExact(-1, name);
    if (i < 0)
        i = p.collection->FindNameNoCase(-1, name);
    if (i >= 0) {
        p.caret = i;
        Host().ListRefilled(side);
    }
}

// Works through the selection in order until an entry fails, the user cancels or Escape is down.
// The result tells whether the first entry was deleted, not whether the whole selection was.
bool DeleteRemoteFiles(HWND owner, ConnectionSlot slot, tfilecollection &selection, bool dontAsk) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return false;
    if (selection.Count() == 0) {
        MessageBox(owner, TextById(texts::kNoFilesSelected), kFtpCaption, MB_OK);
        return false;
    }
    if (!dontAsk && !Confirmed(owner, selection))
        return false;
    bool all = false, firstDone = false;
    for (int i = 0; i < selection.Count(); ++i) {
        // Escape is looked at from the second entry on, so a key still held from the confirmation
        // does not stop the run before it starts.
        if (i > 0 && Host().EscapeDown())
            break;
        const tfileitem &e = *selection.At(i);
        const std::string &name = e.GetNameText();
        if (!IsPlainRemoteName(name)) {
            ReportSkippedName(*t, name);
            continue;
        }
        bool done = false;
        if (e.IsDirectory() && (e.Flags & kFlagLink) == 0) {
            // A plain remove comes first: an empty directory goes without a further question, and
            // a refusal is taken to mean that it has contents. A lost connection or an abort also
            // fails here, hence the tests before asking.
            done = t->RemoveDir(name);
            if (!done && IsSlotConnected(slot) && !t->Aborted()) {
                TreeAnswer a = all ? TreeAnswer::All : AskNonEmptyDir(owner, name);
                if (a == TreeAnswer::Cancel)
                    break;
                if (a == TreeAnswer::Skip)
                    continue;
                // Once All is chosen it holds for the later directories of this run, which then go
                // to DeleteTree without asking.
                all = all || a == TreeAnswer::All;
                done = t->DeleteTree(name);
                if (t->Aborted())
                    break;
            }
        } else {
            // Links to directories land here too and are never given to DeleteTree, which could
            // empty the folder they point to. If the server refuses to delete such a link as a
            // file, a plain directory remove is tried.
            done = t->DeleteFile(name);
            if (!done && e.IsDirectory() && IsSlotConnected(slot))
                done = t->RemoveDir(name);
        }
        if (!done) {
            if (IsSlotConnected(slot) && !t->Aborted())
                MessageBox(owner, name, TextById(texts::kCouldNotDeleteFile), MB_OK | MB_ICONHAND);
            break;
        }
        if (i == 0)
            firstDone = true;
    }
    // Reached after a break as well, since entries before the stop, or part of a tree, may already
    // be gone.
    t->ForgetCached(t->GetCurDir());
    return firstDone;
}

void DeleteRemoteCommand(HWND owner, int side) {
    const int slot = PanelSlot(side);
    if (slot < 0)
        return;
    std::unique_ptr<tfilecollection> selection = SelectionToActOn(owner, side);
    if (!selection)
        return;
    DeleteRemoteFiles(owner, slot, *selection, false);
    if (!IsSlotConnected(slot)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return;
    }
    RereadPanel(owner, side);
}

bool RenameRemoteFile(HWND owner, ConnectionSlot slot, const std::string &oldName,
                      const std::string &newName, bool showError) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady() || newName.empty())
        return false;
    // The mask works on the name part; a folder part stays as typed.
    const size_t slash = newName.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : newName.substr(0, slash + 1);
    std::string leaf = newName.substr(dir.size());
    ApplyRenameMask(leaf, oldName);
    if (leaf.empty())
        return false;
    if (t->RenameFile(oldName, dir + leaf))
        return true;
    if (showError && IsSlotConnected(slot))
        MessageBox(owner, TextById(texts::kRenameFailed), oldName, MB_OK | MB_ICONHAND);
    return false;
}

bool RenameRemoteInPlace(HWND owner, int side, const std::string &oldName,
                         const std::string &newName) {
    const int slot = PanelSlot(side);
    if (slot < 0 || newName == oldName)
        return false;
    const bool done = RenameRemoteFile(owner, slot, oldName, newName, true);
    if (!IsSlotConnected(slot)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return false;
    }
    // Set before the reread and only after success, so a failed rename does not leave a caret name
    // that never appears.
    if (done)
        PendingCaretName = newName;
    RereadPanel(owner, side);
    return done;
}

void RenameMoveRemoteCommand(HWND owner, int side) {
    const int slot = PanelSlot(side);
    if (slot < 0)
        return;
    std::unique_ptr<tfilecollection> selection = SelectionToActOn(owner, side);
    if (!selection)
        return;
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = kFtpCaption;
    req.text = TextById(texts::kRenameFileTo);
    req.formName = "InputLinePlain";
    req.input = selection->Count() == 1 ? selection->At(0)->GetNameText() : "*.*";
    if (AskDialog(req) != IDOK || req.input.empty())
        return;
    for (int i = 0; i < selection->Count(); ++i) {
        const std::string &name = selection->At(i)->GetNameText();
        if (!IsPlainRemoteName(name))
            continue;
        // A single entry lets RenameRemoteFile report the failure itself. With several, that
        // message is turned off and the box below asks instead whether to go on with the rest; a
        // lost connection ends the loop without asking.
        if (selection->Count() == 1) {
            RenameRemoteFile(owner, slot, name, req.input, true);
            break;
        }
        if (!RenameRemoteFile(owner, slot, name, req.input, false) &&
            (!IsSlotConnected(slot) || MessageBox(owner, TextById(texts::kRenameFailed), name,
                                                  MB_OKCANCEL | MB_ICONHAND) != IDOK))
            break;
    }
    if (!IsSlotConnected(slot)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return;
    }
    RereadPanel(owner, side);
}

// The dialog lives in a function static, so it exists whenever start-up code assigns it. Until
// then it is empty, and ChmodRemote returns false.
ChmodDialog &ChmodDialogRef() {
    static ChmodDialog dialog;
    return dialog;
}

bool ChmodRemote(HWND owner, ConnectionSlot slot, tfilecollection &selection) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return false;
    if (selection.Count() == 0) {
        MessageBox(owner, TextById(texts::kNoFilesSelected), kFtpCaption, MB_OK | MB_ICONHAND);
        return false;
    }
    const ChmodDialog &dialog = ChmodDialogRef();
    // One entry starts the dialog with its own permission bits; several have no common value, so
    // -1 is passed.
    int mask = selection.Count() == 1 ? selection.At(0)->Permissions & 0777 : -1;
    int gray = 0;
    if (!dialog || dialog(owner, mask, gray) != 1)
        return false;
    for (int i = 0; i < selection.Count(); ++i) {
        const tfileitem &e = *selection.At(i);
        const std::string &name = e.GetNameText();
        if (!IsPlainRemoteName(name))
            continue;
        // Gray bits keep what the entry has, the others come from the dialog. With mask 0644 and
        // gray 0111, an entry of 0755 stays 0755 (0644 | 0111), while one of 0600 becomes 0644.
        const int mode = (mask & ~gray & 0777) | (e.Permissions & gray & 0777);
        char digits[8];
        snprintf(digits, sizeof digits, "%03o", unsigned(mode));
        // The name is the rest of the line as it is: servers take no quotes
        // there. A line the transport would cut short could name another
        // entry, so it is not sent.
        const std::string command = std::string("SITE chmod ") + digits + " " + name;
        // With three digits the fixed part takes 15 characters, so names up to 244 bytes fit. A
        // longer one takes the same path as a refusal by the server: the run stops, and entries
        // already changed keep their new mode.
        if (command.size() > kMaxCommandLine || !t->QuoteCommand(command)) {
            if (IsSlotConnected(slot) && !t->Aborted()) {
                Host().Beep(MB_ICONEXCLAMATION);
                MessageBox(owner, TextById(texts::kCannotChmodRemote), kProductCaption,
                           MB_OK | MB_ICONEXCLAMATION);
            }
            t->ForgetCached(t->GetCurDir());
            return false;
        }
    }
    t->ForgetCached(t->GetCurDir());
    return true;
}

void ChmodRemoteCommand(HWND owner, int side) {
    const int slot = PanelSlot(side);
    if (slot < 0)
        return;
    std::unique_ptr<tfilecollection> selection = SelectionToActOn(owner, side);
    if (!selection)
        return;
    // A failure with a live connection still falls through to the reread, because some entries may
    // have been changed before it.
    if (!ChmodRemote(owner, slot, *selection) && !IsSlotConnected(slot)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return;
    }
    RereadPanel(owner, side);
}

namespace {

// The names of the slot's current folder as a multi-rename run changes
// them; unknown until read (then nothing counts as free).
struct RunNames {
    ConnectionSlot slot = -1;
    bool known = false;
    std::set<std::string> names;

    // Returns the cached set, reading the folder first if asked to or if no read has succeeded
    // yet. A failed read leaves the set empty and `known` false, so callers must test `known`
    // after this call, and the next call tries again.
    std::set<std::string> &Get(bool reread) {
        if (known && !reread)
            return names;
        names.clear();
        known = false;
        TProtoFtp *t = GetSlotTransport(slot);
        if (t != nullptr && t->CheckReady()) {
            t->ForgetCached(t->GetCurDir());
            if (const auto listed = ListRemoteNames(*t)) {
                names.insert(listed->begin(), listed->end());
                known = true;
            }
        }
        return names;
    }
};

} // namespace

RenameSite RemoteRenameSite(ConnectionSlot slot) {
    // The three functions share this one object, which lives as long as any of them does. That is
    // how a rename becomes visible to later `exists` calls without another listing.
    auto run = std::make_shared<RunNames>();
    run->slot = slot;
    RenameSite target;
    target.names = [run](const std::string &) {
        const std::set<std::string> &names = run->Get(true);
        return std::vector<std::string>(names.begin(), names.end());
    };
    target.exists = [run](const std::string &name) {
        // Get has to run before `known` is read, since it may set it. An unreadable folder makes
        // any name count as taken, which blocks the rename instead of risking an overwrite.
        return run->Get(false).count(name) != 0 || !run->known;
    };
    target.rename = [run](const std::string &from, const std::string &to) {
        std::set<std::string> &names = run->Get(false);
        TProtoFtp *t = GetSlotTransport(run->slot);
        if (t == nullptr || !run->known || !IsPlainRemoteName(from) || !IsPlainRemoteName(to) ||
            names.count(to) != 0 || !t->RenameFile(from, to))
            return false;
        // The set follows the server only after a successful rename. After a to b, "a" is free and
        // "b" is taken, so a following c to a passes while c to b is refused.
        names.erase(from);
        names.insert(to);
        return true;
    };
    return target;
}

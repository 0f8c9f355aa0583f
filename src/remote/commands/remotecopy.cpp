// Transfers between a connection panel and a local folder (see remotecopy.h).
#include "remote/commands/remotecopy.h"

#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "panel/selection.h"
#include "platform/core/dialogs.h"
#include "platform/core/waits.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/remotepanel.h"
#include "remote/commands/urldownload.h"
#include "remote/ftpcopy.h"
#include "remote/ftpproto.h"
#include "remote/ftpsettings.h"
#include "remote/morvaftp.h"
#include "remote/remotetree.h"
#include "remote/transfers.h"
#include "shared/casefold.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char *kFtpCaption = "ftp";
constexpr uint8_t kFlagLink = 0x10;
constexpr int kTries = 3;
constexpr int kRetryPauseMs = 3000;

std::string WithBackslash(std::string dir) {
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir;
}

bool HasWildcard(const std::string &s) {
    return s.find_first_of("*?") != std::string::npos;
}

// The name a rename mask makes of `name`; "*.*" and "*" keep it as it is.
std::string MaskedName(const std::string &mask, const std::string &name) {
    if (mask.empty() || mask == "*.*" || mask == "*")
        return name;
    std::string leaf = mask;
    ApplyRenameMask(leaf, name);
    return leaf;
}

// The one name a selection of one file offers, else "*.*".
std::string OfferedName(tfilecollection &selection) {
    const tfileitem &first = *selection.At(0);
    return selection.Count() == 1 && !first.IsDirectory() ? first.GetNameText()
                                                          : std::string("*.*");
}

// Asks a one-line question; false when cancelled. The answer is in `answer`.
bool AskLine(HWND owner, const std::string &caption, const std::string &prompt,
             const char *formName, std::string &answer) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = caption;
    req.text = prompt;
    req.formName = formName;
    req.input = answer;
    if (AskDialog(req) != IDOK)
        return false;
    answer = req.input;
    return true;
}

// The slot's transport when it is ready and the selection not empty (else
// "No files selected!"); null otherwise.
TProtoFtp *ReadyForSelection(HWND owner, ConnectionSlot slot, tfilecollection &selection) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return nullptr;
    if (selection.Count() == 0) {
        MessageBox(owner, TextById(texts::kNoFilesSelected), kFtpCaption, MB_OK | MB_ICONHAND);
        return nullptr;
    }
    return t;
}

// The progress window of one run (through the download window's hooks):
// the transfer's percent, from and to, and Cancel stopping the slot's
// transport from inside its waits. The transport's own progress handler
// (message pump, Esc) still runs first. Put back on every exit.
class TransferWindow {
  public:
    // `other`: a second transport the run uses (a copy between two servers).
    TransferWindow(HWND owner, TProtoFtp &t, ConnectionSlot slot, const std::string &action,
                   TProtoFtp *other = nullptr)
        : t_(t), before_(t.OnProgressMessage) {
        const DownloadWindowHooks &hooks = DownloadWindowHooksRef();
        if (hooks.open)
            window_ = hooks.open(owner, [slot, other] {
                AbortSlot(slot);
                if (other != nullptr)
                    other->AbortTransfer();
            });
        if (window_ != 0 && hooks.label)
            hooks.label(window_, kFtpCaption, action);
        const HWND window = window_;
        TProgressMessageEvent before = before_;
        t.OnProgressMessage = [before, window](TProtoFtp &sender, int16_t &percent) {
            if (before)
                before(sender, percent);
            const DownloadWindowHooks &h = DownloadWindowHooksRef();
            if (window != 0 && h.percent && percent >= 0 && percent <= 100)
                h.percent(window, percent);
        };
    }
    ~TransferWindow() {
        t_.OnProgressMessage = before_;
        const DownloadWindowHooks &hooks = DownloadWindowHooksRef();
        if (window_ != 0 && hooks.close)
            hooks.close(window_);
    }
    TransferWindow(const TransferWindow &) = delete;
    TransferWindow &operator=(const TransferWindow &) = delete;

    HWND Handle() const { return window_; }
    void Show(const std::string &from, const std::string &to) {
        const DownloadWindowHooks &hooks = DownloadWindowHooksRef();
        if (window_ != 0 && hooks.show)
            hooks.show(window_, ShownPath(from), ShownPath(to));
    }

  private:
    TProtoFtp &t_;
    TProgressMessageEvent before_;
    HWND window_ = 0;
};

// The end of a download run: names the server gave that were skipped and
// files kept under a name of their own, in one box.
void ShowDownloadSummary(HWND owner, TProtoFtp &t, uint32_t keptBefore) {
    std::vector<std::string> skipped;
    const uint32_t count = t.TakeSkippedNames(skipped);
    std::string text;
    if (count > 0) {
        std::string list;
        for (const std::string &n : skipped)
            list += (list.empty() ? "" : "\n") + n;
        if (count > skipped.size())
            list += "\n...";
        text = FormatText(TextById(texts::kNamesSkippedSummary), {std::to_string(count), list});
    }
    const uint32_t kept = t.KeptUnderOwnName() - keptBefore;
    if (kept > 0) {
        if (!text.empty())
            text += "\n\n";
        text += FormatText(TextById(texts::kKeptUnderOwnName),
                           {std::to_string(kept), ShownPath(t.LastKeptName())});
    }
    if (!text.empty())
        MessageBox(owner, text, kFtpCaption, MB_OK | MB_ICONEXCLAMATION);
}

// A name of the server that may become a local file: one plain component.
// Anything else is logged and noted for the summary.
bool UsableLocalName(TProtoFtp &t, const std::string &name) {
    if (IsPlainRemoteName(name))
        return true;
    ReportSkippedName(t, name);
    return false;
}

// The target typed for a download: a folder (then every entry keeps its
// name), or a folder and a name or name mask. Relative texts start at
// `defaultDir`. False, after saying why, when it names no existing folder
// or one file for several entries.
bool ResolveLocalTarget(HWND owner, std::string text, int count, const std::string &defaultDir,
                        std::string &dir, std::string &mask) {
    if (!InputPathToProgram(text)) {
        MessageBox(owner, FormatTextArgs(TextById(texts::kBadTarget), text), kFtpCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (text.empty())
        text = defaultDir;
    if (!HasDriveOrUnc(text) && text[0] != '\\')
        text = JoinPath(defaultDir, text);
    if (!HasWildcard(text) && DirExists(text)) {
        dir = WithBackslash(text);
        mask = "*.*";
        return true;
    }
    dir = std::string(DirPartOf(text));
    mask = std::string(LeafOf(text));
    if (!HasWildcard(mask) && !mask.empty() && count > 1) {
        Host().Beep(MB_ICONEXCLAMATION);
        MessageBox(owner, TextById(texts::kManyFilesToOneFile), kFtpCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (dir.empty())
        dir = defaultDir;
    if (!DirExists(dir)) {
        Host().Beep(MB_ICONEXCLAMATION);
        MessageBox(owner, FormatTextArgs(TextById(texts::kBadTarget), ShownPath(dir)), kFtpCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    dir = WithBackslash(dir);
    if (mask.empty())
        mask = "*.*";
    return true;
}

// Whether the run goes on after an entry failed: not after a cancel or a
// lost connection; after the last entry the failure is only shown.
bool GoOnAfterFailure(HWND owner, ConnectionSlot slot, TProtoFtp &t, bool last, bool download,
                      const std::string &name) {
    if (t.Aborted() || !IsSlotConnected(slot))
        return false;
    if (last) {
        MessageBox(owner, TextById(download ? texts::kDownloadFailed : texts::kUploadFailed), name,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return MessageBox(owner, TextById(texts::kTransferFailed), name, MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

// One file downloaded with the retries of a cut connection (resumed while
// the transport can).
TransferResult DownloadOne(TProtoFtp &t, bool resume, char mode, uint64_t size,
                           const std::string &local, const std::string &remote) {
    TransferResult r = t.GetFile(resume, mode, size, local, remote);
    for (int tries = 1; r == TRANSFER_FAILED && tries < kTries && t.CanResume() && !t.Aborted();
         ++tries) {
        WaitMs(kRetryPauseMs);
        if (t.Aborted())
            break;
        r = t.GetFile(true, mode, size, local, remote);
    }
    return r;
}

// ---- Moves: the local source goes only when the server shows it whole ----

// The sizes of the files the slot's current folder lists, by name (folded
// with `folded`); fresh from the server.
std::map<std::string, uint64_t> ListedFileSizes(TProtoFtp &t, bool folded) {
    std::map<std::string, uint64_t> sizes;
    t.ForgetCached(t.GetCurDir());
    TFindEntry e;
    if (t.FindFirst(0, e) != FS_OK)
        return sizes;
    for (int r = t.FindNext(e); r == FS_OK; r = t.FindNext(e))
        if ((e.Attr & FA_DIRECTORY) == 0)
            sizes[folded ? FoldCase(e.Name) : e.Name] = e.Size;
    t.FindClose(e);
    return sizes;
}

struct MovedFile {
    std::string local;  // program path
    std::string remote; // name in the folder it went to
};

// Deletes each local file whose remote copy the listing shows with the same
// size (binary transfers only: a text transfer changes the length); counts
// the ones kept.
void DeleteProvedSources(TProtoFtp &t, const std::vector<MovedFile> &files, char mode,
                         uint32_t &kept) {
    if (files.empty())
        return;
    const std::map<std::string, uint64_t> sizes = ListedFileSizes(t, false);
    for (const MovedFile &f : files) {
        const FsStat st = LStatProgram(f.local);
        const auto it = sizes.find(f.remote);
        if (!st.exists || st.isLink || !st.isRegular || it == sizes.end() ||
            it->second != st.size || t.ResolveTransferMode(mode, f.remote) == TRANSFER_TEXT ||
            EraseFile(f.local, false) != FS_OK)
            ++kept;
    }
}

// The same for a whole uploaded tree: folder by folder against the server's
// listing of the same folder; emptied local folders go too. Links in the
// local tree are left alone.
void DeleteProvedTree(TProtoFtp &t, const std::string &localDir, const std::string &remoteDir,
                      char mode, bool lowerCase, uint32_t &kept, int depth) {
    const std::string back = t.GetCurDir();
    t.ChangeDir(remoteDir);
    if (!t.Success()) {
        ++kept;
        return;
    }
    const std::map<std::string, uint64_t> sizes = ListedFileSizes(t, lowerCase);
    const std::string dir = WithBackslash(localDir);
    for (const FolderItem &item : ReadFolder(dir, std::string())) {
        if (t.Aborted())
            break;
        const std::string local = dir + item.name;
        const FsStat st = LStatProgram(local);
        if (!st.exists || st.isLink) {
            ++kept;
            continue;
        }
        const std::string remote = lowerCase ? FoldCase(item.name) : item.name;
        if (st.isDir) {
            if (depth < kMaxRemoteTreeDepth && IsPlainRemoteName(remote))
                DeleteProvedTree(t, local, remote, mode, lowerCase, kept, depth + 1);
            else
                ++kept;
            continue;
        }
        const auto it = sizes.find(remote);
        if (it == sizes.end() || it->second != st.size ||
            t.ResolveTransferMode(mode, remote) == TRANSFER_TEXT ||
            EraseFile(local, false) != FS_OK)
            ++kept;
    }
    ReturnToRemoteDir(t, back);
    RemoveLocalDir(WithoutTrailingBackslash(dir));
}

// A download command: the selection of the connection panel on `side` into
// `localDir` (a local folder; empty: the other panel's folder, which must
// be a local one); the panels are read again afterwards. `needSelection`:
// nothing runs without one.
void IntoOtherPanel(
    HWND owner, int side, bool needSelection, const std::string &localDir,
    const std::function<void(ConnectionSlot, const std::string &, tfilecollection &)> &run) {
    const int slot = PanelSlot(side);
    if (slot < 0)
        return;
    const int target = 1 - side;
    if (localDir.empty() && (IsConnectionPanel(target) || IsArchivePanel(target))) {
        Host().Beep(MB_ICONHAND);
        return;
    }
    std::unique_ptr<tfilecollection> selection = CollectSelection(owner, side, 0, -1, false);
    if (!selection || (needSelection && selection->Count() == 0))
        return;
    run(slot, localDir.empty() ? GetPanelRawPath(target) : localDir, *selection);
    if (!IsSlotConnected(slot)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return;
    }
    Host().PostToMain(UM_REFRESH, localDir.empty() ? unsigned(RefreshBitOfSide[target]) : 3u, 0);
}

} // namespace

// ---- Downloads ----

bool DownloadFiles(HWND owner, const std::string &localDir, tfilecollection &selection, char mode,
                   ConnectionSlot slot) {
    TProtoFtp *t = ReadyForSelection(owner, slot, selection);
    if (t == nullptr)
        return false;
    std::string answer = ShownPath(WithBackslash(localDir) + OfferedName(selection));
    if (!AskLine(owner, TextById(texts::kDownload), TextById(texts::kDownloadTo), "InputLineTree",
                 answer))
        return false;
    std::string dir, mask;
    if (!ResolveLocalTarget(owner, answer, selection.Count(), localDir, dir, mask))
        return false;

    const uint32_t keptBefore = t->KeptUnderOwnName();
    std::vector<std::string> earlier;
    t->TakeSkippedNames(earlier);
    {
        TransferWindow window(owner, *t, slot, TextById(texts::kDownload));
        uint16_t autoFlags = AF_ASK;
        for (int i = 0; i < selection.Count(); ++i) {
            const tfileitem &e = *selection.At(i);
            const std::string &name = e.GetNameText();
            const bool last = i + 1 == selection.Count();
            if (!UsableLocalName(*t, name))
                continue;
            const std::string leaf = MaskedName(mask, name);
            if (!UsableLocalName(*t, leaf))
                continue;
            const std::string local = dir + leaf;
            const std::string from = t->GetCurDir() + (t->GetCurDir().ends_with("/") ? "" : "/");
            window.Show(from + name, local);
            const bool link = (e.Flags & kFlagLink) != 0;
            TransferResult r;
            if (e.IsDirectory() && !link) {
                r = t->DownloadTree(name, local, mode, autoFlags, 0);
            } else {
                std::string target = local;
                if (!t->ConfirmLocalTarget(autoFlags, target)) {
                    if (autoFlags == AF_CANCELLED)
                        break;
                    continue;
                }
                const bool resume = (autoFlags & AF_RESUME) != 0;
                if (resume)
                    autoFlags = uint16_t(autoFlags & AF_IGNORE_CASE);
                // A link's listed size is the link's own: the server is asked.
                const uint64_t size = !link && e.SizeKnown() ? e.Size() : 0;
                r = DownloadOne(*t, resume, mode, size, target, name);
                if (r != TRANSFER_DONE && link && !t->Aborted() && IsSlotConnected(slot))
                    r = t->DownloadTree(name, local, mode, autoFlags, 0);
            }
            if (autoFlags == AF_CANCELLED)
                break;
            if (r != TRANSFER_DONE &&
                (r == TRANSFER_ABORTED ||
                 !GoOnAfterFailure(window.Handle() != 0 ? window.Handle() : owner, slot, *t, last,
                                   true, name)))
                break;
        }
    }
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.flushTreeCache)
        hooks.flushTreeCache();
    ShowDownloadSummary(owner, *t, keptBefore);
    return true;
}

void DownloadCommand(HWND owner, int side, const std::string &localDir) {
    IntoOtherPanel(
        owner, side, true, localDir,
        [owner](ConnectionSlot slot, const std::string &dir, tfilecollection &selection) {
            DownloadFiles(owner, dir, selection, char(TransferMode), slot);
        });
}

// ---- Uploads ----

bool UploadFiles(HWND owner, tfilecollection &selection, const std::string &localDir,
                 const std::string &mask, ConnectionSlot slot, char mode, bool lowerCase,
                 bool move) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return false;
    // A folder part of the mask: the entries go there, asked about against
    // its own listing.
    const size_t slash = mask.rfind('/');
    const std::string back = t->GetCurDir();
    const bool elsewhere = slash != std::string::npos;
    if (elsewhere) {
        t->ChangeDir(slash == 0 ? std::string("/") : mask.substr(0, slash));
        if (!t->Success()) {
            if (IsSlotConnected(slot))
                MessageBox(owner, FormatTextArgs(TextById(texts::kBadTarget), mask), kFtpCaption,
                           MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
    const std::string leafMask = elsewhere ? mask.substr(slash + 1) : mask;
    const std::string dir = WithBackslash(localDir);
    uint32_t kept = 0;
    {
        TransferWindow window(owner, *t, slot, TextById(texts::kUpload));
        const HWND over = window.Handle() != 0 ? window.Handle() : owner;
        std::optional<std::vector<std::string>> names = ListRemoteNames(*t);
        uint16_t autoFlags = AF_ASK;
        std::vector<MovedFile> moved;
        for (int i = 0; names && i < selection.Count(); ++i) {
            const tfileitem &e = *selection.At(i);
            const std::string &name = e.GetNameText();
            const bool last = i + 1 == selection.Count();
            // A Linux name with a backslash has no program path of its own.
            if (NameHasBackslash(name))
                continue;
            std::string remote = MaskedName(leafMask, name);
            if (lowerCase)
                remote = FoldCase(remote);
            if (!IsPlainRemoteName(remote))
                continue;
            const std::string local = dir + name;
            window.Show(local, remote);
            if (e.IsDirectory()) {
                const bool exists = FindRemoteName(*names, remote) != NAME_ABSENT;
                const TransferResult r =
                    t->PutTree(remote, local, mode, lowerCase ? 1 : 0, autoFlags, exists);
                if (r == TRANSFER_DONE && move && !t->Aborted() && autoFlags != AF_CANCELLED)
                    DeleteProvedTree(*t, local, remote, mode, lowerCase, kept, 1);
                if (autoFlags == AF_CANCELLED || t->Aborted())
                    break;
                if (r != TRANSFER_DONE && !GoOnAfterFailure(over, slot, *t, last, false, name))
                    break;
                continue;
            }
            const int r = UploadSingleFile(owner, window.Handle(), slot, local, remote, &*names,
                                           mode, autoFlags);
            if (r == UPLOAD_DONE || r == UPLOAD_RENAMED) {
                if (move)
                    moved.push_back({local, remote});
                continue;
            }
            if (autoFlags == AF_CANCELLED || t->Aborted() || !IsSlotConnected(slot))
                break;
            if (r == UPLOAD_FAILED && !last &&
                MessageBox(over, TextById(texts::kTransferFailed), remote,
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
                break;
        }
        if (IsSlotConnected(slot))
            DeleteProvedSources(*t, moved, mode, kept);
        else
            kept += uint32_t(moved.size());
    }
    t->ForgetCached(t->GetCurDir());
    if (elsewhere && IsSlotConnected(slot))
        ReturnToRemoteDir(*t, back);
    if (kept > 0)
        MessageBox(owner, FormatText(TextById(texts::kMoveSourcesKept), {std::to_string(kept)}),
                   kFtpCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool UploadFilesAs(HWND owner, tfilecollection &selection, const std::string &localDir, char mode,
                   ConnectionSlot slot, bool move) {
    if (ReadyForSelection(owner, slot, selection) == nullptr)
        return false;
    std::string answer = OfferedName(selection);
    if (!AskLine(owner, TextById(texts::kUpload), TextById(texts::kUploadAs), "InputLinePlain",
                 answer))
        return false;
    const std::string mask = answer.empty() ? std::string("*.*") : answer;
    return UploadFiles(owner, selection, localDir, mask, slot, mode, false, move);
}

void UploadCommand(HWND owner, int side, bool move) {
    const int target = 1 - side;
    const int slot = PanelSlot(target);
    if (slot < 0 || IsConnectionPanel(side) || IsArchivePanel(side))
        return;
    std::unique_ptr<tfilecollection> selection = SelectionToActOn(owner, side);
    if (!selection)
        return;
    UploadFilesAs(owner, *selection, GetPanelRawPath(side), char(TransferMode), slot, move);
    if (!IsSlotConnected(slot)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return;
    }
    ForgetPanelListing(target);
    Host().PostToMain(UM_REFRESH, 3, 0);
}

// ---- Resuming ----

bool ResumeDownload(HWND owner, tfilecollection &selection, const std::string &localDir,
                    ConnectionSlot slot, char mode) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return false;
    if (selection.Count() != 1) {
        MessageBox(owner,
                   TextById(selection.Count() == 0 ? texts::kNoFilesSelected
                                                   : texts::kResumeSingleFileOnly),
                   kFtpCaption, MB_OK | MB_ICONHAND);
        return false;
    }
    const tfileitem &e = *selection.At(0);
    if (e.IsDirectory())
        return false;
    const std::string &name = e.GetNameText();
    std::vector<std::string> earlier;
    t->TakeSkippedNames(earlier);
    if (!UsableLocalName(*t, name)) {
        ShowDownloadSummary(owner, *t, t->KeptUnderOwnName());
        return false;
    }
    std::string local = ShownPath(WithBackslash(localDir) + name);
    if (!AskLine(owner, kFtpCaption, TextById(texts::kLocalFileName), "InputLinePlain", local) ||
        local.empty())
        return false;
    if (!InputPathToProgram(local))
        return false;
    if (!HasDriveOrUnc(local) && local[0] != '\\')
        local = JoinPath(localDir, local);
    if (GetPathKind(local) != 1) {
        MessageBox(owner, TextById(texts::kResumeLocalMissing), kFtpCaption, MB_OK | MB_ICONHAND);
        return false;
    }
    const uint32_t keptBefore = t->KeptUnderOwnName();
    TransferResult r;
    {
        TransferWindow window(owner, *t, slot, TextById(texts::kDownload));
        window.Show(name, local);
        const bool link = (e.Flags & kFlagLink) != 0;
        r = DownloadOne(*t, true, mode, !link && e.SizeKnown() ? e.Size() : 0, local, name);
    }
    if (r == TRANSFER_RESUME_REFUSED)
        MessageBox(owner, TextById(texts::kResumeNotSupported), kFtpCaption, MB_OK | MB_ICONHAND);
    else if (r != TRANSFER_DONE && r != TRANSFER_ABORTED && !t->Aborted() && IsSlotConnected(slot))
        MessageBox(owner, local, TextById(texts::kDownloadFailed), MB_OK | MB_ICONHAND);
    ShowDownloadSummary(owner, *t, keptBefore);
    return r == TRANSFER_DONE;
}

void ResumeDownloadCommand(HWND owner, int side) {
    IntoOtherPanel(
        owner, side, false, std::string(),
        [owner](ConnectionSlot slot, const std::string &dir, tfilecollection &selection) {
            ResumeDownload(owner, selection, dir, slot, char(TransferMode));
        });
}

// ---- Between two servers ----

namespace {

// `dir` and `name` joined with one "/".
std::string JoinRemote(std::string dir, const std::string &name) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir + name;
}

// Whether the server folder `dir` is `folder` or lies below it.
bool IsWithinRemoteDir(const std::string &dir, const std::string &folder) {
    return dir == folder || dir.starts_with(JoinRemote(folder, std::string()));
}

// The target typed for a copy between servers, on the target's server: a
// folder (entries keep their names), a folder and a name mask, or a new name
// for one entry. The target transport is left in the folder. False when the
// folder cannot be entered.
bool ResolveRemoteTarget(TProtoFtp &target, const std::string &text, int count, std::string &mask) {
    size_t cut = text.rfind('/');
    if (cut == std::string::npos)
        cut = text.rfind('\\');
    std::string dir = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    const std::string leaf = cut == std::string::npos ? text : text.substr(cut + 1);
    mask = "*.*";
    if (HasWildcard(text)) {
        mask = leaf;
    } else if (count == 1) {
        target.ChangeDir(text);
        if (target.Success())
            return true;
        mask = leaf;
    } else {
        dir = text;
    }
    if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    if (dir.empty())
        return true;
    target.ChangeDir(dir);
    return target.Success();
}

} // namespace

bool CopyServerToServer(HWND owner, ConnectionSlot from, TProtoFtp &target,
                        tfilecollection &selection, const std::string &targetText, char mode,
                        bool targetPassive) {
    TProtoFtp *s = GetSlotTransport(from);
    TProtoFtp *d = &target;
    if (s == nullptr || !s->CheckReady() || !d->CheckReady())
        return false;
    const std::string back = d->GetCurDir();
    std::string mask;
    const std::string text = targetText.empty() ? std::string("*.*") : targetText;
    if (!ResolveRemoteTarget(*d, text, selection.Count(), mask)) {
        if (d->Connected())
            MessageBox(owner, TextById(texts::kTargetDirNotFound), kFtpCaption,
                       MB_OK | MB_ICONEXCLAMATION);
        ReturnToRemoteDir(*d, back);
        return false;
    }
    std::optional<std::vector<std::string>> names = ListRemoteNames(*d);
    if (!names) {
        MessageBox(owner, TextById(texts::kCannotReadTargetDir), kFtpCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        ReturnToRemoteDir(*d, back);
        return false;
    }
    bool any = false;
    {
        TransferWindow window(owner, *s, from, TextById(texts::kRemoteCopy), d);
        // Both ends in one folder of one server: a file copied onto itself
        // would be emptied by its own copy.
        const bool sameHost = CompareNoCase(s->hostname, d->hostname) == 0;
        const bool sameFolder = sameHost && s->GetCurDir() == d->GetCurDir();
        const HWND over = window.Handle() != 0 ? window.Handle() : owner;
        uint16_t autoFlags = AF_ASK;
        for (int i = 0; i < selection.Count(); ++i) {
            const tfileitem &e = *selection.At(i);
            const std::string &name = e.GetNameText();
            if (!IsPlainRemoteName(name)) {
                ReportSkippedName(*s, name);
                continue;
            }
            std::string targetName = MaskedName(mask, name);
            if (!IsPlainRemoteName(targetName))
                continue;
            if (sameFolder && targetName == name) {
                Host().Beep(MB_ICONEXCLAMATION);
                MessageBox(over, TextById(texts::kSourceTargetDifferent), name,
                           MB_OK | MB_ICONEXCLAMATION);
                continue;
            }
            if (sameHost && e.IsDirectory() && (e.Flags & kFlagLink) == 0 &&
                IsWithinRemoteDir(d->GetCurDir(), JoinRemote(s->GetCurDir(), name))) {
                // The walk would meet its own copy and go on copying it.
                Host().Beep(MB_ICONEXCLAMATION);
                MessageBox(over,
                           FormatTextArgs(TextById(texts::kCopyIntoOwnSubdir),
                                          JoinRemote(s->GetCurDir(), name)) +
                               d->GetCurDir() + "]\r" + TextById(texts::kCopyIntoOwnSubdirTail),
                           TextById(texts::kRemoteCopy), MB_OK | MB_ICONEXCLAMATION);
                continue;
            }
            window.Show(name, targetName);
            any = true;
            int r;
            if (e.IsDirectory() && (e.Flags & kFlagLink) == 0) {
                r = CopyTreeBetweenServers(*s, *d, name, targetName, mode, autoFlags,
                                           targetPassive);
            } else {
                if (!MayPutAs(*s, *names, targetName, autoFlags)) {
                    if (autoFlags == AF_CANCELLED)
                        break;
                    continue;
                }
                const uint64_t size = (e.Flags & kFlagLink) == 0 && e.SizeKnown() ? e.Size() : 0;
                const bool existed = FindRemoteName(*names, targetName) != NAME_ABSENT;
                r = CopyBetweenServers(*s, *d, name, targetName, size, mode, targetPassive,
                                       existed);
                if (r == SERVER_COPY_DONE && FindRemoteName(*names, targetName) == NAME_ABSENT)
                    names->push_back(targetName);
            }
            if (autoFlags == AF_CANCELLED)
                break;
            if (r == SERVER_COPY_DONE)
                continue;
            if (r == SERVER_COPY_ACTIVE_REFUSED || r == SERVER_COPY_FAILED) {
                if (MessageBox(over, TextById(texts::kTransferFailed), TextById(texts::kRemoteCopy),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                    break;
                continue;
            }
            MessageBox(over,
                       TextById(r == SERVER_COPY_ABORTED ? texts::kTransferAborted
                                                         : texts::kRemoteTransferUnsupported),
                       kFtpCaption, MB_OK | MB_ICONEXCLAMATION);
            break;
        }
    }
    d->ForgetCached(d->GetCurDir());
    if (d->Connected())
        ReturnToRemoteDir(*d, back);
    return any;
}

void CopyBetweenConnectionsCommand(HWND owner, int side) {
    const int from = PanelSlot(side), to = PanelSlot(1 - side);
    if (from < 0 || to < 0)
        return;
    if (from == to) {
        MessageBox(owner, TextById(texts::kTwoConnectionsNeeded), kFtpCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::unique_ptr<tfilecollection> selection = SelectionToActOn(owner, side);
    if (!selection)
        return;
    std::string answer = OfferedName(*selection);
    if (!AskLine(owner, kFtpCaption, TextById(texts::kCopyToDirOrName), "InputLinePlain", answer))
        return;
    CopyServerToServer(owner, from, *GetSlotTransport(to), *selection, answer, char(TransferMode),
                       side == LeftSide);
    if (!IsSlotConnected(from) || !IsSlotConnected(to)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return;
    }
    ForgetPanelListing(1 - side);
    Host().PostToMain(UM_REFRESH, 3, 0);
}

// ---- On the same server ----

CopyToServerBox &CopyToServerBoxRef() {
    static CopyToServerBox box;
    return box;
}

bool CopyOnServer(HWND owner, ConnectionSlot slot, tfilecollection &selection,
                  const std::string &label, char mode, int side) {
    TProtoFtp *s = ReadyForSelection(owner, slot, selection);
    if (s == nullptr)
        return false;
    if (dynamic_cast<TMorvaFtp *>(s) == nullptr) {
        // Only FTP servers copy to each other.
        Host().Beep(MB_ICONHAND);
        MessageBox(owner, TextById(texts::kRemoteTransferUnsupported), kFtpCaption,
                   MB_OK | MB_ICONHAND);
        return false;
    }
    const std::string here = JoinRemote(s->GetCurDir(), std::string());
    std::string text = here + OfferedName(selection);
    std::string session = label;
    const std::string prompt = TextById(texts::kCopyToDirOrName);
    const std::string caption = TextById(texts::kRemoteCopy);
    const CopyToServerBox &box = CopyToServerBoxRef();
    const bool ok = box ? box(owner, prompt, caption, session, text) == IDOK
                        : AskLine(owner, caption, prompt, "InputLinePlain", text);
    if (!ok)
        return false;
    const bool picked = session != label && !session.empty();
    std::unique_ptr<TProtoFtp> target =
        ConnectSecondTransport(owner, slot, picked ? session : std::string());
    if (!target)
        return false;
    if (dynamic_cast<TMorvaFtp *>(target.get()) == nullptr) {
        MessageBox(owner, TextById(texts::kRemoteTransferUnsupported), kFtpCaption,
                   MB_OK | MB_ICONHAND);
        return false;
    }
    // On the same server a relative target starts in the source's folder,
    // not where the new connection logged on.
    if (CompareNoCase(target->hostname, s->hostname) == 0 && !text.empty() && text[0] != '/' &&
        text[0] != '\\')
        text = here + text;
    CopyServerToServer(owner, slot, *target, selection, text, mode, side == LeftSide);
    if (target->Connected())
        target->Disconnect();
    return !picked;
}

void CopyOnServerCommand(HWND owner, int side) {
    const int slot = PanelSlot(side);
    if (slot < 0)
        return;
    std::unique_ptr<tfilecollection> selection = SelectionToActOn(owner, side);
    if (!selection)
        return;
    CopyOnServer(owner, slot, *selection, GetSlotSessionName(slot), char(TransferMode), side);
    if (!IsSlotConnected(slot)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return;
    }
    // Either panel may show the folder the copies went to.
    for (int p : {LeftSide, RightSide})
        if (IsConnectionPanel(p))
            ForgetPanelListing(p);
    Host().PostToMain(UM_REFRESH, 3, 0);
}

// ---- Copies for viewing and editing ----

bool DownloadForViewing(HWND owner, int side, const std::string &remoteName,
                        const std::string &localPath, uint64_t size) {
    const int slot = PanelSlot(side);
    TProtoFtp *t = slot < 0 ? nullptr : GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return false;
    std::vector<std::string> earlier;
    t->TakeSkippedNames(earlier);
    if (!UsableLocalName(*t, remoteName) || NameHasBackslash(remoteName)) {
        ShowDownloadSummary(owner, *t, t->KeptUnderOwnName());
        return false;
    }
    const uint32_t keptBefore = t->KeptUnderOwnName();
    TransferResult r;
    {
        TransferWindow window(owner, *t, slot, TextById(texts::kDownload));
        window.Show(JoinRemote(t->GetCurDir(), remoteName), localPath);
        r = DownloadOne(*t, false, char(TransferMode), size, localPath, remoteName);
    }
    if (t->KeptUnderOwnName() != keptBefore) {
        // Not proved complete: no program gets it, and it never goes back.
        EraseFile(t->LastKeptName(), false);
        ShowDownloadSummary(owner, *t, keptBefore);
        return false;
    }
    if (r != TRANSFER_DONE) {
        if (r != TRANSFER_ABORTED && !t->Aborted() && IsSlotConnected(slot))
            MessageBox(owner, remoteName, TextById(texts::kDownloadFailed), MB_OK | MB_ICONHAND);
        if (!IsSlotConnected(slot))
            Host().PostToMain(UM_REFRESH, 11, 0);
        return false;
    }
    return true;
}

bool ReuploadChangedFile(HWND owner, ConnectionSlot slot, const std::string &remoteDir,
                         const std::string &localPath, const std::string &remoteName) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !IsPlainRemoteName(remoteName))
        return false;
    // A connection that went while the file was edited is offered again.
    if (t->Connected())
        t->QuoteCommand("NOOP");
    if (EnsureConnected(owner, slot) < 0 || !t->CheckReady())
        return false;
    const std::string back = t->GetCurDir();
    if (back != remoteDir) {
        t->ChangeDir(remoteDir);
        if (!t->Success())
            return false;
    }
    std::string name = remoteName;
    uint16_t autoFlags = AF_ASK;
    int r;
    {
        TransferWindow window(owner, *t, slot, TextById(texts::kUpload));
        window.Show(localPath, JoinRemote(remoteDir, remoteName));
        // The user has said yes to this upload: no question about the name.
        r = UploadSingleFile(owner, window.Handle(), slot, localPath, name, nullptr,
                             char(TransferMode), autoFlags);
    }
    t->ForgetCached(remoteDir);
    if (back != remoteDir && IsSlotConnected(slot))
        ReturnToRemoteDir(*t, back);
    if (!IsSlotConnected(slot)) {
        Host().PostToMain(UM_REFRESH, 11, 0);
        return false;
    }
    for (int side : {LeftSide, RightSide})
        if (PanelSlot(side) == slot)
            ForgetPanelListing(side);
    Host().PostToMain(UM_REFRESH, 3, 0);
    return r == UPLOAD_DONE || r == UPLOAD_RENAMED;
}

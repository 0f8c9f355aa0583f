// Single-file transfers for the synchronisation run (see transfers.h).
#include "remote/transfers.h"

#include "platform/core/dialogs.h"
#include "remote/ftpproto.h"
#include "remote/remotetree.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/progresscmd.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

namespace {

constexpr const char *kFtpCaption = "ftp";

// The transport's progress and question events for one transfer: the
// progress window (when there is one) shows the percent and its Cancel stops
// the transfer; the owner's own handlers still run; a transport without a
// question of its own asks through AskTransferTarget. Put back on every exit.
class TransferEvents {
  public:
    TransferEvents(TProtoFtp &t, HWND progress, HWND owner)
        : t_(t), progress_(t.OnProgressMessage), request_(t.OnRequeststring) {
        TProgressMessageEvent before = progress_;
        t.OnProgressMessage = [before, progress](TProtoFtp &sender, int16_t &percent) {
            if (before)
                before(sender, percent);
            if (progress == 0 || percent < 0)
                return;
            const bool cancelled = percent == PROGRESS_UNKNOWN_TOTAL
                                       ? AskProgressCancelled(progress)
                                       : SetProgressPercent(progress, percent, true);
            if (cancelled)
                percent = -1;
        };
        if (!request_) {
            const HWND over = progress != 0 ? progress : owner;
            t.OnRequeststring = [over](TProtoFtp &, int16_t kind, std::string &name,
                                       uint16_t &autoFlags) {
                return AskTransferTarget(over, kind, name, autoFlags);
            };
        }
    }
    ~TransferEvents() {
        t_.OnProgressMessage = progress_;
        t_.OnRequeststring = request_;
    }
    TransferEvents(const TransferEvents &) = delete;
    TransferEvents &operator=(const TransferEvents &) = delete;

  private:
    TProtoFtp &t_;
    TProgressMessageEvent progress_;
    TRequestStringEvent request_;
};

// The name as the list spells it, found without regard to letter case.
std::string ListedSpelling(const std::vector<std::string> &names, const std::string &name) {
    for (const std::string &listed : names)
        if (CompareNoCase(listed, name) == 0)
            return listed;
    return name;
}

// A local file (the target of a download) is shown and typed as a Linux
// path; a remote name stays as the server spells it.
bool IsLocalName(const std::string &name) {
    return HasDriveOrUnc(name);
}

bool AskNewName(HWND owner, const std::string &prompt, std::string &name) {
    const bool local = IsLocalName(name);
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = kFtpCaption;
    req.text = prompt;
    req.input = local ? ShownPath(name) : name;
    if (AskDialog(req) != IDOK || req.input.empty())
        return false;
    if (local && !InputPathToProgram(req.input))
        return false;
    name = req.input;
    return true;
}

} // namespace

bool AskTransferTarget(HWND owner, int16_t kind, std::string &name, uint16_t &autoFlags) {
    if (kind == RK_CANNOT_CREATE)
        return AskNewName(owner, TextById(texts::kCannotCreateChangeName), name);
    if (kind != RK_TARGET_EXISTS && kind != RK_OTHER_CASE && kind != RK_RESUMABLE)
        return false;
    const uint16_t keep = autoFlags & AF_IGNORE_CASE;
    const uint16_t earlier = autoFlags & uint16_t(~AF_IGNORE_CASE);
    // Only an answer the user gave for all files is taken without asking; a
    // cancelled batch overwrites nothing, and flags of no known answer ask.
    if (earlier == AF_SKIP_ALL || earlier == AF_CANCELLED)
        return false;
    if (earlier == AF_OVERWRITE_ALL)
        return true;
    autoFlags = keep;
    for (;;) {
        DialogRequest req;
        req.kind = DialogKind::ButtonBox;
        req.owner = owner;
        req.caption = kFtpCaption;
        req.text = FormatTextArgs(
            TextById(kind == RK_OTHER_CASE ? texts::kExistsInOtherCase : texts::kTargetExists),
            IsLocalName(name) ? ShownPath(name) : name);
        std::string buttons = TextById(texts::kTransferButtons);
        if (kind == RK_RESUMABLE)
            buttons += "\t" + TextById(texts::kResumeButton);
        req.buttons = SplitButtonList(buttons);
        switch (AskDialog(req)) {
        case 101: // Overwrite
            return true;
        case 102: // Overwrite all
            autoFlags = AF_OVERWRITE_ALL | keep;
            return true;
        case 103: // Skip
            return false;
        case 105: // Skip all
            autoFlags = AF_SKIP_ALL | keep;
            return false;
        case 106: // Rename
            if (AskNewName(owner, TextById(texts::kNewName), name))
                return true;
            continue;
        case 107: // Resume
            autoFlags = AF_RESUME | keep;
            return true;
        default: // Cancel, Esc
            autoFlags = AF_CANCELLED;
            return false;
        }
    }
}

bool DownloadFileKeepDate(HWND progress, ConnectionSlot slot, const std::string &remoteName,
                          const std::string &localName, uint64_t size, char mode, uint32_t dosStamp,
                          uint16_t &autoFlags) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return false;
    TransferEvents events(*t, progress, progress);
    std::string local = localName;
    const uint16_t before = autoFlags;
    if (!t->ConfirmLocalTarget(autoFlags, local))
        return autoFlags != AF_CANCELLED;
    // This download always starts from the beginning.
    if ((autoFlags & AF_RESUME) != 0)
        autoFlags = before;
    if (t->GetFile(false, mode, size, local, remoteName) != TRANSFER_DONE)
        return false;
    // Only a complete file takes the remote date: an older file that kept
    // its content must not look as new as the remote one.
    if (dosStamp != 0 && dosStamp != 0xFFFFFFFFu) {
        const FileHandle h = OpenFileHandle(local, 1);
        if (h != INVALID_FILE_HANDLE) {
            SetFileDateTime(h, dosStamp);
            CloseFileHandle(h);
        }
    }
    return true;
}

int UploadSingleFile(HWND window, HWND progress, ConnectionSlot slot, const std::string &localName,
                     std::string &remoteName, std::vector<std::string> *targetNames, char mode,
                     uint16_t &autoFlags) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return UPLOAD_FAILED;
    const FileHandle h = OpenFileHandle(localName, 0);
    if (h == INVALID_FILE_HANDLE) {
        MessageBox(window, FormatTextArgs(TextById(texts::kCannotRead), ShownPath(localName)),
                   kFtpCaption, MB_OK | MB_ICONEXCLAMATION);
        return UPLOAD_UNREADABLE;
    }
    CloseFileHandle(h);
    TransferEvents events(*t, progress, window);
    bool renamed = false;
    while (targetNames != nullptr) {
        const RemoteNameMatch match = FindRemoteName(*targetNames, remoteName);
        if (match == NAME_ABSENT)
            break;
        int16_t kind = RK_TARGET_EXISTS;
        if (match == NAME_OTHER_CASE) {
            if ((autoFlags & AF_IGNORE_CASE) != 0)
                remoteName = ListedSpelling(*targetNames, remoteName);
            else
                kind = RK_OTHER_CASE;
        }
        const std::string before = remoteName;
        if (!t->OnRequeststring(*t, kind, remoteName, autoFlags))
            return UPLOAD_SKIPPED;
        if (remoteName == before)
            break;
        renamed = true;
    }
    const TransferResult r = t->PutFile(localName, remoteName, mode, false, 0);
    if (r == TRANSFER_DONE) {
        if (targetNames != nullptr && FindRemoteName(*targetNames, remoteName) != NAME_PRESENT)
            targetNames->insert(std::upper_bound(targetNames->begin(), targetNames->end(),
                                                 remoteName,
                                                 [](const std::string &a, const std::string &b) {
                                                     return CompareNoCase(a, b) < 0;
                                                 }),
                                remoteName);
        return renamed ? UPLOAD_RENAMED : UPLOAD_DONE;
    }
    if (r != TRANSFER_ABORTED && !t->Aborted())
        MessageBox(window, localName, TextById(texts::kUploadFailed), MB_OK | MB_ICONEXCLAMATION);
    return UPLOAD_FAILED;
}

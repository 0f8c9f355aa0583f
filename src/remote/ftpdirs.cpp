// FTP folder commands (CWD, CDUP, MKD, RMD, DELE, RNFR/RNTO) and the tree
// operations built on them: deleting and uploading whole folders.
#include "remote/morvaftp.h"
#include "remote/remotetree.h"

#include "platform/core/dialogs.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

namespace {
// Both are bits of TFindEntry::Attr and can be set together, so DeleteLevel tests the link bit as
// well before it treats an entry as a folder.
constexpr uint8_t kDirectory = 0x10, kLink = 0x40;

// A name beginning with "~" would be taken for a home folder.
std::string NoTilde(const std::string &name) {
    // For example, "~old" is sent as "./~old", which names the same entry relative to the current
    // folder.
    return name.starts_with("~") ? "./" + name : name;
}
} // namespace

// The outcome is left in success_, which callers must test before they rely on the new folder.
// While not connected, nothing is sent: the name is only recorded, and just an empty one fails.
void TMorvaFtp::ChangeDir(const std::string &dir) {
    dirKnown_ = false;
    if (!connected_) {
        directory = dir;
        success_ = !dir.empty();
        return;
    }
    if (dir == "..") {
        ChangeDirUp();
        return;
    }
    success_ = false;
    if (!CheckReady())
        return;
    Operation operation(*this);
    busy_ = true;
    int r = 0;
    // On VMS a bare name such as "sub" goes out as "CWD [.sub]", a subfolder of the current one. A
    // name holding "[" or ":" is already in VMS form and is sent unchanged.
    if (serverType_ == LST_VMS && dir.find('[') == std::string::npos &&
        dir.find(':') == std::string::npos) {
        r = SendCommand("CWD [." + dir + "]");
        if (r != 2 && r != 0 && r != 6)
            r = SendCommand("CWD " + dir);
    } else {
        r = SendCommand("CWD " + dir);
    }
    busy_ = false;
    success_ = r == 2;
    // Some servers name the new folder in the reply.
    if (success_ && lastReply_.size() > 5) {
        // With the reply 250 "\pub" the quotes are at 4 and 9, so directory becomes \pub. A
        // missing opening quote makes close npos too, so one test covers both. A quoted name
        // without a backslash is ignored, and dirKnown_ stays false.
        const size_t open = lastReply_.find('"');
        const size_t close = open == std::string::npos ? open : lastReply_.find('"', open + 1);
        if (close != std::string::npos) {
            const std::string named = lastReply_.substr(open + 1, close - open - 1);
            if (named.find('\\') != std::string::npos) {
                directory = named;
                dirKnown_ = true;
            }
        }
    }
}

bool TMorvaFtp::ChangeDirUp() {
    dirKnown_ = false;
    success_ = false;
    if (!CheckReady())
        return false;
    Operation operation(*this);
    busy_ = true;
    int r = 0;
    // A reply of 500, 501 or 502 clears cdupSupported_, so this same call goes on to "CWD .." and
    // later calls skip CDUP. Another refusal, such as 550, is final and keeps CDUP in use.
    if (cdupSupported_) {
        r = SendCommand("CDUP");
        if (r == 5 && (lastReply_.starts_with("500") || lastReply_.starts_with("501") ||
                       lastReply_.starts_with("502")))
            cdupSupported_ = false;
    }
    if (!cdupSupported_)
        r = SendCommand("CWD ..");
    busy_ = false;
    success_ = r == 2;
    return success_;
}

bool TMorvaFtp::MakeDir(const std::string &name) {
    Operation operation(*this);
    if (SimpleCommand("MKD " + name)) {
        ForgetCached(GetCurDir());
        // Set after the cache work, so the result reflects the MKD reply alone.
        success_ = true;
    }
    return success_;
}

bool TMorvaFtp::DeleteFile(const std::string &name) {
    Operation operation(*this);
    if (SimpleCommand("DELE " + NoTilde(name))) {
        ForgetCached(RemoteDirOfName(name));
        success_ = true;
    }
    return success_;
}

bool TMorvaFtp::RemoveDir(const std::string &name) {
    Operation operation(*this);
    // VMS skips RMD and deletes the folder as a file, "sub" becoming "DELE sub.DIR;". Elsewhere
    // DELE is the second try once RMD has failed.
    bool done = serverType_ != LST_VMS && SimpleCommand("RMD " + NoTilde(name));
    if (!done && connected_ && !busy_)
        done = SimpleCommand("DELE " + NoTilde(name) + (serverType_ == LST_VMS ? ".DIR;" : ""));
    if (done) {
        const std::string dir = GetCurDir();
        ForgetCached(dir);
        // The removed folder's own listing must go as well as its parent's, or a later folder of
        // that name could show the old contents. From "/pub" the path for "a" is "/pub/a", from
        // "/" it is "/a".
        ForgetCached(dir + (dir.ends_with("/") ? "" : "/") + name);
    }
    success_ = done;
    return done;
}

bool TMorvaFtp::RenameFile(const std::string &oldName, const std::string &newName) {
    success_ = false;
    if (!CheckReady())
        return false;
    // A line break ends an FTP command, so a name holding one would be sent as two commands.
    if (HasLineBreakOrNul(oldName) || HasLineBreakOrNul(newName)) {
        DoStatusMessage(TextById(texts::kUnsafeName));
        return false;
    }
    Operation operation(*this);
    busy_ = true;
    // The whole name goes: a shortened one could name another file.
    success_ = SendCommand("RNFR " + oldName) == 3 && SendCommand("RNTO " + newName) == 2;
    busy_ = false;
    if (success_) {
        const std::string dir = GetCurDir();
        ForgetCached(dir);
        DropCachedListing(dir + (dir.size() > 1 && !dir.ends_with("/") ? "/" : "") + oldName);
        success_ = true;
    }
    return success_;
}

// ---- Deleting a tree ----

void TMorvaFtp::DeleteLevel(int depth) {
    TFindEntry e;
    if (FindFirst(0, e) != FS_OK)
        return;
    // Folders are only collected here and entered after FindClose, because entering one changes
    // the remote folder and starts a search of its own.
    std::vector<std::string> dirs;
    for (int searchErr = FindNext(e); searchErr == FS_OK && !aborted_; searchErr = FindNext(e)) {
        if (!IsPlainRemoteName(e.Name)) {
            if (!e.Name.empty())
                ReportSkippedName(*this, e.Name);
            continue;
        }
        if ((e.Attr & kDirectory) != 0 && (e.Attr & kLink) == 0) {
            dirs.push_back(e.Name);
            continue;
        }
        DoFileTransferMessage(e.Name, "TRASH");
        // A link to a folder is removed as a link, never entered.
        if (!DeleteFile(e.Name) && (e.Attr & kLink) != 0)
            RemoveDir(e.Name);
    }
    FindClose(e);
    for (const std::string &name : dirs) {
        if (aborted_)
            break;
        if (depth >= kMaxRemoteTreeDepth) {
            ReportTooDeep(*this, name);
            continue;
        }
        const std::string back = GetCurDir();
        ChangeDir(name);
        if (!success_)
            continue;
        DeleteLevel(depth + 1);
        // The remaining names are relative to this folder. If the way back fails, the loop must
        // stop, or the same names could be deleted somewhere else.
        if (!ReturnToRemoteDir(*this, back))
            break;
        if (!aborted_)
            RemoveDir(name);
    }
}

bool TMorvaFtp::DeleteTree(const std::string &name) {
    Operation operation(*this);
    const std::string back = GetCurDir();
    ChangeDir(name);
    if (!success_)
        return false;
    DeleteLevel(1);
    // Done only when the folder itself went: a server that refused an entry
    // inside also refuses the folder, which is still there then.
    const bool returned = ReturnToRemoteDir(*this, back);
    const bool removed = returned && !aborted_ && RemoveDir(name);
    success_ = removed;
    return removed;
}

// ---- Uploading a tree ----

bool TMorvaFtp::PutLevel(const std::string &local, char mode, uint16_t options, uint16_t &autoFlags,
                         int depth) {
    const auto names = ListRemoteNames(*this);
    // Without the listing there is no telling what an upload would overwrite, so the whole upload
    // is aborted, not just this level.
    if (!names) {
        aborted_ = true;
        return false;
    }
    const bool lower = options == 1;
    TFindEntry f;
    std::vector<std::string> dirs;
    bool go = true;
    for (int searchErr = FindFirstEntry(local + "*.*", 0x37, f); searchErr == FS_OK && go;
         searchErr = FindNextEntry(f)) {

        if (f.Name == "." || f.Name == "..")
            continue;
        if ((f.Attr & kDirectory) != 0) {
            dirs.push_back(f.Name);
            continue;
        }
        std::string remote = lower ? FoldCase(f.Name) : f.Name;
        // A refusal skips this one file, while AF_CANCELLED ends the upload. autoFlags is passed
        // by reference through all levels, so a cancel deep down is seen above.
        if (!MayPutAs(*this, *names, remote, autoFlags)) {
            go = autoFlags != AF_CANCELLED;
            continue;
        }
        const TransferResult r = PutFile(local + f.Name, remote, mode, false, 0);
        // Tested first, so an aborted transfer does not also ask whether to go on.
        if (aborted_)
            go = false;
        else if (r != TRANSFER_DONE)
            go = MessageBox(0, TextById(texts::kTransferFailed), remote,
                            MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    FindCloseEntry(f);
    for (size_t i = 0; i < dirs.size() && go && !aborted_; ++i) {
        if (depth >= kMaxRemoteTreeDepth) {
            ReportTooDeep(*this, dirs[i]);
            continue;
        }
        const std::string name = lower ? FoldCase(dirs[i]) : dirs[i];
        const std::string back = GetCurDir();
        // A present folder is entered directly, an absent one is created first. The second attempt
        // below is left out for an absent name, since its MKD has already been tried.
        const RemoteNameMatch match = FindRemoteName(*names, name);
        if (match != NAME_PRESENT)
            MakeDir(name);
        ChangeDir(name);
        if (!success_ && match != NAME_ABSENT) {
            MakeDir(name);
            ChangeDir(name);
        }
        if (!success_)
            continue;
        // The local path keeps the original spelling while the remote name may be folded: "Docs"
        // is read locally but can be stored as "docs".
        go = PutLevel(local + dirs[i] + "\\", mode, options, autoFlags, depth + 1);
        if (!ReturnToRemoteDir(*this, back))
            go = false;
    }
    return go && !aborted_;
}

TransferResult TMorvaFtp::PutTree(const std::string &remoteDir, const std::string &localDir,
                                  char mode, uint16_t options, uint16_t &autoFlags, bool exists) {
    Operation operation(*this);
    const std::string back = GetCurDir();
    bool entered = true;
    if (!remoteDir.empty()) {
        // An existing folder is entered without MKD, and creation is tried only if that fails. An
        // empty remoteDir uploads into the current folder, so there is nothing to return from.
        if (exists)
            ChangeDir(remoteDir);
        if (!exists || !success_) {
            MakeDir(remoteDir);
            ChangeDir(remoteDir);
        }
        entered = success_;
    }
    if (!entered) {
        ShowFtpErrorText(TextById(texts::kCannotMakeRemoteDir));
    } else {
        std::string local = localDir;
        // PutLevel appends "*.*" and file names directly, so "C:\site" must become "C:\site\"
        // first.
        if (!local.empty() && local.back() != '\\')
            local += '\\';
        if (DirExists(local))
            PutLevel(local, mode, options, autoFlags, 1);
        if (!remoteDir.empty())
            ReturnToRemoteDir(*this, back);
    }
    // Runs after the return to the starting folder, whose listing may now lack the new entries.
    DropCachedListing(GetCurDir());
    success_ = !aborted_;
    return aborted_ ? TRANSFER_FAILED : TRANSFER_DONE;
}

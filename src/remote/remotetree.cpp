// The tree services of the remote file system base: name lists, the name
// rule, and the download of a whole remote folder.
#include "remote/remotetree.h"

#include "platform/core/formatter.h"
#include "platform/core/waits.h"
#include "shared/filesys.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

namespace {
// The failed files the summary names one by one.
constexpr size_t kNamedFailures = 100;
// Bits tested in `Attr`. An entry with both set (0x50) counts as a folder and, being a link, is
// not entered.
constexpr uint8_t kDirectory = 0x10, kLink = 0x40;

// Uses the comparison the name list is sorted by, so names equal here stand next to each other in
// that list.
bool SameIgnoringCase(const std::string &a, const std::string &b) {
    return CompareNoCase(a, b) == 0;
}
} // namespace

// The tree walk appends an accepted name to a "\" path on disk and a "/" path on the server, so
// either separator would turn one component into several.
bool IsPlainRemoteName(const std::string &name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // The cast keeps bytes above 0x7F valid: where `char` is signed, 0xC3 would be -61 and pass
    // for a control character.
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ' || c == '\x7F';
    });
}

// Control characters are masked in a copy, so a name such as "a", line feed, "b" is logged and
// noted as "a?b" and cannot break the message line.
void ReportSkippedName(TProtoFtp &transport, const std::string &name) {
    std::string shown = name;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F')
            c = '?';
    transport.DoStatusMessage(FormatText(TextById(texts::kNameSkipped), {shown}));
    transport.NoteSkippedName(shown);
}

void ReportTooDeep(TProtoFtp &transport, const std::string &name) {
    transport.DoStatusMessage(FormatText(TextById(texts::kTooDeepLeftAlone), {name}));
}

// An empty folder gives an empty list, while nullopt means the read was aborted; callers must keep
// the two apart, or a cut-off listing would make names look free.
std::optional<std::vector<std::string>> ListRemoteNames(TProtoFtp &transport) {
    std::vector<std::string> names;
    TFindEntry e;
    for (int searchErr = transport.FindFirst(0, e); searchErr == FS_OK;
         searchErr = transport.FindNext(e))
        if (!e.Name.empty() && e.Name != "." && e.Name != "..")
            names.push_back(e.Name);
    transport.FindClose(e);
    if (transport.Aborted())
        return std::nullopt;
    // `FindRemoteName` searches by halves and needs exactly this order. Names differing only in
    // case compare equal and come out next to each other in no fixed order.
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return CompareNoCase(a, b) < 0; });
    return names;
}

// Finds the first name equal but for case, then scans that run for an exact match. With "README",
// "Readme" in the list, "Readme" gives NAME_PRESENT although "README" is met first, and "readme"
// gives NAME_OTHER_CASE.
RemoteNameMatch FindRemoteName(const std::vector<std::string> &list, const std::string &name) {
    const auto at = std::lower_bound(
        list.begin(), list.end(), name,
        [](const std::string &a, const std::string &b) { return CompareNoCase(a, b) < 0; });
    RemoteNameMatch found = NAME_ABSENT;
    for (auto it = at; it != list.end() && SameIgnoringCase(*it, name); ++it) {
        if (*it == name)
            return NAME_PRESENT;
        found = NAME_OTHER_CASE;
    }
    return found;
}

bool MayPutAs(TProtoFtp &asker, const std::vector<std::string> &names, std::string &remote,
              uint16_t &autoFlags) {
    // Each new name is checked again: if "a.txt" is taken and the answer is "b.txt", which is
    // taken too, the question comes back for "b.txt".
    for (;;) {
        const RemoteNameMatch match = FindRemoteName(names, remote);
        if (match == NAME_ABSENT)
            return true;
        const std::string before = remote;
        const int16_t kind = match == NAME_PRESENT ? RK_TARGET_EXISTS : RK_OTHER_CASE;
        // Without a handler nobody can agree, so the file is left out.
        const bool yes =
            asker.OnRequeststring && asker.OnRequeststring(asker, kind, remote, autoFlags);
        if (!yes || autoFlags == AF_CANCELLED)
            return false;
        // A yes that leaves the name alone means the existing file may be overwritten; asking
        // again would loop forever.
        if (remote == before)
            return true;
    }
}

bool ReturnToRemoteDir(TProtoFtp &transport, const std::string &dir) {
    if (IsAbsoluteRemotePath(dir)) {
        transport.ChangeDir(dir);
        return transport.Success();
    }
    // A relative `dir` cannot be changed to from inside the subfolder, so this undoes a step of
    // one component.
    return transport.ChangeDirUp();
}

// ---- Downloading a tree ----

namespace {

// State shared by all levels of one walk. `autoFlags` refers to the caller's word, so an answer
// given for all files also reaches later files and the caller. `error` ends the walk, while
// entries in `failed` only change the final result.
struct TreeDownload {
    TProtoFtp &t;
    char mode;
    uint16_t &autoFlags;
    uint16_t options;
    bool error = false;
    bool stop = false;
    // Files that did not arrive, by their path below the tree's folder.
    std::vector<std::string> failed;

    bool Ended() const { return error || stop || t.Aborted(); }

    // Fetches one file. `target` starts as a copy of `local`, and whatever name
    // `ConfirmLocalTarget` leaves in it is used for the transfer, the retries and the date.
    void Entry(const TFindEntry &e, const std::string &local, const std::string &shown) {
        std::string target = local;
        const uint16_t before = autoFlags;
        // A refusal without AF_CANCELLED just skips this file and does not count as a failure.
        if (!t.ConfirmLocalTarget(autoFlags, target)) {
            if (autoFlags == AF_CANCELLED)
                error = true;
            return;
        }
        // Resume applies to this file alone; the earlier flags are put back so that the next file
        // is not resumed as well.
        bool resume = (autoFlags & AF_RESUME) != 0;
        if (resume)
            autoFlags = before;
        TransferResult r = t.GetFile(resume, mode, e.Size, target, e.Name);
        // At most three tries in all: the first, then two that resume after a wait of three
        // seconds each. Results other than TRANSFER_FAILED are not retried.
        for (int attempt = 1; r == TRANSFER_FAILED && t.CanResume() && attempt < 3 && !t.Aborted();
             ++attempt) {
            WaitMs(3000);
            // A lost connection is made again; the part that came is kept.
            if (!t.Connected() && t.Connect() != CONNECT_OK)
                break;
            r = t.GetFile(true, mode, e.Size, target, e.Name);
        }
        if (r != TRANSFER_DONE) {
            // One file that fails is named in the summary and the walk goes
            // on; a Cancel or a lost connection ends it.
            if (t.Aborted() || !t.Connected())
                error = true;
            else if ((e.Attr & kLink) == 0)
                failed.push_back(shown);
            return;
        }
        // Reached only after a complete transfer. If the file cannot be opened it keeps its own
        // date and still counts as done.
        if ((options & 2) != 0 && e.Time != 0 && e.Time != 0xFFFFFFFFu) {
            const FileHandle h = OpenFileHandle(target, 1);
            if (h != INVALID_FILE_HANDLE) {
                SetFileDateTime(h, e.Time);
                CloseFileHandle(h);
            }
        }
    }

    // Expects the transport to be in the folder to list already. `local` ends in "\" and `shown`
    // is empty or ends in "/", so names can be appended directly; `depth` is 1 for the top folder.
    void Folder(const std::string &local, const std::string &shown, int depth) {
        TFindEntry e;
        if (t.FindFirst(0, e) != FS_OK)
            return;
        std::vector<std::string> dirs;
        // Files first; the folders are remembered for the second pass (the
        // listing is read once).
        for (int searchErr = t.FindNext(e); searchErr == FS_OK && !Ended();
             searchErr = t.FindNext(e)) {

            if (e.Name.empty())
                continue;
            // Comes before the folder test, so it guards names used in `ChangeDir` and
            // `MakeLocalDir` as well as file names.
            if (!IsPlainRemoteName(e.Name)) {
                ReportSkippedName(t, e.Name);
                continue;
            }
            if ((e.Attr & kDirectory) != 0) {
                // A link is never followed as a folder: it may lead anywhere,
                // even back up the tree.
                if ((e.Attr & kLink) == 0)
                    dirs.push_back(e.Name);
                continue;
            }
            Entry(e, local + e.Name, shown + e.Name);
        }
        // The listing is closed before the second pass, because each subfolder opens its own on
        // the same transport.
        t.FindClose(e);
        for (const std::string &name : dirs) {
            if (Ended())
                break;
            // With a bound of 64, the folder at depth 64 still gets its files, but its subfolders
            // are only reported.
            if (depth >= kMaxRemoteTreeDepth) {
                ReportTooDeep(t, name);
                continue;
            }
            // Must be read before `ChangeDir`, since it is the way back.
            const std::string back = t.GetCurDir();
            t.ChangeDir(name);
            if (!t.Success())
                continue;
            const std::string sub = local + name;
            if (!DirExists(sub))
                MakeLocalDir(sub);
            // The test is whether the folder exists now, not what `MakeLocalDir` returned. Even on
            // failure the remote step is undone below.
            if (DirExists(sub))
                Folder(sub + "\\", shown + name + "/", depth + 1);
            else
                error = true;
            // If the way back fails, the remaining names would be looked up in the wrong folder,
            // so the walk ends.
            if (!ReturnToRemoteDir(t, back)) {
                error = true;
                break;
            }
        }
    }
};

} // namespace

TransferResult TProtoFtp::DownloadTree(const std::string &remoteDir, const std::string &localDir,
                                       char mode, uint16_t &autoFlags, uint16_t options) {
    if (!CheckReady())
        return TRANSFER_FAILED;
    Operation operation(*this);
    const std::string back = GetCurDir();
    ChangeDir(remoteDir);
    if (!Success())
        return aborted_ ? TRANSFER_FAILED : TRANSFER_DONE;
    std::string local = localDir;
    TreeDownload run{*this, mode, autoFlags, options};
    if (!DirExists(local))
        MakeLocalDir(local);
    // `Folder` appends names directly: without the separator "C:\in" and "a.txt" would become
    // "C:\ina.txt".
    if (!local.empty() && local.back() != '\\')
        local += '\\';
    if (DirExists(local))
        run.Folder(local, "", 1);
    else
        run.error = true;
    if (!aborted_ && !ReturnToRemoteDir(*this, back))
        run.error = true;
    if (!run.failed.empty()) {
        DoStatusMessage(
            FormatText(TextById(texts::kTreeFailures), {std::to_string(run.failed.size())}));
        // With 130 failures, 100 are named and the last message gives the other 30.
        for (size_t i = 0; i < run.failed.size() && i < kNamedFailures; ++i)
            DoStatusMessage(FormatText(TextById(texts::kTreeFailed), {run.failed[i]}));
        if (run.failed.size() > kNamedFailures)
            DoStatusMessage(FormatText(TextById(texts::kTreeFailedMore),
                                       {std::to_string(run.failed.size() - kNamedFailures)}));
    }
    return run.error || aborted_ || !run.failed.empty() ? TRANSFER_FAILED : TRANSFER_DONE;
}

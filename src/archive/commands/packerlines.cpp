// Command lines of the external packers (see packerlines.h).
#include "archive/commands/packerlines.h"

#include "archive/archiveformat.h"
#include "archive/packerline.h"
#include "archive/packersettings.h"
#include "archive/tempdirs.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "shared/archiveentry.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

// The size of the UC2 version 1 program file.
constexpr uintmax_t kUc2Version1Size = 117501;

// Folds the internal and the external ZIP type into PACKER_ZIP, so that the format lookup, the
// error direction and RunPacker see one number for both; other types pass unchanged.
int CanonicalType(int type) {
    return type == PACKER_INTZIP || type == PACKER_EXTZIP ? int(PACKER_ZIP) : type;
}

} // namespace

// The first error is kept in `err` and steers every later step. A failure to open or create
// returns before the removal at the end, so a file already standing under `to` is not deleted.
int CopyFileForPacker(const std::string &from, const std::string &to) {
    int err = 0;
    FsStat st;
    FsFd in = FsOpenRegular(from, O_RDONLY, err, &st);
    if (!in)
        return err;
    FsFd out = FsCreateRegular(to, true, err);
    if (!out)
        return err;
    std::string buffer(1 << 16, '\0');
    while (err == 0) {
        const int64_t n = FsReadFull(in.Get(), buffer.data(), buffer.size(), err);
        // Both the end of the file and a read error leave the loop here; `err` tells them apart
        // afterwards.
        if (n <= 0)
            break;
        err = FsWriteAll(out.Get(), buffer.data(), size_t(n));
    }
    if (err == 0) {
        // The times are set after the last write, because a later write would change the
        // modification time again.
        FsCopyMetadata(in.Get(), out.Get(), false, &st);
        err = FsSyncFd(out.Get());
    }
    // A close can still report a write that failed late, so its result counts, but it does not
    // hide an earlier error.
    if (out.Close() != 0 && err == 0)
        err = FS_GEN_FAILURE;
    if (err != 0)
        FsRemoveFile(to);
    return err;
}

namespace {

// Device and inode tell whether it is the same file, size and time whether it was written to. An
// archive replaced by an identical one has another inode and so counts as changed.
bool SameFileState(const FsStat &a, const FsStat &b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtimeNs == b.mtimeNs;
}

// Removes the side folders that runs killed on the way left in `dir`:
// folders of this user under a temporary name whose process is gone.
void SweepStaleSideFolders(const std::string &dir) {
    FsDir d;
    if (d.Open(dir) != 0)
        return;
    // Paths are collected first and removed after the folder is closed, so the listing does not
    // change while it is read.
    std::vector<std::string> stale;
    FsDirEntry entry;
    while (d.Next(entry)) {
        const pid_t pid = FsTempNamePid(entry.name);
        // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves it
        // gone; EPERM means it lives under another user, so its folder stays.
        if (pid < 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = (dir == "/" ? "" : dir) + "/" + entry.name;
        FsStat st;
        if (FsLinkStatPath(path, st) == 0 && st.isDir && st.uid == ::geteuid())
            stale.push_back(path);
    }
    d.Close();
    for (const std::string &path : stale)
        RemoveDirectoryTree(LinuxToProgram(path));
}

} // namespace

// Checks run from the general to the particular, and the format's own function comes last. `line`
// is emptied at the start and again when that function fails, so a caller gets no half-built
// command with an error.
int BuildPackerLine(const PackerJob &job, const std::string &listFile, PackerLine &line) {
    line = PackerLine();
    const ArchiveFormat *format = FindArchiveFormat(CanonicalType(job.packerType));
    if (format == nullptr || format->packerLine == nullptr)
        return texts::kNoPackerCommand;
    const bool packing = IsPackingAction(job.action);
    // Deleting goes with packing here because the packing program changes archives; for ZIP that
    // is zip, while unzip only reads them.
    const TextSetting *setting = packing || job.action == PackerAction::Delete
                                     ? format->packerCommand
                                     : format->unpackerCommand;
    // A format without a setting and a setting left blank both give an empty list and end in the
    // same message.
    const std::vector<std::string> command =
        setting != nullptr ? SplitCommandWords(setting->Value()) : std::vector<std::string>();
    if (command.empty())
        return texts::kNoPackerCommand;
    line.command.argv = command;
    if (packing || job.action == PackerAction::Delete) {
        if (job.names.empty())
            return texts::kNoNamesForPacker;
    }
    if (packing)
        for (const std::string &n : job.names)
            if (!IsPlainPackerName(n, format->namesInListFile))
                return texts::kNotPlainNameForPacker;
    const int err = format->packerLine(job, listFile, line);
    if (err != 0)
        line = PackerLine();
    return err;
}

int PackerDirection(const PackerJob &job) {
    const int type = CanonicalType(job.packerType);
    return IsPackingAction(job.action) || job.action == PackerAction::Delete ? type : 1000 + type;
}

void DeletePackerListFile(const std::string &listFile) {
    if (!listFile.empty())
        FsRemoveFile(listFile);
}

PackerOutcome RunPackerJob(const PackerJob &job, HWND owner, HWND progress) {
    PackerOutcome out;
    // Set beforehand so that each early return below reports that nothing was started.
    out.spawnResult = SPAWN_OTHER_ERROR;
    const int direction = PackerDirection(job);
    const std::string caption = PackerErrorCaption(direction);
    const std::string work = MakeNumberedWorkDir();
    std::string workLinux;
    if (work.empty() || !ProgramToLinux(work, workLinux)) {
        MessageBox(owner, TextById(texts::kListNotWritten), caption, MB_OK | MB_ICONEXCLAMATION);
        return out;
    }
    const std::string listFile = WithSlash(workLinux) + "CMD.LST";
    PackerLine line;
    // The command may have to name the list file, so its path is fixed before the file exists; the
    // file is written only if the format produced text for it.
    int err = BuildPackerLine(job, listFile, line);
    if (err == 0 && !line.listText.empty()) {
        int openErr = 0;
        FsFd list = FsCreateRegular(listFile, false, openErr);
        // The close is part of the test: the packer opens the file by name and must find it
        // complete.
        if (!list || FsWriteAll(list.Get(), line.listText.data(), line.listText.size()) != 0 ||
            list.Close() != 0)
            err = texts::kListNotWritten;
    }
    if (err != 0) {
        RemoveDirectoryTree(work);
        MessageBox(owner, TextById(err), caption, MB_OK | MB_ICONEXCLAMATION);
        return out;
    }
    // When packing, relative names must resolve against the job's folder. Other actions start in
    // the work folder, which is removed afterwards.
    line.command.workDir = IsPackingAction(job.action) ? job.folder : workLinux;
    out = RunPacker(line.command, CanonicalType(job.packerType), owner, progress);
    DeletePackerListFile(listFile);
    RemoveDirectoryTree(work);
    if (out.spawnResult == SPAWN_STARTED)
        ShowPackerError(owner, direction, out.exitCode);
    return out;
}

PackerOutcome RunPackerJobOnCopy(const PackerJob &job, HWND owner, HWND progress) {
    PackerOutcome out;
    out.spawnResult = SPAWN_OTHER_ERROR;
    const std::string caption = PackerErrorCaption(PackerDirection(job));
    std::string archive = job.archive;
    FsStat before;
    const bool exists = FsStatPath(archive, before) == 0;
    // Without this the final rename would replace the link itself. It also puts the side folder
    // beside the real file.
    if (exists && before.isLink)
        archive = FsResolvePath(archive); // the file the link names
    const size_t cut = archive.rfind('/');
    // Renaming needs write permission on the folder only, so a read-only archive would be replaced
    // if its own permission were not asked for here.
    if ((exists && (!before.isRegular || FsCheckAccess(archive, FsAccess::Write) != 0)) ||
        cut == std::string::npos) {
        MessageBox(owner, FormatTextV(TextById(texts::kCannotWrite), job.archive), caption,
                   MB_OK | MB_ICONEXCLAMATION);
        return out;
    }
    // For "/home/u/a.zip" `cut` is 7: the folder is "/home/u" and the copy ends in "/a.zip". For
    // "/a.zip" `cut` is 0 and the folder must be written as "/".
    const std::string folder = cut == 0 ? "/" : archive.substr(0, cut);
    SweepStaleSideFolders(folder);
    const std::string side = FsTempNameIn(folder);
    const std::string copy = side + archive.substr(cut);
    int fault = FsMakeDir(side, 0700);
    // Remembered separately from `fault`, since a failed copy must still remove the folder, while
    // a failed creation must not remove something that is not ours.
    const bool sideMade = fault == 0;
    if (fault == 0 && exists)
        fault = CopyFileForPacker(archive, copy);
    if (fault != 0) {
        MessageBox(
            owner,
            FormatTextV(TextById(fault == FS_DISK_FULL ? texts::kWriteError : texts::kCannotWrite),
                        job.archive),
            caption, MB_OK | MB_ICONEXCLAMATION);
    } else {
        PackerJob onCopy = job;
        onCopy.archive = copy;
        out = RunPackerJob(onCopy, owner, progress);
        std::fill(onCopy.password.begin(), onCopy.password.end(), '\0');
        if (out.spawnResult == SPAWN_STARTED && out.exitCode == 0) {
            FsStat made, now;
            bool placed = FsStatPath(copy, made) == 0 && made.isRegular;
            // An existing archive is replaced only if it still matches the state taken before
            // copying. For a new one the rename refuses to replace, so an archive that appeared
            // meanwhile is kept.
            if (placed && exists)
                placed = FsStatPath(archive, now) == 0 && SameFileState(before, now) &&
                         FsRenameReplacing(copy, archive) == 0;
            else if (placed)
                placed = FsRenameNoReplace(copy, archive) == 0;
            if (!placed) {
                // The packer itself ended with 0, so the code is changed to keep callers from
                // taking the run for a success.
                out.exitCode = kPackerNotPlaced;
                MessageBox(owner, FormatTextV(TextById(texts::kArchiveNotReplaced), job.archive),
                           caption, MB_OK | MB_ICONEXCLAMATION);
            }
        }
    }
    if (sideMade)
        RemoveDirectoryTree(LinuxToProgram(side));
    return out;
}

void SplitPackerSwitches(const std::string &text, std::string &name,
                         std::vector<std::string> &switches) {
    switches.clear();
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        name.clear();
        return;
    }
    std::string rest;
    // `"my file.zip" -r` gives the name `my file.zip` and leaves ` -r` for the switches. Without a
    // closing quote everything after the opening one is the name.
    if (text[start] == '"') {
        const size_t close = text.find('"', start + 1);
        if (close == std::string::npos) {
            name = text.substr(start + 1);
            return;
        }
        name = text.substr(start + 1, close - start - 1);
        rest = text.substr(close + 1);
    } else {
        std::string whole = text.substr(start);
        std::string linux;
        if (!ProgramToLinux(whole, linux))
            linux = whole;
        // Asked before looking for switches, so that an existing file called "a -b.zip" is not cut
        // at its " -".
        if (FsStat st; FsStatPath(linux, st) == 0 && !st.brokenLink) {
            name = whole;
            return;
        }
        size_t cut = std::string::npos;
        // In "my file.zip -m5" the blank at 2 is followed by "f" and skipped; the one at 11 is the
        // cut. The bound keeps both look-ahead characters inside the text, so a lone "-" at the
        // end stays in the name.
        for (size_t i = 0; i + 2 < whole.size(); ++i)
            if (whole[i] == ' ' && (whole[i + 1] == '-' || whole[i + 1] == '/') &&
                whole[i + 2] != ' ') {
                cut = i;
                break;
            }
        name = whole.substr(0, cut);
        if (cut != std::string::npos)
            rest = whole.substr(cut);
    }
    // With two blanks before a switch the cut falls on the second, which leaves the first at the
    // end of the name.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    switches = SplitCommandWords(rest);
}

bool CheckUc2Version(HWND owner, const std::string &uc2Command) {
    const std::vector<std::string> words = SplitCommandWords(uc2Command);
    if (words.empty())
        return false;
    std::string program = words[0];
    // A bare program name is looked up on the path, as there is no file to measure otherwise; a
    // name with a slash is taken as it stands.
    if (program.find('/') == std::string::npos)
        program = FindProgramOnPath(program);
    FsStat st;
    if (program.empty() || FsStatPath(program, st) != 0 || !st.isRegular ||
        st.size != kUc2Version1Size)
        return false;
    OpBeep(MB_ICONEXCLAMATION);
    MessageBox(owner, TextById(texts::kUc2TooOld), kProductCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

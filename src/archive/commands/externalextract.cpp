// Unpacking and testing through the external packers (see externalextract.h).
#include "archive/commands/externalextract.h"

#include "archive/archive.h"
#include "archive/archiveformat.h"
#include "archive/commands/packerlines.h"
#include "archive/commands/unpackdrivers.h"
#include "archive/listingname.h"
#include "archive/tempdirs.h"
#include "archive/unpackoutput.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/progresscmd.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

#include <fcntl.h>

namespace {

// Limits the names shown by ReportMissing; the count in the message stays that of the whole list.
constexpr size_t kMissingShown = 12;

} // namespace

bool AskArchivePassword(HWND owner, std::string &password) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = TextById(texts::kPasswordCaption);
    req.text = TextById(texts::kPasswordPrompt);
    req.formName = "Password";
    if (AskDialog(req) != IDOK)
        return false;
    // The swap moves the typed password to the caller without a second copy. What `password` held
    // before lands in the request and is overwritten by the next line.
    password.swap(req.input);
    std::fill(req.input.begin(), req.input.end(), '\0');
    return true;
}

namespace {

// The characters are overwritten first because clear() alone only sets the length and leaves them
// in the buffer.
void Wipe(std::string &secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// The entry's name below the work folder ("/"-separated), or empty for a
// name that is no plain path.
std::string WorkName(const std::string &listed) {
    // Turns "docs\a.txt" into "docs/a.txt". The empty result is the signal by which
    // ExtractWithPacker keeps a name away from the packer and later passes over it.
    bool isDir = false;
    std::string name = ListedEntryName(listed, isDir);
    if (name.empty() || !IsPlainEntryPath(name))
        return {};
    for (char &c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// A plain file of the work folder: every folder on the way a real folder
// (no link), the file itself a regular file (no link).
bool PlainFileIn(const std::string &workLinux, const std::string &rel) {
    // Walks down one component at a time: for "a/b/c.txt" it looks at "a", "a/b" and "a/b/c.txt"
    // below the work folder. Checking the full path alone would miss a link in the middle that
    // leads elsewhere.
    std::string path = workLinux;
    size_t from = 0;
    while (true) {
        const size_t slash = rel.find('/', from);
        path += '/';
        path += rel.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        FsStat st;
        if (FsLinkStatPath(path, st) != 0 || st.isLink)
            return false;
        // No further slash means this is the last component, which must be a regular file; the
        // ones before it must be folders.
        if (slash == std::string::npos)
            return st.isRegular;
        if (!st.isDir)
            return false;
        from = slash + 1;
    }
}

// Copies a file of the work folder to its target through the staged output:
// the target gets its name only when complete. 0, or an UnpackResult.
int MoveInFile(const std::string &source, const std::string &target, const ArchiveEntry &e) {
    int err = 0;
    // O_NOFOLLOW refuses a link as the last component once more at the moment of opening, after
    // PlainFileIn has looked at the path.
    FsFd in = FsOpenRegular(source, O_RDONLY | O_NOFOLLOW, err);
    if (!in)
        return UNPACK_CANNOT_READ;
    UnpackOutput out;
    if (out.Open(target, uint8_t(e.attributes | 0x20)) != UNPACK_OK)
        return UNPACK_CANNOT_CREATE;
    std::string buffer(1 << 16, '\0');
    while (true) {
        // Reads blocks of 64 KB until 0 marks the end. Leaving the loop by an error return skips
        // Commit, so a partly written file does not get the target's name.
        const int64_t n = FsReadFull(in.Get(), buffer.data(), buffer.size(), err);
        if (n < 0)
            return UNPACK_CANNOT_READ;
        if (n == 0)
            break;
        if (!out.Write(buffer.data(), size_t(n)))
            return UNPACK_CANNOT_CREATE;
    }
    // Packs the DOS date into the upper 16 bits and the time into the lower: date 0x5A21 and time
    // 0x6000 give 0x5A216000.
    return out.Commit(uint32_t(e.dosDate) << 16 | e.dosTime);
}

void ReportMissing(const std::string &archive, const std::vector<std::string> &missing,
                   HWND owner) {
    std::string text = FormatTextArgs(TextById(texts::kNotUnpackedByPacker), int(missing.size()));
    for (size_t i = 0; i < missing.size() && i < kMissingShown; ++i)
        text += "\n" + missing[i];
    if (missing.size() > kMissingShown)
        text += "\n...";
    MessageBox(owner, text, std::string(LeafOf(archive)), MB_OK | MB_ICONEXCLAMATION);
}

// Runs the packer's job with a status window; true when it ended with 0.
// A packer that is not there says so.
bool RunUnpackJob(PackerJob &job, HWND owner) {
    const ArchiveFormat *format = FindArchiveFormat(job.packerType);
    HWND progress = OpenOperationProgress(
        owner, ProgressLayout::OneBar,
        TextById(job.action == PackerAction::Test ? texts::kVerifyAction : texts::kUnpackAction));
    ShowProgressFromTo(progress, job.archive, job.folder);
    const PackerOutcome out = RunPackerJob(job, owner, progress);
    EndOperationRun(owner, progress);
    // The job is passed by reference, so this also empties the caller's password, whether or not
    // the packer ran.
    Wipe(job.password);
    // The message about the packer program is left out for SPAWN_OTHER_ERROR; that case still
    // returns false.
    if (out.spawnResult != SPAWN_STARTED && out.spawnResult != SPAWN_OTHER_ERROR) {
        // The program is named by the format's `wholeUnpackKey`, else by the format's own name,
        // else by nothing.
        const char *name = format != nullptr && format->wholeUnpackKey != nullptr
                               ? format->wholeUnpackKey
                               : (format != nullptr ? format->name : "");
        MessageBox(owner, FormatTextArgs(TextById(texts::kNoUnpackerProgram), name),
                   kProductCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    return out.spawnResult == SPAWN_STARTED && out.exitCode == 0;
}

} // namespace

// Works in two stages: the packer unpacks the wanted files into a numbered work folder, then the
// entries are walked again and their files are moved to the target one by one. The target is not
// touched until the packer has ended with success.
int ExtractWithPacker(const std::string &archive, const std::vector<ArchiveEntry> &entries,
                      size_t prefixLength, const std::string &targetDir, bool keepPaths,
                      uint32_t &flags, HWND owner) {
    PackerJob job;
    job.packerType = GetArchiveType(archive);
    job.action = PackerAction::Extract;
    job.overwrite = true; // the work folder is new
    bool encrypted = false;
    for (const ArchiveEntry &e : entries) {
        // Directories are not given to the packer; they are made directly at the target in the
        // second stage.
        if (IsDirectoryEntry(e))
            continue;
        if (!WorkName(e.name).empty())
            job.names.push_back(e.name);
        encrypted = encrypted || (e.flags & ARCF_ENCRYPTED) != 0;
    }
    const std::string work = MakeNumberedWorkDir();
    std::string workLinux;
    if (work.empty() || !ProgramToLinux(work, workLinux) || !ProgramToLinux(archive, job.archive)) {
        // MakeNumberedWorkDir may have succeeded while a path conversion failed, so the folder is
        // removed here as on the later error returns.
        if (!work.empty())
            RemoveDirectoryTree(work);
        MessageBox(owner, TextById(texts::kArchiveError), std::string(LeafOf(archive)),
                   MB_OK | MB_ICONEXCLAMATION);
        return 2;
    }
    // Paths are joined with "/" further on, so trailing slashes go; the size test keeps a bare "/"
    // from becoming empty.
    while (workLinux.size() > 1 && workLinux.back() == '/')
        workLinux.pop_back();
    job.folder = workLinux;
    if (encrypted && !AskArchivePassword(owner, job.password)) {
        RemoveDirectoryTree(work);
        return 2;
    }
    // With no file names, for instance when only folders were chosen, the packer is not started
    // and the loop below makes the folders.
    if (!job.names.empty() && !RunUnpackJob(job, owner)) {
        RemoveDirectoryTree(work);
        return 2;
    }

    // What the packer made is moved in entry by entry.
    int result = 0;
    std::vector<std::string> missing;
    std::string target;
    for (const ArchiveEntry &e : entries) {
        const std::string rel = WorkName(e.name);
        // The same test that kept the name from the packer, so such an entry is not counted as
        // missing.
        if (rel.empty())
            continue;
        const bool isDir = IsDirectoryEntry(e);
        if (isDir && !keepPaths)
            continue;
        std::string inner = e.name;
        while (!inner.empty() && inner.back() == '\\')
            inner.pop_back();
        // With prefix 4, "src\lib\a.c" goes to "lib\a.c" below the target. A name no longer than
        // the prefix has nothing left after the cut and falls back to its last component.
        target = JoinPath(targetDir, keepPaths && inner.size() > prefixLength
                                         ? inner.substr(prefixLength)
                                         : std::string(LeafOf(inner)));
        if (isDir) {
            UnpackOutput folder;
            folder.Open(target + "\\", uint8_t(e.attributes | 0x10));
            continue;
        }
        // A file the packer did not produce, or produced as a link, is noted and the run goes on
        // with the others.
        if (!PlainFileIn(workLinux, rel)) {
            missing.push_back(inner);
            continue;
        }
        // Starts as ET_RENAMED to enter the loop. After a rename the question comes again, as the
        // new name may be taken as well.
        int answer = ET_RENAMED;
        while (answer == ET_RENAMED)
            answer = ConfirmExtractTarget(owner, e, target, flags, true);
        // Cancelling ends the loop but not the function, so the work folder is still removed;
        // files already moved stay in the target.
        if (answer == ET_CANCEL) {
            result = 2;
            break;
        }
        if (answer == ET_SKIP)
            continue;
        const int moved = MoveInFile(workLinux + "/" + rel, target, e);
        if (moved != UNPACK_OK) {
            MessageBox(owner, FormatTextV(TextById(texts::kWriteError), ShortenPath(target)),
                       std::string(LeafOf(archive)), MB_OK | MB_ICONEXCLAMATION);
            result = 2;
            break;
        }
    }
    RemoveDirectoryTree(work);
    // One message covers the missing entries, and the result becomes 2 even though the others were
    // moved.
    if (!missing.empty()) {
        ReportMissing(archive, missing, owner);
        result = 2;
    }
    return result;
}

bool TestWithPacker(const std::string &archive, HWND owner) {
    PackerJob job;
    job.packerType = GetArchiveType(archive);
    job.action = PackerAction::Test;
    if (!ProgramToLinux(archive, job.archive))
        return false;
    std::vector<ArchiveEntry> entries;
    // The listing is read before the packer starts; it shows a damaged directory and also tells
    // whether a password is needed.
    if (!ListMaskedEntries(archive, "*.*", entries, owner))
        return false; // a fault in its directory, reported
    for (const ArchiveEntry &e : entries)
        if ((e.flags & ARCF_ENCRYPTED) != 0) {
            if (!AskArchivePassword(owner, job.password))
                return false;
            // One password serves the whole archive, so the first encrypted entry is enough.
            break;
        }
    return RunUnpackJob(job, owner);
}

bool RepackWithPacker(const std::string &copyPath, const std::string &archive,
                      const std::string &innerPath, const std::string &password, HWND owner) {
    // The name is used below to create folders and a file in the work folder, so it must not be
    // able to leave that folder.
    if (!IsPlainEntryPath(innerPath))
        return false;
    PackerJob job;
    job.packerType = GetArchiveType(archive);
    job.action = PackerAction::Add;
    job.keepPaths = true;
    job.recurse = false;
    std::string copyLinux;
    if (!ProgramToLinux(archive, job.archive) || !ProgramToLinux(copyPath, copyLinux))
        return false;
    std::string rel = innerPath;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // The copy under its name in the archive, in a work folder of its own.
    const std::string work = MakeNumberedWorkDir();
    std::string workLinux;
    if (work.empty() || !ProgramToLinux(work, workLinux)) {
        if (!work.empty())
            RemoveDirectoryTree(work);
        return false;
    }
    while (workLinux.size() > 1 && workLinux.back() == '/')
        workLinux.pop_back();
    int err = 0;
    // Makes the parent folders from the outside in: "a/b/c.txt" gives "a", then "a/b", each open
    // to the owner alone. The first error ends the loop and skips the packer.
    for (size_t slash = rel.find('/'); err == 0 && slash != std::string::npos;
         slash = rel.find('/', slash + 1))
        err = FsMakeDir(workLinux + "/" + rel.substr(0, slash), 0700);
    if (err == 0)
        err = CopyFileForPacker(copyLinux, workLinux + "/" + rel);
    bool done = false;
    if (err == 0) {
        job.folder = workLinux;
        // The name is relative to `job.folder`; with `keepPaths` the packer stores it under this
        // path, which is why the copy was laid out like the archive.
        job.names = {rel};
        job.password = password;
        HWND progress =
            OpenOperationProgress(owner, ProgressLayout::OneBar, TextById(texts::kPacking));
        const PackerOutcome out = RunPackerJobOnCopy(job, owner, progress);
        EndOperationRun(owner, progress);
        Wipe(job.password);
        done = out.spawnResult == SPAWN_STARTED && out.exitCode == 0;
    }
    // Reached after success and failure alike, so the second copy of the file does not remain.
    RemoveDirectoryTree(work);
    return done;
}

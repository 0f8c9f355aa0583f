// The pack command (see packcmd.h).
#include "archive/ui/packcmd.h"

#include "archive/archive.h"
#include "archive/archiveformat.h"
#include "archive/commands/archivecommands.h"
#include "archive/commands/archiveextract.h"
#include "archive/commands/internalzip.h"
#include "archive/commands/packerlines.h"
#include "archive/tempdirs.h"
#include "archive/ui/archiveuisettings.h"
#include "fileops/confirm.h"
#include "fileops/copyfile.h"
#include "fileops/copymove.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "panel/selection.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/archiveentry.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/viewerapi.h"

namespace {

// Turns the source panel's selection into archive work: packing into a new or existing archive,
// repacking entries from one archive into another, and deleting entries. The packing commands
// propose a name, let ShowPackDialog fill a PackOptions, and hand it to PackSelection, which
// chooses between a plain copy, the internal ZIP writer and a packer job. SelectOrCaretItem and
// UndoCaretSelection form a pair: once the count is not negative, every path has to reach the undo
// call. PackSelection collects the panel's selection itself, so the undo must not come before it.
bool IsPackableType(int type) {
    return FormatCan(type, FORMAT_PACK);
}

// Maps a type that cannot pack to ZIP. It is applied to the stored setting and to the dialog's
// answer alike, so the two can be compared before the setting is rewritten.
int UsablePacker(int type) {
    return IsPackableType(type) ? type : int(PACKER_ZIP);
}

// A target "archive/folder" (the folder behind the "/" at `slash`) for a
// type that cannot pack into a folder of its archives: refused with a box.
bool RefusesFolderTarget(HWND owner, int type, const std::string &target, size_t slash) {
    // The npos test has to come first, because npos + 1 wraps to 0. A bare "/" at the end names no
    // folder: in "a.rar/" the slash is at 5 and the size is 6, so the target passes as the archive
    // itself.
    if (slash == std::string::npos || slash + 1 >= target.size() ||
        FormatCan(type, FORMAT_PACK_INTO_FOLDER))
        return false;
    OpBeep(MB_ICONEXCLAMATION);
    MessageBox(owner, TextById(texts::kNoSubfolder), kProductCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

} // namespace

// Works in three stages: the single entry's name, else the folder's name, else "pack"; after that
// the extension is swapped or added. The directory flag decides whether a dot in the name starts
// an extension or belongs to the name.
std::string DefaultArchiveName(int count, int packerType, const std::string &caretName,
                               bool caretIsDirectory, const std::string &folder) {
    std::string name = count == 1 ? caretName : std::string();
    bool directory = count == 1 && caretIsDirectory;
    // A file that is itself an archive would otherwise be proposed as its own target. With
    // "old.zip" as the one entry in "C:\work", the name is dropped here and becomes "work.zip"
    // below. A directory named like an archive keeps its name.
    const size_t dot = name.rfind('.');
    if (!directory && dot != std::string::npos && IsPackerArchiveExt(name.substr(dot + 1)))
        name.clear();
    if (name.empty()) {
        std::string dir = folder;
        while (!dir.empty() && dir.back() == '\\')
            dir.pop_back();
        // A path no longer than its root stem has no last component to borrow, so the name stays
        // empty and the "pack" fallback takes over.
        name = dir.size() > RootStemLength(dir) ? std::string(LeafOf(dir)) : std::string();
        // Folder names keep their dots: "v1.2" gives "v1.2.zip", not "v1.zip".
        directory = true;
    }
    if (name.empty()) {
        name = "pack";
        directory = true;
    }
    // A name this long goes back as it is, without the packer's extension.
    if (name.size() >= 256)
        return name;
    const char *ext = ArchiveExtensionOf(packerType);
    if (ext == nullptr)
        return name;
    // Only ASCII letters count. A name such as "2024" sets neither flag and keeps the extension in
    // lower case.
    bool upper = false, lower = false;
    for (char c : name) {
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
    }
    std::string e = ext;
    if (upper && !lower)
        for (char &c : e)
            c = char(c - 'a' + 'A');
    // A dot in first place is part of the name, so ".profile" becomes ".profile.zip", while
    // "notes.txt" is cut to "notes" first.
    const size_t cut = name.rfind('.');
    if (!directory && cut != std::string::npos && cut > 0)
        name.resize(cut);
    return name + "." + e;
}

// The packer type decides the route, and the mode (3 for move) applies on each of them. The
// password in `opts` is gone when this returns, whatever the result, so the same options cannot be
// used for a second encrypted run.
bool PackSelection(HWND owner, const std::string &sourceDir, PackOptions &opts) {
    // The destructor runs at every return below, including the early refusals. It covers only the
    // caller's SecretText; the copy made for a packer job is overwritten separately.
    struct WipeAtEnd {
        SecretText &secret;
        ~WipeAtEnd() { secret.Wipe(); }
    } wipe{opts.password};
    const int side = SourceSide;
    if (opts.packerType == PACKER_NONE) {
        // No packer named: the selection is copied or moved to the typed
        // target, as the copy dialog would.
        CopyRequest req;
        req.SourcePanel = side;
        req.ItemCount = GetPanelSelCount(side);
        req.Operation = opts.mode == 3 ? OpMove : OpCopy;
        req.Target = opts.name;
        req.Owner = owner;
        req.SourceList = Panels[side].collection.get();
        req.SourceViewMode = Panels[side].viewMode;
        req.TargetViewMode = Panels[TargetSide()].viewMode;
        req.VisibleRows = Panels[side].visibleRows;
        RunCopyMove(req);
        return true;
    }
    std::unique_ptr<tfilecollection> selection = CollectSelection(owner, side, 0, -1, false);
    if (!selection || selection->Count() == 0)
        return false;
    std::string name;
    std::vector<std::string> switches;
    // The dialog appends its switches to the name, so "a.zip -&v" arrives as one string and is
    // taken apart here. An empty switch list leaves plainSwitches true.
    SplitPackerSwitches(opts.name, name, switches);
    bool plainSwitches = true;
    for (const std::string &sw : switches)
        plainSwitches = plainSwitches && sw == "-&v";
    const bool move = opts.mode == 3;
    // ZIP goes to the program's own writer unless the user turned it off
    // (or typed "ext:"), and switches other than "-&v" need the packer.
    if (((opts.packerType == PACKER_ZIP && InternalZip) || opts.packerType == PACKER_INTZIP) &&
        plainSwitches) {
        // "archive.zip/folder" packs into a folder of the archive.
        std::string archive, inner;
        // Splits the target at the folder part, so "a.zip/docs" packs into "docs" inside "a.zip".
        // A name that cannot be split is reported and nothing is packed.
        if (!SplitPackTarget(name, ".zip", archive, inner)) {
            MessageBox(owner, name + ": " + TextById(texts::kBackslashName), kProductCaption,
                       MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        return RunInternalZip(move ? IZ_MOVE : IZ_ADD, sourceDir, archive, inner, opts.keepPaths,
                              opts.recurse, owner, selection.get(), std::string(), std::string(),
                              opts.multiVolume, 0, false, true, false, opts.password.Text(),
                              RequestForPanel(owner, side)) == 0;
    }
    PackerJob job;
    job.packerType = opts.packerType;
    job.action = move ? PackerAction::Move : PackerAction::Add;
    std::string archiveProgram = name;
    if (!InputPathToProgram(archiveProgram)) {
        MessageBox(owner, name + ": " + TextById(texts::kBackslashName), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A name without a colon and without a leading backslash is relative and is taken from the
    // source folder: "a.rar" with "C:\work" becomes "C:\work\a.rar". The separator is added only
    // when the folder is not empty and does not already end in one.
    if (archiveProgram.find(':') == std::string::npos && archiveProgram.rfind("\\", 0) != 0)
        archiveProgram = sourceDir + (sourceDir.empty() || sourceDir.back() == '\\' ? "" : "\\") +
                         archiveProgram;
    if (!ProgramToLinux(sourceDir, job.folder) || !ProgramToLinux(archiveProgram, job.archive))
        return false;
    for (int i = 0; i < selection->Count(); ++i) {
        // The names go to the packer relative to job.folder, which is a Linux path by now, so
        // "docs\a.txt" has to become "docs/a.txt".
        std::string entry = selection->At(i)->GetName();
        for (char &c : entry)
            if (c == '\\')
                c = '/';
        job.names.push_back(entry);
        // One entry with either of these attribute bits marks the whole job; later entries cannot
        // clear the mark.
        job.hidden = job.hidden || (selection->At(i)->Attr & 0x06) != 0;
    }
    job.keepPaths = opts.keepPaths;
    job.recurse = opts.recurse;
    job.password = opts.password.Text();
    job.switches = switches;
    // A plain add works on a copy that takes the archive's place only when
    // complete; volumes and self-extractors are made by the packer itself.
    const PackerOutcome outcome = job.action == PackerAction::Add && switches.empty()
                                      ? RunPackerJobOnCopy(job, owner, 0)
                                      : RunPackerJob(job, owner, 0);
    // Overwrites the job's own copy in place; since the length stays the same, no new buffer is
    // needed.
    job.password.assign(job.password.size(), '\0');
    // Posted after a failed run as well, and before the exit code is turned into the result.
    PostMessage(owner, UM_REFRESH, 3, 0);
    return outcome.exitCode == 0;
}

void PackFilesCommand(HWND owner, bool move, bool noTarget) {
    const int side = SourceSide;
    // Entries shown inside an archive are not files on disk that a packer could read;
    // CopyFromArchive unpacks them first.
    if (IsArchivePanel(side)) {
        OpBeep(MB_ICONEXCLAMATION);
        MessageBox(owner, TextById(texts::kNotForPackedFiles), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    tfilecollection *list = Panels[side].collection.get();
    const int count = SelectOrCaretItem(owner, side, list);
    if (count < 0)
        return;
    const int other = TargetSide();
    std::string target;
    // With no folder in front, the proposal is a bare name, which a packer job later resolves
    // against the source folder. The separator matters because the archive name is appended
    // directly.
    if (!noTarget && !IsConnectionPanel(other)) {
        target = GetPanelPath(other);
        AppendTreeCursorDir(other, target);
        if (!target.empty() && target.back() != '\\')
            target += '\\';
    }
    const int caret = GetPanelCaret(side);
    // The caret can stand on no valid item; the empty name that results makes DefaultArchiveName
    // fall back to the folder's name.
    const tfileitem *item = IsValidItemIndex(caret, side) ? list->At(caret) : nullptr;
    const int typeBefore = UsablePacker(LastUsedPacker.Read());
    target += DefaultArchiveName(count, typeBefore, item ? item->GetName() : std::string(),
                                 item && item->IsDirectory(), GetPanelPath(side));
    target = ShownPath(target);
    // Switches are appended behind a blank, so a path that contains blanks itself is put in
    // quotes.
    if (target.find(' ') != std::string::npos)
        target = "\"" + target + "\"";
    PackOptions opts;
    opts.mode = move ? 3 : 1;
    opts.packerType = typeBefore;
    // Kept from before the dialog, so that only a switch the user really changed is written back.
    const bool pathsBefore = PackPathNames.Read(), recurseBefore = PackRecurse.Read();
    opts.keepPaths = pathsBefore;
    opts.recurse = recurseBefore;
    opts.name = target;
    if (ShowPackDialog(owner, TextById(texts::kPackCaption), count, opts) == 1) {
        // Without a packer prefix the dialog's answer is a copy or move, which must not alter the
        // remembered packing choices.
        if (opts.packerType != 0) {
            WriteSwitchIfChanged(PackPathNames, pathsBefore, opts.keepPaths);
            WriteSwitchIfChanged(PackRecurse, recurseBefore, opts.recurse);
            const int chosen = UsablePacker(opts.packerType);
            // A type without a row in the packer table has no extension and is not remembered,
            // even though UsablePacker may have turned it into ZIP.
            if (chosen != typeBefore && ArchiveExtensionOf(opts.packerType) != nullptr)
                LastUsedPacker.Write(chosen);
        }
        PackSelection(owner, GetPanelPath(side), opts);
    }
    opts.password.Wipe();
    UndoCaretSelection(owner, side);
}

// Unlike PackFilesCommand, this takes the packer type from the archive itself, so LastUsedPacker
// is neither read nor written; the two switches are still shared.
void PackIntoArchiveCommand(HWND owner, bool move, const std::string &archivePath) {
    const int side = SourceSide;
    tfilecollection *list = Panels[side].collection.get();
    std::string target = archivePath;
    while (!target.empty() && target.back() == '\\')
        target.pop_back();
    // Without a "/" the position is npos and substr returns the whole string; "C:\a.zip/docs"
    // gives the archive "C:\a.zip".
    const size_t slash = target.find('/');
    const std::string archive = target.substr(0, slash);
    const int type = GetArchiveType(archive);
    if (!IsPackableType(type)) {
        MessageBox(owner, TextById(texts::kNotSupported), kProductCaption, MB_OK | MB_ICONHAND);
        return;
    }
    // All refusals stand before SelectOrCaretItem, so returning from them leaves no caret
    // selection to undo.
    if (RefusesFolderTarget(owner, type, target, slash))
        return;
    const int count = SelectOrCaretItem(owner, side, list);
    if (count < 0)
        return;
    PackOptions opts;
    opts.mode = move ? 3 : 1;
    opts.packerType = -type; // only the archive's own type
    const bool pathsBefore = PackPathNames.Read(), recurseBefore = PackRecurse.Read();
    opts.keepPaths = pathsBefore;
    opts.recurse = recurseBefore;
    target = ShownPath(target);
    opts.name = target.find(' ') != std::string::npos ? "\"" + target + "\"" : target;
    const std::string title =
        FormatTextArgs(TextById(move ? texts::kMoveToArchive : texts::kAddToArchive), count);
    if (ShowPackDialog(owner, title, count, opts) == 1) {
        WriteSwitchIfChanged(PackPathNames, pathsBefore, opts.keepPaths);
        WriteSwitchIfChanged(PackRecurse, recurseBefore, opts.recurse);
        PackSelection(owner, GetPanelPath(side), opts);
    }
    opts.password.Wipe();
    UndoCaretSelection(owner, side);
}

// With an empty `target` the name is proposed as for a new archive and the last packer is
// remembered; otherwise the type comes from the target. Both ways then share the dialog, the
// unpacking and the packing.
void CopyFromArchive(const std::string &target, HWND owner, bool nextToSource) {
    const int side = SourceSide;
    if (!IsArchivePanel(side))
        return;
    tfilecollection *list = Panels[side].collection.get();
    const int items = GetPanelItemCount(side);
    // The ".." entry alone means there is nothing to take out of the archive.
    if (items == 0 || (items == 1 && list->At(0)->GetNameText() == "..")) {
        OpBeep(0);
        return;
    }
    const ArchivePath shown = PanelArchivePath(side);
    PackOptions opts;
    opts.mode = 1;
    // Both start switched on here instead of coming from the settings, and the user's answer is
    // not stored.
    opts.keepPaths = opts.recurse = true;
    const int typeBefore = UsablePacker(LastUsedPacker.Read());
    std::string name;
    if (!target.empty()) {
        name = target;
        // Trailing separators go first, so "a.zip/" counts as the archive itself and not as a
        // folder target.
        while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
            name.pop_back();
        const size_t slash = name.find('/');
        const std::string archive = name.substr(0, slash);
        int type = GetArchiveType(archive);
        if (!IsPackableType(type)) {
            // An archive the program cannot write into is left alone; a
            // name that is no archive yet becomes a new ZIP.
            if (type != PACKER_NONE && PathExists(archive)) {
                MessageBox(owner, TextById(texts::kNotSupported), kProductCaption,
                           MB_OK | MB_ICONHAND);
                return;
            }
            type = PACKER_ZIP;
        }
        if (RefusesFolderTarget(owner, type, name, slash))
            return;
        opts.packerType = -type; // only the target's own type
    }
    const int count = SelectOrCaretItem(owner, side, list);
    if (count < 0)
        return;
    if (target.empty()) {
        // A new archive in the other panel's folder, or beside the archive
        // shown here.
        const int other = TargetSide();
        std::string dir = GetPanelPath(side);
        // A connection panel offers no folder to propose, so the archive is then placed as with
        // `nextToSource`.
        if (!nextToSource && !IsConnectionPanel(other)) {
            dir = GetPanelPath(other);
            AppendTreeCursorDir(other, dir);
        }
        const int caret = GetPanelCaret(side);
        const tfileitem *item = IsValidItemIndex(caret, side) ? list->At(caret) : nullptr;
        name = JoinPath(dir, DefaultArchiveName(count, typeBefore,
                                                item ? item->GetName() : std::string(),
                                                item && item->IsDirectory(), GetPanelPath(side)));
        opts.packerType = typeBefore;
    }
    name = ShownPath(name);
    opts.name = name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
    if (ShowPackDialog(owner, FormatTextArgs(TextById(texts::kAddToArchive), count), count, opts) !=
        1) {
        opts.password.Wipe();
        UndoCaretSelection(owner, side);
        return;
    }
    if (target.empty() && opts.packerType != PACKER_NONE) {
        const int chosen = UsablePacker(opts.packerType);
        if (chosen != typeBefore && ArchiveExtensionOf(opts.packerType) != nullptr)
            LastUsedPacker.Write(chosen);
    }
    if (opts.packerType == PACKER_NONE) {
        // No packer named: unpacked to that name.
        opts.password.Wipe();
        UndoCaretSelection(owner, side);
        ExtractSelectedFiles(RequestForPanel(owner, side), opts.name);
        return;
    }
    // Unpacked with their paths into a work folder of their own (new, so
    // nothing there is asked about) and packed from there into the target.
    std::unique_ptr<tfilecollection> selection = CollectSelection(owner, side, 0, -1, false);
    // A missing selection yields an empty list, which skips the unpacking below.
    std::vector<ArchiveChoice> choices;
    for (int i = 0; selection && i < selection->Count(); ++i)
        choices.push_back({selection->At(i)->GetNameText(), selection->At(i)->IsDirectory()});
    const std::string work = MakeNumberedWorkDir();
    uint32_t flags = CF_READONLY_CONFIGURED | CF_HIDSYS_CONFIGURED | CF_OVERWRITE_ALL;
    // Stays 2 when there is no work folder or nothing chosen. Only 0 goes on to packing and only 1
    // brings up the message; other results go straight to the cleanup.
    int unpacked = 2;
    if (!work.empty() && !choices.empty())
        unpacked =
            ExtractChosenEntries(shown.archive, shown.inner, choices, work, true, flags, owner);
    if (unpacked == 1)
        MessageBox(owner, TextById(texts::kNotSupported), kProductCaption, MB_OK | MB_ICONHAND);
    if (unpacked == 0) {
        std::string workDir = work;
        while (workDir.size() > 1 && workDir.back() == '\\')
            workDir.pop_back();
        opts.mode = 1; // the work folder goes as a whole afterwards
        // PackSelection collects the same panel selection again and looks for those names under
        // the work folder, which is why the caret selection is undone only afterwards.
        PackSelection(owner, workDir, opts);
    }
    opts.password.Wipe();
    // An empty path means no folder was made, so the tree removal must not be called with it.
    if (!work.empty())
        RemoveDirectoryTree(work);
    UndoCaretSelection(owner, side);
    PostMessage(owner, UM_REFRESH, 3, 0);
}

// ZIP goes to the internal writer when that is switched on; other cases become a packer job. The
// internal writer gets the folder inside the archive as a separate argument, while the job needs
// it in front of each name.
void DeleteFromArchiveCommand(HWND owner) {
    const int side = SourceSide;
    const ArchivePath place = PanelArchivePath(side);
    const int type = GetArchiveType(place.archive);
    if (!IsPackableType(type)) {
        MessageBox(owner, TextById(texts::kNotSupported), kProductCaption, MB_OK | MB_ICONHAND);
        return;
    }
    tfilecollection *list = Panels[side].collection.get();
    const int count = SelectOrCaretItem(owner, side, list);
    if (count < 0)
        return;
    std::unique_ptr<tfilecollection> selection = CollectSelection(owner, side, 0, -1, false);
    if (selection && selection->Count() > 0) {
        const std::string question =
            selection->Count() == 1
                ? FormatTextArgs(TextById(texts::kRemoveFromArchiveOne),
                                 selection->At(0)->GetName())
                : FormatTextArgs(TextById(texts::kRemoveFromArchiveMany), selection->Count());
        // No and Cancel have the same effect here: nothing is deleted.
        if (MessageBox(owner, question, kProductCaption, MB_YESNOCANCEL | MB_ICONQUESTION) ==
            IDYES) {
            if (type == PACKER_ZIP && InternalZip) {
                RunInternalZip(IZ_DELETE, std::string(), place.archive, place.inner, true, true,
                               owner, selection.get(), std::string(), std::string(), false, 0,
                               false, true, false, std::string(), RequestForPanel(owner, side));
            } else {
                PackerJob job;
                job.packerType = type;
                job.action = PackerAction::Delete;
                if (ProgramToLinux(place.archive, job.archive)) {
                    for (int i = 0; i < selection->Count(); ++i) {
                        // Builds the full name inside the archive: the directory "old" shown in
                        // "docs" becomes "docs\old\". The closing backslash marks directories, and
                        // the names keep their backslashes, unlike those PackSelection sends.
                        std::string name = place.inner;
                        if (!name.empty() && name.back() != '\\')
                            name += '\\';
                        name += selection->At(i)->GetName();
                        if (selection->At(i)->IsDirectory())
                            name += '\\';
                        job.names.push_back(name);
                    }
                    RunPackerJob(job, owner, 0);
                }
                PostMessage(owner, UM_REFRESH, 3, 0);
            }
        }
    }
    UndoCaretSelection(owner, side);
}

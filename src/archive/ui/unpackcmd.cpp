// The unpack command on whole archives (see unpackcmd.h).
#include "archive/ui/unpackcmd.h"

#include "archive/archive.h"
#include "archive/archiveformat.h"
#include "archive/commands/externalextract.h"
#include "archive/commands/packerrun.h"
#include "archive/commands/unpackdrivers.h"
#include "archive/packersettings.h"
#include "archive/ui/archiveuisettings.h"
#include "archive/ui/unpackdlg.h"
#include "fileops/confirm.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/spawn.h"
#include "shared/masks.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/filedlgs.h"
#include "viewer/viewerapi.h"

namespace {

// Unpacks or tests whole archives picked in the source panel. UnpackFilesCommand collects the
// archive paths with their panel rows, then either passes them to TestArchives or asks for target,
// mask and switches and gives them one by one to UnpackWholeArchive. Unpacking and testing a
// single archive prefer the internal drivers where the format has them and turn to an external
// packer when a driver reports neither success nor a stop. One flags word goes by reference
// through an unpacking run, so what a driver changes in it holds for the archives after it. Both
// runs end at the first archive that reports failure.
constexpr int kMaxTarget = 259;

// Cuts spaces only, tabs stay: "  a b " becomes "a b". The second search cannot fail, since a
// non-space was already found.
std::string Trim(const std::string &text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The masks of a list before its first "|" (the packers take no exclusions).
std::vector<std::string> SplitMasks(const std::string &list) {
    std::vector<std::string> out;
    NextMaskState state;
    // Without a "|" find returns npos and substr takes the whole list; "*.txt|a*" leaves "*.txt".
    const std::string included = list.substr(0, list.find('|'));
    // Only the first call brings the list; the later ones go on from `state` until no mask is
    // left.
    for (auto m = NextMask(state, included); m; m = NextMask(state, ""))
        if (!m->empty())
            out.push_back(*m);
    // A list of nothing but exclusions, such as "|*.bak", ends up empty here and then means all
    // files.
    if (out.empty())
        out.push_back("*");
    return out;
}

// The packer program the settings name for a type, or "" when none is set.
std::string PackerProgram(int type) {
    // Only the formats whose whole archives the external packer unpacks.
    const ArchiveFormat *format = FindArchiveFormat(type);
    // A format without a wholeUnpackKey yields no program, even if it has a packerCommand.
    const TextSetting *setting =
        format != nullptr && format->wholeUnpackKey != nullptr ? format->packerCommand : nullptr;
    if (setting == nullptr)
        return std::string();
    // Only what the file names: no default program.
    return Trim(setting->ReadWith({}, ""));
}

std::string TypeName(int type) {
    const ArchiveFormat *format = FindArchiveFormat(type);
    return format != nullptr && format->wholeUnpackKey != nullptr ? format->wholeUnpackKey
                                                                  : std::to_string(type);
}

// Succeeds only if the packer was started and ended with exit code 0. A missing program and a
// failed start give the same message; a path with no Linux form ends the call without a message
// from here.
bool RunExternalUnpack(HWND owner, int type, const std::string &archive,
                       const std::string &targetDir, const std::string &mask, bool pathNames,
                       bool overwrite) {
    const std::string program = PackerProgram(type);
    std::string linuxArchive, linuxTarget;
    if (program.empty()) {
        MessageBox(owner, FormatTextArgs(TextById(texts::kNoUnpackerProgram), TypeName(type)),
                   kProductCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (!ProgramToLinux(archive, linuxArchive) || !ProgramToLinux(targetDir, linuxTarget))
        return false;
    PackerCommand command;
    command.argv = ExternalUnpackArguments(type, program, linuxArchive, linuxTarget, mask,
                                           pathNames, overwrite);
    HWND status = OpenStatusWindow(owner, kProductCaption, TextById(texts::kUnpacking));
    PackerOutcome out = RunPacker(command, type, owner, status);
    // Closed before the outcome is looked at, so the status window is gone on the failure path as
    // well as on success.
    CloseProgressWindow(status);
    if (out.spawnResult != SPAWN_STARTED) {
        MessageBox(owner, FormatTextArgs(TextById(texts::kNoUnpackerProgram), TypeName(type)),
                   kProductCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    ShowPackerError(owner, 1000 + type, out.exitCode);
    return out.exitCode == 0;
}

// A typed target made absolute: empty is the source panel's folder, a
// relative name lies below it, "\name" on its drive.
// The typed target in the program's form; false for a Linux path that form
// cannot hold.
bool AbsoluteTarget(std::string &target, const std::string &sourceDir) {
    // Trimming and conversion come first, because the tests below look for backslashes and drive
    // letters of the program's form. On failure `target` has been changed already; the caller
    // shows it in its message.
    target = Trim(target);
    if (!InputPathToProgram(target))
        return false;
    // With the source "C:\work", an empty text gives "C:\work" and "out" gives "C:\work\out". A
    // UNC path also begins with a backslash, so it is excluded from the "\name" case; otherwise
    // the source's drive would be put before it.
    if (target.empty())
        target = sourceDir;
    else if (target[0] == '\\' && !IsUncPath(target))
        target = sourceDir.substr(0, RootStemLength(sourceDir)) + target;
    else if (!HasDriveOrUnc(target))
        target = JoinPath(sourceDir, target);
    return true;
}

// Tests each archive in turn, the caret on it while it is tested. A file
// that is no archive is reported and the user may stop there; a failed
// test (already reported) ends the run.
void TestArchives(HWND owner, int side, const std::vector<std::string> &archives,
                  const std::vector<int> &rows) {
    for (size_t i = 0; i < archives.size(); ++i) {
        // `rows` is empty when the archive comes from an archive panel, so it is checked before
        // each use.
        if (archives.size() > 1 && i < rows.size())
            SetPanelCaret(side, rows[i]);
        bool go = true;
        if (GetArchiveType(archives[i]) <= 0) {
            OpBeep(MB_ICONEXCLAMATION);
            go = MessageBox(owner, TextById(texts::kArchiveError), std::string(LeafOf(archives[i])),
                            MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
        } else {
            go = TestWholeArchive(owner, archives[i]);
        }
        // The row is deselected whatever the result. After a stop, the rows still selected are
        // those not reached yet.
        if (i < rows.size())
            SelectPanelItem(side, false, rows[i]);
        if (!go)
            break;
    }
}

} // namespace

// Builds the words in the order program, switches, "--", archive, masks, target folder. The list
// stays empty when the program text has no words or the format has no switches for whole archives.
std::vector<std::string> ExternalUnpackArguments(int packerType, const std::string &program,
                                                 const std::string &archive,
                                                 const std::string &targetDir,
                                                 const std::string &mask, bool pathNames,
                                                 bool overwrite) {
    std::vector<std::string> argv = SplitCommandWords(program);
    const ArchiveFormat *format = FindArchiveFormat(packerType);
    if (argv.empty() || format == nullptr || format->wholeUnpackSwitches == nullptr)
        return {};
    for (std::string &word : format->wholeUnpackSwitches(pathNames, overwrite))
        argv.push_back(std::move(word));
    // By the usual convention "--" ends the switches, so an archive or mask beginning with "-" is
    // taken as a name.
    argv.push_back("--");
    argv.push_back(archive);
    for (std::string m : SplitMasks(mask)) {
        // In Unix matching "*.*" needs a dot and would miss "README"; "*" takes every name. Other
        // masks pass unchanged.
        if (m == "*.*")
            m = "*";
        argv.push_back(m);
    }
    // The closing slash tells the folder from the masks before it, which are plain words too:
    // "/tmp/out" becomes "/tmp/out/", and a slash already there is not doubled.
    std::string target = targetDir;
    if (target.empty() || target.back() != '/')
        target += '/';
    argv.push_back(target);
    return argv;
}

bool UnpackWholeArchive(HWND owner, const std::string &archive, const std::string &targetDir,
                        const std::string &mask, bool pathNames, uint32_t &flags) {
    const int type = GetArchiveType(archive);
    if (FormatUnpacksInside(type)) {
        // 0 means done and 2 ends the attempt; any other result falls through to the external
        // packer at the end.
        const int r = UnpackAllInternally(archive, targetDir, mask, pathNames, flags, owner, true);
        if (r == 0)
            return true;
        if (r == 2)
            return false;
        // Encrypted ARJ or LZH entries, or no unpacker library: the packer's
        // turn, below.
    } else if (FormatCan(type, FORMAT_UNPACK_WHOLE)) {
        // This way takes only the overwrite choice from `flags` and leaves the word unchanged.
        return RunExternalUnpack(owner, type, archive, targetDir, mask, pathNames,
                                 (flags & CF_OVERWRITE_ALL) != 0);
    }
    const ArchiveFormat *format = FindArchiveFormat(type);
    if (format == nullptr || format->packerLine == nullptr) {
        MessageBox(owner, TextById(texts::kArchiveError), std::string(LeafOf(archive)),
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::vector<ArchiveEntry> entries;
    // Nothing is extracted when the listing fails, since && stops there. Only 0 from the packer
    // run counts as success.
    return ListMaskedEntries(archive, mask, entries, owner) &&
           ExtractWithPacker(archive, entries, 0, targetDir, pathNames, flags, owner) == 0;
}

bool TestWholeArchive(HWND owner, const std::string &archive) {
    const int type = GetArchiveType(archive);
    // A format must offer both testing and an internal driver to be tested here; others go
    // straight to the packer below.
    if (FormatCan(type, FORMAT_TEST) && FormatUnpacksInside(type)) {
        // A local word, so nothing the driver changes in it outlives the test. The driver is the
        // one used for unpacking, called with an empty target and the mask for all files.
        uint32_t flags = CF_OVERWRITE_ALL;
        const int r = UnpackAllInternally(archive, std::string(), "*.*", true, flags, owner, true);
        if (r == 0)
            return true;
        if (r == 2)
            return false;
    }
    const ArchiveFormat *format = FindArchiveFormat(type);
    if (format == nullptr || format->packerLine == nullptr) {
        MessageBox(owner, TextById(texts::kArchiveError), std::string(LeafOf(archive)),
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return TestWithPacker(archive, owner);
}

// Works in three stages: collect the archives, ask the user, run. Cancelling or giving a bad
// target leaves before anything is unpacked and before the refresh is posted.
void UnpackFilesCommand(HWND owner, bool testOnly) {
    const int side = SourceSide;
    if (IsConnectionPanel(side)) {
        OpBeep(MB_ICONEXCLAMATION);
        return;
    }
    const std::string sourceDir = GetPanelPath(side);
    std::vector<std::string> archives; // program paths
    std::vector<int> rows;             // their rows in the panel (directory panels)
    // Becomes true once SelectOrCaretItem has succeeded. From then on every way out has to call
    // UndoCaretSelection; a new return must do so too.
    bool undo = false;
    if (IsArchivePanel(side)) {
        archives.push_back(PanelArchivePath(side).archive);
    } else {
        tfilecollection *list = Panels[side].collection.get();
        // Folders lose their selection before the count is taken. If only folders were selected,
        // the count drops to 0 and the caret entry is used instead.
        for (int i = 0; i < GetPanelItemCount(side); ++i)
            if (IsPanelItemSelected(side, i) && list->At(i)->IsDirectory())
                SelectPanelItem(side, false, i);
        // Taken before SelectOrCaretItem, because the loop after it finds its files by their
        // selection, a lone caret entry included.
        const bool caretOnly = GetPanelSelCount(side) == 0;
        const int caret = GetPanelCaret(side);
        const tfileitem *caretItem = IsValidItemIndex(caret, side) ? list->At(caret) : nullptr;
        if (caretOnly && (caretItem == nullptr || caretItem->IsDirectory())) {
            MessageBox(owner, TextById(texts::kNoFilesSelected), kProductCaption,
                       MB_OK | MB_ICONASTERISK);
            return;
        }
        if (SelectOrCaretItem(owner, side, list) < 0)
            return;
        undo = true;
        for (int i = 0; i < GetPanelItemCount(side); ++i) {
            if (!IsPanelItemSelected(side, i))
                continue;
            const std::string path = JoinPath(sourceDir, list->At(i)->GetName());
            // A test reports every file that is no archive; unpacking
            // passes over them.
            if (testOnly || GetArchiveType(path) > 0) {
                // Path and row are added as a pair, so rows[i] belongs to archives[i] throughout
                // both runs.
                archives.push_back(path);
                rows.push_back(i);
            }
        }
        // caretItem cannot be null in the caretOnly case: the check above has already returned for
        // a missing entry or a folder.
        if (archives.empty() && !testOnly) {
            if (caretOnly)
                MessageBox(owner, TextById(texts::kArchiveError), std::string(caretItem->GetName()),
                           MB_OK | MB_ICONEXCLAMATION);
            else
                MessageBox(owner, TextById(texts::kNoFilesSelected), kProductCaption,
                           MB_OK | MB_ICONASTERISK);
            UndoCaretSelection(owner, side);
            return;
        }
    }
    if (testOnly) {
        TestArchives(owner, side, archives, rows);
        if (undo)
            UndoCaretSelection(owner, side);
        return;
    }
    const int other = TargetSide();
    // The other panel's folder is suggested, but a connection panel has none to offer here, so the
    // source folder stands in.
    std::string target = IsConnectionPanel(other) ? sourceDir : GetPanelPath(other);
    if (!IsConnectionPanel(other))
        AppendTreeCursorDir(other, target);
    std::string mask = "*.*";
    // The values read are kept beside the working copies, so that after the dialog each switch can
    // be compared with what the user left.
    const bool pathsBefore = UnpackPathNames.Read(), overwriteBefore = UnpackOverwrite.Read();
    bool pathNames = pathsBefore, overwrite = overwriteBefore;
    std::vector<std::string> names;
    for (const std::string &a : archives)
        names.emplace_back(LeafOf(a));
    // Converted for display only; AbsoluteTarget turns the typed text back into the program's form
    // after the dialog.
    target = ShownPath(target);
    if (ShowUnpackDialog(TextById(texts::kUnpackFiles), TextById(texts::kUnpackPrompt), target,
                         kMaxTarget, mask, pathNames, overwrite, names) != 1) {
        if (undo)
            UndoCaretSelection(owner, side);
        return;
    }
    // Stored before the target is checked, so the choices survive a target that is refused, while
    // a cancelled dialog stores nothing.
    WriteSwitchIfChanged(UnpackPathNames, pathsBefore, pathNames);
    WriteSwitchIfChanged(UnpackOverwrite, overwriteBefore, overwrite);
    if (!AbsoluteTarget(target, sourceDir)) {
        MessageBox(owner,
                   FormatTextV(TextById(texts::kBadTarget), target) + "\r\r" +
                       TextById(texts::kBackslashName),
                   TextById(texts::kUnpackFiles), MB_OK | MB_ICONEXCLAMATION);
        if (undo)
            UndoCaretSelection(owner, side);
        return;
    }
    if (Trim(mask).empty())
        mask = "*.*";
    // Set up once, outside the loop: the confirmations read from the settings, plus the overwrite
    // choice of the dialog.
    uint32_t flags = 0;
    ReadConfirmations(flags);
    if (overwrite)
        flags |= CF_OVERWRITE_ALL;
    for (size_t i = 0; i < archives.size(); ++i) {
        if (archives.size() > 1 && i < rows.size())
            SetPanelCaret(side, rows[i]);
        const bool done = UnpackWholeArchive(owner, archives[i], target, mask, pathNames, flags);
        // As in the test run, the row is deselected even when its archive failed.
        if (i < rows.size())
            SelectPanelItem(side, false, rows[i]);
        if (!done)
            break;
    }
    if (undo)
        UndoCaretSelection(owner, side);
    // Also posted after a run that broke off, since files may have been written by then. Being
    // posted, it waits in the queue instead of being handled inside this call.
    PostMessage(owner, UM_REFRESH, 3, 0);
}

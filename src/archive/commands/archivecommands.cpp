// The archive commands of the panels (see archivecommands.h): unpacking or
// moving the selection of an archive panel into a folder, and putting a
// changed temporary copy back into its archive.
#include "archive/commands/archivecommands.h"

#include "archive/archive.h"
#include "archive/archiveformat.h"
#include "archive/commands/archiveextract.h"
#include "archive/commands/externalextract.h"
#include "archive/commands/internalzip.h"
#include "archive/commands/packerlines.h"
#include "archive/commands/unpackdrivers.h"
#include "archive/packerjob.h"
#include "fileops/confirm.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "panel/selection.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/settings.h"
#include "shared/archiveentry.h"
#include "shared/crcutil.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <fcntl.h>

SwitchSetting UnpackPathNames{MainKey("Packer", "ExtractPathInZIP"), true};
SwitchSetting UnpackOverwrite{MainKey("Packer", "UnZIPOverwrite"), false};

namespace {

void NotSupported(HWND owner) {
    MessageBox(owner, TextById(texts::kNotSupported), kProductCaption, MB_OK | MB_ICONHAND);
}

// Whether the file `target` (program form) holds exactly the entry's
// content: its size and its CRC-32. An entry without a CRC never matches.
bool HoldsEntry(const std::string &target, const ArchiveEntry &e) {
    std::string linux;
    if (!FsToLinux(target, linux))
        return false;
    int err = 0;
    FsStat st;
    FsFd in = FsOpenRegular(linux, O_RDONLY | O_NOFOLLOW, err, &st);
    if (!in || st.size != e.size || (e.crc == 0 && e.size != 0))
        return false;
    std::string buffer(1 << 16, '\0');
    uint32_t crc = 0xFFFFFFFFu;
    while (true) {
        const int64_t n = FsReadFull(in.Get(), buffer.data(), buffer.size(), err);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crc = UpdateCrc32(buffer.data(), size_t(n), crc);
    }
    return ~crc == e.crc;
}

// After a move out of the archive: the entries whose targets hold exactly
// their content are deleted from the archive; anything not unpacked
// completely (skipped, failed, changed meanwhile) stays in it. Folder
// entries stay too, since a folder entry stands for everything below it.
void DeleteUnpackedEntries(const std::string &archive, const std::string &innerDir,
                           const std::vector<ArchiveChoice> &choices, const std::string &target,
                           bool keepPaths, const PanelRequest &request) {
    const ChosenEntries chosen = ListChosenEntries(archive, innerDir, choices);
    const size_t prefix = innerDir.empty() ? 0 : innerDir.size() + 1;
    std::vector<ArchiveEntry> done; // names below innerDir
    for (ArchiveEntry e : chosen.entries) {
        if (IsDirectoryEntry(e) || e.name.size() <= prefix)
            continue;
        e.name.erase(0, prefix);
        if (HoldsEntry(JoinPath(target, keepPaths ? e.name : std::string(LeafOf(e.name))), e))
            done.push_back(e);
    }
    if (done.empty())
        return;
    const int type = GetArchiveType(archive);
    if (type == PACKER_ZIP && InternalZip) {
        // The ZIP writer finds each entry by its header's offset.
        tfilecollection list(16, 16, SortReadingOrder, false, false, 0);
        for (const ArchiveEntry &e : done) {
            auto item = std::make_unique<tfileitem>(e.name, "", 0, 0, 0, int32_t(e.headerOffset),
                                                    0x20, 0, 0);
            if (list.Insert(item.get()))
                item.release();
        }
        RunInternalZip(IZ_DELETE, std::string(), archive, innerDir, true, true, request.owner,
                       &list, std::string(), std::string(), false, 0, false, false, false,
                       std::string(), request);
        return;
    }
    PackerJob job;
    job.packerType = type;
    job.action = PackerAction::Delete;
    if (!ProgramToLinux(archive, job.archive))
        return;
    for (const ArchiveEntry &e : done)
        job.names.push_back(innerDir.empty() ? e.name : innerDir + "\\" + e.name);
    RunPackerJob(job, request.owner, 0);
}

// The typed target in the program's form; a relative one (also an empty one
// or one beginning with "..") lies below the folder that holds the archive.
// False for a typed Linux path the program's form cannot hold.
bool ResolveTarget(std::string typed, int side, std::string &target) {
    TrimTrailingBlanks(typed);
    if (!InputPathToProgram(typed))
        return false;
    if (!HasDriveOrUnc(typed))
        typed = JoinPath(GetPanelPath(side), typed);
    target = FsAbsolutePath(typed);
    return true;
}

std::vector<ArchiveChoice> ChoicesOf(tfilecollection *selection) {
    std::vector<ArchiveChoice> choices;
    for (int i = 0; selection != nullptr && i < selection->Count(); ++i) {
        const tfileitem *item = selection->At(i);
        choices.push_back({item->GetNameText(), item->IsDirectory()});
    }
    return choices;
}

} // namespace

void ExtractSelectedFiles(const PanelRequest &request, const std::string &targetDir, bool move) {
    if (!request.Valid())
        return;
    const HWND owner = request.owner;
    const int side = request.side;
    if (!IsArchivePanel(side))
        return;
    const ArchivePath shown = PanelArchivePath(side);
    if (move && !FormatCan(GetArchiveType(shown.archive), FORMAT_DELETE)) {
        NotSupported(owner);
        return;
    }
    const int count = SelectOrCaretItem(owner, side, request.panel->collection.get());
    if (count < 0)
        return;
    std::unique_ptr<tfilecollection> selection = CollectSelection(owner, side, 0, -1, false);
    std::string target = targetDir;
    if (!target.empty() && IsAsciiDigit(target[0]))
        target = GetPanelPath(side); // a connection is no place to unpack to

    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = TextById(texts::kUnpackFiles);
    req.text = FormatTextArgs(TextById(texts::kUnpackSelected), count);
    req.input = ShownPath(target);
    req.formName = "UnzipDialog";
    if (AskDialog(req) != IDOK) {
        UndoCaretSelection(owner, side);
        return;
    }
    if (!ResolveTarget(req.input, side, target)) {
        MessageBox(owner,
                   FormatTextV(TextById(texts::kBadTarget), req.input) + "\r\r" +
                       TextById(texts::kBackslashName),
                   TextById(texts::kUnpackFiles), MB_OK | MB_ICONEXCLAMATION);
        UndoCaretSelection(owner, side);
        return;
    }

    uint32_t flags = 0;
    ReadConfirmations(flags);
    if (UnpackOverwrite.Read())
        flags |= CF_OVERWRITE_ALL;
    const std::vector<ArchiveChoice> choices = ChoicesOf(selection.get());
    const bool keepPaths = UnpackPathNames.Read();
    const int result =
        ExtractChosenEntries(shown.archive, shown.inner, choices, target, keepPaths, flags, owner);
    if (result == 1)
        NotSupported(owner); // a type no packer unpacks
    else if (move)
        DeleteUnpackedEntries(shown.archive, shown.inner, choices, target, keepPaths, request);
    UndoCaretSelection(owner, side);
    PostMessage(owner, UM_REFRESH, unsigned(RefreshBitOfSide[0] | RefreshBitOfSide[1]), 0);
}

bool RepackTempCopy(const std::string &copyPath, const std::string &origin, HWND owner) {
    ArchivePath place;
    if (!ParseArchivePath(origin, place))
        place.archive = origin;
    const int type = GetArchiveType(place.archive);
    const size_t cut = copyPath.rfind('\\');
    std::string entry = place.inner;
    while (!entry.empty() && entry.back() == '\\')
        entry.pop_back();
    if (!entry.empty())
        entry += '\\';
    entry += cut == std::string::npos ? copyPath : copyPath.substr(cut + 1);
    bool done = false;
    if (FormatCan(type, FORMAT_PACK)) {
        // An entry that was encrypted goes back encrypted; its password is
        // asked again rather than kept while the copy was open.
        std::string password;
        const ChosenEntries old = ListChosenEntries(place.archive, std::string(), {{entry, false}});
        const bool encrypted = !old.entries.empty() && (old.entries[0].flags & ARCF_ENCRYPTED) != 0;
        if (!encrypted || AskArchivePassword(owner, password)) {
            if (type == PACKER_ZIP)
                // The copy replaces its entry; the program's own writer keeps
                // the old archive until the new one is complete.
                done =
                    RunInternalZip(IZ_ADD, copyPath.substr(0, cut == std::string::npos ? 0 : cut),
                                   place.archive, std::string(), true, false, owner, nullptr, entry,
                                   copyPath, false, 0, false, false, true, password) == 0;
            else
                done = RepackWithPacker(copyPath, place.archive, entry, password, owner);
        }
        std::fill(password.begin(), password.end(), '\0');
    }
    if (!done)
        MessageBox(owner,
                   FormatTextArgs(TextById(texts::kRepackUnavailable), ShownPath(place.archive),
                                  ShownPath(copyPath)),
                   "Quorvane", MB_OK | MB_ICONEXCLAMATION);
    return done;
}

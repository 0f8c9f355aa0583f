// The archive commands of the panels (see archivecommands.h). Unpacking the
// selection of an archive panel into a folder runs here; copying into an
// archive and packing still tell the user they are not available, so
// nothing reports a success it did not have.
#include "archive/commands/archivecommands.h"

#include "archive/archive.h"
#include "archive/commands/archiveextract.h"
#include "archive/commands/internalzip.h"
#include "fileops/confirm.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "panel/selection.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/settings.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

SwitchSetting UnpackPathNames{MainKey("Packer", "ExtractPathInZIP"), true};
SwitchSetting UnpackOverwrite{MainKey("Packer", "UnZIPOverwrite"), false};

namespace {

void NotAvailable(HWND owner) {
    MessageBox(owner, "Function not implemented!", "Quorvane", MB_OK | MB_ICONEXCLAMATION);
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

void ExtractSelectedFiles(const PanelRequest &request, const std::string &targetDir) {
    if (!request.Valid())
        return;
    const HWND owner = request.owner;
    const int side = request.side;
    if (!IsArchivePanel(side))
        return;
    const ArchivePath shown = PanelArchivePath(side);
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
    const int result = ExtractChosenEntries(shown.archive, shown.inner, ChoicesOf(selection.get()),
                                            target, UnpackPathNames.Read(), flags, owner);
    if (result == 1)
        NotAvailable(owner); // the external packers' run
    UndoCaretSelection(owner, side);
    PostMessage(owner, UM_REFRESH, unsigned(RefreshBitOfSide[0] | RefreshBitOfSide[1]), 0);
}

void CopyFromArchive(const std::string &, HWND owner, bool) {
    NotAvailable(owner);
}

bool RepackTempCopy(const std::string &copyPath, const std::string &origin, HWND owner) {
    ArchivePath place;
    if (!ParseArchivePath(origin, place))
        place.archive = origin;
    if (GetArchiveType(place.archive) == PACKER_ZIP) {
        // The copy replaces its entry; the program's own writer keeps the
        // old archive until the new one is complete.
        const size_t cut = copyPath.rfind('\\');
        std::string entry = place.inner;
        while (!entry.empty() && entry.back() == '\\')
            entry.pop_back();
        if (!entry.empty())
            entry += '\\';
        entry += cut == std::string::npos ? copyPath : copyPath.substr(cut + 1);
        return RunInternalZip(IZ_ADD, copyPath.substr(0, cut == std::string::npos ? 0 : cut),
                              place.archive, std::string(), true, false, owner, nullptr, entry,
                              copyPath, false, 0, false, false, true, std::string()) == 0;
    }
    MessageBox(owner,
               FormatTextArgs(TextById(texts::kRepackUnavailable), ShownPath(place.archive),
                              ShownPath(copyPath)),
               "Quorvane", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

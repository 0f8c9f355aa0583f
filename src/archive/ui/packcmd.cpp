// The pack command (see packcmd.h).
#include "archive/ui/packcmd.h"

#include "archive/ui/archiveuisettings.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "shared/archiveentry.h"
#include "shared/progpath.h"
#include "shared/texts.h"
#include "viewer/viewerapi.h"

namespace {

constexpr int kTextPackCaption = 105;
constexpr int kTextNotForPackedFiles = 160;

int UsablePacker(int type) {
    switch (type) {
    case PACKER_ARJ:
    case PACKER_LZH:
    case PACKER_RAR:
    case PACKER_UC2:
    case PACKER_ACE:
        return type;
    default:
        return PACKER_ZIP;
    }
}

} // namespace

std::string DefaultArchiveName(int count, int packerType, const std::string &caretName,
                               bool caretIsDirectory, const std::string &folder) {
    std::string name = count == 1 ? caretName : std::string();
    bool directory = count == 1 && caretIsDirectory;
    const size_t dot = name.rfind('.');
    if (!directory && dot != std::string::npos && IsPackerArchiveExt(name.substr(dot + 1)))
        name.clear();
    if (name.empty()) {
        std::string dir = folder;
        while (!dir.empty() && dir.back() == '\\')
            dir.pop_back();
        name = dir.size() > RootStemLength(dir) ? std::string(LeafOf(dir)) : std::string();
        directory = true;
    }
    if (name.empty()) {
        name = "pack";
        directory = true;
    }
    if (name.size() >= 256)
        return name;
    const char *ext = ArchiveExtensionOf(packerType);
    if (ext == nullptr)
        return name;
    bool upper = false, lower = false;
    for (char c : name) {
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
    }
    std::string e = ext;
    if (upper && !lower)
        for (char &c : e)
            c = char(c - 'a' + 'A');
    const size_t cut = name.rfind('.');
    if (!directory && cut != std::string::npos && cut > 0)
        name.resize(cut);
    return name + "." + e;
}

bool PackSelection(HWND owner, const std::string &, PackOptions &opts) {
    // The internal ZIP packer and the packer command lines take over here.
    opts.password.Wipe();
    ShowNotImplemented(owner);
    return false;
}

void PackFilesCommand(HWND owner, bool move, bool noTarget) {
    const int side = SourceSide;
    if (IsArchivePanel(side)) {
        OpBeep(MB_ICONEXCLAMATION);
        MessageBox(owner, TextById(kTextNotForPackedFiles), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    tfilecollection *list = Panels[side].collection.get();
    const int count = SelectOrCaretItem(owner, side, list);
    if (count < 0)
        return;
    const int other = TargetSide();
    std::string target;
    if (!noTarget && !IsConnectionPanel(other)) {
        target = GetPanelPath(other);
        AppendTreeCursorDir(other, target);
        if (!target.empty() && target.back() != '\\')
            target += '\\';
    }
    const int caret = GetPanelCaret(side);
    const tfileitem *item = IsValidItemIndex(caret, side) ? list->At(caret) : nullptr;
    const int typeBefore = UsablePacker(LastUsedPacker.Read());
    target += DefaultArchiveName(count, typeBefore, item ? item->GetName() : std::string(),
                                 item && item->IsDirectory(), GetPanelPath(side));
    if (target.find(' ') != std::string::npos)
        target = "\"" + target + "\"";
    PackOptions opts;
    opts.mode = move ? 3 : 1;
    opts.packerType = typeBefore;
    const bool pathsBefore = PackPathNames.Read(), recurseBefore = PackRecurse.Read();
    opts.keepPaths = pathsBefore;
    opts.recurse = recurseBefore;
    opts.name = target;
    if (ShowPackDialog(owner, TextById(kTextPackCaption), count, opts) == 1) {
        if (opts.packerType != 0) {
            WriteSwitchIfChanged(PackPathNames, pathsBefore, opts.keepPaths);
            WriteSwitchIfChanged(PackRecurse, recurseBefore, opts.recurse);
            const int chosen = UsablePacker(opts.packerType);
            if (chosen != typeBefore && ArchiveExtensionOf(opts.packerType) != nullptr)
                LastUsedPacker.Write(chosen);
        }
        PackSelection(owner, GetPanelPath(side), opts);
    }
    opts.password.Wipe();
    UndoCaretSelection(owner, side);
}

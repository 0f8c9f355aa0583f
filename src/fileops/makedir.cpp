// Making folders and renaming inside one (see makedir.h).
#include "fileops/makedir.h"

#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

// What was not made, and the system's reason for it.
void TellNotCreated(HWND owner, const std::string &shown, const std::string &reason) {
    MessageBox(owner, FormatTextV(TextById(texts::kDirectoryNotCreated), shown) + "\r\r" + reason,
               kProductCaption, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void MakeDirectoryPath(const std::string &typed, HWND owner, int side) {
    std::string base = GetPanelRawPath(side);
    // A panel path without a backslash names no folder to create in.
    if (base.empty() || base.find('\\') == std::string::npos) {
        MessageBox(owner, TextById(texts::kNoSourceDirectory), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (Panels[side].viewMode == ViewTree)
        AppendTreeCursorDir(side, base);
    AppendBackslash(base);

    std::string name = typed;
    // Converts `name` in place, so the message on failure shows the text as it was typed.
    if (!InputPathToProgram(name)) {
        TellNotCreated(owner, typed, TextById(texts::kBackslashName));
        return;
    }
    const bool isPath = name.find('\\') != std::string::npos;
    std::string full;
    if (!isPath) {
        full = base + name;
        // A single name takes one call, whose own error can be shown.
        if (const int err = MakeLocalDir(full); err != FS_OK) {
            TellNotCreated(owner, ShownPath(full), FsErrorText(err));
            return;
        }
        OpNoteDirCreated(full);
    } else {
        // With base "C:\work\", typing "new\sub" gives "C:\work\new\sub", while "\new\sub" gives
        // "C:\new\sub". A path with a drive or a UNC path is taken as it is.
        if ((name.size() >= 2 && name[1] == ':') || IsUncPath(name))
            full = name;
        else if (name[0] == '\\')
            full = base.substr(0, 2) + name; // the root of the panel's drive
        else
            full = base + name;
        std::string folders = full;
        AppendBackslash(folders);
        int error = FS_OK;
        ForceFileDirs(folders, true, &error);
        // The folder's presence decides, not the result of the call before, so a path that already
        // exists counts as made. When no error was recorded, "path not found" is told instead.
        if (!DirExists(full)) {
            TellNotCreated(owner, ShownPath(full),
                           FsErrorText(error != 0 ? error : FS_PATH_NOT_FOUND));
            return;
        }
    }

    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.flushTreeCache)
        hooks.flushTreeCache();
    // Reset before the refreshes sent below.
    for (int s : {LeftSide, RightSide})
        if (Panels[s].viewMode == ViewTree)
            Panels[s].storedChecksum = 0;

    const int other = 1 - side;
    const std::string otherPath = GetPanelPath(other);
    // A typed separator can mean new folders anywhere, so the other panel is reread without
    // comparing paths.
    if ((!otherPath.empty() && ContainsPath(full, otherPath)) ||
        typed.find_first_of("\\:/") != std::string::npos || Panels[other].viewMode == ViewTree)
        SendMessage(owner, UM_REFRESH, RefreshBitOfSide[other], 0);

    // The caret goes to the new folder, or for a path below the panel's
    // folder to the first folder of it, the one the panel shows.
    std::string caretName;
    if (Panels[side].viewMode == ViewTree) {
        caretName = FsAbsolutePath(full);
        StripDriveAndRoot(caretName);
    } else {
        // Both paths are made absolute so that their beginnings can be compared. With dir
        // "C:\work\" (8 characters) and abs "C:\work\new\sub" the next backslash is at 11, which
        // leaves "new". A folder elsewhere leaves the name empty and the caret where it is.
        std::string abs = FsAbsolutePath(full);
        std::string dir = FsAbsolutePath(base);
        AppendBackslash(dir);
        if (abs.size() > dir.size() && abs.compare(0, dir.size(), dir) == 0)
            caretName = abs.substr(dir.size(), abs.find('\\', dir.size()) - dir.size());
    }
    SendMessage(owner, UM_REFRESH, RefreshBitOfSide[side], 0);
    // Fetched after the refresh, which may have replaced the list.
    tfilecollection *list = Panels[side].collection.get();
    for (int i = 0; list && !caretName.empty() && i < list->Count(); ++i)
        if (list->At(i)->GetNameText() == caretName) {
            SetPanelCaret(side, i);
            SendMessage(owner, UM_INFOBAR, side == LeftSide ? 1 : 0, 0);
            break;
        }
}

int RenameInDirectory(const std::string &directory, const std::string &oldName,
                      const std::string &newName) {
    return RenamePath(JoinPath(directory, oldName), JoinPath(directory, newName));
}

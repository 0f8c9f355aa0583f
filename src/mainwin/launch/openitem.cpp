// Opening the entry under a panel's caret (Enter, a double click,
// cm_Return): folders are entered, archives listed like folders, programs started
// and documents handed to the program the [Extensions] table of win.ini
// names for their extension, else to the desktop (xdg-open). Names always
// reach a started program as one argument each; no shell sees them.
#include "mainwin/mainwin.h"

#include "archive/archive.h"
#include "archive/packersettings.h"
#include "archive/tempcopies.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/commands/tempwatch.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panelread.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/spawn.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/settingfiles.h"
#include "shared/startprog.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/viewerapi.h"

#include <QApplication>

namespace {

SwitchSetting FirstTimeUnpack{ConfigKey("FirstTimeUnpack"), false};

bool IsOneOf(const std::string &ext, std::initializer_list<const char *> list) {
    for (const char *e : list)
        if (EqualNoCaseAscii(ext, e))
            return true;
    return false;
}

// The text after the last "." of a name; empty without one.
std::string ExtensionOf(const std::string &name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The program an [Extensions] entry of win.ini names ("prog ^.ext" or
// "prog -x ^.ext"): the text before the blank in front of the first "^",
// split into words; empty when the extension has no entry.
std::vector<std::string> ExtensionsProgram(const std::string &ext) {
    if (ext.empty())
        return {};
    std::string entry = SystemExtensions.ReadAt(ext);
    const size_t caret = entry.find('^');
    if (caret != std::string::npos)
        entry.erase(caret == 0 ? 0 : caret - 1);
    return SplitCommandWords(entry);
}

// A local path as the started program reads it.
std::string LinuxPathOf(const std::string &file) {
    std::string linux;
    return FsToLinux(file, linux) ? linux : file;
}

} // namespace

// The file under the caret of a panel that shows a local folder.
void TQORVANMAIN::OpenFileEntry(int side, const tfileitem &e, bool forceArchive) {
    if (IsConnectionPanel(side)) {
        Beep(0);
        return;
    }
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    const std::string name = e.GetNameText();
    std::string dir = GetPanelPath(side);
    const std::string file = JoinPath(dir, name);
    const std::string ext = ExtensionOf(name);

    const bool candidate = IsArchiveName(ext) || forceArchive;
    if (candidate) {
        const bool archive = GetArchiveType(file) != 0;
        if (archive && shift != bool(ZipLikeDirectory)) {
            OpenArchiveEntry(side, file);
            return;
        }
        if (!archive) {
            Beep(MB_ICONEXCLAMATION);
            MessageBox(Handle(), TextById(texts::kErrorInPackedFile) + ShownPath(file) + "!",
                       "Quorvane", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    if (RestrictInterface & 0x80) {
        Beep(0);
        return;
    }
    if (dir.size() > 3)
        RemoveBackslash(dir);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgramHandle handle = 0;
    int result = -1;
    if (IsExecutableFile(file)) {
        result = StartProgram(Handle(), "open", file, {}, dir, SW_SHOWNORMAL, false, handle);
    } else if (EqualNoCaseAscii(ext, "desktop")) {
        // A desktop entry starts what it describes.
        result = StartProgram(Handle(), nullptr, "gio", {"launch", LinuxPathOf(file)}, dir,
                              SW_SHOWNORMAL, false, handle);
    } else if (std::vector<std::string> words = ExtensionsProgram(ext); !words.empty()) {
        const std::string program = words.front();
        words.erase(words.begin());
        words.push_back(LinuxPathOf(file));
        result = StartProgram(Handle(), nullptr, program, words, dir, SW_SHOWNORMAL, false, handle);
    } else if (GetArchiveType(file) != 0) {
        QApplication::restoreOverrideCursor();
        OpenArchiveEntry(side, file);
        return;
    } else if (IsOneOf(ext, {"001", "crc"})) {
        PostMessage(Handle(), UM_COMMAND, cm_CombineFiles, 0);
    } else if (IsOneOf(ext, {"uue", "xxe", "mim", "b64"})) {
        PostMessage(Handle(), UM_COMMAND, cm_DecodeFile, 0);
    } else {
        result = StartProgram(Handle(), "open", file, {}, dir, SW_SHOWNORMAL, false, handle);
        if (result == START_NO_ASSOCIATION) {
            QApplication::restoreOverrideCursor();
            Beep(MB_ICONASTERISK);
            MessageBox(Handle(),
                       FormatTextV(TextById(texts::kNoProgramAssociated), ShownPath(file).c_str()),
                       "Quorvane", MB_OK | MB_ICONASTERISK);
            return;
        }
    }
    QApplication::restoreOverrideCursor();
    if (result >= 0)
        ShowStartError(Handle(), result);
}

// An archive is listed in the panel like a folder.
void TQORVANMAIN::OpenArchiveEntry(int side, const std::string &file) {
    if (FirstTimeUnpack.Read())
        FirstTimeUnpack.Write(false);
    ListArchive(file, "", Panels[side].mask, side, false);
    UpdateSizeLine(side);
}

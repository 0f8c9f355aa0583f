// The edit command and the user's viewer and editor programs (see editfiles.h).
#include "mainwin/commands/editfiles.h"

#include "mainwin/commands/packedfiles.h"
#include "mainwin/commands/remotecopies.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "shared/progpath.h"
#include "shared/startprog.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/viewerapi.h"
#include "viewer/viewersettings.h"

#include <QApplication>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

bool ProgramForFile(const std::string &programText, const std::string &file, std::string &program,
                    std::vector<std::string> &arguments) {
    std::string text = programText;
    // Trimmed first, so that a text of blanks counts as empty and "none" followed by blanks is
    // still recognised.
    TrimTrailingBlanks(text);
    if (text.empty() || EqualNoCaseAscii(text, "none"))
        return false;
    // The settings reader drops the quotes around a lone program name, so
    // the program is found as SplitItemCommand finds it: the longest
    // leading part that names an existing file.
    std::vector<std::string> words;
    SplitItemCommand(text, std::string(), program, words);
    // Variables are expanded after the split, so blanks in a variable's value cannot break the
    // program or an argument into several words.
    program = ExpandEnvVars(program);
    if (program.empty())
        return false;
    bool placed = false;
    arguments.clear();
    for (const std::string &word : words) {
        const size_t at = word.find("%1");
        if (at == std::string::npos) {
            arguments.push_back(ExpandEnvVars(word));
            continue;
        }
        // The text around "%1" is expanded by itself and the file name is put in untouched, so a
        // name that looks like a variable stays as it is. "-f=%1" with "/tmp/a.txt" gives
        // "-f=/tmp/a.txt".
        arguments.push_back(ExpandEnvVars(word.substr(0, at)) + file +
                            ExpandEnvVars(word.substr(at + 2)));
        placed = true;
    }
    // Without a "%1" in any word the file goes last: the text "edit -n" gives the arguments "-n"
    // and the file.
    if (!placed)
        arguments.push_back(file);
    return true;
}

bool RunProgramOnFile(TQORVANMAIN &w, const std::string &programText,
                      const std::string &programPath, const std::string &folder,
                      bool rereadWhenEnded) {
    std::string linuxFile;
    // A path that cannot be converted is handed to the program as it came.
    if (!ProgramToLinux(programPath, linuxFile))
        linuxFile = programPath;
    std::string program;
    std::vector<std::string> arguments;
    if (!ProgramForFile(programText, linuxFile, program, arguments))
        return false;
    ProgramHandle handle = 0;
    const int result = StartProgram(w.Handle(), nullptr, program, arguments, folder, SW_SHOWNORMAL,
                                    rereadWhenEnded, handle);
    ShowStartError(w.Handle(), result);
    // Results above 32 mean success, as with ShellExecute; up to 32 they are error codes. The
    // handle is watched only after a successful start.
    if (result > 32 && rereadWhenEnded)
        RereadPanelsWhenEnded(w, handle);
    return result > 32;
}

void RereadPanelsWhenEnded(TQORVANMAIN &w, ProgramHandle handle) {
    if (handle == 0 || handle == PROGRAM_NOT_WATCHED)
        return;
    // The window owns the timer: a window that goes takes its watch along.
    auto *timer = new QTimer(&w);
    // The program is polled, so the panels are reread up to about 200 ms after it ended.
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, &w, [&w, timer, handle] {
        if (IsProgramRunning(handle))
            return;
        // Stopped at once because deleteLater acts only when control is back in the event loop;
        // another tick before that would close the handle a second time.
        timer->stop();
        timer->deleteLater();
        CloseProgramHandle(handle);
        // The bits of both sides are joined, as the program may have changed files in either
        // panel's folder.
        PostMessage(w.Handle(), UM_REFRESHIFIDLE,
                    unsigned(RefreshBitOfSide[0] | RefreshBitOfSide[1]), 0);
    });
    timer->start();
}

namespace {

void NoFile(TQORVANMAIN &w) {
    QApplication::beep();
    MessageBox(w.Handle(), TextById(texts::kNoFilesSelected), "Quorvane", MB_OK | MB_ICONASTERISK);
}

// Shift+F4: asks for a name in the panel's folder, opens the file, creating
// it when missing (an existing file is never emptied), and edits it.
void EditNewFile(TQORVANMAIN &w, int side) {
    // The new file is created directly on disk, which needs a panel showing a local folder.
    if (IsConnectionPanel(side) || IsArchivePanel(side)) {
        QApplication::beep();
        return;
    }
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = w.Handle();
    req.caption = "Quorvane";
    req.text = TextById(texts::kEnterFileName);
    req.formName = "InputLine";
    if (AskDialog(req) != IDOK || req.input.empty())
        return;
    const std::string folder = GetPanelPath(side);
    // The conversion changes `typed` in place; `req.input` keeps the user's own spelling for the
    // error message.
    std::string typed = req.input;
    if (!InputPathToProgram(typed)) {
        MessageBox(w.Handle(),
                   FormatTextV(TextById(texts::kCannotOpenOrCreate), req.input) + "\r\r" +
                       TextById(texts::kBackslashName),
                   "Quorvane", MB_OK | MB_ICONHAND);
        return;
    }
    std::string path = typed;
    // A name with a drive is used as typed; "notes.txt" in "c:\docs" becomes "c:\docs\notes.txt".
    if (!(path.size() > 1 && path[1] == ':')) {
        path = folder;
        AppendBackslash(path);
        path += typed;
    }
    std::string linux;
    // Preset so that the message below has an error to show when the path cannot be converted and
    // no open is tried.
    int err = FS_PATH_NOT_FOUND;
    FsFd fd;
    if (ProgramToLinux(path, linux)) {
        // Opening comes first and creation only after it fails, which keeps the content of an
        // existing file. When both fail, the message shows the error of the creation.
        fd = FsOpenRegular(linux, O_RDWR, err);
        if (!fd)
            fd = FsCreateRegular(linux, true, err);
    }
    if (!fd) {
        MessageBox(w.Handle(),
                   FormatTextV(TextById(texts::kCannotOpenOrCreate), ShownPath(path)) + "\r\r" +
                       FsErrorText(err),
                   "Quorvane", MB_OK | MB_ICONHAND);
        return;
    }
    // The descriptor only served to make sure that the file exists; it is closed before the editor
    // opens the file itself.
    fd.Reset();
    RunProgramOnFile(w, EditorProgram.Value(), path, folder, true);
}

} // namespace

namespace {

// The caret file's path (program form), or empty after "No files selected!".
std::string CaretFilePath(TQORVANMAIN &w, int side) {
    const PanelState &p = Panels[side];
    // A folder under the caret is treated like no file at all: the message appears here, so
    // callers just stop on an empty path.
    if (p.caret < 0 || p.caret >= p.collection->Count() ||
        p.collection->At(p.caret)->IsDirectory()) {
        NoFile(w);
        return {};
    }
    const std::string name = p.collection->At(p.caret)->GetNameText();
    std::string path;
    // In a result list the name is already a whole path and must not get the panel's folder in
    // front.
    if (!(name.size() > 1 && name[1] == ':')) {
        path = GetPanelPath(side);
        AppendBackslash(path);
    }
    return path + name;
}

} // namespace

bool ViewWithUserViewer(TQORVANMAIN &w, int side) {
    const PanelState &p = Panels[side];
    std::string viewer = ViewerProgram.Value();
    if (p.caret >= 0 && p.caret < p.collection->Count()) {
        const std::string ext(p.collection->At(p.caret)->Ext());
        if (!ext.empty()) {
            std::string own = OwnViewers.ReadAt(ext);
            // "program ^.ext" as in the association table: the program only.
            const size_t caret = own.find('^');
            // Cutting one before the "^" also drops the blank: in "prog ^.txt" it is at 5, and 4
            // characters remain. A "^" at the very start leaves nothing, so the general viewer
            // stays in use.
            if (caret != std::string::npos)
                own.resize(caret > 0 ? caret - 1 : 0);
            TrimTrailingBlanks(own);
            if (!own.empty())
                viewer = own;
        }
    }
    std::string program;
    std::vector<std::string> arguments;
    // Just the yes or no counts here; "x" stands in for a file. Asking before the caret is looked
    // at means that with "none" no message about a missing file appears.
    if (!ProgramForFile(viewer, "x", program, arguments))
        return false;
    const std::string path = CaretFilePath(w, side);
    if (!path.empty())
        RunProgramOnFile(w, viewer, path, GetPanelPath(side));
    // Also true without a file, because the user has seen the message and the internal viewer must
    // not open as well.
    return true;
}

void EditFile(TQORVANMAIN &w) {
    const int side = SourceSide;
    // Shift is tested ahead of the panel kinds, so EditNewFile itself has to turn away archives
    // and connections.
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
        EditNewFile(w, side);
        return;
    }
    if (IsArchivePanel(side)) {
        EditPackedFile(w, side);
        return;
    }
    if (IsConnectionPanel(side)) {
        EditRemoteFile(w, side);
        return;
    }
    const std::string path = CaretFilePath(w, side);
    // The last argument has the panels reread when the editor ends, so a changed size or date
    // shows up.
    if (!path.empty())
        RunProgramOnFile(w, EditorProgram.Value(), path, GetPanelPath(side), true);
}

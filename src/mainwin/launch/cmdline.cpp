// The command line below the panels (see cmdline.h): Enter runs its text,
// its history list is kept in [Command line history], and keys put the caret
// entry's name or the panel's folder on it.
#include "mainwin/launch/cmdline.h"

#include "mainwin/mainwin.h"

#include "mainwin/commands/editfiles.h"
#include "mainwin/launch/launch.h"
#include "mainwin/launch/runterm.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panelread.h"
#include "panel/treecache.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/spawn.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/remotepanel.h"
#include "shared/filesys.h"
#include "shared/historylist.h"
#include "shared/progpath.h"
#include "shared/settingfiles.h"
#include "shared/startprog.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/viewerapi.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

// "ftp://" at `pos`, in any letter case.
bool FtpUrlAt(const std::string &text, size_t pos) {
    return text.size() >= pos + 6 && CompareNoCaseN(text.substr(pos), "ftp://", 6) == 0;
}

// "http://" at `pos`, in any letter case.
bool HttpUrlAt(const std::string &text, size_t pos) {
    return text.size() >= pos + 7 && CompareNoCaseN(text.substr(pos), "http://", 7) == 0;
}

// The typed text as the history keeps it: a password in an "ftp://" or
// "http://" address left out, so that it stays with the connection alone.
std::string WithoutUrlPasswords(std::string text) {
    for (size_t pos = 0; pos < text.size(); ++pos) {
        if (!FtpUrlAt(text, pos) && !HttpUrlAt(text, pos))
            continue;
        const size_t end = std::min(text.find_first_of(" \t\"", pos), text.size());
        const std::string url = UrlWithoutPassword(text.substr(pos, end - pos));
        text.replace(pos, end - pos, url);
        pos += url.size();
    }
    return text;
}

constexpr const char *kHistorySection = "Command line history";

std::string_view TrimTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return std::string(s);
}

std::vector<std::string> ComboHistory(const QComboBox *c) {
    std::vector<std::string> list;
    for (int i = 0; i < c->count(); ++i)
        list.push_back(c->itemText(i).toStdString());
    return list;
}

void SetComboHistory(QComboBox *c, const std::vector<std::string> &list) {
    const QString text = c->currentText();
    const bool blocked = c->blockSignals(true);
    c->clear();
    for (const std::string &s : list)
        c->addItem(QString::fromStdString(s));
    c->setEditText(text);
    c->blockSignals(blocked);
}

} // namespace

std::string PathForShell(const std::string &programPath) {
    std::string linux;
    if (HasDrivePrefix(programPath) && ProgramToLinux(programPath, linux))
        return linux;
    return programPath;
}

std::string ShellWord(std::string_view name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return IsAsciiLetter(c) || IsAsciiDigit(c) ||
               std::string_view("_./:@%+,=-").find(c) != std::string_view::npos;
    });
    return plain ? std::string(name) : QuoteForShell(name);
}

SwitchSetting SaveCommands{ConfigKey("SaveCommands"), true};
// The history's entries, "0" to "19"; the list itself is read and written
// as a whole (historylist.h).
TextSetting CommandHistoryEntry{{&MainIniPath, kHistorySection, "*", SettingScope::PerItem}, ""};

CommandLineRequest ParseCommandLine(std::string_view typed) {
    CommandLineRequest r;
    while (!typed.empty() && typed.front() == ' ')
        typed.remove_prefix(1);
    r.text = std::string(typed);
    if (typed.empty() || typed == "\\\\" || typed == "\\\\\\")
        return r;
    std::string s(typed);
    std::string lower = s;
    for (char &c : lower)
        c = LowerAsciiChar(c);
    if ((lower.starts_with("cd") || lower.starts_with("md")) && lower.size() > 2 &&
        (lower[2] == '\\' || lower[2] == '.')) {
        s.insert(2, 1, ' ');
        lower.insert(2, 1, ' ');
    }
    if (s.size() == 2 && IsAsciiLetter(s[0]) && s[1] == ':') {
        r.kind = CommandLineKind::ChangeDrive;
        r.argument = std::string(1, LowerAsciiChar(s[0]));
        return r;
    }
    const std::string_view word = std::string_view(lower).substr(0, 2);
    if (s.size() == 2 || (s.size() > 2 && s[2] == ' ')) {
        const std::string argument =
            Unquote(TrimTrailingBlanks(s.size() > 3 ? std::string_view(s).substr(3) : ""));
        if (word == "cd" || word == "md" || word == "rd") {
            r.kind = word == "cd"   ? CommandLineKind::ChangeDir
                     : word == "md" ? CommandLineKind::MakeDir
                                    : CommandLineKind::RemoveDir;
            r.argument = argument;
            return r;
        }
    }
    r.kind = CommandLineKind::Shell;
    return r;
}

// ---- The window's side ----

namespace {

// False for a typed Linux path that the program's form cannot hold.
bool TypedPathUsable(const std::string &typed) {
    std::string probe = typed;
    return InputPathToProgram(probe);
}

// A cd, md or rd that failed: what, and the system's reason.
void TellCommandFailed(HWND owner, const std::string &format, const std::string &shown,
                       const std::string &reason) {
    MessageBox(owner, FormatTextV(format, shown) + "\r\r" + reason, ProgramTitle,
               MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void TQORVANMAIN::LoadCommandHistory() {
    SetComboHistory(CmdLine, ReadHistoryList(kHistorySection, MainSettingsFile()));
}

void TQORVANMAIN::SaveCommandHistory() {
    if (SaveCommands.Read())
        WriteHistoryList(kHistorySection, MainSettingsFile(), ComboHistory(CmdLine));
}

void TQORVANMAIN::AddCommandToHistory(const std::string &text) {
    std::vector<std::string> list = ComboHistory(CmdLine);
    AddToHistory(list, text);
    SetComboHistory(CmdLine, list);
    CmdLine->setEditText(QString());
}

// Enter with text in the command line.
void TQORVANMAIN::ExecuteCommandLine(bool shift) {
    const int side = SourceSide;
    const std::string typed = CmdLine->currentText().toStdString();
    FocusSourceList();
    std::string dir = GetPanelPath(side);
    AppendTreeCursorDir(side, dir);
    AddCommandToHistory(WithoutUrlPasswords(typed));
    UpdateCommandLineVisibility();
    const CommandLineRequest r = ParseCommandLine(typed);
    if (r.kind == CommandLineKind::Nothing)
        return;
    // On a connection the text goes to the server, unless it leaves for a
    // drive or another address.
    const bool leaves =
        r.kind == CommandLineKind::ChangeDrive ||
        (r.kind == CommandLineKind::ChangeDir &&
         (FtpUrlAt(r.argument, 0) || HttpUrlAt(r.argument, 0) || HasDrivePrefix(r.argument)));
    if (IsConnectionPanel(side) && !leaves) {
        ConnectionCommandLine(Handle(), r.text, side);
        FocusSourceList();
        return;
    }
    switch (r.kind) {
    case CommandLineKind::MakeDir:
    case CommandLineKind::RemoveDir: {
        std::string path = r.argument;
        if (path.empty()) {
            Beep(0);
            return;
        }
        const std::string failedText = r.kind == CommandLineKind::MakeDir
                                           ? TextById(texts::kDirectoryNotCreated)
                                           : TextById(texts::kDirectoryNotRemoved);
        if (!TypedPathUsable(path)) {
            TellCommandFailed(Handle(), failedText, path, TextById(texts::kBackslashName));
            return;
        }
        ResolvePanelPath(path, dir, side);
        if (r.kind == CommandLineKind::MakeDir) {
            AppendBackslash(path);
            int error = FS_OK;
            ForceFileDirs(path, true, &error);
            RemoveBackslash(path);
            if (!DirExists(path))
                TellCommandFailed(Handle(), failedText, ShownPath(path),
                                  FsErrorText(error != 0 ? error : FS_PATH_NOT_FOUND));
        } else {
            if (const int err = RemoveLocalDir(path); err != FS_OK) {
                TellCommandFailed(Handle(), failedText, ShownPath(path), FsErrorText(err));
                return;
            }
            NoteDirRemoved(path);
        }
        PostMessage(Handle(), UM_REFRESH, 3, 0);
        return;
    }
    case CommandLineKind::ChangeDir:
        CommandLineChangeDir(side, dir, r.argument);
        return;
    case CommandLineKind::ChangeDrive: {
        const char letter = r.argument[0];
        if (!IsDriveAllowed(letter))
            return;
        const std::string path = GetDriveCurDir(letter - 'a' + 1);
        if (!DirExists(path)) {
            Beep(0);
            return;
        }
        if (Panels[side].viewMode == ViewTree)
            Panels[side].storedChecksum = 0;
        ShowPanelPath(side, path, 0, false);
        UpdateSizeLine(side);
        UpdateInfoBar(side);
        return;
    }
    case CommandLineKind::Shell: {
        // The name of a document alone opens it with its program, as Enter
        // on it does; anything else is for the command interpreter.
        const std::string name = Unquote(TrimTrailingBlanks(r.text));
        const std::string file = JoinPath(dir, name);
        if (name.find_first_of("/\\") == std::string::npos && GetPathKind(file) == 1 &&
            !IsExecutableFile(file)) {
            ProgramHandle handle = 0;
            std::string folder = dir;
            if (folder.size() > 3)
                RemoveBackslash(folder);
            ShowStartError(Handle(), StartProgram(Handle(), "open", file, {}, folder, SW_SHOWNORMAL,
                                                  false, handle));
            return;
        }
        RunTypedCommand(dir, r.text, shift);
        return;
    }
    case CommandLineKind::Nothing:
        return;
    }
}

// cd: the folder is read into the source panel; after ".." the caret goes to
// the folder that was left.
void TQORVANMAIN::CommandLineChangeDir(int side, const std::string &dir,
                                       const std::string &argument) {
    PanelState &p = Panels[side];
    // An "ftp://" address: an open connection to its host and user takes it,
    // else a new one opens in the panel.
    // An "http://" address: its file is downloaded; the panel stays.
    if (HttpUrlAt(argument, 0)) {
        OpenConnectionUrl(Handle(), argument, side);
        return;
    }
    if (FtpUrlAt(argument, 0)) {
        if (!ReuseConnectionForUrl(Handle(), argument, side) &&
            OpenConnectionUrl(Handle(), argument, side))
            BuildConnectionBar();
        // The connect window had the focus: the keys go to the panel again.
        FocusSourceList();
        return;
    }
    const size_t colon = argument.find(':');
    if (colon != std::string::npos && colon > 0 && !IsDriveAllowed(argument[colon - 1]))
        return;
    const bool archive = IsArchivePanel(side);
    std::string path = argument;
    if (!TypedPathUsable(path)) {
        TellCommandFailed(Handle(), TextById(texts::kCannotRead), path,
                          TextById(texts::kBackslashName));
        return;
    }
    ResolvePanelPath(path, archive ? GetPanelFullPath(side) : dir, side);
    if (!archive && p.viewMode != ViewTree) {
        // The system's own reason: a folder on the way may be closed to
        // this user, or the folder itself.
        std::string linux;
        FsStat st;
        int err = ProgramToLinux(path, linux) ? FsStatPath(linux, st) : FS_PATH_NOT_FOUND;
        if (err == 0 && !st.exists)
            err = FS_PATH_NOT_FOUND;
        if (err == 0 && st.isDir)
            err = FsCheckAccess(linux, FsAccess::Execute);
        if (err == 0 && st.isDir)
            err = FsCheckAccess(linux, FsAccess::Read);
        if (err != 0 || !st.isDir) {
            TellCommandFailed(Handle(), TextById(texts::kCannotRead), ShownPath(path),
                              err != 0 ? FsErrorText(err) : TextById(texts::kNotAFolder));
            return;
        }
    }
    if (!archive && p.viewMode == ViewTree)
        return;
    if (!archive)
        RememberDriveDir(path);
    if (argument.starts_with("..")) {
        std::string left = GetPanelFullPath(side);
        if (left.empty()) {
            ShowPanelPath(side, GetPanelPath(side), 0, false);
            return;
        }
        RemoveBackslash(left);
        PendingCaretName = LeafOf(left);
    }
    if (p.resultListMark != 0)
        p.storedChecksum = 0;
    ShowPanelPath(side, path, 0, argument.starts_with(".."));
    UpdateSizeLine(side);
    UpdateInfoBar(side);
}

// Commands 2005 and 2006: the history entry before or after the one that
// begins with the current text.
void TQORVANMAIN::StepCommandHistory(bool up) {
    const std::vector<std::string> list = ComboHistory(CmdLine);
    // An empty line stands before the newest entry (every entry begins with it).
    const std::string text = CmdLine->currentText().toStdString();
    const int found = text.empty() ? -1 : FindHistoryPrefix(list, text);
    int show = -1;
    if (found < 0)
        show = up ? -1 : 0;
    else
        show = up ? found - 1 : found + 1;
    if (show >= 0 && show < int(list.size())) {
        CmdLine->setEditText(QString::fromStdString(list[size_t(show)]));
        CmdLine->lineEdit()->end(false);
    }
    FocusCommandLine();
}

// Command 2019: the source panel's folder (in the tree view the folder under
// the caret) behind the command line's text.
void TQORVANMAIN::AppendPanelPathToCommandLine() {
    const int side = SourceSide;
    std::string path = GetPanelPath(side);
    if (path.empty())
        return;
    AppendTreeCursorDir(side, path);
    if (path.size() > 3)
        RemoveBackslash(path);
    CmdLine->setEditText(CmdLine->currentText() +
                         QString::fromStdString(ShellWord(PathForShell(path))) + QLatin1Char(' '));
    CmdLine->lineEdit()->end(false);
    FocusCommandLine();
}

// The user's own text for the command interpreter, run in a terminal window
// in the source panel's folder (with Shift the window stays open once the
// command has ended); the program does not wait for it, and reads the panels
// again when it has ended.
void TQORVANMAIN::RunTypedCommand(const std::string &dir, const std::string &text, bool keepOpen) {
    std::string folder;
    if (!ProgramToLinux(dir, folder)) {
        Beep(0);
        return;
    }
    std::string program;
    std::vector<std::string> arguments;
    if (!TerminalCommand(folder, program, arguments)) {
        MessageBox(Handle(), TextById(texts::kNoTerminal), "Quorvane", MB_OK | MB_ICONHAND);
        return;
    }
    ProcessHandle handle = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int result = SpawnProgram(TerminalCommandArgv(program, arguments, text, keepOpen,
                                                        TextById(texts::kPressEnterToClose)),
                                    folder, true, handle);
    QApplication::restoreOverrideCursor();
    ShowStartError(Handle(), result);
    if (result > 32)
        RereadPanelsWhenEnded(*this, handle);
}

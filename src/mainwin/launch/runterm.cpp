// The command interpreter (see runterm.h).
#include "mainwin/launch/runterm.h"

#include "mainwin/launch/launch.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/spawn.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <cstdlib>

namespace {

// An unset variable and one holding only blanks both come back empty, so the caller moves on to
// its next choice.
std::string EnvText(const char *name) {
    const char *v = std::getenv(name);
    std::string s = v != nullptr ? v : "";
    TrimTrailingBlanks(s);
    return s;
}

} // namespace

bool TerminalCommand(const std::string &workDirLinux, std::string &program,
                     std::vector<std::string> &arguments) {
    std::string text = EnvText("COMSPEC");
    if (text.empty())
        text = EnvText("TERMINAL");
    if (text.empty())
        text = "x-terminal-emulator";
    SplitItemCommand(text, workDirLinux, program, arguments);
    if (program.empty())
        return false;
    // SplitItemCommand hands back the whole text when nothing matched, so a non-empty program
    // proves nothing yet. A bare name must therefore be found on PATH; one present only in the
    // work folder gives false.
    if (program.find('/') == std::string::npos)
        return !FindProgramOnPath(program).empty();
    return true;
}

void StartCommandInterpreter(TQORVANMAIN &w) {
    const int side = SourceSide;
    std::string folder;
    // The connection test comes first, so only a local panel's path is converted. The folder
    // serves both the program search and the start.
    if (IsConnectionPanel(side) || !ProgramToLinux(GetPanelPath(side), folder)) {
        w.Beep(0);
        return;
    }
    std::string program;
    std::vector<std::string> arguments;
    if (!TerminalCommand(folder, program, arguments)) {
        MessageBox(w.Handle(), TextById(texts::kNoTerminal), "Quorvane", MB_OK | MB_ICONHAND);
        return;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessHandle handle = 0;
    ShowStartError(w.Handle(), SpawnProgram(argv, folder, false, handle));
}

// With keepOpen an outer shell runs the command in a second one, so an "exit" in the command still
// leaves the note and the wait for Enter.
std::vector<std::string> TerminalCommandArgv(const std::string &program,
                                             const std::vector<std::string> &arguments,
                                             const std::string &text, bool keepOpen,
                                             const std::string &closeNote) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The terminal's own options must precede "-e", since what follows it is the command to run.
    argv.push_back("-e");
    const std::string shell = CommandShell();
    if (!keepOpen) {
        // With program "xterm", no arguments and text "ls -l", the list is xterm, -e, the shell,
        // -c, "ls -l".
        argv.insert(argv.end(), {shell, "-c", text});
        return argv;
    }
    // $0 the shell, $1 the command, $2 the note.
    argv.insert(argv.end(), {shell, "-c", R"("$0" -c "$1"; printf '\n%s ' "$2"; read -r _)", shell,
                             text, closeNote});
    return argv;
}

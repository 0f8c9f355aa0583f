// The shell's start-up duties (see shellmode.h).
#include "mainwin/shellmode.h"

#include "mainwin/mainsettings.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/core/spawn.h"
#include "shared/barfile.h"
#include "shared/filesys.h"
#include "shared/startprog.h"
#include "shared/strutil.h"

#include <algorithm>

namespace {

// Starts `file` with `parameters` (the program's notation: blanks separate,
// double quotes group) without waiting; failures stay silent.
bool StartQuietly(const std::string &file, const std::string &parameters, int show) {
    if (file.empty())
        return false;
    ProgramHandle handle = 0;
    return StartProgram(0, nullptr, file, SplitCommandWords(parameters), "", show, false, handle) >
           32;
}

// Each blank-separated word of a win.ini [windows] line, started alone.
void StartWords(const TextSetting &setting, int show) {
    const std::string line = setting.Read().substr(0, 259);
    size_t start = 0;
    while ((start = line.find_first_not_of(' ', start)) != std::string::npos) {
        const size_t end = std::min(line.find(' ', start), line.size());
        StartQuietly(line.substr(start, end - start), "", show);
        start = end;
    }
}

// The items of the start-up bar; sub-bars are left out.
void StartBarItems() {
    const std::string bar = FindBesideProgram("startup.bar");
    if (bar.empty())
        return;
    const int count = ReadBarButtonCount(bar);
    for (int i = 1; i <= count; ++i) {
        const BarItemValues item = ReadBarItem(bar, i);
        const std::string path = ExpandEnvVars(item.path);
        if (!path.empty())
            SetCurDir(path);
        const int show =
            item.iconic.empty() || item.iconic == "0" ? SW_SHOWNORMAL : SW_SHOWMINNOACTIVE;
        const std::string cmd = ExpandEnvVars(item.cmd).substr(0, 258);
        const size_t dot = cmd.rfind('.');
        if (dot != std::string::npos && EqualNoCaseAscii(cmd.substr(dot), ".bar"))
            continue;
        // The text splits at its first blank into the file and its parameters.
        const std::string text = cmd + " " + item.param;
        const size_t blank = text.find(' ');
        StartQuietly(text.substr(0, blank), text.substr(blank + 1), show);
    }
}

} // namespace

bool RunShellStartupItems(const std::vector<std::string> &params) {
    SetCurDir(LinuxToProgram(ConfigDir()));
    StartWords(WindowsLoad, SW_SHOWMINNOACTIVE);
    StartWords(WindowsRun, SW_SHOWNORMAL);
    StartBarItems();
    if (params.empty() || params[0].empty() || params[0][0] == '-' || params[0][0] == '/')
        return false;
    // The parameter names one program; it is not split into words.
    return StartQuietly(params[0], "", SW_SHOWNORMAL);
}

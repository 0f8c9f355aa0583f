// Start and exit of the main-window helpers, and the clean-up of a work
// folder left behind by an earlier run.
#include "mainwin/mainutil.h"

#include "archive/archive.h"
#include "archive/tempdirs.h"
#include "panel/dirhist.h"
#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "shared/matchtpl.h"
#include "shared/startenv.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool BeginsWithQv(const std::string &text) {
    return text.size() >= 3 && EqualNoCaseAscii(std::string_view(text).substr(0, 3), "$qv");
}

// True when no component of the program path is "." or "..".
bool HasNoDotComponents(const std::string &path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The Linux path of the folder named by `dir` when it is one the clean-up may
// delete; empty otherwise.
std::string DeletableWorkFolder(const std::string &dir) {
    if (!HasNoDotComponents(dir))
        return {};
    std::string linuxPath;
    if (!ProgramToLinux(dir, linuxPath))
        return {};
    const std::string base = PrivateTempDir();
    if (base.empty() || LinuxParentOf(linuxPath) != base)
        return {};
    if (!BeginsWithQv(LinuxLeafOf(linuxPath)))
        return {};
    struct stat st;
    if (lstat(linuxPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return linuxPath;
}

} // namespace

std::string MainSettingsFile() {
    return MainIniPath;
}

void WipeTempDir(const std::string &iniFile) {
    const std::string value = GetPrivateProfileString("Configuration", "WipeDir", "", iniFile);
    const size_t dollar = value.rfind('$');
    if (value.empty() || dollar == std::string::npos)
        return;
    if (BeginsWithQv(value.substr(dollar))) {
        std::string dir = value;
        if (dir.size() > 3 && dir.back() == '\\')
            dir.pop_back();
        const std::string linuxPath = DeletableWorkFolder(dir);
        if (!linuxPath.empty() && EmptyDirectory(dir) && rmdir(linuxPath.c_str()) == 0)
            NoteWorkDirRemoved(dir);
    }
    WritePrivateProfileString("Configuration", "WipeDir", nullptr, iniFile);
}

void MainUtilStart() {
    WipeTempDir(MainSettingsFile());
}

void MainUtilExit() {
    // Each step on its own: a failure must not keep the others (and the
    // remaining exit procedures) from running. The shortcut table joins here
    // once it exists.
    const std::function<void()> steps[] = {
        [] { ClearDirHistory(0, 0); },
        [] { ClearDirHistory(1, 0); },
        [] { FreeColorFilters(); },
    };
    for (const auto &step : steps) {
        try {
            step();
        } catch (...) {
        }
    }
}

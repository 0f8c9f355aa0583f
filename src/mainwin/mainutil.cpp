// Start and exit of the main-window helpers, and the clean-up of a work
// folder left behind by an earlier run.
#include "mainwin/mainutil.h"

#include "archive/tempdirs.h"
#include "mainwin/mainsettings.h"
#include "panel/dirhist.h"
#include "panel/panel.h"
#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "shared/masks.h"
#include "shared/matchtpl.h"
#include "shared/progpath.h"
#include "shared/startenv.h"

#include <functional>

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

// Whether `dir` names a folder the clean-up may delete.
bool IsDeletableWorkFolder(const std::string &dir) {
    if (!HasNoDotComponents(dir))
        return false;
    std::string linuxPath;
    if (!ProgramToLinux(dir, linuxPath))
        return false;
    const std::string base = PrivateTempDir();
    if (base.empty() || LinuxParentOf(linuxPath) != base)
        return false;
    if (!BeginsWithQv(LinuxLeafOf(linuxPath)))
        return false;
    FsStat st;
    return FsLinkStatPath(linuxPath, st) == 0 && st.isDir;
}

} // namespace

std::string MainSettingsFile() {
    return MainIniPath;
}

std::string CommandPromptText(int side) {
    std::string path = GetPanelPath(side);
    if (path.empty())
        return {};
    AppendTreeCursorDir(side, path);
    if (Small83Names)
        path = NiceCasePath(path);
    else
        path[0] = LowerAsciiChar(path[0]);
    return ShownPath(WithoutTrailingBackslash(path)) + '>';
}

void WipeTempDir() {
    const std::string value = WipeDir.Read();
    const size_t dollar = value.rfind('$');
    if (value.empty() || dollar == std::string::npos)
        return;
    if (BeginsWithQv(value.substr(dollar))) {
        std::string dir = value;
        if (dir.size() > 3 && dir.back() == '\\')
            dir.pop_back();
        if (IsDeletableWorkFolder(dir))
            RemoveDirectoryTree(dir);
    }
    WipeDir.Remove();
}

void MainUtilStart() {
    WipeTempDir();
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

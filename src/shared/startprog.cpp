// The program starter (see startprog.h).
#include "shared/startprog.h"

#include "platform/core/assoc.h"
#include "platform/core/spawn.h"
#include "shared/filesys.h"

#include "platform/core/fsposix.h"

#include <cstring>
#include <strings.h>

namespace {

// A path as the user or the settings gave it -> Linux path. Absolute Linux
// paths stay; everything else goes through the file system layer (drive
// letters, backslashes, relative to the layer's current directory).
bool ToLinuxPath(const std::string &path, std::string &linux) {
    // An empty path also goes to the file system layer, since there is no first character to test.
    if (!path.empty() && path[0] == '/') {
        linux = path;
        return true;
    }
    return FsToLinux(path, linux);
}

bool WorkingFolder(const std::string &directory, std::string &linux) {
    std::string dir = directory.empty() ? GetDriveCurDir(0) : directory;
    return ToLinuxPath(dir, linux);
}

// A colon also rules a name out, so c:prog is handled as a path and not searched for on PATH.
bool IsBareName(const std::string &file) {
    return file.find_first_of("/\\:") == std::string::npos;
}

bool IsRunnable(const std::string &linuxPath, const FsStat &st) {
    // Folders usually carry the execute permission too, so the test for a regular file keeps them
    // from being started as programs.
    return st.isRegular && FsCheckAccess(linuxPath, FsAccess::Execute) == 0;
}

// The argument vector that runs `verb` on a document (or opens a URL): the
// association table's command, else the desktop's opener.
bool DocumentCommand(const std::string &path, const std::string &verb,
                     std::vector<std::string> &argv) {
    // The table's command replaces whatever argv held. False means that neither the table nor PATH
    // offered anything, and argv is then empty.
    argv = AssociatedCommand(path, verb);
    if (!argv.empty())
        return true;
    std::string opener = FindProgramOnPath("xdg-open");
    if (opener.empty())
        return false;
    argv = {opener, path};
    return true;
}

// "scheme:" with a scheme of two or more letters (one letter is a drive).
bool LooksLikeUrl(const std::string &text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

int Spawn(const std::vector<std::string> &argv, const std::string &dir, bool wait,
          ProgramHandle &handle) {
    ProcessHandle watched = 0;
    int rc = SpawnProgram(argv, dir, wait, watched);
    // Results up to 32 are passed on as errors with handle 0. Any higher result becomes START_OK,
    // so callers see a single success value.
    if (rc <= 32) {
        handle = 0;
        return rc;
    }
    handle = wait ? watched : PROGRAM_NOT_WATCHED;
    return START_OK;
}

} // namespace

int StartProgram(HWND, const char *verb, const std::string &file,
                 const std::vector<std::string> &parameters, const std::string &directory, int,
                 bool wait, ProgramHandle &handle) {
    // Cleared first so that each early return leaves no handle behind.
    handle = 0;
    std::string dir;
    if (!WorkingFolder(directory, dir))
        return SPAWN_PATH_NOT_FOUND;
    if (file.empty())
        return SPAWN_FILE_NOT_FOUND;

    // Comes before any path handling, which would otherwise take the address for a file name.
    // Unlisted schemes are refused before the association table is asked.
    if (LooksLikeUrl(file)) {
        if (!IsOpenableUrl(file))
            return START_NO_ASSOCIATION;
        std::vector<std::string> argv;
        if (!DocumentCommand(file, "open", argv))
            return START_NO_ASSOCIATION;
        return Spawn(argv, dir, wait, handle);
    }

    std::string path;
    if (IsBareName(file)) {
        // PATH wins over a file of the same name in the working folder. The size test avoids a
        // double slash: /home/u gives /home/u/prog, while / gives /prog.
        path = FindProgramOnPath(file);
        if (path.empty())
            path = dir + (dir.size() > 1 ? "/" : "") + file;
    } else if (!ToLinuxPath(file, path)) {
        return SPAWN_PATH_NOT_FOUND;
    }

    // A missing folder on the way is "path not found"; a link that leads
    // nowhere is a missing file.
    FsStat st;
    if (const int err = FsStatPath(path, st); err != 0)
        return err == FS_PATH_NOT_FOUND ? SPAWN_PATH_NOT_FOUND : SPAWN_FILE_NOT_FOUND;
    // The status call succeeds for such a link, so it needs its own test.
    if (st.brokenLink)
        return SPAWN_FILE_NOT_FOUND;
    std::vector<std::string> argv;
    // Parameters are added for programs alone; a document's command comes whole from
    // DocumentCommand.
    if (IsRunnable(path, st)) {
        argv.push_back(path);
        argv.insert(argv.end(), parameters.begin(), parameters.end());
    } else {
        std::string v = (verb && *verb) ? verb : "open";
        if (!DocumentCommand(path, v, argv))
            return START_NO_ASSOCIATION;
    }
    return Spawn(argv, dir, wait, handle);
}

int RunCommandLine(HWND owner, const std::string &commandLine, int show, bool wait,
                   ProgramHandle &handle) {
    handle = 0;
    std::vector<std::string> words = SplitCommandWords(commandLine);
    if (words.empty())
        return SPAWN_FILE_NOT_FOUND;
    // The program name is copied out before the erase, which leaves just the arguments in words.
    std::string program = words.front();
    words.erase(words.begin());
    return StartProgram(owner, nullptr, program, words, "", show, wait, handle);
}

int RunShellCommand(HWND, const std::string &text, const std::string &directory, int, bool wait,
                    ProgramHandle &handle) {
    handle = 0;
    std::string dir;
    if (!WorkingFolder(directory, dir))
        return SPAWN_PATH_NOT_FOUND;
    // What gets started is the shell, so a mistake inside the text shows up in the shell's exit
    // code and not in this result.
    return Spawn(ShellCommandArgv(text), dir, wait, handle);
}

bool IsOpenableUrl(const std::string &url) {
    for (const char *scheme : {"http://", "https://", "ftp://", "mailto:"}) {
        size_t n = std::strlen(scheme);
        if (url.size() > n && strncasecmp(url.c_str(), scheme, n) == 0)
            return true;
    }
    return false;
}

std::string QuoteForShell(std::string_view name) {
    return ShellQuote(name);
}

bool IsProgramRunning(ProgramHandle handle, bool isWindow) {
    // The same number could be a window or a process, so the caller's flag decides which one is
    // asked.
    if (isWindow)
        return IsWindow(HWND(handle));
    return ProcessRunning(handle);
}

int GetProgramExitCode(ProgramHandle handle) {
    return ProcessExitCode(handle);
}

void CloseProgramHandle(ProgramHandle handle) {
    // Neither value names a process, so there is nothing to release.
    if (handle != 0 && handle != PROGRAM_NOT_WATCHED)
        CloseProcessHandle(handle);
}

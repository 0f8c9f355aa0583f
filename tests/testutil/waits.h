// Waiting in the tests for the thing a step needs, with a generous ceiling
// that fails loudly instead of a sleep that guesses how long a step takes.
#pragma once

#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qvtest {

// Polls `ready` every few milliseconds until it is true (true) or `ceilingMs`
// have passed (false).
inline bool WaitUntil(const std::function<bool()> &ready, int ceilingMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The size of the staged file process `pid` is writing in `dir` (an unnamed
// O_TMPFILE file, or a temporary ".qv~" one), or -1 while it holds none.
inline long long StagedFileSize(pid_t pid, const std::string &dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = ::opendir(fds.c_str());
    if (d == nullptr)
        return -1;
    long long size = -1;
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string fd = fds + "/" + e->d_name;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(fd.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const std::string held(target, size_t(n));
        if (held.rfind(dir + "/#", 0) != 0 && held.rfind(dir + "/.qv~", 0) != 0)
            continue;
        struct stat st {};
        if (::stat(fd.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > size)
            size = st.st_size;
    }
    ::closedir(d);
    return size;
}

// Waits until child process `pid` is writing a staged file in `dir` that
// has reached `bytes`: true then, the child still running, so that a kill
// lands in the middle of the write. False when the child ended first or
// `ceilingMs` passed; the child is then ended and reaped, its wait status in
// `*status`.
inline bool WaitForStagedFile(pid_t pid, const std::string &dir, long long bytes, int *status,
                              int ceilingMs = 60000) {
    bool ended = false;
    const bool seen = WaitUntil(
        [&] {
            if (::waitpid(pid, status, WNOHANG) == pid) {
                ended = true;
                return true;
            }
            return StagedFileSize(pid, dir) >= bytes;
        },
        ceilingMs);
    if (seen && !ended)
        return true;
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, status, 0);
    }
    return false;
}

} // namespace qvtest

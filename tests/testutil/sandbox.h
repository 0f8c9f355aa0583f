// Small helpers the tests share: a private temporary folder, the environment
// that keeps the program's settings, cache, runtime and temporary files
// inside it, and shell and file shortcuts for checking results with real
// tools.
#pragma once

#include "platform/core/drives.h"
#include "platform/core/locations.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvtest {

// Runs a shell command and returns its standard output without the final
// line ends; `status` receives the command's wait status.
inline std::string Shell(const std::string &cmd, int *status = nullptr) {
    std::string out;
    FILE *f = ::popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    int rc = ::pclose(f);
    if (status)
        *status = rc;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Makes a new private folder /tmp/<prefix>-XXXXXX; "" when that fails.
inline std::string MakeTempDir(const std::string &prefix) {
    std::string tmpl = "/tmp/";
    tmpl += prefix;
    tmpl += "-XXXXXX";
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// Removes a folder made by MakeTempDir with everything in it.
inline void RemoveTree(const std::string &dir) {
    if (!dir.empty())
        (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

// Makes root/name (private) and points the environment variable `var` at it.
inline std::string UseFolder(const char *var, const std::string &root, const std::string &name) {
    std::string path = root + "/" + name;
    ::mkdir(path.c_str(), 0700);
    ::setenv(var, path.c_str(), 1);
    return path;
}

// The settings, cache, runtime and temporary folders become root/config,
// root/cache, root/run and root/tmp (TEMP and TMP, which would win over
// TMPDIR, are removed); then the locations are looked up afresh and the drives
// rescanned.
inline void UsePrivateFolders(const std::string &root) {
    UseFolder("QUORVANE_CONFIG_DIR", root, "config");
    UseFolder("XDG_CACHE_HOME", root, "cache");
    UseFolder("XDG_RUNTIME_DIR", root, "run");
    UseFolder("TMPDIR", root, "tmp");
    ::unsetenv("TEMP");
    ::unsetenv("TMP");
    ResetLocationsForTests();
    RescanDrives();
}

// The settings folder becomes root/config, and root/mountinfo, holding
// `mounts`, stands in for the kernel's mount table; the drives are read again.
inline void UseMountTable(const std::string &root, const std::string &mounts) {
    ::setenv("QUORVANE_CONFIG_DIR", (root + "/config").c_str(), 1);
    WriteFile(root + "/mountinfo", mounts);
    ::setenv("QUORVANE_MOUNTINFO", (root + "/mountinfo").c_str(), 1);
    ResetLocationsForTests();
    RescanDrives();
}

// Removes root and puts the real settings folder and mount table back.
inline void DropMountTable(const std::string &root) {
    RemoveTree(root);
    ::unsetenv("QUORVANE_CONFIG_DIR");
    ::unsetenv("QUORVANE_MOUNTINFO");
    ResetLocationsForTests();
    RescanDrives();
}

// The home folder becomes root/home, its data folder (the Trash lives
// there) root/home/.local/share.
inline void UsePrivateHome(const std::string &root) {
    UseFolder("HOME", root, "home");
    ::setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
}

// Environment variables a test changes freely: Clear() remembers and removes
// them, Restore() puts back what was there.
class SavedEnv {
  public:
    template <class Names> void Clear(const Names &names) {
        for (const char *name : names) {
            const char *old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void Restore() {
        for (const auto &[name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        saved_.clear();
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs `body` in a child process and returns its wait status. The child
// leaves through _exit with what `body` returned (or is killed by it), so
// nothing of the test's own state runs twice.
inline int RunInChild(const std::function<int()> &body) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The exit code RunAsNobody gives when the user cannot be changed (callers
// skip then).
inline constexpr int kCannotChangeUser = 99;

// Runs `body` in a child process as the unprivileged user nobody (group
// nogroup, no supplementary groups): access-denied cases behave there as
// for a user, while the tests themselves run as root. Returns the child's
// exit code, or 128 + the signal that ended it.
inline int RunAsNobody(const std::function<int()> &body) {
    int status = RunInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return kCannotChangeUser;
        return body();
    });
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Kills the calling process the way a user's kill -9 does: no handler, no
// clean-up, open files as they are.
[[noreturn]] inline void KillSelf() {
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// Every regular file below `dir` with its content, by path relative to it
// ("sub/name"); with `withDirs` also every folder ("sub/", empty content).
// Folder links are not entered.
inline void CollectFiles(const std::string &dir, const std::string &rel,
                         std::map<std::string, std::string> &out, bool withDirs = false) {
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (dirent *ent = ::readdir(d)) {
        const std::string n = ent->d_name;
        if (n == "." || n == "..")
            continue;
        struct stat st {};
        const std::string path = dir + "/" + n;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (withDirs)
                out[rel + n + "/"] = "";
            CollectFiles(path, rel + n + "/", out, withDirs);
        } else {
            out[rel + n] = ReadFile(path);
        }
    }
    ::closedir(d);
}
inline std::map<std::string, std::string> FilesBelow(const std::string &dir,
                                                     bool withDirs = false) {
    std::map<std::string, std::string> out;
    CollectFiles(dir, "", out, withDirs);
    return out;
}

} // namespace qvtest

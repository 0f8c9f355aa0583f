// Where the program's files live: the config directory (the old Windows
// directory), the program's own folder, the private temporary folder and the
// cache and runtime folders, after the XDG base directory conventions.
#include "platform/core/locations.h"

#include "platform/core/linuxpath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::string g_configDir; // cached; empty until first use
std::string g_exeDir;

std::string Env(const char *name) {
    const char *v = getenv(name);
    return v ? std::string(v) : std::string();
}

std::string StripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

} // namespace

std::string HomeDir() {
    std::string home = Env("HOME");
    if (!home.empty() && home[0] == '/')
        return StripTrailingSlashes(home);
    if (passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return StripTrailingSlashes(pw->pw_dir);
    return "/";
}

namespace {

// An XDG variable counts only when it holds an absolute path.
std::string XdgBase(const char *var, const char *fallbackBelowHome) {
    std::string v = Env(var);
    if (!v.empty() && v[0] == '/')
        return StripTrailingSlashes(v);
    std::string home = HomeDir();
    return LinuxJoin(home, fallbackBelowHome);
}

// Creates a folder and its missing parents; new folders get `mode`.
bool MakeDirs(const std::string &path, mode_t mode) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string parent = LinuxParentOf(path);
    if (parent != path && !MakeDirs(parent, mode))
        return false;
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

// A folder only this user may use: made with mode 0700 when missing; when it
// exists it must be a real folder (no symbolic link) owned by this user, and
// its mode is narrowed to 0700. Returns false when that cannot be had.
bool PrivateDir(const std::string &path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

// TEMP, TMP, TMPDIR or /tmp: the first that names an existing folder.
std::string TempBase() {
    for (const char *var : {"TEMP", "TMP", "TMPDIR"}) {
        std::string v = Env(var);
        struct stat st;
        if (!v.empty() && v[0] == '/' && stat(v.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return StripTrailingSlashes(v);
    }
    return "/tmp";
}

// Names from the program may use backslashes between folders ("language\x.lng").
std::string LinuxRelative(std::string name) {
    for (char &c : name)
        if (c == '\\')
            c = '/';
    while (!name.empty() && name.front() == '/')
        name.erase(name.begin());
    return name;
}

bool Exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

} // namespace

std::string ConfigDir() {
    std::lock_guard lock(g_mutex);
    if (!g_configDir.empty())
        return g_configDir;
    std::string dir = Env("QUORVANE_CONFIG_DIR");
    if (!dir.empty() && dir[0] == '/')
        dir = StripTrailingSlashes(dir);
    else
        dir = XdgBase("XDG_CONFIG_HOME", ".config") + "/quorvane";
    // Settings may hold connection data: a new folder is private.
    MakeDirs(dir, 0700);
    g_configDir = dir;
    return dir;
}

namespace {

// The running executable's Linux path; empty when unknown.
std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

} // namespace

std::string ExecutableDir() {
    std::lock_guard lock(g_mutex);
    if (!g_exeDir.empty())
        return g_exeDir;
    std::string exe = ExecutablePath();
    if (exe.empty())
        return ".";
    g_exeDir = LinuxParentOf(exe);
    return g_exeDir;
}

std::string ExecutableFileName() {
    return LinuxLeafOf(ExecutablePath());
}

std::string FindBesideProgram(const std::string &name) {
    std::string rel = LinuxRelative(name);
    std::string inConfig = LinuxJoin(ConfigDir(), rel);
    if (Exists(inConfig))
        return inConfig;
    std::string exeDir = ExecutableDir();
    std::string beside = LinuxJoin(exeDir, rel);
    if (Exists(beside))
        return beside;
    // An installed program: <prefix>/bin/qorvan16 reads <prefix>/share/quorvane.
    if (exeDir.size() > 4 && exeDir.compare(exeDir.size() - 4, 4, "/bin") == 0) {
        std::string shared = exeDir.substr(0, exeDir.size() - 4) + "/share/quorvane/" + rel;
        if (Exists(shared))
            return shared;
    }
    return inConfig;
}

std::string WritableBesideProgram(const std::string &name) {
    return LinuxJoin(ConfigDir(), LinuxRelative(name));
}

std::string PrivateTempDir() {
    std::string dir = LinuxJoin(TempBase(), "quorvane-" + std::to_string(geteuid()));
    return PrivateDir(dir) ? dir : std::string();
}

std::string CacheDir() {
    std::string dir = XdgBase("XDG_CACHE_HOME", ".cache") + "/quorvane";
    return MakeDirs(dir, 0700) ? dir : std::string();
}

std::string RuntimeDir() {
    std::string base = Env("XDG_RUNTIME_DIR");
    struct stat st;
    if (!base.empty() && base[0] == '/' && stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string dir = LinuxJoin(StripTrailingSlashes(base), "quorvane");
        if (PrivateDir(dir))
            return dir;
    }
    std::string dir = LinuxJoin(TempBase(), "quorvane-" + std::to_string(geteuid()) + "-run");
    return PrivateDir(dir) ? dir : std::string();
}

void ResetLocationsForTests() {
    std::lock_guard lock(g_mutex);
    g_configDir.clear();
    g_exeDir.clear();
}

std::string CurrentUserName() {
    passwd pw{};
    passwd *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return found->pw_name;
    return std::to_string(getuid());
}

// Starting programs with posix_spawn and watching them end (see spawn.h).
#include "platform/core/spawn.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts programs and gives each one a detached thread that waits for its end and publishes the
// result in a shared record. SpawnProgram resolves the program, builds its arguments and
// environment, spawns it, and enters the record in a mutex-guarded table when a handle is wanted.
// Stopping, waiting and exit codes go through that record, so a handle has to stay open until its
// result has been read. The shell and word-quoting functions at the end use none of this state.
extern char **environ;

namespace {

// One started program. The waiter thread owns a reference until the
// program has been reaped; the table holds one while the handle is open.
struct Child {
    pid_t pid = 0;
    std::atomic<bool> ended{false};
    int status = 0; // wait status, valid once `ended` is set
    // Guards `removeAfter` and also the moment `ended` is set, so a file is either queued before
    // the waiter's cleanup or its owner sees the program as ended.
    std::mutex filesLock;
    std::vector<std::string> removeAfter; // files to remove once reaped
};

// Guards both `table` and `nextHandle`.
std::mutex tableLock;
std::map<ProcessHandle, std::shared_ptr<Child>> table;
ProcessHandle nextHandle = 0x1000;

// Returns a counted reference, so the record outlives the lock and a CloseProcessHandle on another
// thread while the caller still uses it.
std::shared_ptr<Child> Find(ProcessHandle handle) {
    std::lock_guard<std::mutex> g(tableLock);
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

int ResultOf(int err) {
    switch (err) {
    case ENOENT:
        return SPAWN_FILE_NOT_FOUND;
    case ENOTDIR:
        return SPAWN_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return SPAWN_ACCESS_DENIED;
    case ENOEXEC:
        return SPAWN_BAD_FORMAT;
    case ENOMEM:
    // EAGAIN means a process or resource limit was hit, so it is reported like memory shortage.
    case EAGAIN:
        return SPAWN_OUT_OF_MEMORY;
    default:
        return SPAWN_OTHER_ERROR;
    }
}

// RAII for the spawn attributes and file actions.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    // Both structures may own memory released by the destroy calls; a copy would release it twice.
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

} // namespace

int SpawnProgram(const std::vector<std::string> &argv, const std::string &dir, bool watch,
                 ProcessHandle &handle, int *sysErr, const std::vector<std::string> *extraEnv) {
    handle = 0;
    if (sysErr)
        *sysErr = 0;
    if (argv.empty() || argv[0].empty()) {
        if (sysErr)
            *sysErr = ENOENT;
        return SPAWN_FILE_NOT_FOUND;
    }
    if (!dir.empty()) {
        // Checked here: a working folder the child cannot enter would fail
        // with the same errno as a missing program.
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (sysErr)
                *sysErr = errno ? errno : ENOTDIR;
            return SPAWN_PATH_NOT_FOUND;
        }
    }
    SpawnSetup setup;
    // The child starts with default signal handling and nothing blocked,
    // whatever this program has set up for itself.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    // The signal sets above take effect only through these flags; without them posix_spawn ignores
    // both.
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());

    // A bare name is looked up here rather than by posix_spawnp, which would
    // also search relative PATH entries such as ".".
    std::string program = argv[0];
    // A name with "/" is passed on unchanged and resolves after the child's change of folder. A
    // looked-up name comes back absolute, so that change cannot affect it.
    if (program.find('/') == std::string::npos) {
        program = FindProgramOnPath(program);
        if (program.empty()) {
            if (sysErr)
                *sysErr = ENOENT;
            return SPAWN_FILE_NOT_FOUND;
        }
    }
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    // The pointers refer to the caller's strings, which must stay unchanged until posix_spawn
    // returns. The list needs its closing null.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    // The environment: this program's, with the caller's NAME=value entries
    // in place of those of the same name.
    std::vector<char *> env;
    if (extraEnv != nullptr) {
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            for (const std::string &x : *extraEnv) {
                const size_t eq = x.find('=');
                // The comparison includes the "=", so "LANG=C" (eq = 4) compares the five
                // characters "LANG=" and replaces "LANG=de" but leaves "LANGUAGE=de" alone.
                replaced =
                    replaced || (eq != std::string::npos && entry.size() > eq &&
                                 entry.substr(0, eq + 1) == std::string_view(x).substr(0, eq + 1));
            }
            if (!replaced)
                env.push_back(*e);
        }
        for (const std::string &x : *extraEnv)
            env.push_back(const_cast<char *>(x.c_str()));
        env.push_back(nullptr);
    }
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno. The child still sees argv[0]
    // as the caller wrote it, even when `program` is the path found for it.
    int rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, args.data(),
                         extraEnv != nullptr ? env.data() : environ);
    if (rc != 0) {
        if (sysErr)
            *sysErr = rc;
        return ResultOf(rc);
    }

    auto child = std::make_shared<Child>();
    child->pid = pid;
    // The thread holds its own reference, so the program is reaped even when it is not watched or
    // its handle is closed early.
    std::thread([child] {
        int st = 0;
        while (::waitpid(child->pid, &st, 0) < 0 && errno == EINTR) {
        }
        // Stored before the release store of `ended`; a reader that sees the flag with an acquire
        // load also sees this status.
        child->status = st;
        std::lock_guard<std::mutex> g(child->filesLock);
        for (const std::string &f : child->removeAfter) // gone before "ended" shows
            ::unlink(f.c_str());
        child->removeAfter.clear();
        child->ended.store(true, std::memory_order_release);
    }).detach();
    if (watch) {
        std::lock_guard<std::mutex> g(tableLock);
        handle = nextHandle++;
        if (nextHandle < 0x1000) // wrapped after four billion starts
            nextHandle = 0x1000;
        table[handle] = child;
    }
    return SPAWN_STARTED;
}

// Walks PATH from left to right, with a standard list when the variable is unset. An empty PATH
// yields one empty entry, which is skipped, so nothing is found.
std::string FindProgramOnPath(const std::string &name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return "";
    const char *path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (!dir.empty() && dir[0] == '/') { // relative PATH entries are never searched
            std::string full = dir + "/" + name;
            struct stat st;
            // Folders usually carry the execute bit too, so access() alone would accept one that
            // has the program's name.
            if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(full.c_str(), X_OK) == 0)
                return full;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return "";
}

bool StopProcess(ProcessHandle handle) {
    auto child = Find(handle);
    if (!child)
        return false;
    // Asked to end first; a program that does not within two seconds is
    // killed. The waiter thread reaps it, so the pid is still ours while
    // `ended` is not set.
    if (!child->ended.load(std::memory_order_acquire))
        ::kill(child->pid, SIGTERM);
    // 1000 waits of 2 ms make up the two seconds; the loop ends early once the waiter has reaped
    // the program.
    for (int i = 0; i < 1000 && !child->ended.load(std::memory_order_acquire); ++i)
        ::usleep(2000);
    if (!child->ended.load(std::memory_order_acquire))
        ::kill(child->pid, SIGKILL);
    while (!child->ended.load(std::memory_order_acquire))
        ::usleep(2000);
    return true;
}

bool ProcessRunning(ProcessHandle handle) {
    auto child = Find(handle);
    return child && !child->ended.load(std::memory_order_acquire);
}

void WaitForProcess(ProcessHandle handle) {
    auto child = Find(handle);
    while (child && !child->ended.load(std::memory_order_acquire))
        ::usleep(2000);
}

int ProcessExitCode(ProcessHandle handle) {
    auto child = Find(handle);
    if (!child)
        return 0;
    if (!child->ended.load(std::memory_order_acquire))
        return 259;
    // The status may be read only after the check above. A program ended by SIGKILL (9) gives 128
    // + 9 = 137.
    if (WIFEXITED(child->status))
        return WEXITSTATUS(child->status);
    if (WIFSIGNALED(child->status))
        return 128 + WTERMSIG(child->status);
    return 0;
}

bool RemoveFileWhenEnded(ProcessHandle handle, const std::string &path) {
    auto child = Find(handle);
    if (!child)
        return false;
    std::lock_guard<std::mutex> g(child->filesLock);
    // Checked under the lock: while `ended` is unset here, the waiter has yet to go through the
    // list and will find the path.
    if (child->ended.load(std::memory_order_acquire))
        ::unlink(path.c_str());
    else
        child->removeAfter.push_back(path);
    return true;
}

void CloseProcessHandle(ProcessHandle handle) {
    std::lock_guard<std::mutex> g(tableLock);
    table.erase(handle);
}

std::string CommandShell() {
    static const char *const kPosixShells[] = {"sh",   "bash", "dash", "zsh",     "ksh",
                                               "mksh", "ash",  "yash", "busybox", "posh"};
    const char *shell = std::getenv("SHELL");
    if (shell && shell[0] == '/' && ::access(shell, X_OK) == 0) {
        std::string s(shell);
        // Only the last path component is compared, so "/usr/bin/zsh" is tested as "zsh".
        std::string base = s.substr(s.rfind('/') + 1);
        for (const char *known : kPosixShells)
            if (base == known)
                return s;
    }
    return "/bin/sh";
}

std::vector<std::string> ShellCommandArgv(const std::string &text) {
    return {CommandShell(), "-c", text};
}

std::string ShellQuote(std::string_view name) {
    std::string out = "'";
    for (char c : name) {
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// Scans once, with `quoted` for text inside double quotes and `inWord` for a word begun. Quotes
// may start mid-word: a"b c" is the single word ab c. A quote left open runs to the end of the
// text.
std::vector<std::string> SplitCommandWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    word += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            // Setting `inWord` here lets "" produce an empty word, which would otherwise be lost
            // because `word` holds nothing.
            quoted = inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// For example, say "hi" becomes "say ""hi""". An empty word becomes "", since unquoted it would
// vanish when the line is split.
std::string QuoteCommandWord(std::string_view word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(word);
    std::string out = "\"";
    for (char c : word) {
        if (c == '"')
            out += "\"\"";
        else
            out += c;
    }
    out += '"';
    return out;
}

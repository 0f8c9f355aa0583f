// Starting other programs: posix_spawn with an argument vector, a working
// folder and, when asked, a handle to watch the program end. Nothing here
// hands a file name to a shell: each element of the vector reaches the
// program as one argument, exactly as given. Only text the user typed for
// the command interpreter goes to a shell (ShellCommandArgv), and names
// inserted into such text are quoted for it first (ShellQuote).
//
// Every started program is reaped by a small waiter thread of its own, so
// programs nobody watches leave no zombies; the process table below is the
// only state, guarded by a mutex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A handle to a started program that is being watched; 0 = none. Values
// start well above 100 so they never meet the starter's special results.
using ProcessHandle = uint32_t;

// Results of SpawnProgram, in the numbering the program's start messages use
// (a value above 32 is success).
constexpr int SPAWN_STARTED = 33;
constexpr int SPAWN_OUT_OF_MEMORY = 0;
constexpr int SPAWN_FILE_NOT_FOUND = 2;
constexpr int SPAWN_PATH_NOT_FOUND = 3;
constexpr int SPAWN_ACCESS_DENIED = 5;
constexpr int SPAWN_BAD_FORMAT = 11;
constexpr int SPAWN_OTHER_ERROR = 31;

// Starts argv[0] with the arguments argv[1..]. argv[0] without "/" is looked
// up on PATH; with "/" it is taken as a path (relative ones against `dir`,
// like a shell started there would). `dir` (a Linux path, "" = inherit) is
// the program's working folder and must be an existing folder, else
// SPAWN_PATH_NOT_FOUND and nothing starts. With `watch` a handle is entered
// into the process table and returned in `handle` (the caller closes it
// with CloseProcessHandle); without, `handle` is 0. `sysErr` (optional)
// receives the errno of a failure.
// Returns SPAWN_STARTED, SPAWN_FILE_NOT_FOUND (no such program),
// SPAWN_PATH_NOT_FOUND (working folder), SPAWN_ACCESS_DENIED (not
// executable), SPAWN_BAD_FORMAT (no format the system can run),
// SPAWN_OUT_OF_MEMORY or SPAWN_OTHER_ERROR. `extraEnv` (optional) holds
// NAME=value entries the program gets in its environment in place of this
// program's of the same name: the way to hand it a secret, which only the
// same user can read there, unlike a command line.
int SpawnProgram(const std::vector<std::string> &argv, const std::string &dir, bool watch,
                 ProcessHandle &handle, int *sysErr = nullptr,
                 const std::vector<std::string> *extraEnv = nullptr);

// The full path of an executable regular file `name` in the folders of
// PATH (the first one), "" when there is none or `name` holds a "/".
std::string FindProgramOnPath(const std::string &name);

// Ends a watched program: SIGTERM, SIGKILL when it has not ended two
// seconds later; returns once it has ended. False for an unknown handle.
bool StopProcess(ProcessHandle handle);
// True while the watched program runs; false when it has ended or the handle
// is unknown (closed, or never watched).
bool ProcessRunning(ProcessHandle handle);
// Blocks until the program ends (or the handle is unknown). For tests and
// for callers that must not go on before the program is done.
void WaitForProcess(ProcessHandle handle);
// The exit code of an ended program: its exit status, 128 + the signal
// number when a signal ended it, 259 while it still runs (Windows'
// STILL_ACTIVE), 0 for an unknown handle.
int ProcessExitCode(ProcessHandle handle);
// Removes the file `path` (a Linux path) as soon as the watched program has
// ended: at once when it already has, else by the program's waiter thread
// right after reaping it. For files made only for that program (lists of
// names it reads). False for an unknown handle; the file is then left.
bool RemoveFileWhenEnded(ProcessHandle handle, const std::string &path);
// Forgets a handle; the program itself is not touched.
void CloseProcessHandle(ProcessHandle handle);

// The shell that runs text the user typed for the command interpreter:
// $SHELL when it is an absolute path to a shell of the POSIX family (sh,
// bash, dash, zsh, ksh, mksh, ash, yash, busybox), else /bin/sh. Other
// shells (csh, fish) read quotes differently, and ShellQuote's quoting
// must hold for the shell that reads it.
std::string CommandShell();
// {CommandShell(), "-c", text}: the argument vector that hands `text` to
// the command interpreter.
std::vector<std::string> ShellCommandArgv(const std::string &text);
// `name` quoted so that the command shell reads it back as exactly one word
// with exactly these bytes: enclosed in single quotes, a single quote inside
// written as '\''. An empty name gives ''.
std::string ShellQuote(std::string_view name);
// The program's own notation for argument lists in texts (a command's own
// arguments in the settings, an edited parameter line): blanks and tabs
// separate words; double quotes group, and inside them "" stands for one
// double quote. Backslashes and single quotes are plain characters (paths
// in the program's form hold backslashes), and nothing is expanded.
std::vector<std::string> SplitCommandWords(std::string_view text);
// One word in that notation: unchanged when it holds no blank, tab or double
// quote and is not empty, else enclosed in double quotes with each double
// quote doubled. SplitCommandWords reads it back as exactly `word`.
std::string QuoteCommandWord(std::string_view word);

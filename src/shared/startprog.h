// The program starter: starting a program or opening a document, running a
// command line, and watching a started program end. Built on the process
// primitive of platform/core/spawn; paths come in the program's form
// ("c:\dir\prog") or as absolute Linux paths and are converted here.
//
// Arguments always travel as a list: each element reaches the program as one
// argument, exactly as given, and no shell sees a file name. The one way to
// a shell is RunShellCommand, for text the user typed for the command
// interpreter; names inserted into such text go through QuoteForShell.
//
// Start results follow the numbering the start messages use: above 32 is
// success, 0 to 32 an error (0 out of memory, 2 file not found, 3 path not
// found, 5 access denied, 11 bad format, 31 no program for the document).
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Show commands. A started program's window state is its own affair on
// Linux; the values are accepted and passed over.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWMINNOACTIVE = 7;

// Start results beyond the process primitive's.
constexpr int START_OK = 33;
constexpr int START_NO_ASSOCIATION = 31;

// Program handles: 0 when the start failed, 100 when it started without
// the wait flag (nothing to watch), else a watched process.
using ProgramHandle = uint32_t;
constexpr ProgramHandle PROGRAM_NOT_WATCHED = 100;

// Starts `file` with `parameters` in `directory` (program form or Linux
// path; "" = the file system layer's current directory).
// `file` may be
// - an absolute Linux path or a path in the program's form: a regular file
//   the user may execute runs as a program; any other existing file is a
//   document and opens with the program the association table names for
//   `verb` ("open" when `verb` is null or empty), else with xdg-open;
// - a bare name: found on PATH, else taken as a file in `directory`;
// - an address ("scheme:..."): http, https, ftp and mailto go to the
//   desktop's opener, any other scheme gives START_NO_ASSOCIATION.
// `verb` null means "no verb" (the file is started as a program or
// document all the same). Documents get no extra parameters from here.
// With `wait` the program is watched and `handle` gets its handle (close it
// with CloseProgramHandle); without, `handle` is PROGRAM_NOT_WATCHED.
// On failure `handle` is 0 and the result 0 to 32.
int StartProgram(HWND owner, const char *verb, const std::string &file,
                 const std::vector<std::string> &parameters, const std::string &directory, int show,
                 bool wait, ProgramHandle &handle);

// True for the addresses that may be handed to the desktop: http, https and
// ftp URLs and mailto addresses (scheme without regard to case). Links in
// documents and typed addresses open only when this holds.
bool IsOpenableUrl(const std::string &url);

// Runs a command line in the program's own notation (SplitCommandWords of
// platform/core/spawn.h: blanks separate, double quotes group): the first
// word is the program, the other words its arguments, in the file system
// layer's current directory. No shell is involved.
int RunCommandLine(HWND owner, const std::string &commandLine, int show, bool wait,
                   ProgramHandle &handle);

// Hands text the user typed for the command interpreter to the command
// shell ($SHELL -c when it is a POSIX shell, else /bin/sh -c), in
// `directory` ("" = the layer's current directory).
int RunShellCommand(HWND owner, const std::string &text, const std::string &directory, int show,
                    bool wait, ProgramHandle &handle);
// A name (or any text) quoted for RunShellCommand's shell: it reads back as
// one word with exactly these bytes.
std::string QuoteForShell(std::string_view name);

// True while a watched program runs. Windows are not watched here: with
// `isWindow` the handle is a window handle of this program and the answer
// is whether that window still exists.
bool IsProgramRunning(ProgramHandle handle, bool isWindow = false);
// The exit code of an ended watched program (0 when it cannot be read,
// 259 while it runs).
int GetProgramExitCode(ProgramHandle handle);
// Forgets a watched program's handle (0 and 100 are accepted and ignored).
void CloseProgramHandle(ProgramHandle handle);

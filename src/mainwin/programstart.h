// The program block: brings the units up in order, refuses a second copy
// when the user wants a single instance, waits a start-up delay, does the
// shell-mode start, creates the main window and runs the message loop.
#pragma once

#include <string>
#include <vector>

// Runs the program; returns the process's exit code (0).
int ProgramStart(int argc, char **argv);

// Set at start when the program is the session's shell (system.ini
// [boot] shell= names it); the close query reads it.
extern bool ShellStartFlag;

// True when [boot] shell= of "system.ini" in the config directory names this
// program: the part after the last "\" or "/" equals the executable's file
// name without regard to case.
bool IsWindowsShell();
// True when another copy of the program has its main window up (this
// process's own window does not count).
bool OtherCopyRunning();
// The shell's start-up duties (shellmode.h); true when the main window is
// to be shown minimised first.
bool RunShellStartup(const std::vector<std::string> &params);
// True once RunShellStartup ran in this process.
bool ShellStartupRan();

// Waits `seconds` while the message queue keeps being served, without
// busy-polling; 0 or less returns at once.
void WaitStartupDelay(int seconds);

// The command interpreter (cm_RunDos): a terminal started in the source
// panel's folder. The program is named by the environment: COMSPEC, else
// TERMINAL, else the system's x-terminal-emulator; it is started from an
// argument list, never through a shell.
#pragma once

#include <string>
#include <vector>

class TQORVANMAIN;

// The terminal's text from the environment (COMSPEC, TERMINAL, else
// "x-terminal-emulator") split into program and arguments, the program found
// as the longest leading part of the text that names a file (so a path with
// blanks needs no quotes). False when there is no such program.
bool TerminalCommand(const std::string &workDirLinux, std::string &program,
                     std::vector<std::string> &arguments);

// cm_RunDos.
void StartCommandInterpreter(TQORVANMAIN &w);

// The argument list that shows `text`, the user's own command, running in
// the terminal: the terminal, "-e" (as x-terminal-emulator and xterm take
// it) and the command shell with the text as its one command. With
// `keepOpen` the window stays once the command has ended and closes on
// Enter after `closeNote`; the text and the note travel as arguments of a
// fixed script, never spliced into it.
std::vector<std::string> TerminalCommandArgv(const std::string &program,
                                             const std::vector<std::string> &arguments,
                                             const std::string &text, bool keepOpen,
                                             const std::string &closeNote);

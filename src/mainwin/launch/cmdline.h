// The command line below the panels: what a typed text asks for. A few
// commands the program does itself (changing the folder or the drive, making
// and removing folders); everything else is the user's own text for the
// command interpreter, run from the source panel's folder. The window's side
// (Enter, the history keys, the texts the keys put on the line) is in
// cmdline.cpp as members of the main window.
#pragma once

#include <string>
#include <string_view>

enum class CommandLineKind {
    Nothing,     // "\\" and "\\\": nothing happens
    ChangeDir,   // cd <folder>
    MakeDir,     // md <folder>, with its missing parents
    RemoveDir,   // rd <folder>
    ChangeDrive, // "x:"
    Shell,       // the text goes to the command interpreter
};

struct CommandLineRequest {
    CommandLineKind kind = CommandLineKind::Nothing;
    std::string argument; // the folder (unquoted, trailing blanks removed) or the drive letter
    std::string text;     // the text without leading blanks
};

// Sorts a typed text. "cd\", "cd.", "md\" and "md." read as if a blank
// followed the two letters; the argument of cd, md and rd loses one pair of
// enclosing quotes (double or single) and its trailing blanks.
CommandLineRequest ParseCommandLine(std::string_view text);

// A path of the program's form as the command interpreter knows it: the
// Linux path of a local path, else the text as it is.
std::string PathForShell(const std::string &programPath);
// A name as one word of the command interpreter: plain names stay as they
// are, anything else is quoted for the shell, so nothing of it is ever read
// as the shell's syntax.
std::string ShellWord(std::string_view name);

// The edit command (F4): the caret file in the user's editor, or with Shift
// a new file asked for by name; and the user's own viewer program for the
// view command. Programs get the file as one argument of an argument list,
// never through a shell.
#pragma once

#include "shared/startprog.h"

#include <string>
#include <vector>

class TQORVANMAIN;

// The program and arguments of a program text from the settings (words as
// SplitCommandWords reads them, each with its environment variables
// expanded) for `file`: a word holding "%1" gets the file in its place,
// else the file is the last argument. False for an empty text or "none".
bool ProgramForFile(const std::string &programText, const std::string &file, std::string &program,
                    std::vector<std::string> &arguments);

// Starts the program text for the file (program form) in the folder; the
// start error is shown over the window. True when it started. With
// `rereadWhenEnded` the panels are read again once the program has ended.
bool RunProgramOnFile(TQORVANMAIN &w, const std::string &programText,
                      const std::string &programPath, const std::string &folder,
                      bool rereadWhenEnded = false);

// Watches a started program (a handle from a start with the wait flag) and
// reads both panels again once it has ended, as a file manager does after
// a command or the editor returns; the handle is closed then. Handles of
// unwatched starts are ignored.
void RereadPanelsWhenEnded(TQORVANMAIN &w, ProgramHandle handle);

// The view command with an outside viewer: the caret file in the viewer
// [Extensions] of the main settings file names for its extension, else in
// the Viewer setting's program. False when that is "none" (the internal
// viewer serves); true when the command is done (or "No files selected!").
bool ViewWithUserViewer(TQORVANMAIN &w, int side);

// F4: the caret file of the source panel in the editor; with Shift a new file.
void EditFile(TQORVANMAIN &w);

// User-defined commands (bar buttons, Start-menu entries, hotlist entries)
// and the small launch helpers around them.
//
// A `BarItem` is the group of keys menu<i>, cmd<i>, param<i>, path<i>,
// iconic<i> (and key<i> in the Start menu) of one section. RunItemCommand
// expands the parameter text against the two panels and then changes a
// panel's folder ("CD"), opens a stored connection ("FTPOPEN"), packs the
// files of a list ("ZIPFROMLIST"), opens the viewer ("CM_LIST ") or starts a
// program through the program starter (shared/startprog.h).
//
// A started program gets its arguments as a list: the parameter text is
// split into words first (blanks separate, double quotes group, as in
// SplitCommandWords), then each word's placeholders are filled in, so a name
// with blanks, quotes or shell characters is one argument and nothing reads
// it as more. Paths reach programs in their Linux form.
#pragma once

#include "platform/core/winmsg.h"

#include <string>
#include <vector>

class TQORVANMAIN;

// What the placeholders of a parameter text stand for. Paths end with the
// separator of their form; names are plain names ("" for ".." or none).
struct ItemPlaceholders {
    std::string sourcePath;      // %P %p
    std::string targetPath;      // %T %t
    std::string caretName;       // %N %n %O %o %E %e
    std::string targetCaretName; // %M %m
    std::string listFile;        // %L %l %F %f %D %d; "" = no list was made
};

// True when `text` holds the two-character placeholder (such as "%N")
// unescaped: its "%" is preceded by an even number of further "%".
bool HasPlaceholder(const std::string &text, const char *placeholder);
// True when any list placeholder (%L %l %F %f %D %d) occurs unescaped.
bool HasListPlaceholder(const std::string &text);
// A list file holds names without their path when %F, %f or %d asks for it.
bool ListWithoutPath(const std::string &text);

// The arguments of a parameter text: words as SplitCommandWords reads them,
// each word's placeholders replaced ("%%" is one "%", an unknown letter
// gives nothing). A word that expands to nothing is dropped unless it was
// quoted. A word that begins with a name placeholder whose name begins
// with "-" gets "./" in front, so no program takes the name for an option.
// With a list placeholder and no list file the result is empty.
std::vector<std::string> ExpandItemParameters(const std::string &params,
                                              const ItemPlaceholders &values);

// Splits a command into program and its own arguments: a quoted program
// ends at its closing quote; otherwise the text before the first " -" or
// " /" followed by a non-blank is tried, then the whole command and its
// prefixes ending before a blank, from the longest; the first one that
// names an existing file (a bare name: on PATH or in `workDir`, a Linux
// path) is the program. None found: the whole command, no arguments.
void SplitItemCommand(const std::string &command, const std::string &workDirLinux,
                      std::string &program, std::vector<std::string> &arguments);

// Writes the list file for the source panel (one line per selected entry,
// else the caret entry; ".." left out; folders end with "/"): full Linux
// paths, or names alone with `withoutPath`. Created exclusively as
// "CMD" plus a unique suffix in the private temporary folder. Returns its
// Linux path; "" when there is nothing to list or it could not be made
// (`failed` tells which).
std::string WriteItemListFile(int side, bool withoutPath, bool &failed);

// Executes item `item` of `section` in `iniFile`; clicked is false when
// files were dropped onto a bar button. Returns the start result of a
// started program, 33 for the internal commands, 0 when nothing ran.
int RunItemCommand(HWND owner, const std::string &iniFile, const std::string &section, int item,
                   bool clicked);

// The verb a file type is started with: "open" when the extension is not
// registered (`registered` false); otherwise the type's default verb when
// that verb exists, else "open" ("Open" when a default was named) when the
// type has it, else its first verb; empty with `registered` false when the
// type has none.
std::string DefaultVerbOf(const std::string &extension, bool &registered);

// The warning for a failed start (results 0 to 31), captioned "Quorvane";
// other results pass silently. Returns `result`.
int ShowStartError(HWND owner, int result);
// As ShowStartError, but 2 and 3 say that the external packer is missing.
int ShowPackerStartError(HWND owner, int result);

// Writes to the main settings file.
// [Buttonbar] Buttonbar, default "default.bar" beside the program.
std::string DefaultBarFile();
// Where the icon cache of a bar file (Linux path) lives: in the cache folder
// ($XDG_CACHE_HOME/quorvane/bars, made on demand), named after the bar
// file's name less its extension and a check value of its whole path, with
// ".br1". Empty when there is no cache folder or no bar file.
std::string BarCacheName(const std::string &barLinuxPath);
std::string DefaultIconLibrary();
// [Configuration] Mainmenu: absolute values as they are, others from the
// "language" folder beside the program; "" when not set.
std::string MainMenuFile();

// Rebuilds the Start menu from [user] of the main settings file.
void BuildStartMenu(TQORVANMAIN &window);

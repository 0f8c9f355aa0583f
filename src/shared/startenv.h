// The start-up environment: facts fixed once per run before any window exists
// and read by every other unit as globals: the system identity, the default
// root, the settings and help file paths, the panels' start directories and
// the start-up delay from the command line, and the floppy captions.
//
// Command line (one argument per list element, as the program receives them):
//   L=<dir>  R=<dir>   start directory of the left / right panel ("x:..." or a
//                      Linux absolute path, which becomes its drive form)
//   I=<file> F=<file>  main / FTP settings file (".\name" is beside the program,
//                      a bare name in the config folder, a Linux path with a
//                      folder in it is taken from the current folder)
//   D=<n>              start-up delay in seconds
//   <dir>              a bare start directory, alternately left and right
//   /N /O -N -O        accepted, no effect
// A value may be quoted ("d:\my dir"); an unquoted one runs to the end of its
// argument, since the arguments arrive already split.
#pragma once

#include <string>
#include <vector>

// Identity: the layer presents itself as Windows NT 4.0 with the new shell.
extern bool IsWinNT;
extern bool IsOS2;
extern bool IsWin31OrLater;
extern bool IsNewShell;
extern bool IsWin95Family;
extern int WinVersion; // major * 256 + minor

extern std::string DefaultRoot;   // root used where a path is missing, "c:\"
extern std::string MainIniPath;   // "QORVAN.INI" unless I= names another
extern std::string FtpIniPath;    // "qvx_ftp.ini" unless F= names another
extern std::string HelpFilePath;  // program folder + "QORVAN.HLP"
extern std::string StartDirLeft;  // empty when not given
extern std::string StartDirRight; // empty when not given
extern int StartDelay;            // seconds; 0 when absent or not a number
extern std::string Floppy35Caption;
extern std::string Floppy525Caption;
extern int CommandLineSwitch; // /N gives -1, /O gives 1; nothing reads it

// Runs the start-up steps in order. `params` are the program's arguments
// without the program name (argv[1] ... argv[argc-1]).
void InitStartEnvironment(const std::vector<std::string> &params);
// Reads the arguments into the globals above (called by InitStartEnvironment).
void ParseCommandLine(const std::vector<std::string> &params);
// A settings file as I= or F= give it, in program form: a Linux absolute path
// converted, a relative one with a folder ("./my.ini", "sub/my.ini") taken from
// `currentDir` (a Linux absolute path) and converted; a bare name, ".\name"
// and any name in program form stay as they are.
std::string SettingsPathFromCommandLine(const std::string &value, const std::string &currentDir);
// Tells through the dialog interface about each settings file named on the
// command line that cannot be read or written (once the dialogs are there).
void ReportUnusableSettingsFiles();
// A path beginning with ".\" (any case) becomes the program's folder followed
// by the rest; any other path is returned unchanged.
std::string ResolveSettingsPath(const std::string &path, const std::string &programPath);
// DefaultRoot: "c:\" unless drive C: cannot be determined or does not exist.
void SetDefaultDrive();
// The rule behind SetDefaultDrive, for a given type of drive C:, program path
// and current directory (all in program form).
std::string ChooseDefaultRoot(int driveTypeC, const std::string &programPath,
                              const std::string &currentDir);
void SetFloppyCaptions();
// The program file in program form ("c:\usr\bin\qorvan16").
std::string ProgramFilePath();
// Exit procedure: empties the texts set at start-up.
void FreeStartupBuffers();

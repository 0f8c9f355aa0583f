// Start-up environment and command line.
#include "shared/startenv.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <charconv>

// These five flags and WinVersion stay false and 0 until InitStartEnvironment sets them, so code
// that runs earlier sees no system identity at all.
bool IsWinNT = false;
bool IsOS2 = false;
bool IsWin31OrLater = false;
bool IsNewShell = false;
bool IsWin95Family = false;
int WinVersion = 0;

// The start values of the settings names, the delay and the switch are repeated in
// InitStartEnvironment, which sets them again on each call; change both places together.
std::string DefaultRoot = "c:\\";
std::string MainIniPath = "QORVAN.INI";
std::string FtpIniPath = "qvx_ftp.ini";
std::string HelpFilePath;
std::string StartDirLeft;
std::string StartDirRight;
int StartDelay = 0;
std::string Floppy35Caption;
std::string Floppy525Caption;
int CommandLineSwitch = 0;

namespace {

constexpr const char *kCaption = "Quorvane";

// A Linux absolute path handed over on the command line takes its drive form.
std::string ToProgramForm(std::string value) {
    InputPathToProgram(value);
    return value;
}

// Settings files named by I= and F=; only those are checked at start.
bool mainIniGiven = false;
bool ftpIniGiven = false;

std::string CurrentLinuxDir() {
    return FsCurrentDir();
}

// Reads a value that starts at `pos`: up to the next '"' when it begins with
// one, else to the end of the argument. `next` is where scanning goes on.
std::string ReadValue(const std::string &arg, size_t pos, size_t &next) {
    if (pos < arg.size() && arg[pos] == '"') {
        size_t close = ScanChar(std::string_view(arg).substr(pos + 1), '"');
        if (close == std::string::npos) {
            next = arg.size();
            return arg.substr(pos + 1);
        }
        next = pos + 1 + close + 1;
        return arg.substr(pos + 1, close);
    }
    next = arg.size();
    return arg.substr(pos);
}

// The whole value as a decimal integer (optional sign), else nothing.
bool ParseWholeInt(const std::string &value, int &out) {
    const char *b = value.data(), *e = b + value.size();
    if (b != e && *b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && b != e;
}

bool IsSwitchLetter(char c) {
    return c == 'N' || c == 'n' || c == 'O' || c == 'o';
}

} // namespace

void ParseCommandLine(const std::vector<std::string> &params) {
    // The panel that the next bare directory goes to. It flips after each bare one, and L= or R=
    // points it at the other panel: after L=c:\a a bare d:\b lands on the right.
    bool nextLeft = true;
    auto placeBare = [&](const std::string &dir) {
        if (dir.empty())
            return;
        (nextLeft ? StartDirLeft : StartDirRight) = dir;
        nextLeft = !nextLeft;
    };
    for (const std::string &arg : params) {
        size_t n = arg.size();
        // A slash opens both a switch and a Linux path, so just the exact two-character forms such
        // as /N count as switches here. Anything else that begins with a slash is taken whole as
        // one path, blanks included.
        bool isSwitch = n == 2 && (arg[0] == '/' || arg[0] == '-') && IsSwitchLetter(arg[1]);
        if (!isSwitch && n > 0 && arg[0] == '/') {
            placeBare(ToProgramForm(arg));
            continue;
        }
        size_t i = 0;
        // One argument may hold several items, as in -N L=c:\a. Each branch moves i forward, which
        // keeps the loop finite; an unquoted value ends it, because it takes the rest of the
        // argument.
        while (i < n) {
            char c = arg[i];
            if (c == ' ') {
                ++i;
                continue;
            }
            if (c == '/' || c == '-') {
                // The letter must stand alone, followed by a blank or the end, so -name is no
                // switch. Just the dash is consumed here, which also lets -L=c:\a be read as L= on
                // the next round.
                if (i + 1 < n && IsSwitchLetter(arg[i + 1]) && (i + 2 == n || arg[i + 2] == ' '))
                    CommandLineSwitch = (arg[i + 1] == 'N' || arg[i + 1] == 'n') ? -1 : 1;
                ++i;
                continue;
            }
            if (i + 1 < n && arg[i + 1] == '=') {
                char key = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
                // The value is read before the key is looked at, so the text of an unknown key is
                // skipped as a whole and not scanned for further items.
                size_t next = n;
                std::string value = ReadValue(arg, i + 2, next);
                switch (key) {
                case 'L':
                case 'R': {
                    std::string dir = ToProgramForm(value);
                    // Checked after conversion, so a Linux path passes in its drive form. A value
                    // without a drive, such as L=sub, changes neither the start directory nor
                    // whose turn is next.
                    if (dir.size() >= 2 && dir[1] == ':') {
                        (key == 'L' ? StartDirLeft : StartDirRight) = dir;
                        nextLeft = key == 'R';
                    }
                    break;
                }
                case 'I':
                    // An empty I= keeps the default name and does not count as given, so no
                    // message about that file follows later.
                    if (!value.empty()) {
                        MainIniPath = SettingsPathFromCommandLine(value, CurrentLinuxDir());
                        mainIniGiven = true;
                    }
                    break;
                case 'F':
                    if (!value.empty()) {
                        FtpIniPath = SettingsPathFromCommandLine(value, CurrentLinuxDir());
                        ftpIniGiven = true;
                    }
                    break;
                case 'D':
                    // The parse may have written a partial number before failing, hence the reset.
                    if (!ParseWholeInt(value, StartDelay))
                        StartDelay = 0;
                    break;
                default:
                    break;
                }
                i = next;
                continue;
            }
            // A drive letter and colon, bare or just after an opening quote. This comes after the
            // test for "=", so L=c:\a is taken as a key first.
            if ((i + 1 < n && arg[i + 1] == ':') || (c == '"' && i + 2 < n && arg[i + 2] == ':')) {
                size_t next = n;
                placeBare(ReadValue(arg, i, next));
                i = next;
                continue;
            }
            ++i; // anything else is stepped over one character at a time
        }
    }
}

// Tested in this order: program form returns untouched, then absolute Linux paths are converted,
// then bare names return untouched. What remains has a folder in it: sub/my.ini with the current
// directory /home/u is joined to /home/u/sub/my.ini and converted. Without an absolute current
// directory it stays as given.
std::string SettingsPathFromCommandLine(const std::string &value, const std::string &currentDir) {
    if (value.empty() || value.find('\\') != std::string::npos ||
        (value.size() >= 2 && value[1] == ':'))
        return value;
    if (value[0] == '/')
        return LinuxToProgram(value);
    if (value.find('/') == std::string::npos || currentDir.empty() || currentDir[0] != '/')
        return value;
    const std::string whole = LinuxNormalize(LinuxJoin(currentDir, value));
    return LinuxToProgram(whole);
}

std::string ResolveSettingsPath(const std::string &path, const std::string &programPath) {
    if (path.size() < 2 || path[0] != '.' || path[1] != '\\')
        return path;
    // Nothing is put between the two parts, so the separator has to come with the folder from
    // DirPartOf.
    return std::string(DirPartOf(programPath)) + path.substr(2);
}

std::string ChooseDefaultRoot(int driveTypeC, const std::string &programPath,
                              const std::string &currentDir) {
    if (driveTypeC != DRIVE_UNKNOWN && driveTypeC != DRIVE_NO_ROOT_DIR)
        return "c:\\";
    std::string root = programPath.substr(0, 3);
    if (IsUncPath(root))
        root = currentDir.substr(0, 3);
    return root;
}

std::string ProgramFilePath() {
    std::string dir = ExecutableDir();
    std::string name = ExecutableFileName();
    std::string path = LinuxToProgram(dir);
    AppendBackslash(path);
    return path + name;
}

void SetDefaultDrive() {
    std::string currentDir;
    if (const std::string cwd = FsCurrentDir(); !cwd.empty())
        currentDir = LinuxToProgram(cwd);
    // Drives count from 0 for A: here, so 2 asks about C:.
    DefaultRoot = ChooseDefaultRoot(DriveType(2), ProgramFilePath(), currentDir);
}

void SetFloppyCaptions() {
    // Texts are UTF-8, which always has the fraction characters.
    Floppy35Caption = "3\u00BD\"";
    Floppy525Caption = "5\u00BC\"";
}

void InitStartEnvironment(const std::vector<std::string> &params) {
    SetDefaultDrive();

    // The layer presents itself as Windows NT 4.0 with the new shell.
    IsWinNT = true;
    IsOS2 = false;
    WinVersion = 0x0400;
    // With major * 256 + minor, 0x0400 is 1024, above both 0x0309 (777) and 0x0359 (857), so both
    // flags come out true. IsWin95Family stays false because IsWinNT is set, which must happen
    // first.
    IsWin31OrLater = WinVersion > 0x0309;
    IsNewShell = WinVersion > 0x0359;
    IsWin95Family = IsNewShell && !IsWinNT;

    SetFloppyCaptions();

    // Everything the command line can change goes back to its default before parsing, so a
    // repeated call does not inherit values from the one before.
    MainIniPath = "QORVAN.INI";
    FtpIniPath = "qvx_ftp.ini";
    mainIniGiven = ftpIniGiven = false;
    StartDirLeft.clear();
    StartDirRight.clear();
    StartDelay = 0;
    CommandLineSwitch = 0;

    ParseCommandLine(params);

    // The critical-error boxes of the original system have no counterpart:
    // errors come back as results here anyway.

    std::string program = ProgramFilePath();
    MainIniPath = ResolveSettingsPath(MainIniPath, program);
    FtpIniPath = ResolveSettingsPath(FtpIniPath, program);
    HelpFilePath = std::string(DirPartOf(program)) + "QORVAN.HLP";
}

void ReportUnusableSettingsFiles() {
    // The entries refer to the globals themselves, so the paths checked are those
    // InitStartEnvironment resolved; call this after it. Each unusable file gets its own message
    // box.
    const struct {
        bool given;
        const std::string &file;
    } files[] = {{mainIniGiven, MainIniPath}, {ftpIniGiven, FtpIniPath}};
    for (const auto &f : files) {
        if (!f.given)
            continue;
        int sysErr = 0;
        const ProfileFileUse use = CheckProfileFile(f.file, sysErr);
        if (use == ProfileFileUse::Usable)
            continue;
        std::string text;
        // A file that has no place can be shown just as it was named; the other two cases show the
        // resolved path and the system's reason.
        if (use == ProfileFileUse::Unplaceable) {
            text = FormatTextV(TextById(texts::kSettingsUnplaceable), f.file);
        } else {
            const int id = use == ProfileFileUse::Unreadable ? texts::kSettingsUnreadable
                                                             : texts::kSettingsUnwritable;
            text = FormatTextV(TextById(id), ResolveProfilePath(f.file), FsSystemText(sysErr));
        }
        MessageBox(0, text, kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
}

// The settings file paths are left set.
void FreeStartupBuffers() {
    HelpFilePath.clear();
    StartDirLeft.clear();
    StartDirRight.clear();
}

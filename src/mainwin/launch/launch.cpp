// User-defined commands and the launch helpers (see launch.h).
#include "panel/panel.h"

#include "mainwin/launch/launch.h"
#include "mainwin/mainsettings.h"
#include "platform/core/ascii.h"

#include "archive/commands/internalzip.h"
#include "mainwin/cmdnames.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/dispatch.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "panel/panelread.h"
#include "platform/core/assoc.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "platform/core/spawn.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/sessionconnect.h"
#include "shared/crcutil.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/shellsvc.h"
#include "shared/startprog.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/ui/lister.h"
#include "viewer/viewerapi.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>

namespace {

constexpr const char *kCaption = "Quorvane";
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;

// A letter after "%" marks a placeholder even when PlaceholderValue has no case for it; such a
// pair, "%x" for instance, expands to nothing. A "%" before a digit or a blank stays in the text
// as it is.
bool IsPlaceholderLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// These letters stand for text taken from an entry's name, which may begin with "-";
// ExpandItemParameters guards such a word. The folder and list letters are not among them.
bool IsNamePlaceholder(char c) {
    return std::string_view("NnOoMmEe").find(c) != std::string_view::npos;
}

// The text before the name's last "." (the whole name without one).
std::string WithoutExtension(const std::string &name) {
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".profile" gives an empty text
    // because its only dot comes first.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The extension comes back without its dot and is empty both for "notes" and for "notes.".
// DefaultVerbOf takes it with or without the dot.
std::string ExtensionOf(const std::string &name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string PlaceholderValue(char c, const ItemPlaceholders &v) {
    switch (c) {
    case 'P':
    case 'p':
        return v.sourcePath;
    case 'T':
        // %T and %t differ only in the drive letter: %T gives the target folder as the panel holds
        // it, while %t turns "c:\work\" into "C:\work\". A Linux path begins with "/" and passes
        // through both unchanged.
        return v.targetPath;
    case 't': {
        std::string t = v.targetPath;
        if (!t.empty() && t[0] >= 'a' && t[0] <= 'z')
            t[0] = char(t[0] - 'a' + 'A');
        return t;
    }
    case 'N':
    case 'n':
        return v.caretName;
    case 'O':
    case 'o':
        return WithoutExtension(v.caretName);
    case 'E':
    case 'e':
        return ExtensionOf(v.caretName);
    case 'M':
    case 'm':
        return v.targetCaretName;
    case 'L':
    case 'l':
    case 'F':
    case 'f':
    case 'D':
    case 'd':
        // The six list letters give the same file name here. Whether the lines in that file carry
        // the folder was settled earlier, when RunItemCommand passed ListWithoutPath's answer to
        // WriteItemListFile.
        return v.listFile;
    default:
        return {};
    }
}

// Only the text is folded to upper case, so the prefix has to be written in capitals. The test for
// bytes from 0x80 up is needed because of the mask: 0xC3 masked with 0x7F is 0x43, which is "C",
// and part of an accented letter would otherwise match.
bool StartsWithNoCase(const std::string &text, const char *prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (UpperAsciiChar(char(static_cast<unsigned char>(text[i]) & 0x7F)) != prefix[i] ||
            static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// A path as settings or the user give it -> Linux path ("" when it has none).
std::string LinuxFormOf(const std::string &path) {
    if (path.empty())
        return {};
    if (path[0] == '/')
        return path;
    std::string linux;
    return FsToLinux(path, linux) ? linux : std::string();
}

std::string Trim(const std::string &text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool IsFolder(const std::string &linuxPath) {
    FsStat st;
    return !linuxPath.empty() && FsStatPath(linuxPath, st) == 0 && st.isDir;
}

// Whether `candidate` names a file to start (the role of FindExecutable).
bool NamesAFile(std::string candidate, const std::string &workDir) {
    if (candidate.size() >= 2 && candidate.front() == '"' && candidate.back() == '"')
        candidate = candidate.substr(1, candidate.size() - 2);
    if (candidate.empty())
        return false;
    std::string path;
    // A bare name is looked for on the search path first and only then in the working folder. With
    // a "/" but no drive or backslash it is relative to the working folder, and the remaining
    // forms go through LinuxFormOf.
    if (candidate.find_first_of("/\\:") == std::string::npos) {
        if (!FindProgramOnPath(candidate).empty())
            return true;
        path = workDir.empty() ? std::string() : workDir + "/" + candidate;
    } else if (candidate[0] != '/' && candidate.find_first_of("\\:") == std::string::npos) {
        path = workDir + "/" + candidate; // relative Linux path
    } else {
        path = LinuxFormOf(candidate);
    }
    FsStat st;
    return !path.empty() && FsStatPath(path, st) == 0 && !st.brokenLink && !st.isDir;
}

// The key of item `item` from its pattern ("cmd%i").
std::string ItemKey(const std::string &pattern, int item) {
    return FormatTextV(pattern, item);
}

// The caret entry's name of a panel ("" for "..", none, or a bad index).
std::string EntryName(int side, int index) {
    // The empty result for ".." does double duty: callers treat it as "no entry to work on", so
    // the parent folder gets neither into a placeholder nor into a list file.
    PanelState &p = Panels[side];
    if (!p.collection || index < 0 || index >= p.collection->Count())
        return {};
    const std::string &name = p.collection->At(index)->GetNameText();
    return name == ".." ? std::string() : name;
}

int FirstSelected(int side) {
    for (int i = 0; i < GetPanelItemCount(side); ++i)
        if (IsPanelItemSelected(side, i))
            return i;
    return -1;
}

// The panel's folder in the program's form, with the tree's folder and "\".
std::string PanelFolder(int side) {
    std::string path = GetPanelPath(side);
    AppendTreeCursorDir(side, path);
    return path;
}

// The same folder as a Linux path ending with "/"; texts without a Linux
// form (connection paths) stay as they are.
std::string PanelFolderLinux(int side) {
    // The closing "/" lets a name be put straight behind the folder, as "%P%N" and the lines of
    // the list file do.
    std::string prog = PanelFolder(side);
    std::string linux = LinuxFormOf(prog);
    if (linux.empty())
        return prog;
    if (linux.back() != '/')
        linux += '/';
    return linux;
}

// The hourglass from the start until the starter returns.
class WaitCursor {
  public:
    WaitCursor() {
        // The flag records that this object set the cursor. Qt keeps override cursors on a stack,
        // so restoring without having set one would take away somebody else's; a copy would
        // restore twice, which is why copying is ruled out.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor), on_ = true;
    }
    ~WaitCursor() {
        if (on_)
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

  private:
    bool on_ = false;
};

void Beep(unsigned kind) {
    if (QORVANMAIN)
        QORVANMAIN->Beep(kind);
}

// "CD" items: the panel, its mask and the other panel's folder.
void ChangeDirForItem(HWND owner, std::string arg, const std::string &otherPath) {
    // A tree view cannot take the folder, so the other panel is used when the source panel shows
    // one; with trees on both sides the command only beeps. From here on "side" may therefore
    // differ from SourceSide, and the second path goes to the panel opposite "side".
    int side = SourceSide;
    if (Panels[side].viewMode == ViewTree)
        side = 1 - side;
    if (Panels[side].viewMode == ViewTree) {
        Beep(0);
        return;
    }
    TQORVANMAIN *w = QORVANMAIN;
    // Applies only to a panel that holds a result list and had the brief view before it; it has to
    // run before the new folder is read into that panel.
    auto leaveResultList = [w](int s) {
        if (w && Panels[s].resultListMark != 0 && Panels[s].savedViewMode == ViewBrief)
            w->SetBriefView(s, true);
    };
    leaveResultList(side);
    arg = Trim(arg);
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
        arg = arg.substr(1, arg.size() - 2);
    if (!arg.empty() && arg[0] == '/')
        arg = LinuxToProgram(arg);

    PanelState &p = Panels[side];
    size_t sep = arg.find_last_of('\\');
    std::string last = sep == std::string::npos ? arg : arg.substr(sep + 1);
    // A last part with "*" or "?" is a mask and is cut off the path. "c:\docs\*.txt" sets the mask
    // "*.txt" and leaves "c:\docs\" to be read below. "*.txt" alone leaves nothing to read, so the
    // refresh message makes the panel show the new mask.
    if (last.find_first_of("*?") != std::string::npos) {
        p.mask = last;
        if (last != "*.*") {
            p.userMask = last;
            p.filter = FilterUser;
        } else {
            p.filter = FilterAll;
        }
        p.storedChecksum = 0;
        if (w)
            w->UpdateMenuMarks();
        bool whole = last.size() == arg.size();
        arg.resize(arg.size() - last.size());
        if (whole)
            SendMessage(owner, UM_REFRESH, WPARAM(RefreshBitOfSide[side]), 0);
    }
    if (StartsWithNoCase(arg, "FTP://") || StartsWithNoCase(arg, "PORT://")) {
        // An open connection to the same host and user takes the address,
        // else a new one opens in the panel; when none can be made, the
        // other panel stays where it is too.
        if (!ReuseConnectionForUrl(owner, arg, side)) {
            if (!OpenConnectionUrl(owner, arg, side))
                return;
            if (w)
                w->BuildConnectionBar();
        }
    } else if (!arg.empty()) {
        std::string path = arg;
        ResolvePanelPath(path, GetPanelPath(side), side);
        ReadPanelDirectory(path, p.mask, side, false);
    }
    std::string other = Trim(otherPath);
    // The second folder comes from the item's path key. It may be written with or without a
    // leading "CD ", and is skipped when the opposite panel shows a tree. That panel keeps its own
    // mask.
    if (!other.empty() && Panels[1 - side].viewMode != ViewTree) {
        if (StartsWithNoCase(other, "CD "))
            other = Trim(other.substr(3));
        if (other[0] == '/')
            other = LinuxToProgram(other);
        leaveResultList(1 - side);
        ResolvePanelPath(other, GetPanelPath(1 - side), 1 - side);
        ReadPanelDirectory(other, Panels[1 - side].mask, 1 - side, false);
    }
}

int ShowStartErrorWith(HWND owner, int result, bool packer) {
    // Start results follow the ShellExecute convention: 0 to 31 are errors, larger values mean
    // success. Values outside the error range return without a message, and the result is handed
    // back unchanged so that a caller can pass it on. For a packer, codes 2 and 3 share one
    // message.
    if (result < 0 || result > 31)
        return result;
    const bool missing = result == 2 || result == 3;
    const int id = packer && missing              ? texts::kPackerMissing
                   : result == 0                  ? texts::kNoMemory
                   : result == 2                  ? texts::kFileNotFound
                   : result == 3                  ? texts::kPathNotFound
                   : result == 10 || result == 15 ? texts::kWrongVersion
                   : result >= 11 && result <= 14 ? texts::kUnknownFormat
                                                  : texts::kCannotRun;
    MessageBox(owner, TextById(id), kCaption, MB_ICONWARNING);
    return result;
}

} // namespace

// Only the second character of the placeholder is compared, and its case matters. In "%%N" the
// pair "%%" is stepped over as a whole, so the "N" behind it is plain text and "%N" is not found.
bool HasPlaceholder(const std::string &text, const char *placeholder) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (text[i + 1] == placeholder[1])
            return true;
        ++i; // "%%" and any other pair are passed over whole
    }
    return false;
}

bool HasListPlaceholder(const std::string &text) {
    for (const char *p : {"%L", "%l", "%F", "%f", "%D", "%d"})
        if (HasPlaceholder(text, p))
            return true;
    return false;
}

// %F, %f and %d ask for bare names, while %L, %l and %D ask for names with their folder. One run
// writes a single list file, so parameters that hold both kinds get bare names for both.
bool ListWithoutPath(const std::string &text) {
    return HasPlaceholder(text, "%F") || HasPlaceholder(text, "%f") || HasPlaceholder(text, "%d");
}

std::vector<std::string> ExpandItemParameters(const std::string &params,
                                              const ItemPlaceholders &values) {
    std::vector<std::string> out;
    // Without a list file the remaining parameters are dropped too, instead of starting the
    // command with a gap where the list's name belongs. This happens when nothing is selected and
    // the caret is on "..".
    if (values.listFile.empty() && HasListPlaceholder(params))
        return out;
    std::string word;
    bool inWord = false, quoted = false, wasQuoted = false;
    auto flush = [&] {
        // A word that came out empty is kept only if it was written with quotes. So %n without a
        // caret entry leaves no argument behind, while "" in the parameters passes an empty one on
        // purpose.
        if (inWord && (!word.empty() || wasQuoted))
            out.push_back(word);
        word.clear();
        inWord = wasQuoted = false;
    };
    for (size_t i = 0; i < params.size(); ++i) {
        char c = params[i];
        // This test comes before the one for quotes, so placeholders work inside quotes as well. A
        // value is added to the word whole and not scanned again: with the name "b c.txt", the
        // parameters %P%N -x give two arguments, the path with its blank and "-x".
        if (c == '%') {
            inWord = true;
            if (i + 1 >= params.size()) {
                word += '%';
            } else if (params[i + 1] == '%') {
                word += '%';
                ++i;
            } else if (IsPlaceholderLetter(params[i + 1])) {
                char letter = params[++i];
                std::string value = PlaceholderValue(letter, values);
                // A name such as "-rf" at the start of a word would be read as an option by the
                // program, so it becomes "./-rf". Behind %P the word is no longer empty and the
                // name stays as it is.
                if (word.empty() && IsNamePlaceholder(letter) && !value.empty() && value[0] == '-')
                    word = "./";
                word += value;
            } else {
                word += '%';
            }
        } else if (quoted) {
            if (c == '"') {
                // Two quotes in a row inside a quoted part stand for one quote character; a single
                // one ends the quoted part but not the word, which runs on to the next blank.
                if (i + 1 < params.size() && params[i + 1] == '"') {
                    word += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            flush();
        } else if (c == '"') {
            quoted = inWord = wasQuoted = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    flush();
    return out;
}

void SplitItemCommand(const std::string &command, const std::string &workDirLinux,
                      std::string &program, std::vector<std::string> &arguments) {
    arguments.clear();
    if (!command.empty() && command[0] == '"') {
        // A quoted program needs no search on disk: the text between the quotes is the program,
        // the rest its arguments. If the closing quote is absent, everything behind the first one
        // is the program and there are no arguments.
        size_t close = command.find('"', 1);
        program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos)
            arguments = SplitCommandWords(command.substr(close + 1));
        return;
    }
    // An option marks where the arguments begin. For "my tool -x a" the blank before "-x" is the
    // first one followed by "-" or "/", so "my tool" is tested as the program. Only this first
    // place is tried; if no file is found there, the search below takes over.
    for (size_t p = command.find(' '); p != std::string::npos; p = command.find(' ', p + 1)) {
        if (p + 2 < command.size() && (command[p + 1] == '-' || command[p + 1] == '/') &&
            command[p + 2] != ' ') {
            if (NamesAFile(command.substr(0, p), workDirLinux)) {
                program = command.substr(0, p);
                arguments = SplitCommandWords(command.substr(p + 1));
                return;
            }
            break;
        }
    }
    std::string candidate = command;
    // The longest beginning that names a file wins: "my tool a.txt" is tried whole, then as "my
    // tool", then as "my". This way a program whose name holds blanks works without quotes. The
    // added 1 skips the blank between program and arguments.
    while (true) {
        if (NamesAFile(candidate, workDirLinux)) {
            program = candidate;
            if (candidate.size() < command.size())
                arguments = SplitCommandWords(command.substr(candidate.size() + 1));
            return;
        }
        size_t blank = candidate.rfind(' ');
        if (blank == std::string::npos)
            break;
        candidate.resize(blank);
    }
    // Nothing on disk matched, so the whole command counts as the program, without arguments, and
    // the attempt to start it decides.
    program = command;
}

std::string WriteItemListFile(int side, bool withoutPath, bool &failed) {
    failed = false;
    std::vector<int> rows;
    for (int i = 0; i < GetPanelItemCount(side); ++i)
        if (IsPanelItemSelected(side, i) && !EntryName(side, i).empty())
            rows.push_back(i);
    // With nothing selected the entry under the caret is taken. If that has no usable name either,
    // the empty result comes with "failed" still false, which tells the caller that there was
    // nothing to list rather than that writing went wrong.
    if (rows.empty()) {
        int caret = GetPanelCaret(side);
        if (EntryName(side, caret).empty())
            return {};
        rows.push_back(caret);
    }
    std::string folder = PanelFolderLinux(side);
    std::string text;
    for (int i : rows) {
        std::string name = EntryName(side, i);
        if (name.size() > 1 && name.back() == '.')
            name.pop_back();
        text += withoutPath ? name : folder + name;
        // Folders end with "/" so that the reader of the list can tell them from files; each entry
        // takes one line.
        if (Panels[side].collection->At(i)->IsDirectory())
            text += '/';
        text += '\n';
    }
    std::string dir = PrivateTempDir();
    if (dir.empty()) {
        failed = true;
        return {};
    }
    std::random_device rd;
    // Only a name that is already taken is worth another random number; a different error would
    // come back each time and ends the loop. The file returned belongs to the caller, who has to
    // remove it.
    for (int tries = 0; tries < 100; ++tries) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x.tmp", unsigned(rd()));
        std::string path = dir + "/CMD" + suffix;
        int err = 0;
        const FsFd fd = FsCreateRegular(path, true, err);
        if (!fd) {
            if (err == FS_FILE_EXISTS)
                continue;
            break;
        }
        // A list that was written only in part is removed, since a command working from it would
        // silently miss entries.
        if (FsWriteAll(fd.Get(), text.data(), text.size()) != 0) {
            FsRemoveFile(path);
            break;
        }
        return path;
    }
    failed = true;
    return {};
}

int RunItemCommand(HWND owner, const std::string &iniFile, const std::string &section, int item,
                   bool clicked) {
    std::string cmd = ExpandEnvVars(
        GetPrivateProfileString(section, ItemKey(TextById(texts::kBarKeyCmd), item), "", iniFile));
    std::string params =
        GetPrivateProfileString(section, ItemKey(TextById(texts::kBarKeyParam), item), "", iniFile);
    const int side = SourceSide;
    int caret = GetPanelCaret(side);
    // When the item was not clicked, its own parameters are replaced by the source folder and one
    // entry name, so a leading "?" and list placeholders have no effect. The first selected entry
    // takes precedence over the caret.
    if (!clicked) {
        params = HasPlaceholder(params, "%N") ? "%P%N" : "%p%n";
        int first = FirstSelected(side);
        if (first >= 0)
            caret = first;
    }
    cmd = Trim(cmd);
    if (cmd.empty())
        return 0;
    // Entries inside an archive have no path a started program could open, so an item with
    // placeholders is refused; one without "%" may still run.
    if (IsArchivePanel(side) && params.find('%') != std::string::npos) {
        Beep(MB_ICONWARNING);
        MessageBox(owner, TextById(texts::kNotForPackedFiles), kCaption, MB_ICONWARNING);
        return 0;
    }
    std::string listFile;
    if (HasListPlaceholder(params)) {
        bool failed = false;
        listFile = WriteItemListFile(side, ListWithoutPath(params), failed);
        if (failed) {
            Beep(MB_ICONHAND);
            return 0;
        }
    }
    // From here on each way out before the program start has to call this, or the list file stays
    // on disk. Clearing the name makes a second call harmless.
    auto dropList = [&listFile] {
        if (!listFile.empty())
            FsRemoveFile(listFile);
        listFile.clear();
    };
    std::string path = ExpandEnvVars(
        GetPrivateProfileString(section, ItemKey(TextById(texts::kBarKeyPath), item), "", iniFile));
    int iconic =
        GetPrivateProfileInt(section, ItemKey(TextById(texts::kBarKeyIconic), item), 0, iniFile);

    bool ask = !params.empty() && params[0] == '?';
    if (ask)
        params.erase(0, 1);

    enum { Cd, FtpOpen, ZipFromList, List, Program } kind = Program;
    // "CD" must stand alone or be followed by a blank, so that a program such as "cdplay" is not
    // taken for it.
    if (StartsWithNoCase(cmd, "CD") && (cmd.size() == 2 || cmd[2] == ' '))
        kind = Cd;
    else if (StartsWithNoCase(cmd, "FTPOPEN"))
        kind = FtpOpen;
    else if (StartsWithNoCase(cmd, "ZIPFROMLIST"))
        kind = ZipFromList;
    else if (StartsWithNoCase(cmd, "CM_LIST ") && cmd.size() >= 9)
        kind = List;

    // Internal commands read program paths; started programs Linux paths.
    ItemPlaceholders values;
    values.caretName = EntryName(side, caret);
    values.targetCaretName = EntryName(1 - side, GetPanelCaret(1 - side));
    if (kind == Program) {
        values.sourcePath = PanelFolderLinux(side);
        values.targetPath = PanelFolderLinux(1 - side);
        values.listFile = listFile;
    } else {
        values.sourcePath = PanelFolder(side);
        values.targetPath = PanelFolder(1 - side);
        values.listFile = listFile.empty() ? std::string() : LinuxToProgram(listFile);
    }
    std::vector<std::string> words = ExpandItemParameters(params, values);

    if (ask) {
        DialogRequest req;
        req.kind = DialogKind::Input;
        req.owner = owner;
        req.caption = kCaption;
        req.text = TextById(texts::kCommandLineParameters);
        req.formName = "InputLinePlain";
        // The words are quoted again for the input line and split again after the dialog, so a
        // path with blanks that the user leaves alone remains one argument.
        for (const std::string &w : words)
            req.input += (req.input.empty() ? "" : " ") + QuoteCommandWord(w);
        if (AskDialog(req) != IDOK) {
            dropList();
            return 0;
        }
        words = SplitCommandWords(req.input);
    }
    auto joined = [&words] {
        std::string text;
        for (const std::string &w : words)
            text += (text.empty() ? "" : " ") + w;
        return text;
    };

    switch (kind) {
    case Cd: {
        std::string arg = cmd.size() > 3 ? cmd.substr(3) : std::string();
        if (!words.empty())
            arg += " " + joined();
        ChangeDirForItem(owner, arg, path);
        dropList();
        return START_OK;
    }
    case FtpOpen: {
        // "FTPOPEN name": the stored session opens in the source panel; the
        // parameters continue the name (after a blank when the command
        // names none itself).
        std::string text = cmd.size() == 7 ? cmd + " " : cmd;
        // "FTPOPEN" has 7 characters, so the blank added above makes position 8 valid even without
        // a name. The parameters follow with no blank between: "FTPOPEN work" with the parameter
        // "-2" looks for the session "work-2".
        std::string name = Trim(text.substr(8) + joined());
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        dropList();
        if (OpenStoredConnection(owner, name, side) && QORVANMAIN)
            QORVANMAIN->BuildConnectionBar();
        return START_OK;
    }
    case ZipFromList:
        if (!words.empty()) {
            // The parameters name the list, the rest of the command the
            // archive (relative to the source panel's folder, or a Linux path).
            std::string archive = Trim(cmd.substr(std::min<size_t>(cmd.size(), 12)));
            UnquoteText(archive);
            if (archive.empty() || !InputPathToProgram(archive))
                ShowStartError(owner, 2);
            else
                ::ZipFromList(RequestForPanel(owner, side), joined(), archive);
            dropList();
            return START_OK;
        }
        // Without parameters there is no list to pack, and the command is started below like a
        // program.
        break;
    case List: {
        // The file may be written as a Linux path.
        std::string file = cmd.substr(8);
        if (!InputPathToProgram(file)) {
            ShowStartError(owner, 2);
            dropList();
            return START_OK;
        }
        ListerFileList files;
        files.names.push_back(file);
        OpenLister(owner, files);
        dropList();
        return START_OK;
    }
    case Program:
        break;
    }

    // Start a program in W: path<i>, else the source panel's folder.
    std::string work = (path.empty() || path == ".") ? PanelFolder(side) : path;
    std::string workLinux = LinuxFormOf(work);
    if (!IsFolder(workLinux)) {
        unsigned char first =
            work.empty() ? 0 : static_cast<unsigned char>(UpperAsciiChar(work[0]));
        // An empty folder, drives a: and b:, and texts beginning with a character below "A", such
        // as "/", fall back to the root of c:. For other letters the folder found above stays,
        // even though it is not there, and StartProgram is called with it.
        if (first <= 'B')
            workLinux = LinuxFormOf("c:\\");
    }
    if (workLinux.size() > 1 && workLinux.back() == '/')
        workLinux.pop_back();
    std::string program;
    std::vector<std::string> args;
    SplitItemCommand(cmd, workLinux, program, args);
    // Arguments written in the command itself come before those from the parameters.
    args.insert(args.end(), words.begin(), words.end());
    // Only the part behind the last separator is examined, so a dot in a folder name, as in
    // "/opt/x.y/run", is not taken for an extension. Without a separator find_last_of returns
    // npos, and adding 1 wraps to 0, the start of the text.
    std::string ext = ExtensionOf(program.substr(program.find_last_of("/\\") + 1));
    bool registered = false;
    std::string verb = Lower(ext) == "bat" ? "open" : DefaultVerbOf(ext, registered);
    // The iconic key decides the window: 0 normal, positive minimized, negative maximized.
    int show = iconic == 0 ? SW_SHOWNORMAL : iconic > 0 ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED;
    const bool wait = !listFile.empty();
    ProgramHandle handle = 0;
    int rc;
    {
        // The inner block ends the hourglass before ShowStartError can open its message box.
        WaitCursor hourglass;
        rc = StartProgram(owner, verb.c_str(), program, args, workLinux, show, wait, handle);
    }
    ShowStartError(owner, rc);
    if (!listFile.empty()) {
        // The list goes when the program has ended, or now when it did not start.
        if (rc <= 32 || !RemoveFileWhenEnded(handle, listFile))
            FsRemoveFile(listFile);
    }
    CloseProgramHandle(handle);
    return rc;
}

// Finds the verb a document's type starts with, going from the extension to its type and from
// there to the type's shell key. "open" is the answer wherever the association says nothing more
// exact. An empty verb with "registered" false means the extension is known but offers nothing to
// run.
std::string DefaultVerbOf(const std::string &extension, bool &registered) {
    registered = false;
    if (extension.empty())
        return "open";
    std::string key = extension[0] == '.' ? extension : "." + extension;
    if (!AssociationKeyExists(key))
        return "open";
    registered = true;
    std::string type;
    // An extension without a type name may still carry its verbs directly below its own key.
    if (QueryRegistryValue32(HKEY_CLASSES_ROOT, key, "", type) != 0 || type.empty()) {
        if (AssociationKeyExists(key + "\\shell"))
            return "open";
        registered = false;
        return {};
    }
    if (!AssociationKeyExists(type))
        return "open";
    std::string def;
    if (QueryRegistryValue32(HKEY_CLASSES_ROOT, type + "\\shell", "", def) != 0)
        return "open";
    // The default value may list several verbs separated by commas; for "edit,open" the first,
    // "edit", is used if it exists.
    def = def.substr(0, def.find(','));
    if (!def.empty() && AssociationKeyExists(type + "\\shell\\" + def))
        return def;
    if (AssociationKeyExists(type + "\\shell\\open"))
        return def.empty() ? "open" : "Open";
    // With neither the default verb nor "open" present, the first verb the type has is taken.
    std::vector<std::string> verbs = AssociationSubkeys(type + "\\shell");
    if (verbs.empty()) {
        registered = false;
        return {};
    }
    return verbs.front();
}

int ShowStartError(HWND owner, int result) {
    return ShowStartErrorWith(owner, result, false);
}

int ShowPackerStartError(HWND owner, int result) {
    return ShowStartErrorWith(owner, result, true);
}

// "default.bar" beside the program is only the fallback for the setting; environment variables are
// expanded in whichever of the two is used.
std::string DefaultBarFile() {
    std::string def = LinuxToProgram(FindBesideProgram("default.bar"));
    return ExpandEnvVars(ButtonBarFile.ReadWith({}, def));
}

std::string BarCacheName(const std::string &barLinuxPath) {
    if (barLinuxPath.empty())
        return {};
    const std::string base = CacheDir();
    if (base.empty())
        return {};
    const std::string folder = base + "/bars";
    FsMakeDir(folder, 0700); // one that is there already is fine
    std::string leaf = barLinuxPath.substr(barLinuxPath.rfind('/') + 1);
    // A dot in first place does not begin an extension, so a file called ".bar" keeps its name
    // instead of ending up with none.
    const size_t dot = leaf.rfind('.');
    if (dot != std::string::npos && dot > 0)
        leaf.resize(dot);
    // Bars of the same name in two folders get two caches.
    const uint32_t crc = ~UpdateCrc32(barLinuxPath.data(), barLinuxPath.size(), 0xFFFFFFFFu);
    char check[16];
    std::snprintf(check, sizeof check, "-%08x", unsigned(crc));
    // "/home/u/default.bar" becomes "default-", eight hex digits and ".br1". Cutting the name at
    // 100 bytes keeps the result to at most 113, well under the usual limit of 255 for a file
    // name. The checksum covers the full path, so it also separates long names that are cut to the
    // same text.
    return folder + "/" + leaf.substr(0, 100) + check + ".br1";
}

std::string DefaultIconLibrary() {
    return "qvricons.dll";
}

std::string MainMenuFile() {
    std::string value = MainMenuName.Read();
    if (value.empty())
        return {};
    // A drive path, a "\\" path or a Linux path is used as it stands; a bare file name is looked
    // up in the language folder beside the program.
    if ((value.size() >= 2 && value[1] == ':') || value.rfind("\\\\", 0) == 0 || value[0] == '/')
        return value;
    return LinuxToProgram(FindBesideProgram("language\\" + value));
}

namespace {

QMenu *StartMenuOf(TQORVANMAIN &window) {
    // The menu is recognised by its exact caption, ampersand included. If that caption changes,
    // BuildStartMenu finds nothing and returns without doing anything.
    for (QAction *a : window.menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("&Start"))
            return a->menu();
    return nullptr;
}

// key<i>: 1 to 12 Ctrl+Alt+F1 to F12, 13 to 24 with Shift as well.
QKeySequence StartMenuKey(int key) {
    if (key < 1 || key > 24)
        return {};
    Qt::KeyboardModifiers mods = Qt::ControlModifier | Qt::AltModifier;
    if (key > 12)
        mods |= Qt::ShiftModifier;
    // Key 13 gives (13 - 1) % 12 = 0, so F1 with Shift added; key 24 gives 11, so F12. A missing
    // key is read as -1 and was already answered with no shortcut.
    return QKeySequence(QKeyCombination(mods, Qt::Key(Qt::Key_F1 + (key - 1) % 12)));
}

} // namespace

void BuildStartMenu(TQORVANMAIN &window) {
    QMenu *start = StartMenuOf(window);
    if (!start)
        return;
    // Later: the rebuild may run from one of these items' own click.
    for (QAction *a : start->actions()) {
        start->removeAction(a);
        a->deleteLater();
    }
    // Taking a submenu's action out of the menu does not delete the submenu itself, which is a
    // child of the Start menu; without this, submenus would pile up with each rebuild.
    for (QMenu *sub : start->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    const std::string ini = MainSettingsFile();
    // Bit 1 of the setting hides the menu. The old items were removed before this test, so their
    // shortcuts are gone as well.
    if (RestrictInterface.Read() & 1) {
        start->menuAction()->setVisible(false);
        return;
    }
    start->menuAction()->setVisible(true);
    CommandNameTable names;
    LoadCommandNames(CommandNamesFile(), names);
    LoadShortcuts(&names);

    // The last entry is the menu that items are currently added to; the Start menu at the bottom
    // is never taken off.
    std::vector<QMenu *> levels{start};
    int i = 1;
    // Items are numbered from 1 without gaps: the first empty caption ends the menu, and entries
    // behind it are not read.
    for (;; ++i) {
        std::string caption =
            GetPrivateProfileString("user", ItemKey(TextById(texts::kBarKeyMenu), i), "", ini);
        if (caption.empty())
            break;
        QMenu *current = levels.back();
        // The order of the three tests matters, as each caption begins with "-": "--" closes a
        // submenu, "-" alone is a separator, and "-Tools" opens a submenu called "Tools". A "--"
        // with no submenu open is ignored.
        if (caption.rfind("--", 0) == 0) {
            if (levels.size() > 1)
                levels.pop_back();
            continue;
        }
        if (caption == "-") {
            current->addSeparator();
            continue;
        }
        if (caption[0] == '-') {
            QMenu *sub = current->addMenu(QString::fromStdString(caption.substr(1)));
            if (levels.size() < 10) // at most nine open submenus
                levels.push_back(sub);
            continue;
        }
        QAction *a = current->addAction(QString::fromStdString(caption));
        a->setShortcut(
            StartMenuKey(GetPrivateProfileInt("user", "key" + std::to_string(i), -1, ini)));
        a->setShortcutContext(Qt::WindowShortcut);
        int command = ResolveCommand(
            GetPrivateProfileString("user", ItemKey(TextById(texts::kBarKeyCmd), i), "", ini),
            names);
        TQORVANMAIN *w = &window;
        // A positive number is one of the program's own commands and runs directly. Otherwise the
        // item keeps only its index, and RunItemCommand reads its keys from the settings at the
        // click, so the menu has to be rebuilt when items are renumbered.
        if (command > 0) {
            a->setProperty("tag", command);
            QObject::connect(a, &QAction::triggered, w,
                             [w, command] { w->ExecuteCommand(command, 0); });
        } else {
            a->setProperty("tag", 700 + i);
            QObject::connect(a, &QAction::triggered, w, [w, i] {
                RunItemCommand(w->Handle(), MainSettingsFile(), "user", i, true);
            });
        }
    }
    // The counter is still 1 when the user has no items; the separator would then stand at the top
    // with nothing above it.
    if (i > 1)
        start->addSeparator();
    QAction *edit = start->addAction(QString::fromStdString(TextById(texts::kChangeStartMenu)));
    edit->setProperty("tag", int(cm_EditStartMenu));
    QObject::connect(edit, &QAction::triggered, &window,
                     [w = &window] { w->ExecuteCommand(cm_EditStartMenu, 0); });
    QAction *mainMenu = start->addAction(QString::fromStdString(TextById(texts::kChangeMainMenu)));
    mainMenu->setProperty("tag", cm_LanguageConfig2);
    QObject::connect(mainMenu, &QAction::triggered, &window,
                     [w = &window] { w->ExecuteCommand(cm_LanguageConfig2, 0); });
    // The actions of the previous build were given to deleteLater above, so the window needs the
    // new ones for these two commands.
    window.SetMenuItem(cm_EditStartMenu, edit);
    window.SetMenuItem(cm_LanguageConfig2, mainMenu);
}

// Shell services (see shellsvc.h).
#include "shared/shellsvc.h"

#include "platform/core/assoc.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/core/registry.h"
#include "platform/core/spawn.h"
#include "shared/call32.h"
#include "shared/filesys.h"
#include "shared/progpath.h"

#include <QStandardPaths>
#include <QString>

#include <unistd.h>

namespace {

// The numbers that Declare32 gave for the shortcut functions, negative while there is none.
// `declared` is set before the first attempt, so a failed declaration is not repeated on later
// calls.
struct ShortcutCalls {
    bool declared = false;
    int32_t init = -1, done = -1, create = -1;
};
ShortcutCalls scut;

// A path that begins with "/" is taken as a Linux path already and copied; others go through the
// drive table.
bool ToLinux(const std::string &path, std::string &linux) {
    if (!path.empty() && path[0] == '/') {
        linux = path;
        return true;
    }
    return FsToLinux(path, linux);
}

// Only the letters a to z count against it, so digits, an empty text and non-ASCII letters pass as
// upper case.
bool AllUpper(const std::string &text) {
    for (char c : text)
        if (c >= 'a' && c <= 'z')
            return false;
    return true;
}

} // namespace

int QueryRegistryValue32(uint32_t root, const std::string &subkey, const std::string &name,
                         std::string &data) {
    // -1 stands for another root or a key that does not exist, 2 for an existing key without the
    // value asked for.
    if (root != HKEY_CLASSES_ROOT || !AssociationKeyExists(subkey))
        return -1;
    return AssociationValue(subkey, name, data) ? 0 : 2;
}

namespace {

bool AskFile(DialogKind kind, const std::string &start, const std::string &mask,
             const std::string &title, std::string &chosen) {
    DialogRequest req;
    req.kind = kind;
    req.caption = title;
    req.text = mask;
    req.input = start;
    // `chosen` keeps its old content when the dialog is cancelled or returns no name.
    if (AskDialog(req) != IDOK || req.input.empty())
        return false;
    chosen = req.input[0] == '/' ? LinuxToProgram(req.input) : req.input;
    return true;
}

} // namespace

bool ShowOpenDialog(std::string &out, const std::string &mask, const std::string &title, bool) {
    std::string start;
    if (!FsToLinux(GetDriveCurDir(0), start))
        start.clear();
    return AskFile(DialogKind::OpenFile, start, mask, title, out);
}

bool ShowSaveDialog(std::string &path, const std::string &mask, const std::string &title, bool) {
    std::string start;
    if (!path.empty() && !ToLinux(path, start)) {
        // A proposal without a Linux form: its name alone in the current folder.
        std::string dir;
        // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text
        // serves as the name. When the current folder has no Linux form either, the dialog starts
        // without a proposal.
        if (FsToLinux(GetDriveCurDir(0), dir))
            start = dir + "/" + path.substr(path.find_last_of('\\') + 1);
    }
    return AskFile(DialogKind::SaveFile, start, mask, title, path);
}

bool GetSpecialFolder(HWND, std::string &path) {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return false;
    path = LinuxToProgram(desktop.toStdString());
    return !path.empty();
}

// Returns 0 on success, -2 when the bridge or one of its functions is not available, and -1 when a
// name cannot be formed or converted or the creation fails.
int CreateShellShortcut(HWND owner, const std::string &target, const std::string &link) {
    if (!Call32Enabled)
        return -2; // the bridge is not started (nothing is remembered then)
    if (!scut.declared) {
        scut.declared = true;
        scut.init = Declare32("InitOle2@0", "qvscut32", "");
        scut.done = Declare32("DoneOle2@0", "qvscut32", "");
        scut.create = Declare32("CreateShortcut@12", "qvscut32", "ppp");
    }
    if (scut.init < 0 || scut.done < 0 || scut.create < 0)
        return -2;
    std::string linkName = link;
    if (!linkName.empty()) {
        size_t sep = linkName.find_last_of("\\/");
        size_t namePos = sep == std::string::npos ? 0 : sep + 1;
        // The search begins at the file name, so a folder with ".LNK" in its name is left alone.
        // "Readme.LNK" becomes "Readme.lnk", while "README.LNK" stays, its name being all upper
        // case.
        size_t lnk = linkName.find(".LNK", namePos);
        std::string name = linkName.substr(namePos);
        if (lnk != std::string::npos && !AllUpper(name.substr(0, name.find('.'))))
            linkName = linkName.substr(0, lnk) + ".lnk";
    } else {
        std::string desktop;
        if (!GetSpecialFolder(owner, desktop))
            return -1;
        std::string t = target;
        size_t sep = t.find_last_of("\\/");
        // The link is named after the target's last component: "c:\bin\tool" gives "tool.desktop"
        // on the desktop.
        linkName = desktop + "\\" + t.substr(sep == std::string::npos ? 0 : sep + 1) + ".desktop";
    }
    std::string targetLinux, linkLinux;
    // Both paths are converted before the init call, so a failure here leaves nothing to close.
    if (linkName.empty() || !ToLinux(target, targetLinux) || !ToLinux(linkName, linkLinux))
        return -1;
    if (Invoke32(scut.init, {}) == 0)
        return -1;
    intptr_t ok =
        Invoke32(scut.create, {uintptr_t(targetLinux.c_str()), uintptr_t(linkLinux.c_str()),
                               uintptr_t(targetLinux.c_str())});
    // Runs whether or not the link was created, to pair with the successful init call.
    Invoke32(scut.done, {});
    return int(ok) != 0 ? 0 : -1;
}

void ResetShellShortcutsForTests() {
    scut = ShortcutCalls{};
}

// Splits at the last backslash: "c:\d\a.txt" gives "c:\d" and "a.txt", "c:\a.txt" gives "c:\" and
// "a.txt". Without a backslash it fails and leaves both outputs alone.
bool PropertiesRequestBlock(const std::string &path, std::string &folder, std::string &item) {
    size_t sep = path.rfind('\\');
    if (sep == std::string::npos)
        return false;
    folder = path.substr(0, sep);
    if (sep == 2 && path[1] == ':')
        folder += '\\'; // a drive's root keeps its backslash
    item = path.substr(sep + 1);
    return true;
}

namespace {
std::string &PropertiesHelperOverride() {
    static std::string path;
    return path;
}
} // namespace

void SetPropertiesHelperForTests(const std::string &path) {
    PropertiesHelperOverride() = path;
}

bool ShowFileProperties(HWND owner, const std::string &path) {
    // A helper that is already running is used again; otherwise one is started and its window
    // awaited for up to 30 seconds.
    if (!FindWindowRemote(kPropertiesHelperClass, kPropertiesHelperTitle)) {
        std::string helper = PropertiesHelperOverride().empty() ? ExecutableDir() + "/qvprop32"
                                                                : PropertiesHelperOverride();
        ProcessHandle h = 0;
        if (SpawnProgram({helper}, "", false, h) != SPAWN_STARTED) {
            MessageBox(owner, "Program QVPROP32.EXE not found!", helper, MB_OK);
            return false;
        }
        uint32_t start = GetTickCount();
        while (!FindWindowRemote(kPropertiesHelperClass, kPropertiesHelperTitle)) {
            // The unsigned difference stays right when the tick counter wraps around to 0 during
            // the wait.
            if (GetTickCount() - start > 30000)
                return false;
            // Keeps this program's own windows responding while it waits; the pause after it keeps
            // the loop from using the processor all the time.
            ProcessMessages();
            ::usleep(20000);
        }
    }
    // The helper runs apart from the drive table: it gets the folder as a
    // Linux path and the item as the name inside it.
    std::string folder, item, linuxFolder;
    if (!PropertiesRequestBlock(path, folder, item) || !ProgramToLinux(folder, linuxFolder))
        return false;
    // Each '\0' is added as a character and so becomes part of the string; a "\0" literal would
    // add nothing. The helper gets "/tmp", NUL, "a.txt", NUL.
    std::string block = linuxFolder + '\0' + item + '\0';
    LRESULT answer = -1;
    if (!SendCopyDataRemote(kPropertiesHelperClass, kPropertiesHelperTitle, 1, block, &answer))
        return false;
    return answer == 0;
}

void QuitPropertiesHelper(HWND) {
    // The window is looked up first, so nothing is sent when no helper runs. Number 0 with an
    // empty block is the request to quit, where 1 carries a file.
    if (FindWindowRemote(kPropertiesHelperClass, kPropertiesHelperTitle))
        SendCopyDataRemote(kPropertiesHelperClass, kPropertiesHelperTitle, 0, std::string());
}

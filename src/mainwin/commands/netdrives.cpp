// Network drives (see netdrives.h).
#include "mainwin/commands/netdrives.h"

#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/spawn.h"
#include "shared/progpath.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QApplication>
#include <QThread>

namespace {

// Timer 7 rechecks the drives a second after a connect or disconnect.
constexpr unsigned kDriveRecheckTimer = 7;

void Tell(TQORVANMAIN &w, const std::string &text) {
    MessageBox(w.Handle(), text, "Quorvane", MB_OK | MB_ICONHAND);
}

// Runs gio and tells what went wrong; true when it succeeded.
bool GioSays(TQORVANMAIN &w, const std::vector<std::string> &arguments, const std::string &what) {
    // Negative codes are RunGio's own and say that gio never ran. Other nonzero codes come from
    // gio itself and are shown together with `what`, the address or folder it was working on.
    const int code = RunGio(arguments);
    if (code == 0)
        return true;
    if (code == -1)
        Tell(w, TextById(texts::kNoGio));
    else if (code == -2)
        Tell(w, TextById(texts::kGioNotStarted));
    else
        Tell(w, FormatTextV(TextById(texts::kGioFailed), code, what.c_str()));
    return false;
}

} // namespace

int RunGio(const std::vector<std::string> &arguments) {
    const std::string gio = FindProgramOnPath("gio");
    if (gio.empty())
        return -1;
    // gio's full path is argv[0] and each argument stays a separate element, so spaces in an
    // address or folder need no quoting here.
    std::vector<std::string> argv{gio};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessHandle handle = 0;
    // A start that gives no handle counts as a failure too, since the loop below would have
    // nothing to wait on.
    if (SpawnProgram(argv, "", true, handle) != SPAWN_STARTED || handle == 0)
        return -2;
    while (ProcessRunning(handle)) {
        // Repaints and timers go on while gio works, but key presses and clicks are held back, so
        // the user cannot start a second command while this one is still waiting.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(10);
    }
    const int code = ProcessExitCode(handle);
    CloseProcessHandle(handle);
    return code;
}

void ConnectNetDrive(TQORVANMAIN &w) {
    DialogRequest ask;
    ask.kind = DialogKind::Input;
    ask.owner = w.Handle();
    ask.caption = TextById(texts::kConnectCaption);
    ask.text = TextById(texts::kConnectPrompt);
    if (AskDialog(ask) != 1)
        return;
    std::string address = ask.input;
    // Only spaces are cut, at both ends. An input of nothing but spaces becomes empty and ends the
    // command without a message.
    while (!address.empty() && address.back() == ' ')
        address.pop_back();
    while (!address.empty() && address.front() == ' ')
        address.erase(0, 1);
    if (address.empty())
        return;
    // The address is one argument; "--" keeps one beginning with "-" from
    // reading as an option.
    if (GioSays(w, {"mount", "--", address}, address))
        SetTimer(w.Handle(), kDriveRecheckTimer, 1000);
}

void DisconnectNetDrive(TQORVANMAIN &w) {
    const int side = SourceSide;
    const std::string path = GetPanelPath(side);
    const char letter = path.empty() ? 0 : LowerAsciiChar(path[0]);
    // "D:\work" gives 'd' and so drive 3. A path that does not begin with a letter gives -1, which
    // also keeps DriveFolder from being called.
    const int drive = letter >= 'a' && letter <= 'z' ? letter - 'a' : -1;
    const std::string folder = drive >= 0 ? DriveFolder(drive) : std::string();
    // The test for drive < 0 must stand before DriveType, which would otherwise be asked about
    // drive -1.
    if (IsConnectionPanel(side) || drive < 0 || DriveType(drive) != DRIVE_REMOTE ||
        folder.empty()) {
        Tell(w, FormatTextV(TextById(texts::kNotNetworkDrive), ShownPath(path).c_str()));
        return;
    }
    if (GioSays(w, {"mount", "-u", "--", folder}, folder))
        SetTimer(w.Handle(), kDriveRecheckTimer, 1000);
}

// The flag is ignored: sharing and unsharing both end in the same message.
void ShareDirectory(TQORVANMAIN &w, bool) {
    Tell(w, TextById(texts::kNoSharing));
}

// The program block. Start order: the units (in stage order, see units.h),
// the single-instance test, the start-up delay, the shell-mode start, the
// application's title, the main window, the message loop; at the end the
// units' exit procedures in reverse order.
#include "mainwin/programstart.h"

#include "archive/archive.h"
#include "archive/builtinreaders.h"
#include "archive/commands/uc2dump.h"
#include "mainwin/commands/copystart.h"
#include "mainwin/dialogservices.h"
#include "mainwin/editors/editors.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "mainwin/shellmode.h"
#include "panel/treecache.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "platform/core/registry.h"
#include "platform/core/units.h"
#include "platform/core/winmsg.h"
#include "remote/commands/connectiondrives.h"
#include "remote/connections.h"
#include "shared/call32.h"
#include "shared/crcutil.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/texts.h"
#include "shared/widgets/dialogprovider.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

bool ShellStartFlag = false;

namespace {

// Other copies look for the running one under this class name and the title.
constexpr const char *AppClass = "TApplication";

bool shellStartupRan = false;

// The delay is a 16-bit number of seconds.
constexpr int MaxStartupDelay = 32767;

// The units of the program in start order; each starts once, and the exit
// procedures run in reverse at the end.
void RegisterProgramUnits(const std::vector<std::string> &params) {
    RegisterUnit({"strutil", UnitStage::Strings, InitStrUtil, {}});
    RegisterUnit({"call32", UnitStage::Call32, InitCall32, ExitCall32});
    RegisterUnit({"filesys", UnitStage::FileSystem, DeclareWin32Functions, ExitFileSystem});
    RegisterUnit({"startenv", UnitStage::StartEnv, [params] { InitStartEnvironment(params); },
                  FreeStartupBuffers});
    // Every question of the program goes to its own dialogs from here on.
    RegisterUnit({"dialogs", UnitStage::UiBase, InstallWidgetsDialogs, {}});
    RegisterUnit({"settingscheck", UnitStage::UiBase, ReportUnusableSettingsFiles, {}});
    RegisterUnit({"treecache", UnitStage::TreeCache, InitTreeCache, FreeTreeCacheQueues});
    RegisterUnit(LanguageUnit());
    RegisterUnit({"crcutil", UnitStage::IconsCrcArchive, InitCrcTable, {}});
    RegisterUnit({"archive", UnitStage::IconsCrcArchive,
                  [] {
                      RegisterBuiltinArchiveReaders();
                      InstallUc2Dump();
                      InitArchiveBinding();
                  },
                  UnregisterBuiltinArchiveReaders});
    RegisterUnit(
        {"connections", UnitStage::Transports, InstallConnectionDrives, CloseAllConnections});
    RegisterUnit({"copyengine", UnitStage::MainWindow, InstallCopyEngineHooks, {}});
    RegisterUnit({"dlgservices", UnitStage::MainWindow, InstallDialogServices, {}});
    RegisterUnit({"editors", UnitStage::MainWindow, InstallEditorHooks, RemoveEditorHooks});
    RegisterUnit({"mainwin", UnitStage::MainWindow, [] { ProcessMessages(); }, {}});
    RegisterUnit({"mainutil", UnitStage::MainUtil, MainUtilStart, MainUtilExit});
}

} // namespace

bool IsWindowsShell() {
    const std::string shell = SystemShell.Read();
    const std::string own = ExecutableFileName();
    return !shell.empty() && !own.empty() && EqualNoCaseAscii(LastComponentOf(shell), own);
}

bool OtherCopyRunning() {
    return FindOtherWindowRemote(AppClass, ProgramTitle);
}

bool RunShellStartup(const std::vector<std::string> &params) {
    shellStartupRan = true;
    return RunShellStartupItems(params);
}

bool ShellStartupRan() {
    return shellStartupRan;
}

void WaitStartupDelay(int seconds) {
    if (seconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::min(seconds, MaxStartupDelay) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

int ProgramStart(int argc, char **argv) {
    // Tests run the program block inside their own application object.
    std::unique_ptr<QApplication> app;
    if (QCoreApplication::instance() == nullptr)
        app = std::make_unique<QApplication>(argc, argv);

    // What one run learns starts afresh with it.
    shellStartupRan = false;
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i)
        params.emplace_back(argv[i]);
    RegisterProgramUnits(params);
    StartUnits();

    // Single instance. The lock makes "look for a running copy" and "become
    // the running copy" one step, so two copies started together cannot both
    // become first: it is held until our window can be found.
    InstanceLock lock;
    if (OnlyOnce.Read()) {
        lock.Acquire();
        if (FindWindowRemote(AppClass, ProgramTitle)) {
            PostMessageRemote(AppClass, ProgramTitle, UM_SECONDINSTANCE, 0, SecondInstanceMagic);
            ExitUnits();
            return 0;
        }
    }

    WaitStartupDelay(StartDelay);

    // The title is set only after these searches, so they can only find
    // another copy, never this one.
    ShellStartFlag = IsWindowsShell();
    bool startMinimized = false;
    if (ShellStartFlag) {
        // Under the lock, so two copies started together cannot both run them.
        lock.Acquire();
        if (!FindWindowRemote(AppClass, ProgramTitle))
            startMinimized = RunShellStartup(params);
    }

    QApplication::setApplicationDisplayName(QString::fromUtf8(ProgramTitle));
    auto window = std::make_unique<TQORVANMAIN>();
    if (startMinimized)
        window->showMinimized();
    else
        window->show();
    PublishWindow(window->Handle(), AppClass, ProgramTitle);
    lock.Release();

    QApplication::exec();

    UnpublishWindow(window->Handle());
    window.reset();
    ExitUnits();
    return 0;
}

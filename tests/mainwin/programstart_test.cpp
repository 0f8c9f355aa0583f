// A real start of the program block inside the test process: unit order,
// exit order, the window, the work-folder clean-up, shell mode, the delay.
#include "mainwin/programstart.h"
#include "shared/startenv.h"

#include "archive/tempdirs.h"
#include "mainwin/mainwin.h"
#include "panel/dirhist.h"
#include "platform/core/profile.h"
#include "platform/core/units.h"
#include "shared/texts.h"
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ProgramRun : public PrivateTree {
  protected:
    // The start options a run took from its command line would otherwise
    // reach the windows of later tests (their settings file, start folders).
    void TearDown() override {
        MainIniPath = "QORVAN.INI";
        FtpIniPath = "qvx_ftp.ini";
        StartDirLeft.clear();
        StartDirRight.clear();
        StartDelay = 0;
        PrivateTree::TearDown();
    }
    // Runs ProgramStart and closes the main window as soon as it is shown.
    int RunOnce(std::vector<std::string> args = {}) {
        TestApp();
        clock_.start();
        // A question of the close (the session's shell asks one) is
        // answered in its real box with Enter, from a timer of its own: the
        // closer's stays blocked while the box runs inside its close.
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                box != nullptr && box->isVisible()) {
                closeQuestions_.push_back(box->text().toStdString());
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        answerer.start(20);
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QORVANMAIN != nullptr && QORVANMAIN->isVisible()) {
                title_ = QORVANMAIN->windowTitle();
                displayName_ = QGuiApplication::applicationDisplayName();
                windowShown_ = true;
                shownAfterMs_ = clock_.elapsed();
                QORVANMAIN->close();
            }
        });
        closer.start(20);
        args.insert(args.begin(), "mainwin_test");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return ProgramStart(static_cast<int>(args.size()), argv.data());
    }
    QString title_, displayName_;
    std::vector<std::string> closeQuestions_;
    bool windowShown_ = false;
    QElapsedTimer clock_;
    qint64 shownAfterMs_ = -1;
};

// Index of `name` in `names`, or -1.
int IndexOf(const std::vector<std::string> &names, const std::string &name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

TEST_F(ProgramRun, UnitsStartInStageOrderAndExitInReverse) {
    ResetUnitsForTests();
    // Probes at several stages: the program's own units must fall in between.
    std::vector<std::string> starts, exits;
    bool exitedAfterWindow = true;
    const std::pair<const char *, UnitStage> probes[] = {
        {"probe-runtime", UnitStage::Runtime},   {"probe-strings", UnitStage::Strings},
        {"probe-startenv", UnitStage::StartEnv}, {"probe-uibase", UnitStage::UiBase},
        {"probe-language", UnitStage::Language}, {"probe-mainwindow", UnitStage::MainWindow},
        {"probe-mainutil", UnitStage::MainUtil},
    };
    for (const auto &[name, stage] : probes) {
        const std::string n = name;
        RegisterUnit({n, stage, [&starts, n] { starts.push_back(n); },
                      [&, n] {
                          exits.push_back(n);
                          exitedAfterWindow = exitedAfterWindow && windowShown_;
                      }});
    }
    // A work folder of an earlier run, to be removed by the last unit.
    fs::create_directories(temp_ + "/$qv3/inner");
    WriteConfig("QORVAN.INI", "[Configuration]\r\nWipeDir=" + GetTempBaseDir() + "$qv3\r\n");

    // The helpers' exit forgets the panels' histories.
    AddDirHistory(0, "c:\\tmp", 0);
    AddDirHistory(1, "c:\\usr", 0);
    ASSERT_NE(GetDirHistoryEntry(1, 0), "");

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_EQ(GetDirHistoryEntry(0, 0), "");
    EXPECT_EQ(GetDirHistoryEntry(1, 0), "");
    const std::vector<std::string> names = StartedUnitNames();
    const std::vector<std::string> expectedOrder = {
        "probe-runtime",  "probe-strings", "strutil",      "call32",           "filesys",
        "probe-startenv", "startenv",      "probe-uibase", "dialogs",          "treecache",
        "probe-language", "Language",      "crcutil",      "probe-mainwindow", "mainwin",
        "probe-mainutil", "mainutil"};
    int last = -1;
    for (const std::string &n : expectedOrder) {
        const int at = IndexOf(names, n);
        EXPECT_GT(at, last) << n << " out of order";
        last = std::max(last, at);
    }
    EXPECT_EQ(starts.size(), std::size(probes));
    std::vector<std::string> reversed(starts.rbegin(), starts.rend());
    EXPECT_EQ(exits, reversed);
    EXPECT_TRUE(exitedAfterWindow);

    EXPECT_TRUE(windowShown_);
    EXPECT_EQ(title_, "Quorvane");
    EXPECT_EQ(displayName_, "Quorvane");
    EXPECT_EQ(QORVANMAIN, nullptr);
    EXPECT_FALSE(fs::exists(temp_ + "/$qv3"));
    EXPECT_EQ(GetPrivateProfileString("Configuration", "WipeDir", "<none>", "QORVAN.INI"),
              "<none>");
    EXPECT_FALSE(ShellStartFlag);
    EXPECT_FALSE(ShellStartupRan());
}

// The kept texts are there once the units have started, in the language of
// the file the settings name.
TEST_F(ProgramRun, KeptTextsAreLoadedAtStart) {
    ResetUnitsForTests();
    const std::string lang = (root_ / "test.lng").string();
    std::ofstream(lang) << "657=\" k frei\"\r\n";
    WriteConfig("QORVAN.INI", "[Configuration]\r\nLanguageIni=" + lang + "\r\n");
    std::string free, of;
    RegisterUnit({"probe",
                  UnitStage::MainWindow,
                  [&] {
                      free = UiString(UI_K_FREE);
                      of = UiString(UI_OF);
                  },
                  {}});
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_EQ(free, " k frei");
    EXPECT_EQ(of, " of ");
}

// "I=sub/my.ini" names a file below the folder the program was started in:
// the settings the closing window saves land there, where crudini finds them,
// and the file of the config folder stays untouched.
TEST_F(ProgramRun, RelativeSettingsFileIsWrittenThere) {
    ResetUnitsForTests();
    const fs::path work = root_ / "work";
    fs::create_directories(work / "sub");
    const fs::path before = fs::current_path();
    fs::current_path(work);
    const int rc = RunOnce({"I=sub/my.ini", "L=" + (root_ / "work").string()});
    fs::current_path(before);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(windowShown_);
    const std::string ini = (work / "sub" / "my.ini").string();
    ASSERT_TRUE(fs::exists(ini));
    const std::string left = qvtest::Shell("crudini --get '" + ini + "' left path 2>&1");
    EXPECT_NE(left.find("work"), std::string::npos) << left;
    EXPECT_FALSE(fs::exists(root_ / "config" / "QORVAN.INI"));
}

TEST_F(ProgramRun, ShellModeRunsTheShellStartup) {
    ResetUnitsForTests();
    WriteConfig("system.ini", "[boot]\r\nshell=c:\\tools\\MAINWIN_TEST\r\n");
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_TRUE(windowShown_);
    EXPECT_TRUE(ShellStartFlag);
    EXPECT_TRUE(ShellStartupRan());
    // As the only copy, the close asked whether the session may end.
    EXPECT_EQ(closeQuestions_, std::vector<std::string>{"This will end your Windows session!"});
}

TEST_F(ProgramRun, StartupDelayFromTheCommandLineComesBeforeTheWindow) {
    ResetUnitsForTests();
    EXPECT_EQ(RunOnce({"D=1"}), 0);
    EXPECT_TRUE(windowShown_);
    EXPECT_GE(shownAfterMs_, 1000);
}

TEST_F(PrivateTree, ShellModeComparesOnlyTheNameWithoutCase) {
    const struct {
        const char *ini;
        bool shell;
    } cases[] = {
        {"[boot]\r\nshell=c:\\tools\\MAINWIN_TEST\r\n", true},
        {"[boot]\r\nshell=mainwin_test\r\n", true},
        {"[boot]\r\nshell=/usr/local/bin/mainwin_test\r\n", true},
        {"[boot]\r\nshell=progman.exe\r\n", false},
        {"[boot]\r\nshell=c:\\mainwin_test\\other\r\n", false},
        {"[boot]\r\nshell=\r\n", false},
        {"[other]\r\nshell=mainwin_test\r\n", false},
    };
    for (const auto &c : cases) {
        WriteConfig("system.ini", c.ini);
        EXPECT_EQ(IsWindowsShell(), c.shell) << c.ini;
    }
    fs::remove(root_ / "config" / "system.ini");
    EXPECT_FALSE(IsWindowsShell());
}

TEST(StartupDelay, WaitsWhileServingMessages) {
    TestApp();
    bool served = false;
    QTimer::singleShot(50, [&served] { served = true; });
    QElapsedTimer clock;
    clock.start();
    WaitStartupDelay(1);
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_TRUE(served);

    for (int none : {0, -5}) {
        clock.restart();
        WaitStartupDelay(none);
        EXPECT_LT(clock.elapsed(), 1000) << none;
    }
}

} // namespace

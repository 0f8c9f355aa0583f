// The installer as a user meets it: the build's own distribution installed
// into a temporary folder in English, German and French through the real
// dialogs (keys and mnemonics), the desktop entries it writes checked by
// desktop-file-validate, the installed program started (a second start gets
// the single-instance answer), and a second installation that asks the
// running program to quit through its channel and keeps its settings.
#include "helpers/setup/setupwin.h"

#include "platform/core/locations.h"
#include "platform/core/registry.h"

#include "testutil/mounts.h"
#include "testutil/sandbox.h"
#include "testutil/waits.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>

namespace setupwin_test {

QApplication &SetupTestApp() {
    static int argc = 1;
    static char name[] = "setupwin_test";
    static char *argv[] = {name, nullptr};
    static auto *app = new QApplication(argc, argv);
    return *app;
}

// Answers the installer's modal windows in order: each step names the
// window (object name) it expects and acts on it with keys.
class Answers {
  public:
    using Act = std::function<void(QWidget *)>;
    void Then(const char *objectName, Act act) { steps_.push_back({objectName, std::move(act)}); }
    void Start() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    bool Done() const { return steps_.empty(); }
    std::vector<std::string> seen; // object name: text of each window answered

  private:
    void Poll() {
        QWidget *w = QApplication::activeModalWidget();
        if (w == nullptr || !w->isVisible() || w == last_ || steps_.empty())
            return;
        if (w->objectName() != steps_.front().first) {
            ADD_FAILURE() << "expected " << steps_.front().first.toStdString() << ", got "
                          << w->objectName().toStdString() << TextOf(w);
            steps_.clear();
            QTest::keyClick(w, Qt::Key_Escape);
            return;
        }
        last_ = w;
        seen.push_back(w->objectName().toStdString() + ": " + TextOf(w));
        std::fprintf(stderr, "answering %s\n", seen.back().c_str());
        Act act = steps_.front().second;
        steps_.pop_front();
        act(w);
    }
    static std::string TextOf(QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            return box->text().toStdString();
        return {};
    }
    std::deque<std::pair<QString, Act>> steps_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

void Press(QWidget *w, Qt::Key key) {
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, key);
}

class SetupWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        SetupTestApp();
        dir_ = qvtest::MakeTempDir("qv-setupwin");
        ASSERT_FALSE(dir_.empty());
        qvtest::UsePrivateFolders(dir_);
        ::mkdir((dir_ + "/home").c_str(), 0755);
        saved_ = {Get("HOME"), Get("XDG_DATA_HOME")};
        setenv("HOME", (dir_ + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ + "/share").c_str(), 1);
        places_ = DefaultSetupPlaces(std::string(QV_BINARY_DIR) + "/dist");
        ASSERT_EQ(::access((places_.installerDir + "/qvsetup.inf").c_str(), R_OK), 0)
            << "the distribution is missing: build the target `distribution`";
    }
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(30000);
        }
        Restore("HOME", saved_[0]);
        Restore("XDG_DATA_HOME", saved_[1]);
        qvtest::RemoveTree(dir_);
        ResetLocationsForTests();
    }
    static std::optional<std::string> Get(const char *name) {
        const char *v = getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void Restore(const char *name, const std::optional<std::string> &v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }

    // The language dialog: `downs` times Down, then Enter; the all-languages
    // question answered with the mnemonic of No.
    static void ChooseLanguage(Answers &a, int downs) {
        a.Then("LANGUAGEDIALOG", [downs](QWidget *w) {
            for (int i = 0; i < downs; ++i)
                Press(w, Qt::Key_Down);
            Press(w, Qt::Key_Return);
        });
        a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_N); });
    }
    static void TypeTarget(Answers &a, const std::string &target) {
        a.Then("MYINPUTDIALOG", [target](QWidget *w) {
            auto *edit = w->findChild<QLineEdit *>();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(target));
            Press(w, Qt::Key_Return);
        });
    }
    int Run(Answers &a) {
        a.Start();
        const int r = RunSetup(places_);
        EXPECT_TRUE(a.Done()) << "not every window came";
        return r;
    }
    void StartProgram(QProcess &p, const std::string &target) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromStdString(target + "/qorvan16"), {});
        ASSERT_TRUE(p.waitForStarted(30000));
    }

    std::string dir_;
    std::vector<std::optional<std::string>> saved_;
    SetupPlaces places_;
    QProcess program_;
};

TEST_F(SetupWindow, InstallsTheBuildsDistributionInEachLanguage) {
    struct Case {
        int downs;
        const char *success;
    } cases[] = {{0, "Installation successful!"},
                 {1, "Installation erfolgreich!"},
                 {2, "Installation complète!"}};
    int n = 0;
    for (const Case &c : cases) {
        const std::string target = dir_ + "/opt " + std::to_string(n++) + "/quorvane";
        Answers a;
        ChooseLanguage(a, c.downs);
        TypeTarget(a, target);
        a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Y); }); // the group
        a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Return); });
        EXPECT_EQ(Run(a), 0);
        ASSERT_FALSE(a.seen.empty());
        EXPECT_NE(a.seen.back().find(c.success), std::string::npos) << a.seen.back();
        for (const char *file : {"qorvan16", "qvprop32", "libqvarjlzh.so", "libqvrzip16.so",
                                 "libqvscut32.so", "qorvan.inc", "qorvan.manifest"}) {
            struct stat st {};
            ASSERT_EQ(::stat((target + "/" + file).c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 06000, 0u) << file;
        }
        struct stat st {};
        ASSERT_EQ(::stat((target + "/qorvan16").c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & 0100);
    }
    // The group: a menu directory entry and the program's entry, valid.
    const auto entries = qvtest::FilesBelow(dir_ + "/share", "");
    ASSERT_FALSE(entries.empty());
    bool program = false, directory = false;
    for (const auto &[rel, text] : entries) {
        if (rel.back() == '/')
            continue; // a folder
        int status = 0;
        const std::string out =
            qvtest::Shell("desktop-file-validate '" + dir_ + "/share/" + rel + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << rel << "\n" << out;
        program |= text.find("Type=Application") != std::string::npos &&
                   text.find("/qorvan16\"") != std::string::npos;
        directory |= text.find("Type=Directory") != std::string::npos;
    }
    EXPECT_TRUE(program);
    EXPECT_TRUE(directory);
}

TEST_F(SetupWindow, ASecondInstallationClosesTheRunningProgramAndKeepsItsSettings) {
    const std::string target = dir_ + "/quorvane";
    {
        Answers a;
        ChooseLanguage(a, 0);
        TypeTarget(a, target);
        a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_N); });
        a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Return); });
        ASSERT_EQ(Run(a), 0);
    }
    const std::string settings = ConfigDir() + "/QORVAN.INI";
    qvtest::WriteFile(settings, "[Configuration]\nonlyonce=1\n");
    // The installed program starts; a second start finds it and ends.
    StartProgram(program_, target);
    ASSERT_TRUE(qvtest::WaitUntil([this] {
        return program_.state() != QProcess::Running ||
               FindWindowRemote("TApplication", "Quorvane");
    }));
    ASSERT_EQ(program_.state(), QProcess::Running)
        << "the installed program ended at its start: " << program_.exitCode() << " "
        << program_.exitStatus();
    QProcess second;
    StartProgram(second, target);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(program_.state(), QProcess::Running);

    Answers a;
    std::string backupSeen, settingsThen, proposed;
    ChooseLanguage(a, 0);
    // The target of the first installation is proposed; Enter takes it.
    a.Then("MYINPUTDIALOG", [&proposed](QWidget *w) {
        proposed = w->findChild<QLineEdit *>()->text().toStdString();
        Press(w, Qt::Key_Return);
    });
    a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Y); });      // the folder exists
    a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Return); }); // OK: close it
    a.Then("SetupBox", [&](QWidget *w) {
        backupSeen = qvtest::ReadFile(ConfigDir() + "/QORVAN0.INI");
        settingsThen = qvtest::ReadFile(ConfigDir() + "/QORVAN.INI");
        Press(w, Qt::Key_N);
    });
    a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Return); });
    EXPECT_EQ(Run(a), 0);
    EXPECT_EQ(proposed, target);
    EXPECT_NE(qvtest::ReadFile(ConfigDir() + "/qvsetup.ini").find("Dir=" + target),
              std::string::npos);
    ASSERT_GE(a.seen.size(), 5u);
    EXPECT_NE(a.seen[4].find("The program Quorvane is already running"), std::string::npos)
        << a.seen[4];
    // The settings are as the closed program left them; their backup was
    // identical to them after the installation and is gone again
    // (setupinstall_test shows the backups themselves).
    EXPECT_NE(settingsThen.find("onlyonce=1"), std::string::npos) << settingsThen;
    EXPECT_EQ(backupSeen, "");
    EXPECT_EQ(qvtest::ReadFile(settings), settingsThen);
    // The program went because it was asked to, not killed.
    ASSERT_TRUE(program_.state() == QProcess::NotRunning || program_.waitForFinished(60000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(FindWindowRemote("TApplication", "Quorvane"));
}

// The installer's window process killed with SIGKILL while it installs:
// every file in the target is complete under its name or not there (a
// temporary ".qv~" name may stay, to be swept).
// The test program runs the installer's windows again in a child process
// (with the environment below), answers its target dialog, and is killed
// once some files have arrived.
TEST_F(SetupWindow, KilledMidwayEachFileIsWholeOrAbsent) {
    if (const char *target = getenv("QV_SETUPWIN_KILL_TARGET")) {
        // The parent removes this copy's own folder after the kill.
        qvtest::WriteFile(getenv("QV_SETUPWIN_KILL_NOTE"), dir_);
        places_.installerDir = getenv("QV_SETUPWIN_KILL_DIST");
        Answers a;
        TypeTarget(a, target);
        a.Start();
        RunSetup(places_);
        ADD_FAILURE() << "the installation ended before it was killed";
        return;
    }
    // A distribution of 200 files of 256 KiB of random bytes.
    const std::string dist = dir_ + "/dist", target = dir_ + "/target";
    ::mkdir(dist.c_str(), 0755);
    int status = 0;
    qvtest::Shell("mkdir -p '" + dir_ + "/stage/data' && cd '" + dir_ +
                      "/stage' && for i in $(seq 1 200); do head -c 262144 /dev/urandom > "
                      "data/f$i.bin; done && zip -q -1 -X -D '" +
                      dist + "/big.zip' data/*.bin",
                  &status);
    ASSERT_EQ(status, 0);
    qvtest::WriteFile(dist + "/qvsetup.inf", "[Installation]\nProgram=Killed\n"
                                             "[Destination]\nDir=" +
                                                 target + "\n[install]\n1=big.zip,Z\n");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QV_SETUPWIN_KILL_TARGET", QString::fromStdString(target));
    env.insert("QV_SETUPWIN_KILL_DIST", QString::fromStdString(dist));
    const std::string note = dir_ + "/child-folder";
    env.insert("QV_SETUPWIN_KILL_NOTE", QString::fromStdString(note));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SetupWindow.KilledMidwayEachFileIsWholeOrAbsent"});
    ASSERT_TRUE(child.waitForStarted(30000));
    const auto installed = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(target + "/data", ec))
            n += e.path().filename().string().rfind("f", 0) == 0 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(qvtest::WaitUntil([&] {
        child.waitForFinished(0); // notices an early end
        return installed() >= 5 || child.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(child.state(), QProcess::Running) << "the installer ended before the kill";
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const std::string childFolder = qvtest::ReadFile(note);
    if (childFolder.rfind("/tmp/qv-setupwin-", 0) == 0)
        qvtest::RemoveTree(childFolder);
    const int count = installed();
    EXPECT_GE(count, 5);
    EXPECT_LT(count, 200) << "the kill came after the last file";
    for (const auto &[rel, text] : qvtest::FilesBelow(target, "")) {
        if (rel.back() == '/')
            continue;
        const size_t slash = rel.rfind('/');
        const std::string leaf = rel.substr(slash == std::string::npos ? 0 : slash + 1);
        if (leaf.rfind(".qv~", 0) == 0)
            continue; // a temporary name, never a final one
        ASSERT_EQ(rel.rfind("data/f", 0), 0u) << rel;
        EXPECT_EQ(text, qvtest::ReadFile(dir_ + "/stage/" + rel)) << rel << " is not whole";
    }
}

TEST_F(SetupWindow, WithoutTheSetupInformationFileNothingIsAsked) {
    places_.installerDir = dir_ + "/empty";
    ::mkdir(places_.installerDir.c_str(), 0755);
    Answers a;
    a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Return); });
    EXPECT_EQ(Run(a), 1);
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_NE(a.seen[0].find("Die Setup-Informationsdatei wurde nicht gefunden!"),
              std::string::npos);
}

TEST_F(SetupWindow, CancelInTheLanguageDialogInstallsNothing) {
    Answers a;
    a.Then("LANGUAGEDIALOG", [](QWidget *w) { Press(w, Qt::Key_Escape); });
    EXPECT_EQ(Run(a), 1);
    EXPECT_TRUE(qvtest::FilesBelow(dir_ + "/home", "").empty());
}

// A file of the settings folder that a newer read-only member would replace
// but cannot (the folder is on a read-only mount): the warning box names it,
// the user closes it with Enter, the rest installs and nothing in the
// settings folder changed.
TEST_F(SetupWindow, AFileThatCannotBeReplacedIsNamedInAWarning) {
    const std::string dist = dir_ + "/dist", stage = dir_ + "/stage";
    qvtest::Shell("mkdir -p '" + dist + "' '" + stage + "/system' '" + places_.configDir + "'");
    qvtest::WriteFile(stage + "/system/lib.so", "new lib");
    qvtest::WriteFile(stage + "/system/qorvan.manifest", "version=2.0\n");
    qvtest::WriteFile(stage + "/readme.txt", "readme");
    ASSERT_EQ(::chmod((stage + "/system/lib.so").c_str(), 0444), 0);
    int status = 0;
    qvtest::Shell("cd '" + stage + "' && zip -q -X -D '" + dist +
                      "/lib.zip' system/lib.so system/qorvan.manifest readme.txt",
                  &status);
    ASSERT_EQ(status, 0);
    qvtest::WriteFile(dist + "/qvsetup.inf",
                      "[Installation]\nProgram=Lib\n"
                      "[Languages]\nCount=3\nDefault=1\n1=English\n2=Deutsch,D\n3=Français,F\n"
                      "[LangName]\n0=qvrn_eng\nD=qvrn_deu\nF=qvrn_fra\nlangdir=language\n"
                      "[Destination]\nDir=~/lib\n[install]\n1=lib.zip,Z\n");
    qvtest::WriteFile(places_.configDir + "/lib.so", "old lib");
    qvtest::WriteFile(places_.configDir + "/qorvan.manifest", "version=1.0\n");
    const auto before = qvtest::FilesBelow(places_.configDir, true);
    places_.installerDir = dist;
    // This thread's own mount namespace: nobody else sees the mount.
    std::string why;
    ASSERT_TRUE(qvtest::UsePrivateMounts(&why)) << why;
    const char *config = places_.configDir.c_str();
    ASSERT_EQ(::mount(config, config, nullptr, MS_BIND, nullptr), 0);
    struct Unmount {
        const char *path;
        ~Unmount() { ::umount(path); }
    } unmount{config};
    ASSERT_EQ(::mount(nullptr, config, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    const std::string target = dir_ + "/lib";
    Answers a;
    ChooseLanguage(a, 0);
    TypeTarget(a, target);
    a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Return); }); // the warning
    a.Then("SetupBox", [](QWidget *w) { Press(w, Qt::Key_Return); }); // success
    EXPECT_EQ(Run(a), 0);
    ASSERT_EQ(a.seen.size(), 5u);
    EXPECT_NE(a.seen[3].find("Could not install the file " + places_.configDir + "/lib.so"),
              std::string::npos)
        << a.seen[3];
    EXPECT_NE(a.seen[4].find("Installation successful!"), std::string::npos) << a.seen[4];
    EXPECT_EQ(qvtest::FilesBelow(places_.configDir, true), before);
    EXPECT_EQ(qvtest::ReadFile(target + "/readme.txt"), "readme");
}

} // namespace setupwin_test

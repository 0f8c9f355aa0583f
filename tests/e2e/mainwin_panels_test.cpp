// The real program's main window on a real X server with a window manager:
// the default size on a 1280 x 1024 screen, keys typed into the panels, and
// the panel settings it leaves behind when closed (read back with crudini).
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    return done();
}

// The program's form of a Linux path on drive C: ("/tmp/x" -> "c:\tmp\x").
std::string ProgramForm(const fs::path &p) {
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return "c:" + s;
}

class MainWindowOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(QV_PROGRAM)) << QV_PROGRAM << " is not built";
        char tmpl[] = "/tmp/qv-e2e-mw-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        for (const char *sub : {"config", "run", "tmp", "cache", "home", "left/sub", "right"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(root_ / "left" / "a.txt") << "a";
        std::ofstream(root_ / "right" / "big.bin") << std::string(100000, 'b');
        std::ofstream(root_ / "right" / "small.txt") << "s";

        xserver_.setProgram(QStringLiteral(QV_SOURCE_DIR "/tests/e2e/with-x"));
        xserver_.setArguments({"sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
        xserver_.setProcessEnvironment(env);
        xserver_.start();
        ASSERT_TRUE(xserver_.waitForStarted());
        ASSERT_TRUE(WaitFor(
            [this] {
                // A harness that gave up ends the wait at once.
                return xserver_.canReadLine() ||
                       (xserver_.waitForReadyRead(100) && xserver_.canReadLine()) ||
                       xserver_.state() == QProcess::NotRunning;
            },
            90s))
            << "no X server: " << xserver_.readAllStandardError().toStdString();
        display_ = QString::fromUtf8(xserver_.readLine()).trimmed();
        ASSERT_TRUE(display_.startsWith(':')) << display_.toStdString();
        xdisplay_ = XOpenDisplay(display_.toUtf8().constData());
        ASSERT_NE(xdisplay_, nullptr);
    }

    void TearDown() override {
        if (program_ && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished(5000);
        }
        if (xdisplay_ != nullptr)
            XCloseDisplay(xdisplay_);
        xserver_.closeWriteChannel();
        if (!xserver_.waitForFinished(10000))
            xserver_.kill();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", display_);
        env.insert("QUORVANE_CONFIG_DIR", QString::fromStdString((root_ / "config").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "run").string()));
        env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((root_ / "cache").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "home").string()));
        env.insert("HOME", QString::fromStdString((root_ / "home").string()));
        return env;
    }

    void Start() {
        program_ = std::make_unique<QProcess>();
        program_->setProcessEnvironment(Env());
        program_->setProcessChannelMode(QProcess::ForwardedChannels);
        program_->setProgram(QStringLiteral(QV_PROGRAM));
        program_->setArguments({QString::fromStdString("L=" + (root_ / "left").string()),
                                QString::fromStdString("R=" + (root_ / "right").string())});
        program_->start();
        ASSERT_TRUE(program_->waitForStarted());
    }

    // The program's viewable main window, 0 while there is none.
    unsigned long MainWindow() {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        x.setProcessEnvironment(env);
        x.start("xwininfo", {"-root", "-tree"});
        x.waitForFinished(10000);
        static const QRegularExpression line(R"re(^\s*(0x[0-9a-f]+) "Quorvane": \("qorvan16")re",
                                             QRegularExpression::MultilineOption);
        auto it = line.globalMatch(QString::fromUtf8(x.readAllStandardOutput()));
        while (it.hasNext()) {
            unsigned long id = it.next().captured(1).toULong(nullptr, 16);
            XWindowAttributes a;
            if (XGetWindowAttributes(xdisplay_, id, &a) && a.map_state == IsViewable)
                return id;
        }
        return 0;
    }

    // Types keys into the window with xdotool.
    bool Keys(unsigned long id, const QStringList &keys) {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        x.setProcessEnvironment(env);
        QStringList args = {"windowactivate", "--sync", QString::number(id), "key", "--delay", "150"};
        args += keys;
        x.start("xdotool", args);
        return x.waitForFinished(20000) && x.exitCode() == 0;
    }

    void CloseWindow(unsigned long id) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = id;
        ev.xclient.message_type = XInternAtom(xdisplay_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(xdisplay_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(xdisplay_, id, False, NoEventMask, &ev);
        XFlush(xdisplay_);
    }

    std::string Crudini(const std::string &section, const std::string &key) {
        QProcess p;
        p.start("crudini", {"--get", QString::fromStdString((root_ / "config" / "QORVAN.INI").string()),
                            QString::fromStdString(section), QString::fromStdString(key)});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().trimmed().toStdString();
    }

    fs::path root_;
    QProcess xserver_;
    QString display_;
    Display *xdisplay_ = nullptr;
    std::unique_ptr<QProcess> program_;
};

TEST_F(MainWindowOnX, OpensAt800By600OnALargeScreen) {
    Start();
    unsigned long id = 0;
    ASSERT_TRUE(WaitFor([&] { return (id = MainWindow()) != 0; }));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(xdisplay_, id, &a));
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);
    CloseWindow(id);
    ASSERT_TRUE(program_->waitForFinished(20000));
    EXPECT_EQ(program_->exitCode(), 0);
}

TEST_F(MainWindowOnX, KeysChangeThePanelsAndClosingSavesThem) {
    if (QProcess::execute("sh", {"-c", "command -v xdotool >/dev/null"}) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    Start();
    unsigned long id = 0;
    ASSERT_TRUE(WaitFor([&] { return (id = MainWindow()) != 0; }));
    QThread::msleep(500); // the panels are read after the first show
    // Left: into "sub", brief view; right: sorted by size.
    ASSERT_TRUE(Keys(id, {"Down", "Return", "ctrl+F1", "Tab", "ctrl+F6"}));
    QThread::msleep(300);
    CloseWindow(id);
    ASSERT_TRUE(program_->waitForFinished(20000));
    EXPECT_EQ(program_->exitCode(), 0);
    EXPECT_EQ(Crudini("left", "path"), ProgramForm(root_ / "left" / "sub"));
    EXPECT_EQ(Crudini("left", "ShowAllDetails"), "0");
    EXPECT_EQ(Crudini("right", "path"), ProgramForm(root_ / "right"));
    EXPECT_EQ(Crudini("right", "ShowAllDetails"), "1");
    EXPECT_EQ(Crudini("right", "sortorder"), "2");
    EXPECT_EQ(Crudini("right", "negative Sortorder"), "1");
}

} // namespace

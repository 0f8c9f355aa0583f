// The real program on a real X server with a window manager: it shows its
// main window titled "Quorvane", ends with 0 when the window is closed, and
// keeps to one copy when [Configuration] onlyonce asks for it.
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
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls `done` until it holds or `limit` passes.
bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    return done();
}

class ProgramOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(QV_PROGRAM)) << QV_PROGRAM << " is not built";
        char tmpl[] = "/tmp/qv-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        for (const char *sub : {"config", "run", "tmp", "cache", "home"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);

        // The X server lives as long as this helper's input stays open.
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
        for (auto &p : programs_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        if (xdisplay_ != nullptr)
            XCloseDisplay(xdisplay_);
        xserver_.closeWriteChannel();
        if (!xserver_.waitForFinished(10000))
            xserver_.kill();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void WriteSettings(int onlyOnce) {
        std::ofstream(root_ / "config" / "QORVAN.INI")
            << "[Configuration]\r\nonlyonce=" << onlyOnce << "\r\n";
    }

    QProcess *Start() {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", display_);
        env.insert("QUORVANE_CONFIG_DIR", QString::fromStdString((root_ / "config").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "run").string()));
        env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((root_ / "cache").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "home").string()));
        env.insert("HOME", QString::fromStdString((root_ / "home").string()));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->setProgram(QStringLiteral(QV_PROGRAM));
        p->start();
        EXPECT_TRUE(p->waitForStarted());
        programs_.push_back(std::move(p));
        return programs_.back().get();
    }

    // Top-level windows of the program titled "Quorvane", as xwininfo lists them.
    std::vector<unsigned long> ProgramWindows() {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        x.setProcessEnvironment(env);
        x.start("xwininfo", {"-root", "-tree"});
        x.waitForFinished(10000);
        // Only windows with the program's class: Qt's hidden helper windows have none.
        static const QRegularExpression line(R"re(^\s*(0x[0-9a-f]+) "Quorvane": \("qorvan16")re",
                                             QRegularExpression::MultilineOption);
        std::vector<unsigned long> ids;
        auto it = line.globalMatch(QString::fromUtf8(x.readAllStandardOutput()));
        while (it.hasNext())
            ids.push_back(it.next().captured(1).toULong(nullptr, 16));
        return ids;
    }

    std::vector<unsigned long> ViewableWindows() {
        std::vector<unsigned long> out;
        for (unsigned long id : ProgramWindows()) {
            XWindowAttributes a;
            if (XGetWindowAttributes(xdisplay_, id, &a) && a.map_state == IsViewable)
                out.push_back(id);
        }
        return out;
    }

    bool IsViewableWindow(unsigned long id) {
        XWindowAttributes a;
        return XGetWindowAttributes(xdisplay_, id, &a) && a.map_state == IsViewable;
    }

    // What the window manager's close button sends.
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

    void Minimise(unsigned long id) {
        XIconifyWindow(xdisplay_, id, DefaultScreen(xdisplay_));
        XFlush(xdisplay_);
    }

    // QProcess learns of a child's end only while it waits for something.
    static bool Ended(QProcess *p) {
        return p->state() == QProcess::NotRunning || p->waitForFinished(1);
    }
    static bool Finished(QProcess *p, int ms = 20000) {
        return p->state() == QProcess::NotRunning || p->waitForFinished(ms);
    }
    static void ExpectExitZero(QProcess *p) {
        ASSERT_TRUE(Finished(p));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }

    fs::path root_;
    QProcess xserver_;
    QString display_;
    Display *xdisplay_ = nullptr;
    std::vector<std::unique_ptr<QProcess>> programs_;
};

TEST_F(ProgramOnX, ShowsItsWindowAndEndsWithZeroWhenClosed) {
    QProcess *p = Start();
    ASSERT_TRUE(WaitFor([this] { return ViewableWindows().size() == 1; }));
    const unsigned long id = ViewableWindows().front();
    CloseWindow(id);
    ExpectExitZero(p);
    EXPECT_TRUE(ProgramWindows().empty());
}

TEST_F(ProgramOnX, SecondCopyWithOnlyOnceRestoresTheFirstAndEnds) {
    WriteSettings(1);
    QProcess *first = Start();
    ASSERT_TRUE(WaitFor([this] { return ViewableWindows().size() == 1; }));
    const unsigned long id = ViewableWindows().front();
    Minimise(id);
    ASSERT_TRUE(WaitFor([&] { return !IsViewableWindow(id); }));

    QProcess *second = Start();
    ExpectExitZero(second);
    EXPECT_TRUE(WaitFor([&] { return IsViewableWindow(id); })) << "the first copy was not restored";
    EXPECT_EQ(ProgramWindows(), std::vector<unsigned long>{id});
    EXPECT_FALSE(Ended(first));

    CloseWindow(id);
    ExpectExitZero(first);
}

TEST_F(ProgramOnX, TwoCopiesStartedTogetherWithOnlyOnceLeaveOneWindow) {
    WriteSettings(1);
    for (int round = 0; round < 3; ++round) {
        QProcess *a = Start();
        QProcess *b = Start();
        // One of them hands over and ends; the other keeps running.
        ASSERT_TRUE(WaitFor([&] { return Ended(a) || Ended(b); })) << "round " << round;
        QProcess *ended = Ended(a) ? a : b;
        QProcess *running = ended == a ? b : a;
        ExpectExitZero(ended);
        ASSERT_TRUE(WaitFor([this] { return ViewableWindows().size() == 1; })) << "round " << round;
        // Give a late second window the chance to show up before counting again.
        QThread::msleep(500);
        ASSERT_EQ(ProgramWindows().size(), 1u) << "round " << round;
        EXPECT_FALSE(Ended(running));
        CloseWindow(ProgramWindows().front());
        ExpectExitZero(running);
    }
}

TEST_F(ProgramOnX, WithoutOnlyOnceTwoCopiesRunSideBySide) {
    WriteSettings(0);
    QProcess *a = Start();
    QProcess *b = Start();
    ASSERT_TRUE(WaitFor([this] { return ViewableWindows().size() == 2; }));
    for (unsigned long id : ProgramWindows())
        CloseWindow(id);
    ExpectExitZero(a);
    ExpectExitZero(b);
}

} // namespace

// The shared set-up of the end-to-end tests: a private X server with a window
// manager (started through tests/e2e/with-x), a private temporary folder for
// the program's settings, runtime, cache and home, the real program started
// on that server, and the ways the tests look for its windows, type into them
// and close them. Each test fixture derives from XSessionTest, calls
// StartSession() from its SetUp and adds only what it needs of its own.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Polls `done` until it holds or `limit` passes (generous: a loaded machine
// can take many seconds to show a window).
inline bool WaitFor(const std::function<bool()> &done,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    return done();
}

// The whole content of a file ("" when it cannot be read).
inline std::string ReadAll(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The program's form of a Linux path on drive C: ("/tmp/x" -> "c:\tmp\x").
inline std::string ProgramForm(const std::filesystem::path &p) {
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return "c:" + s;
}

inline bool HaveXdotool() {
    return QProcess::execute("sh", {"-c", "command -v xdotool >/dev/null"}) == 0;
}

class XSessionTest : public ::testing::Test {
  protected:
    // Makes the temporary folder root_ ("/tmp/<prefix>XXXXXX") with the
    // program's private folders and the `extra` ones the test wants, then
    // starts the X server and opens a connection to it. Call it as
    // ASSERT_NO_FATAL_FAILURE(StartSession(...)) so a failure ends SetUp.
    void StartSession(const std::string &prefix, std::initializer_list<const char *> extra = {}) {
        namespace fs = std::filesystem;
        ASSERT_TRUE(fs::exists(QV_PROGRAM)) << QV_PROGRAM << " is not built";
        std::string tmpl = "/tmp/" + prefix + "XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        for (const char *sub : {"config", "run", "tmp", "cache", "home", "state"})
            fs::create_directories(root_ / sub);
        for (const char *sub : extra)
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        // The state log is written by whoever the program runs as.
        fs::permissions(root_ / "state", fs::perms::all | fs::perms::sticky_bit,
                        fs::perm_options::replace);
        ASSERT_NO_FATAL_FAILURE(StartX());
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
        if (xserver_.state() != QProcess::NotRunning) {
            xserver_.closeWriteChannel();
            if (!xserver_.waitForFinished(10000))
                xserver_.kill();
        }
        std::error_code ec;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ec);
    }

    // The environment of a client of the private X server.
    QProcessEnvironment XEnv() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", display_);
        return env;
    }

    // The program's environment: the X server, and settings, runtime files,
    // temporary files, cache and home all inside root_.
    QProcessEnvironment ProgramEnv() const {
        QProcessEnvironment env = XEnv();
        env.insert("QUORVANE_CONFIG_DIR", Path("config"));
        env.insert("XDG_RUNTIME_DIR", Path("run"));
        env.insert("TMPDIR", Path("tmp"));
        env.insert("XDG_CACHE_HOME", Path("cache"));
        env.insert("XDG_CONFIG_HOME", Path("home"));
        env.insert("HOME", Path("home"));
        env.insert("QUORVANE_STATE_LOG", Path("state/state.log"));
        return env;
    }

    // The lines the program has written to its state log so far.
    std::vector<std::string> StateLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(root_ / "state" / "state.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Waits until a state line after the first `from` ones begins with
    // `prefix`; gives the number of lines then (for the next wait).
    size_t WaitState(const std::string &prefix, size_t from = 0) {
        size_t seen = 0;
        WaitFor([&] {
            const std::vector<std::string> lines = StateLines();
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i].rfind(prefix, 0) == 0) {
                    seen = lines.size();
                    return true;
                }
            return false;
        });
        return seen;
    }
    // Waits until the program has shown both panels' listings after its
    // start; false when it did not within the time limit.
    bool WaitPanelsListed() { return WaitState("listed 0 ") != 0 && WaitState("listed 1 ") != 0; }

    // root_ / name as a QString.
    QString Path(const std::string &name) const {
        return QString::fromStdString((root_ / name).string());
    }

    // Starts the real program with `env` and `args`, its output passed
    // through; the caller checks that it started. A `wrapper` command (one
    // that ends by executing the program, as setpriv does) goes in front.
    // The fixture kills it at the end if it still runs.
    QProcess *Launch(const QProcessEnvironment &env, const QStringList &args = {},
                     const QStringList &wrapper = {}) {
        return LaunchProgram(QStringLiteral(QV_PROGRAM), env, args, wrapper);
    }
    // The same for another copy of the program (an installed one).
    QProcess *LaunchProgram(const QString &program, const QProcessEnvironment &env,
                            const QStringList &args = {}, const QStringList &wrapper = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        if (wrapper.isEmpty()) {
            p->setProgram(program);
            p->setArguments(args);
        } else {
            p->setProgram(wrapper.front());
            p->setArguments(wrapper.mid(1) + QStringList{program} + args);
        }
        p->start();
        programs_.push_back(std::move(p));
        return programs_.back().get();
    }

    // The arguments that open the left and right panels on two folders.
    static QStringList PanelArgs(const std::filesystem::path &left,
                                 const std::filesystem::path &right) {
        return {QString::fromStdString("L=" + left.string()),
                QString::fromStdString("R=" + right.string())};
    }

    // Top-level windows of the program with their titles, as xwininfo lists
    // them (a dialog with a caption of its own is "<caption> — Quorvane").
    std::vector<std::pair<unsigned long, QString>> TitledProgramWindows() {
        QProcess x;
        x.setProcessEnvironment(XEnv());
        x.start("xwininfo", {"-root", "-tree"});
        x.waitForFinished(10000);
        // Only windows with the program's class: Qt's hidden helper windows have none.
        static const QRegularExpression line(R"re(^\s*(0x[0-9a-f]+) "(.*)": \("qorvan16")re",
                                             QRegularExpression::MultilineOption);
        std::vector<std::pair<unsigned long, QString>> windows;
        auto it = line.globalMatch(QString::fromUtf8(x.readAllStandardOutput()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            windows.emplace_back(m.captured(1).toULong(nullptr, 16), m.captured(2));
        }
        return windows;
    }

    // Top-level windows of the program titled "Quorvane".
    std::vector<unsigned long> ProgramWindows() {
        std::vector<unsigned long> ids;
        for (const auto &[id, title] : TitledProgramWindows())
            if (title == "Quorvane")
                ids.push_back(id);
        return ids;
    }

    bool IsViewableWindow(unsigned long id) {
        XWindowAttributes a;
        return XGetWindowAttributes(xdisplay_, id, &a) && a.map_state == IsViewable;
    }

    // The window that `id` is a dialog of (WM_TRANSIENT_FOR), 0 for none.
    unsigned long TransientFor(unsigned long id) {
        Window parent = 0;
        return XGetTransientForHint(xdisplay_, id, &parent) ? parent : 0;
    }

    // The program's windows that are shown, in xwininfo's order.
    std::vector<unsigned long> ViewableWindows() {
        std::vector<unsigned long> out;
        for (unsigned long id : ProgramWindows())
            if (IsViewableWindow(id))
                out.push_back(id);
        return out;
    }

    // Starts the program on the panel folders `left` and `right` and waits
    // until its one window shows both panels listed; sets program_ and main_.
    void StartOnPanels(const QProcessEnvironment &env, const std::filesystem::path &left,
                       const std::filesystem::path &right) {
        program_ = Launch(env, PanelArgs(left, right));
        ASSERT_TRUE(program_->waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
        main_ = ViewableWindows()[0];
        ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";
    }

    // The newest window besides the main window (and `except`), once one shows.
    unsigned long WaitNewWindow(unsigned long except = 0) {
        unsigned long found = 0;
        WaitFor([&] {
            for (unsigned long w : ViewableWindows())
                if (w != main_ && w != except)
                    found = w;
            return found != 0;
        });
        return found;
    }

    QProcess *program_ = nullptr;
    unsigned long main_ = 0;

    // Keys with xdotool: to the given window after activating it, or with
    // id 0 to whatever window has the focus (a dialog that just opened).
    bool Keys(unsigned long id, const QStringList &keys) {
        return Xdotool(id, QStringList{"key", "--delay", "150"} + keys);
    }

    // Keys that answer the box `id`, pressed again while the box stays
    // open: a box that has just been mapped can lose keys that come before
    // it takes the focus. True once the box has gone.
    bool AnswerBox(unsigned long id, const QStringList &keys) {
        auto gone = [&] {
            for (unsigned long w : ViewableWindows())
                if (w == id)
                    return false;
            return true;
        };
        for (int i = 0; i < 3; ++i) {
            if (!Keys(id, keys) && gone())
                return true;
            if (WaitFor(gone, std::chrono::seconds(10)))
                return true;
        }
        return false;
    }

    // Text typed with xdotool, into a window as Keys does.
    bool Type(unsigned long id, const QString &text) {
        return Xdotool(id, {"type", "--delay", "80", text});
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

    // Closes the window as a user does, and again while the program still
    // runs after a while (a close that comes as a box goes away can be
    // lost, and a user clicks again); true once the program has ended.
    bool CloseAndWaitForEnd(QProcess *program, unsigned long window) {
        for (int i = 0; i < 3; ++i) {
            CloseWindow(window);
            if (program->waitForFinished(20000))
                return true;
        }
        return false;
    }

    std::filesystem::path root_;
    QString display_;
    Display *xdisplay_ = nullptr;

  private:
    // An xdotool command for the window `id` (activated first) or, with 0,
    // for the one that has the focus.
    bool Xdotool(unsigned long id, const QStringList &command) {
        QProcess x;
        x.setProcessEnvironment(XEnv());
        QStringList args;
        if (id != 0)
            args = {"windowactivate", "--sync", QString::number(id)};
        x.start("xdotool", args + command);
        return x.waitForFinished(20000) && x.exitCode() == 0;
    }

    // The X server lives as long as the harness's input stays open; the
    // harness prints the display name once the window manager is up.
    void StartX() {
        xserver_.setProgram(QStringLiteral(QV_SOURCE_DIR "/tests/e2e/with-x"));
        xserver_.setArguments({"sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", Path("tmp"));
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
            std::chrono::seconds(90)))
            << "no X server: " << xserver_.readAllStandardError().toStdString();
        display_ = QString::fromUtf8(xserver_.readLine()).trimmed();
        ASSERT_TRUE(display_.startsWith(':')) << display_.toStdString();
        xdisplay_ = XOpenDisplay(display_.toUtf8().constData());
        ASSERT_NE(xdisplay_, nullptr);
        // A window listed a moment ago may be gone when it is asked about
        // (a question box closing): the call then fails and returns 0 instead
        // of Xlib's default handler ending the whole test binary.
        XSetErrorHandler(IgnoreXError);
    }

    static int IgnoreXError(Display *, XErrorEvent *) { return 0; }

    QProcess xserver_;
    std::vector<std::unique_ptr<QProcess>> programs_;
};

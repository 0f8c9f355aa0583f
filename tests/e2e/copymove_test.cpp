// F5 and F6 on the real program under a real X server with a window
// manager: two panels on temporary folders, the caret put on a file with
// the keyboard, the copy/move dialog answered with Return, and the result
// checked with cmp and stat; an overwrite question answered from the
// program's answers file and found in its dialog log.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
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

std::string ReadAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ino_t Inode(const fs::path &p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class CopyMoveOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(QV_PROGRAM)) << QV_PROGRAM << " is not built";
        if (QProcess::execute("sh", {"-c", "command -v xdotool >/dev/null"}) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        char tmpl[] = "/tmp/qv-e2e-copy-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        for (const char *sub : {"config", "run", "tmp", "cache", "home", "left", "right"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);

        xserver_.setProgram(QStringLiteral(QV_SOURCE_DIR "/tests/e2e/with-x"));
        xserver_.setArguments({"sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
        xserver_.setProcessEnvironment(env);
        xserver_.start();
        ASSERT_TRUE(xserver_.waitForStarted());
        ASSERT_TRUE(WaitFor(
            [this] {
                return xserver_.canReadLine() ||
                       (xserver_.waitForReadyRead(100) && xserver_.canReadLine());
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
        if (xserver_.state() != QProcess::NotRunning) {
            xserver_.closeWriteChannel();
            if (!xserver_.waitForFinished(10000))
                xserver_.kill();
        }
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }

    QProcessEnvironment XEnv() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", display_);
        return env;
    }

    // The program on the two folders, its questions logged and the queued
    // answers (one a line) given to it.
    void Start(const std::string &answers = {}) {
        std::ofstream(root_ / "answers") << answers;
        QProcessEnvironment env = XEnv();
        env.insert("QUORVANE_CONFIG_DIR", QString::fromStdString((root_ / "config").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "run").string()));
        env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((root_ / "cache").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "home").string()));
        env.insert("HOME", QString::fromStdString((root_ / "home").string()));
        env.insert("QUORVANE_DIALOG_LOG", QString::fromStdString((root_ / "dialogs.log").string()));
        env.insert("QUORVANE_DIALOG_ANSWERS", QString::fromStdString((root_ / "answers").string()));
        program_ = std::make_unique<QProcess>();
        program_->setProcessEnvironment(env);
        program_->setProcessChannelMode(QProcess::ForwardedChannels);
        program_->setProgram(QStringLiteral(QV_PROGRAM));
        program_->setArguments({QString::fromStdString("L=" + (root_ / "left").string()),
                                QString::fromStdString("R=" + (root_ / "right").string())});
        program_->start();
        ASSERT_TRUE(program_->waitForStarted());
    }

    // The program's viewable windows (the main window, and a dialog over it).
    std::vector<unsigned long> Windows() {
        QProcess x;
        x.setProcessEnvironment(XEnv());
        x.start("xwininfo", {"-root", "-tree"});
        x.waitForFinished(10000);
        static const QRegularExpression line(R"re(^\s*(0x[0-9a-f]+) "Quorvane": \("qorvan16")re",
                                             QRegularExpression::MultilineOption);
        std::vector<unsigned long> out;
        auto it = line.globalMatch(QString::fromUtf8(x.readAllStandardOutput()));
        while (it.hasNext()) {
            unsigned long id = it.next().captured(1).toULong(nullptr, 16);
            XWindowAttributes a;
            if (XGetWindowAttributes(xdisplay_, id, &a) && a.map_state == IsViewable)
                out.push_back(id);
        }
        return out;
    }

    // Keys with xdotool: to the given window after activating it, or with
    // id 0 to whatever window has the focus (a dialog that just opened).
    bool Keys(unsigned long id, const QStringList &keys) {
        QProcess x;
        x.setProcessEnvironment(XEnv());
        QStringList args;
        if (id != 0)
            args = {"windowactivate", "--sync", QString::number(id)};
        args += {"key", "--delay", "150"};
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

    // Starts the program, puts the left panel's caret on its only file (the
    // entry after ".."), presses `key` and accepts the proposed target with
    // Return once the dialog shows; then waits until `done` holds and the
    // dialog has gone.
    void CopyWithKey(const QString &key, const std::function<bool()> &done,
                     const std::string &answers = {}) {
        Start(answers);
        ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }));
        main_ = Windows()[0];
        QThread::msleep(500); // the panels are read after the first show
        ASSERT_TRUE(Keys(main_, {"Down", key}));
        ASSERT_TRUE(WaitFor([&] { return Windows().size() == 2; })) << "no copy/move dialog";
        QThread::msleep(300);
        ASSERT_TRUE(Keys(0, {"Return"}));
        EXPECT_TRUE(WaitFor([&] { return done() && Windows().size() == 1; }));
    }

    void Quit() {
        CloseWindow(main_);
        ASSERT_TRUE(program_->waitForFinished(20000));
        EXPECT_EQ(program_->exitCode(), 0);
    }

    bool Same(const fs::path &a, const fs::path &b) {
        return QProcess::execute("cmp", {"-s", QString::fromStdString(a.string()),
                                         QString::fromStdString(b.string())}) == 0;
    }

    fs::path root_;
    QProcess xserver_;
    QString display_;
    Display *xdisplay_ = nullptr;
    std::unique_ptr<QProcess> program_;
    unsigned long main_ = 0;
};

TEST_F(CopyMoveOnX, F5CopiesTheFileUnderTheCaret) {
    ASSERT_EQ(QProcess::execute("sh", {"-c", "head -c 300000 /dev/urandom > '" +
                                                 QString::fromStdString((root_ / "left" / "data.bin").string()) +
                                                 "'"}),
              0);
    const fs::path src = root_ / "left" / "data.bin", dst = root_ / "right" / "data.bin";
    CopyWithKey("F5", [&] { return fs::exists(dst) && Same(src, dst); });
    EXPECT_TRUE(Same(src, dst));
    EXPECT_TRUE(fs::exists(src));
    Quit();
    // Nothing was asked on the way.
    EXPECT_EQ(ReadAll(root_ / "dialogs.log"), "");
}

TEST_F(CopyMoveOnX, F6MovesTheFileAndKeepsItsInode) {
    const fs::path src = root_ / "left" / "moved.txt", dst = root_ / "right" / "moved.txt";
    std::ofstream(src) << "moving along\n";
    const ino_t inode = Inode(src);
    CopyWithKey("F6", [&] { return fs::exists(dst) && !fs::exists(src); });
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(Inode(dst), inode);
    EXPECT_EQ(ReadAll(dst), "moving along\n");
    Quit();
    EXPECT_EQ(ReadAll(root_ / "dialogs.log"), "");
}

TEST_F(CopyMoveOnX, OverwriteQuestionAnsweredFromTheAnswersFile) {
    const fs::path src = root_ / "left" / "note.txt", dst = root_ / "right" / "note.txt";
    std::ofstream(src) << "new text\n";
    std::ofstream(dst) << "old\n";
    // 101: the question's first button, overwrite.
    CopyWithKey("F5", [&] { return ReadAll(dst) == "new text\n"; }, "101\n");
    EXPECT_EQ(ReadAll(dst), "new text\n");
    Quit();
    // One line: caption, text naming the file, buttons, the answer.
    const std::string log = ReadAll(root_ / "dialogs.log");
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    std::vector<std::string> fields;
    std::stringstream ss(log.substr(0, log.size() - 1));
    for (std::string f; std::getline(ss, f, '\t');)
        fields.push_back(f);
    ASSERT_GE(fields.size(), 4u) << log;
    EXPECT_EQ(fields[0], "Quorvane");
    EXPECT_NE(fields[1].find("note.txt"), std::string::npos) << fields[1];
    EXPECT_EQ(fields[3], "101");
}

} // namespace

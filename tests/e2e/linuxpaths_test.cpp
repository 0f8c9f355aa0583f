// Paths as a Linux user reads them, read from the real program's windows
// the way a screen reader reads them (AT-SPI on a private session bus): the
// panel header, the command-line prompt, the copy dialog's target and the
// overwrite question hold Linux paths, never the program's own form. A file
// a command typed on the command line makes is in the panel once the
// command has ended.
#include "xsession.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool HaveAccessibilityTools() {
    return QProcess::execute("sh", {"-c", "command -v dbus-daemon >/dev/null && "
                                          "test -x /usr/libexec/at-spi-bus-launcher && "
                                          "/usr/bin/python3 -c 'import pyatspi' 2>/dev/null"}) == 0;
}

class LinuxPathsOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        if (!HaveAccessibilityTools())
            GTEST_SKIP() << "dbus-daemon, at-spi2-core or python3-pyatspi is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-paths-", {"left", "right", "bus"}));
        left_ = root_ / "left";
        right_ = root_ / "right";
        std::ofstream(left_ / "a.txt") << "new";
        std::ofstream(right_ / "a.txt") << "old";
        ASSERT_NO_FATAL_FAILURE(StartBus());
    }
    void TearDown() override {
        // The program goes first: it holds connections to the buses.
        for (QProcess *p : {program_}) {
            if (p != nullptr && p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
        for (auto *p : {&launcher_, &bus_}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
        XSessionTest::TearDown();
    }

    // A session bus of the test's own, with the accessibility bus on it.
    void StartBus() {
        bus_.setProcessEnvironment(XEnv());
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                   "--address=unix:path=" + Path("bus/session")});
        ASSERT_TRUE(bus_.waitForStarted());
        ASSERT_TRUE(WaitFor([&] {
            bus_.waitForReadyRead(100);
            busAddress_ += QString::fromUtf8(bus_.readAllStandardOutput());
            return busAddress_.contains(QLatin1Char('\n'));
        })) << "the session bus did not start";
        busAddress_ = busAddress_.trimmed();
        launcher_.setProcessEnvironment(BusEnv(XEnv()));
        launcher_.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
        ASSERT_TRUE(launcher_.waitForStarted());
    }
    QProcessEnvironment BusEnv(QProcessEnvironment env) const {
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        return env;
    }

    void Start() {
        // Typed commands run in a terminal window.
        QProcessEnvironment env = BusEnv(ProgramEnv());
        env.insert("TERMINAL", "xterm");
        program_ = Launch(env, PanelArgs(left_, right_));
        ASSERT_TRUE(program_->waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
        main_ = ViewableWindows()[0];
        ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";
    }

    // Every text the program's windows show to assistive tools: role, name
    // and text, tab-separated, one object a line.
    std::vector<std::string> Texts() {
        QProcess p;
        p.setProcessEnvironment(BusEnv(XEnv()));
        p.start(QV_ACCESSIBLE_TEXTS, {QString::number(program_->processId())});
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        std::vector<std::string> lines;
        std::istringstream in(p.readAllStandardOutput().toStdString());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Waits until some object's name or text is `wanted` (the whole field);
    // gives the texts seen last.
    bool WaitTextField(const std::string &wanted, std::vector<std::string> &seen) {
        return WaitFor([&] {
            seen = Texts();
            for (const std::string &line : seen) {
                std::istringstream fields(line);
                for (std::string field; std::getline(fields, field, '\t');)
                    if (field == wanted)
                        return true;
            }
            return false;
        });
    }
    // Waits until some line holds `part`.
    bool WaitTextPart(const std::string &part, std::vector<std::string> &seen) {
        return WaitFor([&] {
            seen = Texts();
            for (const std::string &line : seen)
                if (line.find(part) != std::string::npos)
                    return true;
            return false;
        });
    }
    static std::string Joined(const std::vector<std::string> &lines) {
        std::string all;
        for (const std::string &l : lines)
            all += l + "\n";
        return all;
    }
    // No text holds a local path in the program's form.
    static void ExpectNoProgramForm(const std::vector<std::string> &lines) {
        for (const std::string &l : lines)
            EXPECT_EQ(l.find("c:\\"), std::string::npos) << l;
    }

    fs::path left_, right_;
    QProcess bus_, launcher_;
    QString busAddress_;
    QProcess *program_ = nullptr;
    unsigned long main_ = 0;
};

TEST_F(LinuxPathsOnX, HeaderPromptAndQuestionsShowLinuxPaths) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::string> seen;
    // The left panel is the source: its header and the prompt.
    EXPECT_TRUE(WaitTextField(left_.string() + "/*.*", seen)) << Joined(seen);
    EXPECT_TRUE(WaitTextField(left_.string() + ">", seen)) << Joined(seen);
    EXPECT_TRUE(WaitTextField(right_.string() + "/*.*", seen)) << Joined(seen);
    ExpectNoProgramForm(seen);

    // F5 on a.txt: the dialog proposes the other panel's folder.
    ASSERT_TRUE(Keys(main_, {"Down", "F5"}));
    ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 2; })) << "no copy dialog";
    EXPECT_TRUE(WaitTextField(right_.string() + "/a.txt", seen)) << Joined(seen);
    ExpectNoProgramForm(seen);
    // Enter copies onto the older a.txt: the overwrite question names both.
    ASSERT_TRUE(Keys(0, {"Return"}));
    EXPECT_TRUE(WaitTextPart("Overwrite: " + (right_ / "a.txt").string(), seen)) << Joined(seen);
    EXPECT_TRUE(WaitTextPart((left_ / "a.txt").string(), seen)) << Joined(seen);
    ExpectNoProgramForm(seen);
    // Cancel leaves the older file.
    ASSERT_TRUE(Keys(0, {"alt+c"}));
    ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
    EXPECT_EQ(ReadAll(right_ / "a.txt"), "old");

    // A command typed on the command line: once it has ended, its file is
    // in the panel (End goes to it, F3 shows it in the viewer).
    const size_t mark = StateLines().size();
    ASSERT_TRUE(Type(main_, "echo hi > x"));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    ASSERT_TRUE(WaitFor([&] { return ReadAll(left_ / "x") == "hi\n"; }))
        << "the command did not run";
    ASSERT_NE(WaitState("refreshed ", mark), 0u) << "the panels were not read again";
    ASSERT_TRUE(Keys(main_, {"End", "F3"}));
    const QString caption = QString::fromStdString("Lister - [" + (left_ / "x").string() + "]");
    EXPECT_TRUE(WaitFor([&] {
        for (const auto &[id, title] : TitledProgramWindows())
            if (title.startsWith(caption) && IsViewableWindow(id))
                return true;
        return false;
    })) << "no viewer titled "
        << caption.toStdString();
}

} // namespace

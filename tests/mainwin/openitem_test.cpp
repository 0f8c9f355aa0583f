// Enter on the caret entry and Enter on a typed command, in the shown window
// with real key events: folders are entered, programs started, documents
// handed to their program or the desktop's opener, typed text run by the
// shell. Every started program is a recording script that writes where it
// ran and each argument it got.
#include "windowfixture.h"

#include "testutil/recorder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <sys/stat.h>

namespace {

class OpenItem : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        for (const char *var : {"PATH", "SHELL", "TERMINAL"}) {
            const char *v = getenv(var);
            saved_.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
        }
        bin_ = root_ / "bin";
        out_ = root_ / "out";
        std::filesystem::create_directories(bin_);
        std::filesystem::create_directories(out_);
        setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("SHELL", "/bin/sh", 1);
        // Typed commands run in a terminal: a stand-in that runs what
        // follows its "-e".
        const std::filesystem::path term = bin_ / "stand-in-terminal";
        std::ofstream(term) << "#!/bin/sh\nwhile [ \"$1\" != -e ]; do shift; done; shift\n"
                               "exec \"$@\"\n";
        std::filesystem::permissions(term, std::filesystem::perms::owner_all);
        setenv("TERMINAL", term.c_str(), 1);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        for (const auto &[var, value] : saved_)
            value ? setenv(var.c_str(), value->c_str(), 1) : unsetenv(var.c_str());
    }
    // A recording program `name` in the PATH folder (or at `path`).
    std::string Recorder(const std::string &name, std::filesystem::path path = {}) {
        if (path.empty())
            path = bin_ / name;
        const std::string rec = (out_ / name).string();
        qvtest::MakeRecorder(path.string(), rec);
        return rec;
    }
    void ActivateAndFocus(TQORVANMAIN &w, int side) {
        w.ActivatePanel(side);
        w.P[side].list->setFocus();
        QApplication::processEvents();
    }
    void Caret(const std::string &name) {
        const auto n = Names(LeftSide);
        const auto it = std::find(n.begin(), n.end(), name);
        ASSERT_NE(it, n.end()) << name;
        SetPanelCaret(LeftSide, int(it - n.begin()));
        window_->P[LeftSide].list->setFocus();
        QApplication::processEvents();
    }
    void Type(const std::string &text) {
        for (char c : text)
            QTest::keyClicks(Focus(), QString(QChar(c)));
    }

    std::filesystem::path bin_, out_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(OpenItem, EnterOpensWhatTheEntryIs) {
    const std::string doc = (leftDir_ / "a.txt").string();
    const std::string opener = Recorder("xdg-open");
    const std::string script = Recorder("run.sh", leftDir_ / "run.sh");
    const std::string editor = Recorder("editor");
    const std::string gio = Recorder("gio");
    WriteConfig("win.ini", "[Extensions]\nlog=editor -x ^.log\n");
    std::ofstream(leftDir_ / "notes.log") << "n";
    std::ofstream(leftDir_ / "app.desktop") << "[Desktop Entry]\nType=Application\nExec=true\n";
    std::ofstream(leftDir_ / "$(touch canary) it's.txt") << "d";
    struct Case {
        const char *entry;
        std::string recording;
        std::vector<std::string> args;
    } cases[] = {
        {"a.txt", opener, {doc}},
        {"$(touch canary) it's.txt", opener, {(leftDir_ / "$(touch canary) it's.txt").string()}},
        {"run.sh", script, {}},
        {"notes.log", editor, {"-x", (leftDir_ / "notes.log").string()}},
        {"app.desktop", gio, {"launch", (leftDir_ / "app.desktop").string()}},
    };
    ShowLeft();
    for (const Case &c : cases) {
        std::filesystem::remove(c.recording);
        Caret(c.entry);
        Key(Qt::Key_Return);
        const qvtest::Recorded r = qvtest::ReadRecording(c.recording);
        ASSERT_TRUE(r.ran) << c.entry;
        EXPECT_EQ(r.cwd, leftDir_.string()) << c.entry;
        EXPECT_EQ(r.args, c.args) << c.entry;
    }
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "canary"));
    // A folder is entered.
    Caret("sub");
    Key(Qt::Key_Return);
    EXPECT_EQ(Panels[LeftSide].path, leftProg_ + "\\sub");
}

// Enter in a tree view leaves the tree as it is and shows the folder under
// its caret in the other panel.
TEST_F(OpenItem, EnterInATreeShowsTheFolderInTheOtherPanel) {
    TQORVANMAIN &w = ShowLeft();
    w.SetTreeView(RightSide);
    const std::string tree = Panels[RightSide].path;
    // The tree lists the root's folders.
    const auto names = Names(RightSide);
    const auto it = std::find(names.begin(), names.end(), "tmp");
    ASSERT_NE(it, names.end()) << ::testing::PrintToString(names);
    ActivateAndFocus(w, RightSide);
    SetPanelCaret(RightSide, int(it - names.begin()));
    Key(Qt::Key_Return);
    EXPECT_EQ(Panels[LeftSide].path, "c:\\tmp");
    EXPECT_EQ(Panels[RightSide].viewMode, ViewTree);
    EXPECT_EQ(Panels[RightSide].path, tree);
}

TEST_F(OpenItem, EnterTellsWhatCannotBeOpened) {
    std::ofstream(leftDir_ / "fake.zip") << "no archive";
    std::ofstream(leftDir_ / "broken.sh") << "\x7f"
                                             "ELF garbage";
    ::chmod((leftDir_ / "broken.sh").c_str(), 0755);
    // No opener on PATH.
    setenv("PATH", bin_.c_str(), 1);
    struct Case {
        const char *entry;
        std::string text;
    } cases[] = {
        {"fake.zip", "Error in packed file " + leftDir_.string() + "/fake.zip!"},
        {"a.txt", "No program associated with\r" + leftDir_.string() + "/a.txt!"},
        {"broken.sh", "Unknown file format!"},
    };
    ShowLeft();
    for (const Case &c : cases) {
        dialogs_.asked.clear();
        Caret(c.entry);
        Key(Qt::Key_Return);
        ASSERT_EQ(dialogs_.asked.size(), 1u) << c.entry;
        EXPECT_EQ(dialogs_.asked[0].text, c.text) << c.entry;
    }
}

// A typed command goes to the shell in the source panel's folder; a name
// put on the line with Ctrl+J reaches the program as one argument, whatever
// it holds, and nothing in it runs.
TEST_F(OpenItem, TypedCommandRunsThroughTheShell) {
    const std::string rec = Recorder("rec");
    const std::vector<std::string> &names = qvtest::HostileNames();
    for (const std::string &name : names)
        std::ofstream(leftDir_ / name) << "x";
    TQORVANMAIN &w = ShowLeft();
    for (const std::string &name : names) {
        std::filesystem::remove(rec);
        Type("rec ");
        Caret(name);
        Key(Qt::Key_J, Qt::ControlModifier);
        w.CmdLine->setFocus();
        Type("second");
        Key(Qt::Key_Return);
        const qvtest::Recorded r = qvtest::ReadRecording(rec);
        ASSERT_TRUE(r.ran) << name;
        EXPECT_EQ(r.cwd, leftDir_.string()) << name;
        EXPECT_EQ(r.args, (std::vector<std::string>{name, "second"})) << name;
        EXPECT_EQ(w.CmdLine->currentText(), "") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "canary"));
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "out"));
    // Redirections are the shell's.
    Type("echo hello > made.txt");
    Key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(leftDir_ / "made.txt"); }));
    // A document's name alone opens it with its program.
    const std::string opener = Recorder("xdg-open");
    Type("a.txt");
    Key(Qt::Key_Return);
    const qvtest::Recorded r = qvtest::ReadRecording(opener);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.args, (std::vector<std::string>{(leftDir_ / "a.txt").string()}));
    EXPECT_TRUE(dialogs_.asked.empty());
}

} // namespace

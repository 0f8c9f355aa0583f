// The command line, typed with real key events into the shown window: the
// commands the program does itself (cd, md, rd, a drive), the history kept
// in the settings file, the keys that step through it and the keys that put
// names on the line.
#include "windowfixture.h"

#include "mainwin/cmdnumbers.h"
#include "mainwin/launch/cmdline.h"
#include "platform/core/drives.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <optional>

namespace {

TEST(ParseCommandLine, SortsTheTypedText) {
    struct Case {
        const char *typed;
        CommandLineKind kind;
        const char *argument;
    } cases[] = {
        {"", CommandLineKind::Nothing, ""},
        {"\\\\", CommandLineKind::Nothing, ""},
        {"\\\\\\", CommandLineKind::Nothing, ""},
        {"cd ..", CommandLineKind::ChangeDir, ".."},
        {"cd..", CommandLineKind::ChangeDir, ".."},
        {"CD\\", CommandLineKind::ChangeDir, "\\"},
        {"  cd /tmp  ", CommandLineKind::ChangeDir, "/tmp"},
        {"cd \"a b\"", CommandLineKind::ChangeDir, "a b"},
        {"cd 'a b'", CommandLineKind::ChangeDir, "a b"},
        {"cd a b", CommandLineKind::ChangeDir, "a b"},
        {"cd", CommandLineKind::ChangeDir, ""},
        {"md a\\b\\c", CommandLineKind::MakeDir, "a\\b\\c"},
        {"md.x", CommandLineKind::MakeDir, ".x"},
        {"rd old", CommandLineKind::RemoveDir, "old"},
        {"d:", CommandLineKind::ChangeDrive, "d"},
        {"D:", CommandLineKind::ChangeDrive, "d"},
        {"cdrom", CommandLineKind::Shell, ""},
        {"rdate x", CommandLineKind::Shell, ""},
        {"ls -l", CommandLineKind::Shell, ""},
        {"d: x", CommandLineKind::Shell, ""},
        {"echo $(touch x)", CommandLineKind::Shell, ""},
    };
    for (const Case &c : cases) {
        const CommandLineRequest r = ParseCommandLine(c.typed);
        EXPECT_EQ(r.kind, c.kind) << c.typed;
        EXPECT_EQ(r.argument, c.argument) << c.typed;
    }
}

TEST(ShellWord, EveryNameIsOneWordOfTheShell) {
    const char *names[] = {
        "plain.txt",   "a b", "it's",      "$(touch canary)", "`id`",  "x;y", "a\"b",    "-n",
        "back\\slash", "*",   "new\nline", "tab\t",           "~home", "",    "\xff\xfe"};
    // Not below TMPDIR: window tests point it at folders they remove.
    char dir[] = "/tmp/qv-quote-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::filesystem::path script = std::filesystem::path(dir) / "printf.sh";
    for (const char *name : names) {
        // The bytes go to the shell through a file: a process argument would
        // pass through a text conversion first.
        std::ofstream(script) << "printf %s " << ShellWord(name) << "\n";
        QProcess p;
        p.start("/bin/sh", {QString::fromStdString(script.string())});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.readAllStandardOutput().toStdString(), name) << name;
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(ShellWord("plain.txt"), "plain.txt");
}

class CommandLine : public MainWindowTest {
  protected:
    // Characters typed one by one into whatever has the focus, then Enter.
    void Enter(const std::string &text) {
        for (char c : text)
            QTest::keyClicks(Focus(), QString(QChar(c)));
        EXPECT_EQ(CmdText(), text);
        Key(Qt::Key_Return);
        // The refresh a command posts.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    std::string CmdText() { return window_->CmdLine->currentText().toStdString(); }
    std::vector<std::string> History() {
        std::vector<std::string> out;
        for (int i = 0; i < window_->CmdLine->count(); ++i)
            out.push_back(window_->CmdLine->itemText(i).toStdString());
        return out;
    }
    int IndexOf(int side, const std::string &name) {
        const auto n = Names(side);
        return int(std::find(n.begin(), n.end(), name) - n.begin());
    }
};

TEST_F(CommandLine, MdMakesEveryLevelAndRdRemovesOne) {
    ShowLeft();
    Enter("md a\\b\\c");
    EXPECT_TRUE(std::filesystem::is_directory(leftDir_ / "a" / "b" / "c"));
    EXPECT_EQ(CmdText(), "");
    EXPECT_NE(IndexOf(LeftSide, "a"), GetPanelItemCount(LeftSide)) << "the panel shows it";
    // A Linux path works as well, and "md" does not start anything.
    Enter("md " + (leftDir_ / "x y" / "z").string());
    EXPECT_TRUE(std::filesystem::is_directory(leftDir_ / "x y" / "z"));
    Enter("rd a\\b\\c");
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "a" / "b" / "c"));
    EXPECT_TRUE(std::filesystem::is_directory(leftDir_ / "a" / "b"));
    // A folder with something in it stays, and the message says why.
    EXPECT_TRUE(dialogs_.asked.empty());
    Enter("rd a");
    EXPECT_TRUE(std::filesystem::is_directory(leftDir_ / "a" / "b"));
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_NE(dialogs_.asked[0].text.find((leftDir_ / "a").string()), std::string::npos)
        << dialogs_.asked[0].text;
    EXPECT_NE(dialogs_.asked[0].text.find("Directory not empty"), std::string::npos)
        << dialogs_.asked[0].text;
}

TEST_F(CommandLine, CdChangesTheSourcePanel) {
    ShowLeft();
    struct Step {
        const char *typed;
        std::function<std::string()> expected;
        const char *caretOn; // nullptr: not checked
    };
    const std::vector<Step> steps = {
        {"cd sub", [this] { return leftProg_ + "\\sub"; }, nullptr},
        {"cd ..", [this] { return leftProg_; }, "sub"},
        {"cd\\", [] { return std::string("c:\\"); }, nullptr},
        {"cd /tmp", [] { return LinuxToProgram("/tmp"); }, nullptr},
        {"cd", [] { return LinuxToProgram("/tmp"); }, nullptr},
        {"cd no-such-folder", [] { return LinuxToProgram("/tmp"); }, nullptr},
    };
    std::string leftLinux = leftDir_.string();
    Enter("cd " + leftLinux);
    ASSERT_EQ(Panels[LeftSide].path, leftProg_);
    for (const Step &s : steps) {
        Enter(s.typed);
        std::string path = Panels[LeftSide].path;
        if (path.size() > 3 && path.back() == '\\')
            path.pop_back();
        EXPECT_EQ(path, s.expected()) << s.typed;
        if (s.caretOn != nullptr) {
            EXPECT_EQ(Names(LeftSide)[size_t(Panels[LeftSide].caret)], s.caretOn) << s.typed;
        }
    }
    // cd.. climbs like cd ..
    Enter("cd " + (leftDir_ / "sub").string());
    Enter("cd..");
    EXPECT_EQ(Panels[LeftSide].path, leftProg_);
    // The folder that is not there was named, with the reason.
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_NE(dialogs_.asked[0].text.find("/tmp/no-such-folder"), std::string::npos)
        << dialogs_.asked[0].text;
    EXPECT_NE(dialogs_.asked[0].text.find("No such file or directory"), std::string::npos)
        << dialogs_.asked[0].text;
}

TEST_F(CommandLine, ADriveLetterShowsThatDrive) {
    const std::filesystem::path drive = root_ / "drive-d";
    std::filesystem::create_directories(drive / "inside");
    WriteConfig("drives.ini", "[Drives]\nD=" + drive.string() + "\n");
    RescanDrives();
    ShowLeft();
    Enter("d:");
    EXPECT_EQ(Panels[LeftSide].path.substr(0, 3), "d:\\");
    EXPECT_NE(IndexOf(LeftSide, "inside"), GetPanelItemCount(LeftSide));
    // A drive the table does not know leaves the panel where it is.
    Enter("q:");
    EXPECT_EQ(Panels[LeftSide].path.substr(0, 3), "d:\\");
    window_.reset();
    std::filesystem::remove(root_ / "config" / "drives.ini");
    RescanDrives();
}

// The history: newest first, one entry for a text typed twice, twenty at
// most, written to the settings file at the close (a text in double quotes
// with one more pair) and read back when the window comes again.
TEST_F(CommandLine, HistoryRoundTripsThroughTheSettingsFile) {
    ShowLeft();
    for (int i = 0; i < 22; ++i)
        Enter("cd sub" + std::to_string(i));
    Enter("cd \"quoted name\"");
    Enter("cd sub21");
    Enter("cd \"quoted name\"   ");
    std::vector<std::string> h = History();
    ASSERT_EQ(h.size(), 20u);
    EXPECT_EQ(h[0], "cd \"quoted name\"");
    EXPECT_EQ(h[1], "cd sub21");
    EXPECT_EQ(h[2], "cd sub20");
    EXPECT_EQ(h[19], "cd sub3");
    window_->close();
    EXPECT_EQ(Crudini("Command line history", "0"), "cd \"quoted name\"");
    EXPECT_EQ(Crudini("Command line history", "19"), "cd sub3");
    EXPECT_EQ(Crudini("Command line history", "20"), "");
    window_.reset();
    ResetPanels();
    // A text that begins and ends with a double quote keeps them.
    WriteConfig("QORVAN.INI", "[left]\npath=" + leftProg_ + "\n[right]\npath=" + rightProg_ +
                                  "\n[Command line history]\n0=\"\"all quoted\"\"\n1=plain\n" +
                                  "2=\n3=after the gap\n");
    ShowLeft();
    EXPECT_EQ(History(), (std::vector<std::string>{"\"all quoted\"", "plain"}));
    window_->close();
    EXPECT_EQ(Crudini("Command line history", "0"), "\"\"all quoted\"\"");
    window_.reset();
    ResetPanels();
    // SaveCommands=0: the history is not written.
    WriteConfig("QORVAN.INI", "[left]\npath=" + leftProg_ + "\n[right]\npath=" + rightProg_ +
                                  "\n[Configuration]\nSaveCommands=0\n");
    ShowLeft();
    Enter("cd sub");
    window_->close();
    EXPECT_EQ(Crudini("Command line history", "0"), "");
}

// Texts that mean something in a settings file come back as typed.
TEST_F(CommandLine, HistoryKeepsTextsWithTheSettingsFilesOwnCharacters) {
    const std::vector<std::string> typed = {"echo a=b; c # d", "[section]", "\"x\" and \"y\"",
                                            "\"both ends\"", "; starts with a semicolon"};
    ShowLeft();
    for (const std::string &t : typed)
        Enter(t);
    window_->close();
    window_.reset();
    ResetPanels();
    ShowLeft();
    EXPECT_EQ(History(), std::vector<std::string>(typed.rbegin(), typed.rend()));
}

TEST_F(CommandLine, HistoryKeysStepThroughTheEntries) {
    TQORVANMAIN &w = ShowLeft();
    for (const char *t : {"cd one", "cd two", "cd three"})
        Enter(t);
    // History: three, two, one. Ctrl+E an older one, Ctrl+X a newer one.
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "cd three");
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "cd two");
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "cd one");
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "cd one");
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "cd two");
    EXPECT_TRUE(Focus() == w.CmdLine || Focus() == w.CmdLine->lineEdit());
    // A typed beginning that matches no entry: Ctrl+E shows the newest.
    w.CmdLine->setEditText("zz");
    w.ExecuteCommand(cm_PrevCommand, 0);
    EXPECT_EQ(CmdText(), "cd three");
}

// Ctrl+J and Ctrl+Enter put the caret entry's name on the line as one word
// of the command interpreter; Ctrl+P the panel's folder.
TEST_F(CommandLine, NamesGoOnTheLineQuotedForTheShell) {
    std::ofstream(leftDir_ / "$(touch canary) it's") << "x";
    TQORVANMAIN &w = ShowLeft();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "$(touch canary) it's"));
    Key(Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "'$(touch canary) it'\\''s' ");
    w.CmdLine->setEditText("cat ");
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    w.P[LeftSide].list->setFocus();
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "cat a.txt ");
    // With Shift the whole path, as the shell knows it.
    w.CmdLine->setEditText("");
    w.P[LeftSide].list->setFocus();
    Key(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(CmdText(), ShellWord((leftDir_ / "a.txt").string()) + " ");
    w.CmdLine->setEditText("ls ");
    Key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "ls " + ShellWord(leftDir_.string()) + " ");
}

// A typed command runs in the terminal the environment names, in the source
// panel's folder; with Shift the terminal waits for Enter after it. The
// stand-in terminal runs what follows its "-e" with Enter ready on its
// input, keeps what it showed, and ends; the panels are read again then.
class TypedCommand : public CommandLine {
  protected:
    void SetUp() override {
        const char *v = getenv("TERMINAL");
        savedTerminal_ = v ? std::optional<std::string>(v) : std::nullopt;
        CommandLine::SetUp();
        shown_ = root_ / "terminal.shown";
        args_ = root_ / "terminal.args";
        const std::filesystem::path term = root_ / "stand-in terminal";
        std::ofstream(term) << "#!/bin/sh\n"
                            << "printf '%s\\n' \"$@\" > '" << args_.string() << ".part'\n"
                            << "mv '" << args_.string() << ".part' '" << args_.string() << "'\n"
                            << "while [ \"$1\" != -e ]; do shift; done; shift\n"
                            << "printf '\\n' | \"$@\" > '" << shown_.string() << ".part' 2>&1\n"
                            << "mv '" << shown_.string() << ".part' '" << shown_.string() << "'\n";
        std::filesystem::permissions(term, std::filesystem::perms::owner_all);
        setenv("TERMINAL", term.c_str(), 1);
    }
    void TearDown() override {
        savedTerminal_ ? setenv("TERMINAL", savedTerminal_->c_str(), 1) : unsetenv("TERMINAL");
        CommandLine::TearDown();
    }
    // What the terminal showed once it ended ("" when it did not end in time).
    std::string Shown() {
        const bool ended = QTest::qWaitFor([&] { return std::filesystem::exists(shown_); }, 20000);
        EXPECT_TRUE(ended) << "the terminal did not end";
        std::ifstream in(shown_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(shown_);
        return text;
    }
    std::optional<std::string> savedTerminal_;
    std::filesystem::path shown_, args_;
};

TEST_F(TypedCommand, RunsInATerminalAndShiftKeepsItOpen) {
    struct Case {
        const char *typed;
        Qt::KeyboardModifiers mods;
        std::string shown; // what the terminal window showed
        const char *made;  // a file the command made in the panel's folder
    } cases[] = {
        {"echo out; echo err >&2", Qt::NoModifier, "out\nerr\n", nullptr},
        {"echo made > made.txt", Qt::NoModifier, "", "made.txt"},
        {"pwd", Qt::NoModifier, leftDir_.string() + "\n", nullptr},
        // Kept open: the note, then Enter closes it.
        {"echo kept", Qt::ShiftModifier, "kept\n\nPress Enter to close this window. ", nullptr},
        // Even a command that ends the shell leaves the window waiting.
        {"echo gone; exit 3", Qt::ShiftModifier, "gone\n\nPress Enter to close this window. ",
         nullptr},
    };
    TQORVANMAIN &w = ShowLeft();
    for (const Case &c : cases) {
        w.CmdLine->setFocus();
        w.CmdLine->setEditText(c.typed);
        Key(Qt::Key_Return, c.mods);
        EXPECT_EQ(Shown(), c.shown) << c.typed;
        if (c.made != nullptr) {
            EXPECT_TRUE(std::filesystem::exists(leftDir_ / c.made)) << c.typed;
            // Read again once the terminal has ended.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return IndexOf(LeftSide, c.made) < GetPanelItemCount(LeftSide); }, 20000))
                << c.typed;
        }
        // The terminal's own "-e", then the shell; the text arrives whole as
        // one argument.
        std::ifstream args(args_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(args, line);)
            lines.push_back(line);
        ASSERT_GE(lines.size(), 4u) << c.typed;
        EXPECT_EQ(lines[0], "-e");
        EXPECT_EQ(lines[2], "-c");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.typed), lines.end()) << c.typed;
    }
}

// A name the caret key put on the line reaches the command as one word;
// nothing in it is read as the shell's syntax.
TEST_F(TypedCommand, InsertedNamesStayOneWord) {
    const std::string odd = "$(touch canary) it's; a\"b";
    std::ofstream(leftDir_ / odd) << "odd content";
    TQORVANMAIN &w = ShowLeft();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, odd));
    w.CmdLine->setEditText("cat ");
    w.P[LeftSide].list->setFocus();
    Key(Qt::Key_Return, Qt::ControlModifier);
    w.CmdLine->setFocus();
    w.CmdLine->setEditText(w.CmdLine->currentText() + "> copy.txt");
    Key(Qt::Key_Return);
    EXPECT_EQ(Shown(), "");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return std::filesystem::exists(leftDir_ / "copy.txt"); }, 20000));
    std::ifstream in(leftDir_ / "copy.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "odd content");
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "canary"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "canary"));
}

// Without a terminal the command does not run unseen: a missing one named
// by TERMINAL is a start error, none at all a box that says what to set.
TEST_F(TypedCommand, NoTerminalSaysSoAndRunsNothing) {
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    TQORVANMAIN &w = ShowLeft();
    for (bool named : {true, false}) {
        if (named) {
            setenv("TERMINAL", (root_ / "no such terminal").c_str(), 1);
        } else {
            unsetenv("TERMINAL");
            setenv("PATH", (root_ / "empty-path").c_str(), 1);
        }
        dialogs_.asked.clear();
        w.CmdLine->setFocus();
        w.CmdLine->setEditText("echo x > never.txt");
        Key(Qt::Key_Return);
        setenv("PATH", path.c_str(), 1);
        ASSERT_EQ(dialogs_.asked.size(), 1u) << named;
        if (named)
            EXPECT_EQ(dialogs_.asked[0].text, "File not found!");
        else
            EXPECT_NE(dialogs_.asked[0].text.find("TERMINAL"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(leftDir_ / "never.txt"));
    }
}

} // namespace

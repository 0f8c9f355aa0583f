// User-defined commands: parameter expansion, the command split, items of
// [user] started from a real main window with a recording script, list
// files, the Start menu and its keys, "CD" items, and the start error in
// the real message box.
#include "windowfixture.h"

#include "mainwin/cmdnumbers.h"
#include "mainwin/launch/launch.h"
#include "platform/core/spawn.h"
#include "remote/connections.h"
#include "shared/startprog.h"
#include "shared/widgets/dialogprovider.h"
#include "testutil/recorder.h"
#include "testutil/sandbox.h"
#include "viewer/ui/lister.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Words = std::vector<std::string>;

// A blank in the parameter text ends a word, but a blank that comes from a placeholder's value
// does not. So %P%N becomes the single word "/src dir/my file.tar.gz".
TEST(ItemParameters, PlaceholdersExpandWordByWord) {
    ItemPlaceholders v;
    v.sourcePath = "/src dir/";
    v.targetPath = "/t/";
    v.caretName = "my file.tar.gz";
    // The leading dash matters: %M at the start of a word gives "./-other", so that a program does
    // not read the name as an option. After %T or "--name=" the word no longer starts with the
    // dash, and the name stays as it is.
    v.targetCaretName = "-other";
    v.listFile = "/tmp/CMDx";
    // Some rows worth tracing: %O and %E split at the last dot, into "my file.tar" and "gz". In
    // "%%%N" the first two signs make one literal percent and the third starts %N. %X%Y expands to
    // nothing and its word is dropped, whereas a written "" stays as an empty argument. Inside
    // quotes a doubled quote stands for one quote.
    struct Case {
        const char *params;
        Words words;
    } cases[] = {
        {"%P%N", {"/src dir/my file.tar.gz"}},
        {"%N", {"my file.tar.gz"}},
        {"%O|%E|%o|%e", {"my file.tar|gz|my file.tar|gz"}},
        {"%%N %%L 100%", {"%N", "%L", "100%"}},
        {"%%%N", {"%my file.tar.gz"}},
        {"%T%M %M", {"/t/-other", "./-other"}},
        {"--name=%M", {"--name=-other"}},
        {"\"a b\" %X%Y c", {"a b", "c"}},
        {"\"\" x", {"", "x"}},
        {"%L %F", {"/tmp/CMDx", "/tmp/CMDx"}},
        {"\"say \"\"%N\"\"\"", {"say \"my file.tar.gz\""}},
        {"%t", {"/t/"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandItemParameters(c.params, v), c.words) << c.params;
    // The entry ".." gives an empty name: the word is dropped.
    v.caretName.clear();
    EXPECT_EQ(ExpandItemParameters("%N x", v), Words{"x"});
    // A list placeholder without a list empties everything.
    v.listFile.clear();
    EXPECT_EQ(ExpandItemParameters("a %N %l", v), Words{});
    // The escaped form is plain text, so it does not empty the parameters even though listFile is
    // still empty.
    EXPECT_EQ(ExpandItemParameters("a %%l", v), Words({"a", "%l"}));
    // Program-form paths keep their backslashes; %t raises the drive letter.
    v.targetPath = "c:\\t\\";
    EXPECT_EQ(ExpandItemParameters("%t", v), Words{"C:\\t\\"});
}

// Percent signs are read in pairs from the left. "%%%N" is one literal percent followed by %N, so
// it counts; "%%%%L" is two literal percents and a plain L, so it does not. Case matters too: %n
// is not %N.
TEST(ItemParameters, PlaceholdersCountOnlyUnescaped) {
    struct Case {
        const char *text, *ph;
        bool has;
    } cases[] = {{"%N", "%N", true},    {"%%N", "%N", false}, {"%%%N", "%N", true},
                 {"%n", "%N", false},   {"x%", "%N", false},  {"%%%%L", "%L", false},
                 {"a %L b", "%L", true}};
    for (const Case &c : cases)
        EXPECT_EQ(HasPlaceholder(c.text, c.ph), c.has) << c.text << " " << c.ph;
    EXPECT_TRUE(HasListPlaceholder("%d"));
    EXPECT_FALSE(HasListPlaceholder("%%L %N"));
    // The lower-case %f asks for bare names in the list, while %L and %l keep the path with each
    // name.
    EXPECT_TRUE(ListWithoutPath("%f"));
    EXPECT_FALSE(ListWithoutPath("%L %l"));
}

// A command line with blanks is ambiguous, so the split depends on what is on disk. With "run it"
// present, "run it extra words" gives two arguments. "nothing here at all" matches nothing and
// stays whole as the program, yet "sh -c" is split although the test folder holds no sh.
TEST(ItemCommand, ProgramAndOwnArgumentsAreSplitByWhatExists) {
    std::string dir = qvtest::MakeTempDir("qv-itemcmd");
    mkdir((dir + "/My Tools").c_str(), 0755);
    // Both the folder and the file have a blank in their names, so cutting at the first blank
    // would give the wrong program. An empty file is enough, as the test does not run it.
    qvtest::WriteFile(dir + "/My Tools/run it", "");
    struct Case {
        std::string command, program;
        Words args;
    } cases[] = {
        {"\"" + dir + "/My Tools/run it\" -a b", dir + "/My Tools/run it", {"-a", "b"}},
        {dir + "/My Tools/run it -x \"y z\"", dir + "/My Tools/run it", {"-x", "y z"}},
        {dir + "/My Tools/run it extra words", dir + "/My Tools/run it", {"extra", "words"}},
        {"sh -c", "sh", {"-c"}},
        {"My Tools/run it a", "My Tools/run it", {"a"}},
        {"nothing here at all", "nothing here at all", {}},
    };
    for (const Case &c : cases) {
        std::string program;
        Words args;
        // The folder passed here is the base for relative commands: "My Tools/run it a" is found
        // below it, and the program comes back still relative.
        SplitItemCommand(c.command, dir, program, args);
        EXPECT_EQ(program, c.program) << c.command;
        EXPECT_EQ(args, c.args) << c.command;
    }
    qvtest::RemoveTree(dir);
}

// Runs [user] items from a real main window and looks at what the started program received. Tests
// write their items with User before Show, put the caret or selection where they need it, call
// RunItemCommand, and then read the recorder's report with Take.
class LaunchWindow : public MainWindowTest {
  protected:
    // The base class comes first because it provides root_ and leftDir_. The recorder's own path
    // has a blank in it, so each item that names it also relies on the program split. The odd file
    // names are made before a window exists, so its first listing holds them.
    void SetUp() override {
        MainWindowTest::SetUp();
        out_ = (root_ / "out").string();
        rec_ = (root_ / "rec tool.sh").string();
        qvtest::MakeRecorder(rec_, out_);
        for (const std::string &n : qvtest::HostileNames())
            std::ofstream(leftDir_ / n) << "x";
    }
    void TearDown() override {
        // Answers that a test queued but did not use would otherwise be given to the next test's
        // dialogs.
        ClearDialogAnswers();
        MainWindowTest::TearDown();
    }
    // Writes the whole QORVAN.INI, with both panel paths in front. The text ends up last in the
    // file, so a caller can open further sections after its [user] lines.
    void User(const std::string &text) {
        WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" +
                                      rightProg_ + "\r\n[user]\r\n" + text);
    }
    void CaretOn(int side, const std::string &name) {
        const Words names = Names(side);
        auto it = std::find(names.begin(), names.end(), name);
        // ASSERT leaves only this helper, not the test that called it; the test goes on with the
        // caret where it was.
        ASSERT_NE(it, names.end()) << name;
        SetPanelCaret(side, int(it - names.begin()));
    }
    qvtest::Recorded Take() {
        qvtest::Recorded r = qvtest::ReadRecording(out_);
        // Removes the report once it is read, so a later Take cannot mistake an old run for a new
        // one.
        unlink(out_.c_str());
        return r;
    }
    // A name such as "$(touch canary)" would create this file if a shell ever evaluated it. The
    // file would land in the working folder of that shell, so both panel folders and the test root
    // are searched.
    bool Canary() const {
        return access((leftDir_ / "canary").c_str(), F_OK) == 0 ||
               access((root_ / "canary").c_str(), F_OK) == 0 ||
               access((rightDir_ / "canary").c_str(), F_OK) == 0;
    }
    // Lists what is left in the temporary folder, which shows whether list files were removed.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(temp_))
            out.push_back(e.path().filename().string());
        return out;
    }
    std::string out_, rec_;
};

TEST_F(LaunchWindow, EveryNameArrivesAsOneArgumentAndNothingElseRuns) {
    // Five words that use the name in different places: after a path, alone, quoted, from the
    // other panel, and in the middle of a word. The expected arguments below follow this order.
    User("menu1=Record\r\ncmd1=" + rec_ + "\r\nparam1=%P%N %N \"%N\" %T%M x%Ny\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    // Gives %M its value. The target caret stays on this file while the loop moves the source
    // caret.
    CaretOn(RightSide, "c.doc");
    for (const std::string &name : qvtest::HostileNames()) {
        CaretOn(LeftSide, name);
        int rc = RunItemCommand(w.Handle(), Ini(), "user", 1, true);
        EXPECT_EQ(rc, START_OK) << name;
        qvtest::Recorded r = Take();
        ASSERT_TRUE(r.ran) << name;
        // A name alone in its word gets "./" in front when it starts with a dash: "-rf" arrives as
        // "./-rf". The words with a path or an x before the name need no prefix.
        std::string bare = name[0] == '-' ? "./" + name : name;
        EXPECT_EQ(r.args, (Words{leftDir_.string() + "/" + name, bare, bare,
                                 rightDir_.string() + "/c.doc", "x" + name + "y"}))
            << name;
        EXPECT_EQ(r.cwd, leftDir_.string()); // the source panel's folder
    }
    // Checked after all names have been run, so one evaluated name is enough to fail here.
    EXPECT_FALSE(Canary());
    EXPECT_TRUE(dialogs_.asked.empty());
}

// With false as the last argument the item's own parameters are not used: neither "-v" nor the
// extension from %E arrives, and both items receive just the full path.
TEST_F(LaunchWindow, AFileDroppedOnAButtonArrivesWithItsPath) {
    User("cmd1=" + rec_ + "\r\nparam1=-v %N\r\ncmd2=" + rec_ + "\r\nparam2=%E\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    CaretOn(LeftSide, "a.txt");
    const Words names = Names(LeftSide);
    int dropped = int(std::find(names.begin(), names.end(), "$(touch canary)") - names.begin());
    // The caret stays on a.txt while another entry is selected, so the expected argument shows
    // that the selection decides which file is passed.
    SelectPanelItem(LeftSide, true, dropped);
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 1, false), START_OK);
    EXPECT_EQ(Take().args, Words{leftDir_.string() + "/$(touch canary)"});
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 2, false), START_OK);
    EXPECT_EQ(Take().args, Words{leftDir_.string() + "/$(touch canary)"});
    EXPECT_FALSE(Canary());
}

TEST_F(LaunchWindow, ListFilesArePrivateCompleteAndGoWhenTheProgramEnds) {
    // The script keeps a copy of the list and tells where it was.
    std::string lister = (root_ / "lister.sh").string();
    // Each report is written beside its name and renamed, so the test never
    // reads one half written.
    qvtest::WriteFile(lister, "#!/bin/sh\ncp \"$1\" '" + out_ + ".list~' && mv '" + out_ +
                                  ".list~' '" + out_ + ".list'\nprintf '%s' \"$1\" > '" + out_ +
                                  ".name~' && mv '" + out_ + ".name~' '" + out_ +
                                  ".name'\nsleep 0.3\n");
    // The script must be executable to be started. Its closing sleep keeps it running for a while
    // after the reports are written.
    chmod(lister.c_str(), 0755);
    User("cmd1=" + lister + "\r\nparam1=%L\r\ncmd2=" + lister + "\r\nparam2=%F %L\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    const Words names = Names(LeftSide);
    // One of each awkward kind: a folder, a name with a blank, one with shell characters and one
    // that starts with a dash.
    Words chosen = {"sub", "with blank.txt", "$(touch canary)", "-rf"};
    for (const std::string &n : chosen)
        SelectPanelItem(LeftSide, true,
                        int(std::find(names.begin(), names.end(), n) - names.begin()));
    // Item 2 has both %F and %L in its parameters. The %F decides for the whole list, so its lines
    // carry no path.
    struct Case {
        int item;
        bool withPath;
    } cases[] = {{1, true}, {2, false}};
    for (const Case &c : cases) {
        ASSERT_EQ(RunItemCommand(w.Handle(), Ini(), "user", c.item, true), START_OK);
        // The start does not promise that the script has got this far, so the test polls for the
        // report that holds the list's path.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return access((out_ + ".name").c_str(), F_OK) == 0; }, 30000));
        std::string listPath = qvtest::ReadFile(out_ + ".name");
        EXPECT_EQ(listPath.rfind(temp_ + "/CMD", 0), 0u) << listPath;
        // In the listing order of the panel.
        std::string expect;
        // Walks the panel's names, not the chosen ones, to get the listing order. A folder ends in
        // a slash: "sub" is written as "sub/" for item 2 and with the panel's path in front for
        // item 1.
        for (const std::string &n : names)
            if (std::find(chosen.begin(), chosen.end(), n) != chosen.end())
                expect += (c.withPath ? leftDir_.string() + "/" : "") + n +
                          (n == "sub" ? "/" : "") + "\n";
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return access((out_ + ".list").c_str(), F_OK) == 0; }, 30000));
        EXPECT_EQ(qvtest::ReadFile(out_ + ".list"), expect);
        // Removed once the program has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return access(listPath.c_str(), F_OK) != 0; }, 30000));
        // The reports must go before the next case, or its waits would end at once on the files of
        // this one.
        unlink((out_ + ".name").c_str());
        unlink((out_ + ".list").c_str());
    }
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_FALSE(Canary());
}

// On the parent entry there is nothing to list, so %L has no value. That drops the plain words a
// and b as well, but the program still starts, with no arguments.
TEST_F(LaunchWindow, WithoutAListTheListPlaceholderEmptiesTheParameters) {
    User("cmd1=" + rec_ + "\r\nparam1=a %L b\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    SetPanelCaret(LeftSide, 0); // ".."
    ASSERT_EQ(Names(LeftSide)[0], "..");
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 1, true), START_OK);
    EXPECT_EQ(Take().args, Words{});
    EXPECT_TRUE(TempFiles().empty());
}

// The list has to be written before the start is tried, so a failed start must clean it up itself.
TEST_F(LaunchWindow, AFailedStartRemovesTheListAndSaysWhy) {
    // The path has a blank but matches no file, so it is not split and the whole text is looked
    // for as the program.
    User("cmd1=" + (root_ / "missing tool").string() + "\r\nparam1=%L\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    CaretOn(LeftSide, "a.txt");
    // The error code of the start comes back to the caller after the message; 2 is the code for a
    // file that was not found.
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 1, true), 2);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "File not found!");
    EXPECT_EQ(dialogs_.asked[0].caption, "Quorvane");
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(LaunchWindow, StartErrorsShowInTheRealBox) {
    WidgetsDialogProvider real;
    // Replaces the recording provider with one that opens real boxes. The object is local to this
    // test, so the old provider must be set again before it goes out of scope.
    SetDialogProvider(&real);
    TQORVANMAIN &w = Show();
    // Codes with a text of their own stand beside 5 and 31, which get the general one. 32 and 33
    // are results of a successful start and -1 is quiet too, so these three must open no box.
    struct Case {
        int result;
        const char *text; // nullptr: no box
    } cases[] = {{0, "Not enough memory!"},
                 {2, "File not found!"},
                 {3, "Search path not found!"},
                 {10, "Wrong Windows version!"},
                 {15, "Wrong Windows version!"},
                 {11, "Unknown file format!"},
                 {14, "Unknown file format!"},
                 {5, "Error executing program!"},
                 {31, "Error executing program!"},
                 {32, nullptr},
                 {33, nullptr},
                 {-1, nullptr}};
    for (const Case &c : cases) {
        std::string shown;
        bool answered = false;
        QTimer poll;
        // ShowStartError does not return while its box is open, so the answer has to come from a
        // timer that fires inside the box's own event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            // The answered flag keeps a later tick from pressing Enter a second time while the
            // same box is closing.
            if (!box || answered || !box->isVisible())
                return;
            answered = true;
            for (QLabel *l : box->findChildren<QLabel *>())
                if (!l->text().isEmpty())
                    shown += l->text().toStdString();
            // The bar separates the title from the label texts, so the search for "|Quorvane"
            // below matches the caption and not the message.
            shown += "|" + box->windowTitle().toStdString();
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        });
        poll.start(10);
        // The code is passed through unchanged whether or not a box was shown, so callers can
        // return the result directly.
        EXPECT_EQ(ShowStartError(w.Handle(), c.result), c.result);
        poll.stop();
        if (c.text) {
            EXPECT_TRUE(answered) << c.result;
            EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
            EXPECT_NE(shown.find("|Quorvane"), std::string::npos) << shown;
        } else {
            // For the quiet codes the timer must not have found any box to answer.
            EXPECT_FALSE(answered) << c.result;
        }
    }
    // The packer's variant names the missing packer.
    QTimer::singleShot(50, [&] {
        if (QWidget *box = QApplication::activeModalWidget())
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowPackerStartError(w.Handle(), 2), 2);
    // Must come before the local provider is destroyed; later dialogs would otherwise go to an
    // object that no longer exists.
    SetDialogProvider(&dialogs_);
}

TEST_F(LaunchWindow, EditedParametersAreSplitAsTheUserQuotedThem) {
    // The question mark in front of the parameters makes the item ask the user first, with the
    // expanded text as the proposal.
    User("cmd1=" + rec_ + "\r\nparam1=?%N -q\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    CaretOn(LeftSide, "with blank.txt");
    // Cancel: nothing runs.
    QueueDialogAnswer(IDCANCEL);
    // A cancelled question gives 0, which is neither START_OK nor an error that opens a box.
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 1, true), 0);
    EXPECT_FALSE(qvtest::ReadRecording(out_, 200).ran);
    // OK on the proposal as shown: the name stays one argument.
    QueueDialogAnswer(IDOK);
    // The proposal holds the name in quotes, and the accepted text is split again. Without those
    // quotes "with blank.txt" would arrive as two arguments.
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 1, true), START_OK);
    EXPECT_EQ(Take().args, Words({"with blank.txt", "-q"}));
    ASSERT_EQ(dialogs_.asked.size(), 0u); // queued answers came first
    // The user's own text.
    QueueDialogAnswer(IDOK, "\"one two\" three $(x)");
    // Quotes group words but nothing is evaluated: "$(x)" arrives as written, and "one two" as one
    // argument.
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 1, true), START_OK);
    EXPECT_EQ(Take().args, Words({"one two", "three", "$(x)"}));
}

TEST_F(LaunchWindow, CdItemsChangeFoldersAndMasks) {
    std::filesystem::create_directories(rightDir_ / "deeper");
    // Three forms of the same command: a pattern sets the source panel's mask, a folder changes
    // the panel, and a bare cd takes its folder from the parameters. In item 2 the path value is a
    // CD as well, and that one moves the target panel.
    User("cmd1=cd *.txt\r\n"
         "cmd2=CD " +
         (leftDir_ / "sub").string() + "\r\npath2=CD " + (rightDir_ / "deeper").string() +
         "\r\ncmd3=cd\r\nparam3=%T\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 1, true), START_OK);
    EXPECT_EQ(Panels[LeftSide].mask, "*.txt");
    EXPECT_EQ(Panels[LeftSide].filter, FilterUser);
    // The mask is set at once, but the shown names may follow later. Waiting for b.bin to go while
    // a.txt stays also rules out a list that is merely empty.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Words n = Names(LeftSide);
            return std::find(n.begin(), n.end(), "b.bin") == n.end() &&
                   std::find(n.begin(), n.end(), "a.txt") != n.end();
        },
        30000));
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 2, true), START_OK);
    // The panel keeps its path in program form with a closing backslash, so the Linux path is
    // converted before the comparison.
    EXPECT_EQ(GetPanelPath(LeftSide), LinuxToProgram((leftDir_ / "sub").string()) + "\\");
    EXPECT_EQ(GetPanelPath(RightSide), LinuxToProgram((rightDir_ / "deeper").string()) + "\\");
    // A folder from a placeholder.
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 3, true), START_OK);
    // %T is the target panel's folder, which item 2 set to "deeper", so both panels now show the
    // same place.
    EXPECT_EQ(GetPanelPath(LeftSide), GetPanelPath(RightSide));
    // These commands are carried out inside the program, so no recording may appear.
    EXPECT_FALSE(qvtest::ReadRecording(out_, 100).ran);
}

// "FTPOPEN" names a stored session: one that does not exist opens nothing,
// says nothing, and leaves the panel and its list file alone.
TEST_F(LaunchWindow, AStoredSessionThatDoesNotExistOpensNothing) {
    // The session name comes once from the command and once from the parameters, where the quotes
    // hold its two words together. The %L in item 2 asks for a list file too, so its removal can
    // be checked at the end.
    User("cmd1=FTPOPEN mysession\r\ncmd2=FTPOPEN\r\nparam2=\"no such\" %L\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    CaretOn(LeftSide, "a.txt");
    const std::string before = GetPanelPath(LeftSide);
    for (int item : {1, 2}) {
        dialogs_.asked.clear();
        EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", item, true), START_OK) << item;
        // The streamed front() is reached only when the check fails, that is, when asked has an
        // entry; on an empty vector it would be undefined.
        EXPECT_TRUE(dialogs_.asked.empty()) << item << " " << dialogs_.asked.front().text;
        EXPECT_EQ(GetOpenConnectionMask(), 0u) << item;
        EXPECT_EQ(GetPanelPath(LeftSide), before) << item;
    }
    EXPECT_TRUE(TempFiles().empty());
}

// CM_LIST shows the named file in the viewer, whether it is written in the
// program's form or as a Linux path.
TEST_F(LaunchWindow, ViewerItemsShowTheirFile) {
    const std::string linux = (leftDir_ / "a.txt").string();
    // The same file in both spellings. The window title below has the Linux path in either case.
    User("cmd1=CM_LIST " + linux + "\r\ncmd2=CM_LIST " + LinuxToProgram(linux) + "\r\n");
    TQORVANMAIN &w = Show();
    for (int item : {1, 2}) {
        dialogs_.asked.clear();
        EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", item, true), START_OK) << item;
        EXPECT_TRUE(dialogs_.asked.empty()) << item;
        std::vector<TLister *> shown;
        // The viewer is a window of its own, not a child of the main window, so it is searched for
        // among the top-level widgets.
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *l = dynamic_cast<TLister *>(t); l != nullptr && l->isVisible())
                shown.push_back(l);
        ASSERT_EQ(shown.size(), 1u) << item;
        EXPECT_EQ(shown[0]->windowTitle().toStdString(), "Lister - [" + linux + "]");
        // Without this the window of the first item would still be there, and the second item
        // would count two.
        delete shown[0];
    }
}

TEST_F(LaunchWindow, TheStartMenuComesFromUserAndItsKeysRunEntries) {
    // A caption with a leading dash opens a submenu, "--" closes it and a single "-" is a
    // separator. There is no menu7, and the numbering gap ends the menu, so menu8 does not appear.
    // key1=1 stands for Ctrl+Alt+F1 and key3=14 for Ctrl+Alt+Shift+F2.
    User("menu1=&Record\r\ncmd1=" + rec_ +
         "\r\nparam1=one\r\nkey1=1\r\n"
         "menu2=-Tools\r\nmenu3=Inner\r\ncmd3=" +
         rec_ +
         "\r\nparam3=inner\r\nkey3=14\r\n"
         "menu4=--\r\nmenu5=-\r\nmenu6=Reread\r\ncmd6=cm_RereadSource\r\n"
         "menu8=never shown\r\n");
    TQORVANMAIN &w = Show();
    QMenu *start = nullptr;
    for (QAction *a : w.menuBar()->actions())
        if (a->text() == "&Start")
            start = a->menu();
    ASSERT_NE(start, nullptr);
    Words captions;
    // Separators have no text, so a bar stands for them and their places can be compared as well.
    // The second one and the two Change entries are added after the user's own items.
    for (QAction *a : start->actions())
        captions.push_back(a->isSeparator() ? "|" : a->text().toStdString());
    EXPECT_EQ(captions, (Words{"&Record", "Tools", "|", "Reread", "|", "Change &Start Menu...",
                               "Change &Main Menu..."}));
    // Item 1 starts a program and carries 701. An item whose command is a cm_ name, such as
    // Reread, carries that command's own number instead.
    EXPECT_EQ(start->actions()[0]->property("tag").toInt(), 701);
    EXPECT_EQ(start->actions()[3]->property("tag").toInt(), cm_RereadSource);
    QMenu *tools = start->actions()[1]->menu();
    ASSERT_NE(tools, nullptr);
    // Just Inner is inside: the "--" line has closed the submenu before the separator and Reread.
    ASSERT_EQ(tools->actions().size(), 1);
    EXPECT_EQ(tools->actions()[0]->shortcut(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F2));
    // The keys run the entries from the panel.
    w.ActivatePanel(LeftSide);
    w.activateWindow();
    // Sent to the file list, which has the focus in normal use, so this shows that the key works
    // without opening the menu.
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Take().args, Words{"one"});
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F2,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(Take().args, Words{"inner"});
    // Clicking the entry runs it too.
    start->actions()[0]->trigger();
    EXPECT_EQ(Take().args, Words{"one"});
}

TEST_F(LaunchWindow, ARestrictedInterfaceHasNoStartMenu) {
    // The text leaves the [user] section and adds a setting of its own. A menu entry is defined on
    // purpose, so an empty menu cannot be the reason for hiding it.
    User("menu1=x\r\ncmd1=y\r\n[Configuration]\r\nRestrictInterface=1\r\n");
    TQORVANMAIN &w = Show();
    for (QAction *a : w.menuBar()->actions())
        if (a->text() == "&Start")
            EXPECT_FALSE(a->isVisible());
}

} // namespace

namespace {

TEST_F(LaunchWindow, DefaultVerbsComeFromTheAssociationTable) {
    // Each extension takes another way to its verb. For .one the first name of "edit,x" is used;
    // .two names a verb without a key, so Open is taken; .three has an empty default and takes its
    // only verb, print. An empty default with no verbs at all, as in .four, gives nothing, while
    // .five has its shell key directly under the extension.
    WriteConfig("associations.ini", "[.one]\n@=onefile\n[onefile\\shell]\n@=edit,x\n"
                                    "[onefile\\shell\\edit]\n"
                                    "[.two]\n@=twofile\n[twofile\\shell]\n@=gone\n"
                                    "[twofile\\shell\\open]\n"
                                    "[.three]\n@=threefile\n[threefile\\shell]\n@=\n"
                                    "[threefile\\shell\\print]\n"
                                    "[.four]\n@=fourfile\n[fourfile\\shell]\n@=\n"
                                    "[.seven]\n@=sevenfile\n[sevenfile\\shell]\n"
                                    "[.five]\n[.five\\shell]\n"
                                    "[.six]\n");
    // Comes after the table is written and before the first lookup, so the lookups below work with
    // the new file.
    ResetLocationsForTests();
    struct Case {
        const char *ext;
        const char *verb;
        bool registered;
    } cases[] = {{"", "open", false},    {"one", "edit", true},
                 {".two", "Open", true}, {"three", "print", true},
                 {"four", "", false},    {"five", "open", true},
                 {"six", "", false},     {"seven", "open", true},
                 {"txt", "open", true},  {"qv-unknown-ext", "open", false}};
    for (const Case &c : cases) {
        // Starts as the opposite of what is expected, so the check passes only if the call really
        // sets it.
        bool registered = !c.registered;
        EXPECT_EQ(DefaultVerbOf(c.ext, registered), c.verb) << c.ext;
        EXPECT_EQ(registered, c.registered) << c.ext;
    }
}

} // namespace

namespace {

// The parameter question in the real input dialog: what it proposes, the
// user's own text typed over it, Enter and Esc.
TEST_F(LaunchWindow, TheParameterQuestionIsAnsweredInTheRealDialog) {
    WidgetsDialogProvider real;
    // The dialog itself is under test here, so the recording provider would not do. It is set
    // again at the end, before this local one goes away.
    SetDialogProvider(&real);
    User("cmd1=" + rec_ + "\r\nparam1=?%N\r\n");
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    // The name holds both a blank and quotes, so the proposal must double the inner quotes for the
    // text to read back as one argument.
    CaretOn(LeftSide, "say \"hi\".txt");
    // Single quotes are ordinary characters in this syntax, so 'a b' falls into two words, and the
    // text in $( ) is also cut at its blank. Only double quotes hold "c d" together.
    struct Case {
        const char *typed; // nullptr: keep the proposal
        Qt::Key key;
        bool runs;
        Words args;
    } cases[] = {{nullptr, Qt::Key_Return, true, {"say \"hi\".txt"}},
                 {"'a b' \"c d\" $(touch canary)",
                  Qt::Key_Return,
                  true,
                  {"'a", "b'", "c d", "$(touch", "canary)"}},
                 {"x", Qt::Key_Escape, false, {}}};
    for (const Case &c : cases) {
        std::string proposed;
        QTimer poll;
        bool acted = false;
        // RunItemCommand waits for the dialog, so the keys have to be sent from a timer that runs
        // while it is open.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *dlg = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == "STDTREEDLG" && top->isVisible())
                    dlg = top;
            if (!dlg || acted)
                return;
            // If the input line is not there yet, acted stays false and the next tick tries again.
            auto *edit = dlg->findChild<QLineEdit *>("InputLine");
            if (!edit)
                return;
            // Set before any key is sent: the key events may let the timer fire again, and a
            // second pass would type twice.
            acted = true;
            proposed = edit->text().toStdString();
            if (c.typed) {
                // The proposal has to be selected first, or the typed characters would be added to
                // it.
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromUtf8(c.typed));
            }
            QTest::keyClick(edit->focusWidget() ? edit->focusWidget() : edit, c.key);
        });
        poll.start(10);
        int rc = RunItemCommand(w.Handle(), Ini(), "user", 1, true);
        poll.stop();
        EXPECT_TRUE(acted);
        EXPECT_EQ(proposed, "\"say \"\"hi\"\".txt\""); // the name quoted as it is read back
        EXPECT_EQ(rc, c.runs ? START_OK : 0);
        // The number passed is small where nothing should run, so the cancelled case does not hold
        // the test up for long.
        qvtest::Recorded r = qvtest::ReadRecording(out_, c.runs ? 10000 : 200);
        unlink(out_.c_str());
        EXPECT_EQ(r.ran, c.runs);
        EXPECT_EQ(r.args, c.args);
    }
    EXPECT_FALSE(Canary());
    // Puts the recording provider back while the local one still exists.
    SetDialogProvider(&dialogs_);
}

} // namespace

namespace {

// A list that does not fit on the temporary folder's disk: nothing starts
// and no piece of the list stays behind.
TEST_F(LaunchWindow, AListThatDoesNotFitStartsNothingAndLeavesNothing) {
    const std::string small = (root_ / "small").string();
    std::filesystem::create_directories(small);
    // Mounting needs rights that an ordinary user often lacks, so the test is skipped then instead
    // of failing.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // 120 names of more than 200 characters make over 24000 bytes of list even before the paths,
    // far more than the 8k disk holds. The files themselves are made in the left folder, not on
    // the small disk.
    for (int i = 0; i < 120; ++i)
        std::ofstream(leftDir_ / (std::string(200, 'n') + std::to_string(i))) << "";
    User("cmd1=" + rec_ + "\r\nparam1=%L\r\n");
    TQORVANMAIN &w = Show();
    // Changed after the window is shown, then the locations are reset so that the temporary folder
    // is worked out again from the new value.
    setenv("TMPDIR", small.c_str(), 1);
    ResetLocationsForTests();
    const std::string privateTemp = PrivateTempDir();
    // If the temporary folder were elsewhere, the list would fit and the rest would prove nothing.
    ASSERT_EQ(privateTemp.rfind(small, 0), 0u);
    w.ActivatePanel(LeftSide);
    // Starts at 1 to leave out the parent entry at index 0.
    SelectPanelRange(LeftSide, true, 1, GetPanelItemCount(LeftSide) - 1);
    // The list is written before the program is started, so a failed write gives 0 and no start is
    // tried.
    EXPECT_EQ(RunItemCommand(w.Handle(), Ini(), "user", 1, true), 0);
    EXPECT_FALSE(qvtest::ReadRecording(out_, 300).ran);
    // The -A option shows hidden files as well, so a partly written list under any name would turn
    // up here.
    EXPECT_EQ(qvtest::Shell("ls -A '" + privateTemp + "'"), "");
    ::umount2(small.c_str(), MNT_DETACH);
}

} // namespace

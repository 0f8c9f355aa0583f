// Where dialog answers come from, and the question log.
#include "platform/core/dialogs.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// A provider that gives a fixed answer and notes the caption of each question, so a test can tell
// whether it was asked at all. For input dialogs it also fills in a text.
class ScriptedProvider : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req.caption);
        if (req.kind == DialogKind::Input)
            req.input = "typed";
        return answer;
    }
    int answer = IDYES;
    std::vector<std::string> asked;
};

// Answers, provider and environment variables belong to the whole process, so they are cleared
// both before and after each test; otherwise one test's leftovers would answer the next one's
// questions.
class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = qvtest::MakeTempDir("qvdlg");
        ASSERT_FALSE(dir.empty());
        unsetenv("QUORVANE_DIALOG_ANSWERS");
        unsetenv("QUORVANE_DIALOG_LOG");
        ClearDialogAnswers();
        SetDialogProvider(nullptr);
    }
    void TearDown() override {
        unsetenv("QUORVANE_DIALOG_ANSWERS");
        unsetenv("QUORVANE_DIALOG_LOG");
        ClearDialogAnswers();
        SetDialogProvider(nullptr);
        qvtest::RemoveTree(dir);
    }
    // Takes a name relative to the test's folder and replaces what the file held.
    void WriteFile(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    static DialogRequest Input(const std::string &initial) {
        DialogRequest req;
        req.kind = DialogKind::Input;
        req.caption = "Rename";
        req.input = initial;
        return req;
    }
    static DialogRequest Buttons(const std::string &buttonList) {
        DialogRequest req;
        req.kind = DialogKind::ButtonBox;
        req.caption = "Quorvane";
        req.buttons = SplitButtonList(buttonList);
        return req;
    }
    std::string dir;
};

// With nobody to answer, a box that has just an OK button returns IDOK and the others return
// IDCANCEL, even MB_YESNO, which shows no Cancel button. A default button set by MB_DEFBUTTON2
// makes no difference. An input dialog keeps its initial text.
TEST_F(DialogsTest, WithoutAnswersOrProviderEveryQuestionIsCancelled) {
    struct Case {
        unsigned flags;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONHAND, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDCANCEL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageBox(0, "text", "caption", c.flags), c.answer) << "flags " << c.flags;

    DialogRequest box = Buttons("&Overwrite;&Skip");
    EXPECT_EQ(AskDialog(box), 2);
    DialogRequest input = Input("old.txt");
    EXPECT_EQ(AskDialog(input), 2);
    EXPECT_EQ(input.input, "old.txt");
}

// Four answers are queued for four questions and are used up in the order they were queued. The
// provider is set from the start but must stay unasked until the fifth question.
TEST_F(DialogsTest, QueuedAnswersComeBeforeTheProvider) {
    ScriptedProvider provider;
    SetDialogProvider(&provider);
    QueueDialogAnswer(IDNO);
    QueueDialogAnswer(IDOK, "new.txt");
    QueueDialogAnswer(IDOK);          // OK without a text keeps the dialog's text
    QueueDialogAnswer(IDCANCEL, "x"); // cancelled: the text stays as it was

    EXPECT_EQ(MessageBox(0, "Delete?", "Delete", MB_YESNO), IDNO);
    DialogRequest a = Input("old.txt");
    EXPECT_EQ(AskDialog(a), IDOK);
    EXPECT_EQ(a.input, "new.txt");
    DialogRequest b = Input("keep.txt");
    EXPECT_EQ(AskDialog(b), IDOK);
    EXPECT_EQ(b.input, "keep.txt");
    DialogRequest c = Input("same.txt");
    EXPECT_EQ(AskDialog(c), IDCANCEL);
    EXPECT_EQ(c.input, "same.txt");
    EXPECT_TRUE(provider.asked.empty());

    // The queue is empty now: the provider answers.
    DialogRequest d = Input("");
    // The provider's answer is returned as it is, even IDYES for an input dialog, and the text it
    // put into the request reaches the caller.
    EXPECT_EQ(AskDialog(d), IDYES);
    EXPECT_EQ(d.input, "typed");
    EXPECT_EQ(provider.asked, std::vector<std::string>{"Rename"});
}

TEST_F(DialogsTest, ProviderThatGoesAwayIsForgotten) {
    {
        ScriptedProvider provider;
        SetDialogProvider(&provider);
        EXPECT_EQ(GetDialogProvider(), &provider);
    }
    // The provider was destroyed at the end of the block without being unset by the test. Its
    // destruction has to clear the registration, or the next question would go through a dangling
    // pointer.
    EXPECT_EQ(GetDialogProvider(), nullptr);
    EXPECT_EQ(MessageBox(0, "t", "c", MB_OK), IDOK);
}

// Each usable line is an answer number, with an optional TAB and text. Here 6 is IDYES, "1" with a
// path is IDOK plus the new input, 2 is IDCANCEL whose text is dropped, and 101 goes to the button
// box.
TEST_F(DialogsTest, AnswersFileIsReadOnceAndUsedInOrderAfterTheQueue) {
    // CRLF line ends, an empty line and a line that is no answer are skipped.
    WriteFile("answers", "6\r\n1\tc:\\work\\new name.txt\r\n\r\njunk\n2\tignored\n101\n");
    setenv("QUORVANE_DIALOG_ANSWERS", (dir + "/answers").c_str(), 1);
    ScriptedProvider provider;
    // Differs from IDCANCEL, the answer when nobody replies, so the last question proves that the
    // provider gave it.
    provider.answer = IDRETRY;
    SetDialogProvider(&provider);
    QueueDialogAnswer(IDNO);

    EXPECT_EQ(MessageBox(0, "q", "c", MB_YESNO), IDNO); // the queue first
    // Changing the file now changes nothing: it was read on the first question.
    WriteFile("answers", "7\n7\n7\n7\n");
    EXPECT_EQ(MessageBox(0, "q", "c", MB_YESNO), IDYES);
    DialogRequest a = Input("old");
    EXPECT_EQ(AskDialog(a), IDOK);
    EXPECT_EQ(a.input, "c:\\work\\new name.txt");
    DialogRequest b = Input("old");
    EXPECT_EQ(AskDialog(b), IDCANCEL);
    EXPECT_EQ(b.input, "old");
    DialogRequest box = Buttons("A;B");
    EXPECT_EQ(AskDialog(box), 101);
    EXPECT_TRUE(provider.asked.empty());
    // The queue and the file are both used up now, which is when the provider gets its turn.
    EXPECT_EQ(MessageBox(0, "q", "after", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(provider.asked.size(), 1u);
}

TEST_F(DialogsTest, MissingAnswersFileLeavesTheDefaults) {
    setenv("QUORVANE_DIALOG_ANSWERS", (dir + "/none").c_str(), 1);
    // An answers file that cannot be found counts as no answers, so the question is cancelled as
    // usual.
    EXPECT_EQ(MessageBox(0, "q", "c", MB_YESNO), IDCANCEL);
}

TEST_F(DialogsTest, LogHasOneEscapedLinePerQuestion) {
    std::string log = dir + "/log";
    WriteFile("log", "earlier line\n"); // appended to, never replaced
    setenv("QUORVANE_DIALOG_LOG", log.c_str(), 1);
    // These four serve the first four questions. The "Info" box finds the queue empty, and the
    // password answer is queued just before its own question.
    QueueDialogAnswer(IDYES);
    QueueDialogAnswer(IDOK, "new\tname");
    QueueDialogAnswer(IDCANCEL);
    QueueDialogAnswer(102);

    MessageBox(0, "Overwrite c:\\temp\\new.txt?\r\nSize\t12", "Copy",
               MB_YESNOCANCEL | MB_ICONQUESTION);
    DialogRequest in = Input("old");
    AskDialog(in);
    DialogRequest cancelled = Input("old");
    AskDialog(cancelled);
    DialogRequest box = Buttons("&Overwrite;&Skip\t&All");
    box.text = "Target exists";
    AskDialog(box);
    MessageBox(0, "Done", "Info", MB_OK | MB_ICONASTERISK); // default answer, logged too
    DialogRequest password = Input("");
    // The form name marks the input as a password: the caller still receives the typed text, while
    // the log shows *** in its place.
    password.formName = "Password";
    QueueDialogAnswer(IDOK, "s3cret");
    AskDialog(password);
    EXPECT_EQ(password.input, "s3cret");

    // The fields are caption, text, buttons joined by "|", and answer, separated by TABs. A
    // confirmed input dialog adds its text as a fifth field; the cancelled one stops at the answer
    // 2. Separators inside a field are escaped, so one question stays on one line.
    EXPECT_EQ(qvtest::ReadFile(log),
              "earlier line\n"
              "Copy\tOverwrite c:\\\\temp\\\\new.txt?\\r\\nSize\\t12\tYes|No|Cancel\t6\n"
              "Rename\t\tOK|Cancel\t1\tnew\\tname\n"
              "Rename\t\tOK|Cancel\t2\n"
              "Quorvane\tTarget exists\t&Overwrite|&Skip|\\t&All\t102\n"
              "Info\tDone\tOK\t1\n"
              "Rename\t\tOK|Cancel\t1\t***\n");
}

// In a button list ";" separates buttons and TAB starts a new row, with three rows at most. For
// "A;B\tC\tD;E" the captions are A to E and the rows hold 2, 1 and 2 buttons. An empty list has no
// captions, but a leading TAB gives a first row with one empty caption.
TEST(DialogButtonList, RowsSurviveTheWayFromTheCallerToTheBox) {
    // The list as a caller writes it, its captions and rows, and the marked
    // form the log shows.
    struct Case {
        std::string list;
        std::vector<std::string> captions;
        std::array<int, 3> rows;
        std::string logged;
    } cases[] = {
        {"&Skip;&Cancel", {"&Skip", "&Cancel"}, {2, 0, 0}, "&Skip|&Cancel"},
        {"&Overwrite;Overwrite &all;&Skip\t&Cancel;Overwrite all ol&der;S&kip all",
         {"&Overwrite", "Overwrite &all", "&Skip", "&Cancel", "Overwrite all ol&der", "S&kip all"},
         {3, 3, 0},
         "&Overwrite|Overwrite &all|&Skip|\t&Cancel|Overwrite all ol&der|S&kip all"},
        {"&Skip;&Retry\tS&kip all;&Abort",
         {"&Skip", "&Retry", "S&kip all", "&Abort"},
         {2, 2, 0},
         "&Skip|&Retry|\tS&kip all|&Abort"},
        {"A;B\tC\tD;E", {"A", "B", "C", "D", "E"}, {2, 1, 2}, "A|B|\tC|\tD|E"},
        {"A\tB\tC\tD", {"A", "B", "C\tD"}, {1, 1, 1}, "A|\tB|\tC\tD"}, // a third TAB is a character
        {"\tA", {"", "A"}, {1, 1, 0}, "|\tA"},
        {"", {}, {0, 0, 0}, ""},
    };
    for (const Case &c : cases) {
        DialogButtons b = SplitButtonList(c.list);
        EXPECT_EQ(b.captions, c.captions) << c.list;
        EXPECT_EQ(b.rows, c.rows) << c.list;
        // Joined again, the list reads the same.
        EXPECT_EQ(JoinButtonList(b), c.list);
        // Puts the TAB back in front of the first caption of the second and third rows, so the log
        // still shows where rows begin.
        std::vector<std::string> marked = MarkedCaptions(b);
        std::string joined;
        for (size_t i = 0; i < marked.size(); ++i)
            joined += (i ? "|" : "") + marked[i];
        EXPECT_EQ(joined, c.logged) << c.list;
    }
}

// The backslash has to be escaped along with the separators, or a backslash followed by "t" in a
// path such as c:\tmp would look the same as an escaped TAB.
TEST(DialogLogEscape, EscapesOnlyTheSeparatorsAndBackslash) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a\tb", "a\\tb"},
        {"line1\r\nline2", "line1\\r\\nline2"},
        {"c:\\tmp", "c:\\\\tmp"},
        {"\xC3\xA4\xFF", "\xC3\xA4\xFF"}, // other bytes pass as they are
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscapeDialogLogField(c.in), c.out);
}

} // namespace

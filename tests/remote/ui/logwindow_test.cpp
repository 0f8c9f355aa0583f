// The connection log window: its line limit, the keys and buttons of both
// modes, and its Abort ending a raw command that a scripted server on
// 127.0.0.1 never answers.
#include "remote/ui/logwindow.h"

#include "remote/ftppeers.h"
#include "remote/morvaftp.h"
#include "shared/widgets/testutil.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <chrono>

namespace {

class LogWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        owner_ = std::make_unique<tMorvaForm>();
        owner_->show();
    }
    void TearDown() override { CloseLogWindow(); }
    static QStringList Lines() {
        QStringList out;
        if (TProgressDialog *w = LogWindowForm())
            for (int i = 0; i < w->ListBox1->count(); ++i)
                out << w->ListBox1->item(i)->text();
        return out;
    }
    static std::string ButtonText() {
        TProgressDialog *w = LogWindowForm();
        return w != nullptr ? w->Button1->text().toStdString() : std::string();
    }
    std::unique_ptr<tMorvaForm> owner_;
};

TEST_F(LogWindowTest, OverAThousandLinesTheOldestHundredGo) {
    OpenLogWindow(0, false, nullptr, "Send command");
    for (int i = 1; i <= 1000; ++i)
        AddLogLine("line " + std::to_string(i));
    EXPECT_EQ(Lines().size(), 1000);
    AddLogLine("line 1001");
    EXPECT_EQ(Lines().size(), 901);
    EXPECT_EQ(Lines().front(), "line 101");
    for (int i = 1002; i <= 1100; ++i)
        AddLogLine("line " + std::to_string(i));
    EXPECT_EQ(Lines().size(), 1000);
    // The 1101st makes 1001 for a moment, and the next trim follows.
    AddLogLine("line 1101");
    EXPECT_EQ(Lines().size(), 901);
    EXPECT_EQ(Lines().front(), "line 201");
    EXPECT_EQ(Lines().back(), "line 1101");
    // A server's control characters never reach the list as such.
    AddLogLine(std::string("220 a\tb\x1b[2Jc"));
    EXPECT_EQ(Lines().back(), "220 a?b?[2Jc");
    CloseLogWindow();
    EXPECT_EQ(LogWindowForm(), nullptr);
    AddLogLine("nowhere"); // no window: nothing happens
}

TEST_F(LogWindowTest, TheOwnerIsDisabledUntilTheWindowCloses) {
    const HWND wnd = OpenLogWindow(owner_->Handle(), false, nullptr, "Send command");
    ASSERT_NE(wnd, 0u);
    TProgressDialog *w = LogWindowForm();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Send command");
    EXPECT_FALSE(owner_->isEnabled());
    EXPECT_EQ(ButtonText(), "Close");
    // Tab moves between the list and the button.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->Button1->setFocus();
    QTest::keyClick(w->Button1, Qt::Key_Tab);
    EXPECT_TRUE(w->ListBox1->hasFocus());
    QTest::keyClick(w->ListBox1, Qt::Key_Tab);
    EXPECT_TRUE(w->Button1->hasFocus());
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_EQ(LogWindowForm(), nullptr);
    EXPECT_TRUE(owner_->isEnabled());
}

// A raw command the server never answers: in abort mode the key, the
// button or the close box aborts the wait at once, the window stays with
// Close, and Esc then closes it.
TEST_F(LogWindowTest, AbortEndsACommandTheServerNeverAnswers) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char *how;
        std::function<void(TProgressDialog *)> press;
    };
    const Case cases[] = {
        {"Esc", [](TProgressDialog *w) { QTest::keyClick(w->focusWidget(), Qt::Key_Escape); }},
        {"Enter", [](TProgressDialog *w) { QTest::keyClick(w->focusWidget(), Qt::Key_Return); }},
        {"click", [](TProgressDialog *w) { QTest::mouseClick(w->Button1, Qt::LeftButton); }},
        {"close box", [](TProgressDialog *w) { w->close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const std::vector<qvtest::FakeStep> steps = {{"", "220 hi\r\n"},
                                                     {"USER a", "331 pass\r\n"},
                                                     {"PASS ", "230 in\r\n"},
                                                     {"SYST", "215 UNIX Type: L8\r\n"},
                                                     {"STAT", "<silent>"}};
        qvtest::FakeFtpServer server(std::vector<std::vector<qvtest::FakeStep>>{steps});
        TMorvaFtp t;
        t.hostname = server.Host();
        t.username = "a";
        t.password = "s3cret/pw";
        t.UnattendedMode = true;
        t.SetTimeouts(60000, 60000, 60000);
        t.OnStatusMessage = [](TProtoFtp &, const std::string &l) { AddLogLine(l); };
        t.OnProgressMessage = [](TProtoFtp &, int16_t &) { QApplication::processEvents(); };
        OpenLogWindow(owner_->Handle(), true, &t, "Connect");
        EXPECT_EQ(ButtonText(), "Abort");
        ASSERT_EQ(t.Connect(), CONNECT_OK);
        Clock::time_point pressed{};
        bool stayed = false, wasShown = false;
        WhenShown<TProgressDialog>([&](TProgressDialog *w) {
            wasShown = true;
            // Once the command is out, the user gives up waiting.
            EXPECT_TRUE(QTest::qWaitFor([] { return Lines().contains("STAT"); }, 20000));
            pressed = Clock::now();
            c.press(w);
            stayed = LogWindowForm() == w && w->isVisible();
        });
        EXPECT_FALSE(t.QuoteCommand("STAT"));
        const Clock::time_point ended = Clock::now();
        ASSERT_TRUE(wasShown);
        EXPECT_LT(std::chrono::duration<double>(ended - pressed).count(), 10.0);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(ButtonText(), "Close");
        EXPECT_FALSE(owner_->isEnabled());
        // What was sent and what the server said, never the password.
        const QStringList lines = Lines();
        EXPECT_TRUE(lines.contains("USER a")) << lines.join("|").toStdString();
        EXPECT_TRUE(lines.contains("PASS ***********")) << lines.join("|").toStdString();
        EXPECT_TRUE(lines.contains("215 UNIX Type: L8")) << lines.join("|").toStdString();
        EXPECT_FALSE(lines.join("|").contains("s3cret"));
        // The second Esc closes it through the button.
        TProgressDialog *w = LogWindowForm();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w->Button1, Qt::Key_Escape);
        EXPECT_EQ(LogWindowForm(), nullptr);
        EXPECT_TRUE(owner_->isEnabled());
    }
}

} // namespace

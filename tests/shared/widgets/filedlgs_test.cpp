// Progress windows: the command protocol, layouts, cancel and nesting.
#include "shared/widgets/filedlgs.h"

#include "shared/widgets/cpercent.h"
#include "testutil.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A visible owner window with a handle, so that the tests can watch it being disabled and enabled
// again.
class Owner : public QWidget, public FormHandle {
  public:
    Owner() : FormHandle(this) {
        resize(600, 400);
        show();
    }
};

// Gives nullptr when the handle belongs to no window of this class.
TDLG2FILEACTIONMIN *Win(HWND h) {
    return dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(h));
}

// The percent travels by pointer and the answer comes back in the same variable. SendMessage
// returns only after the window has handled the command, so the address of a local value is good
// enough here.
int32_t Poll(HWND h, int32_t value) {
    SendMessage(h, WM_COMMAND, PC_ITEMPERCENT, reinterpret_cast<LPARAM>(&value));
    return value;
}

} // namespace

TEST(ProgressWindow, PercentCommandMovesTheBarAndAnswersCancel) {
    Owner owner;
    HWND h = OpenProgressWindowFor(owner.Handle(), 1);
    auto *w = Win(h);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_EQ(Poll(h, 40), 0);
    EXPECT_EQ(w->PercentBar->Percent(), 40);
    // 150 is beyond 100, so the call asks for the cancel state alone and the bar stays at 40.
    EXPECT_EQ(Poll(h, 150), 0); // only polls
    EXPECT_EQ(w->PercentBar->Percent(), 40);
    // The percent is in the low word, which the answer replaces with 0 for "not cancelled"; the
    // 0x1234 above it comes back untouched.
    EXPECT_EQ(Poll(h, 0x12340000 | 50), 0x12340000); // high word kept
    SendMessage(h, WM_COMMAND, PC_ITEMPERCENT, 0);   // null pointer: nothing

    QTest::mouseClick(w->CancelButton, Qt::LeftButton);
    // After Cancel the low word of the answer is 0xFFFF. The mask leaves the high word out of the
    // comparison.
    EXPECT_EQ(Poll(h, 60) & 0xFFFF, 0xFFFF);
    // The setters report the cancel state as well, so an operation can notice Cancel on any update
    // it makes.
    EXPECT_TRUE(SetProgressPercent(h, 70, true));
    EXPECT_TRUE(SetProgressText(h, "file.txt"));
    EXPECT_TRUE(IsProgressCancelled(h));
    CloseProgressWindow(h);
    // Closing also zeroes the caller's handle variable.
    EXPECT_EQ(h, 0u);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(ProgressWindowOpen);
}

TEST(ProgressWindow, OverallPercentOfTwoBars) {
    // 400 bytes done plus 50 % of the current 200-byte item make 500 of 1000, which is 50 %.
    EXPECT_EQ(OverallPercent(400, 200, 1000, 50), 50);
    EXPECT_EQ(OverallPercent(0, 3, 7, 100), 42); // 300 / 7 truncated
    // With nothing done and an item of zero bytes the answer is -1 and not 0, which tells "no
    // percent" from a real 0 %.
    EXPECT_EQ(OverallPercent(0, 0, 1000, 50), -1);
    // 2^40 bytes done of a total of 1 goes far beyond 32 bits; the result stops at INT32_MAX
    // instead of wrapping round.
    EXPECT_EQ(OverallPercent(int64_t(1) << 40, 1, 1, 0), INT32_MAX);

    HWND h = OpenProgressWindow(0, 2, true);
    // The total has to come before the bytes; the second window below shows what happens
    // otherwise.
    SetProgressTotal(h, 1000);
    SetProgressBytes(h, 400, 200);
    SetProgressPercent(h, 50, true);
    // The item percent moves the overall bar too: 400 + 50 % of 200 is half of the 1000.
    EXPECT_EQ(Win(h)->SecondPercentBar->Percent(), 50);
    // Bytes before a total are stored as zeros: the overall bar stays.
    HWND g = OpenProgressWindow(0, 2, true);
    SetProgressBytes(g, 400, 200);
    EXPECT_EQ(Win(g)->DoneBytes, 0);
    CloseProgressWindow(g);
    CloseProgressWindow(h);
}

// With false as the last argument the percent is posted, so the bar moves only once the message
// loop has run, hence the Pump before each check.
TEST(ProgressWindow, PostedPercentsAndStaleOnes) {
    HWND h = OpenProgressWindow(0, 1, true);
    SetProgressPercent(h, 30, false);
    Pump(20);
    EXPECT_EQ(Win(h)->PercentBar->Percent(), 30);
    // Percents of the previous item still queued are dropped by command 125.
    SetProgressPercent(h, 80, false);
    // The 80 was queued before this call and the 5 comes after it, so only the 5 belongs to the
    // new item.
    SetProgressBytes(h, 0, 10);
    SetProgressPercent(h, 5, false);
    Pump(20);
    EXPECT_EQ(Win(h)->PercentBar->Percent(), 5);
    CloseProgressWindow(h);
}

// Command 125 drops the percents still on their way, whoever posted them (the
// engines post plain messages; the window cannot count them as they leave).
TEST(ProgressWindow, StalePercentsOfAnySenderAreDropped) {
    HWND h = OpenProgressWindow(0, 1, true);
    // Sent, not posted, so the bar stands at 30 before anything is queued.
    SetProgressPercent(h, 30, true);
    // Goes past SetProgressPercent, as a foreign sender would, with the percent in the last
    // parameter.
    PostMessage(h, UM_PROGRESSPERCENT, 0, 80);
    SetProgressPercent(h, 90, false);
    SetProgressBytes(h, 0, 10);
    Pump(20);
    // Nothing was posted after the command, so a bar still at 30 shows that both the 80 and the 90
    // were dropped.
    EXPECT_EQ(Win(h)->PercentBar->Percent(), 30);
    // Percents posted after the command arrive.
    PostMessage(h, UM_PROGRESSPERCENT, 0, 12);
    Pump(20);
    EXPECT_EQ(Win(h)->PercentBar->Percent(), 12);
    CloseProgressWindow(h);
}

// Opening a window puts it on top of the stack and closing it brings back the one below. The
// cancel state belongs to the single window, so an inner operation does not start out cancelled
// because its outer one was.
TEST(ProgressWindow, NestedWindowsFormAStackWithTheirOwnCancel) {
    Owner owner;
    HWND outer = OpenProgressWindowFor(owner.Handle(), 1);
    Win(outer)->CancelOperation();
    HWND inner = OpenProgressWindowFor(owner.Handle(), 1);
    EXPECT_EQ(CurrentProgressWindow(), Win(inner));
    EXPECT_EQ(PreviousProgressWindow(), Win(outer));
    EXPECT_FALSE(IsProgressCancelled(inner));
    EXPECT_TRUE(IsProgressCancelled(outer)); // the outer Cancel is kept

    HWND third = OpenProgressWindowFor(owner.Handle(), 0);
    CloseProgressWindow(third);
    EXPECT_EQ(CurrentProgressWindow(), Win(inner));
    CloseProgressWindow(inner);
    EXPECT_EQ(CurrentProgressWindow(), Win(outer));
    // Handle 0 asks about the current window, which is the outer one again, and its Cancel from
    // before the nesting still holds.
    EXPECT_TRUE(IsProgressCancelled(0));
    EXPECT_FALSE(owner.isEnabled()); // the outer operation still runs over it
    EXPECT_TRUE(ProgressWindowOpen);
    CloseProgressWindow(outer);
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
    // The owner is released only with the last window over it.
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(ProgressWindowOpen);
}

TEST(ProgressWindow, KeysAndCloseBoxCancelOnly) {
    struct Case {
        const char *name;
        int type;
        std::function<void(TDLG2FILEACTIONMIN *)> act;
        bool cancels;
    };
    // The first four ways end in a cancel; Shift+Esc on a window of type 0 does nothing at all.
    const Case cases[] = {
        {"Esc", 1, [](auto *w) { QTest::keyClick(w, Qt::Key_Escape); }, true},
        {"Enter", 1, [](auto *w) { QTest::keyClick(w, Qt::Key_Return); }, true},
        {"close box", 1, [](auto *w) { w->close(); }, true},
        {"Alt+F4", 1, [](auto *w) { SendMessage(w->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }, true},
        {"Shift+Esc without minimise box", 0,
         [](auto *w) { QTest::keyClick(w, Qt::Key_Escape, Qt::ShiftModifier); }, false},
    };
    for (const Case &c : cases) {
        HWND h = OpenProgressWindow(0, c.type, true);
        auto *w = Win(h);
        int called = 0;
        // Adds 1 only when the sender is the window under test, so a call for another window, or a
        // second call for the same cancel, shows up as a wrong count.
        SetProgressCancelHandler([&](TDLG2FILEACTIONMIN *sender) { called += sender == w; });
        c.act(w);
        // Lets anything the action has queued arrive before the state is checked.
        Pump(10);
        EXPECT_EQ(IsProgressCancelled(h), c.cancels) << c.name;
        EXPECT_EQ(called, c.cancels ? 1 : 0) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name; // the operation closes it
        CloseProgressWindow(h);
    }
}

// Opened with false, the window exists but stays hidden and leaves its owner usable. The first
// caption shows it and disables the owner at the same moment.
TEST(ProgressWindow, HiddenWindowShowsWithTheActionAndBackgroundButton) {
    Owner owner;
    HWND h = OpenProgressWindow(owner.Handle(), 1, false);
    auto *w = Win(h);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(owner.isEnabled());
    ShowProgressCaption(h, "Copying:");
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_FALSE(w->BackgroundBtn->isVisible());
    SendMessage(h, WM_COMMAND, PC_SHOWBACKGROUND, 0);
    EXPECT_TRUE(w->BackgroundBtn->isVisible());
    QTest::mouseClick(w->BackgroundBtn, Qt::LeftButton);
    // The click only raises this global flag; the progress window itself stays open.
    EXPECT_TRUE(BackgroundRequested);
    SendMessage(h, WM_COMMAND, PC_HIDEBACKGROUND, 0);
    EXPECT_FALSE(w->BackgroundBtn->isVisible());
    CloseProgressWindow(h);
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressWindow, MinimisedOwnerTitleShowsTheOverallPercent) {
    Owner owner;
    HWND h = OpenProgressWindowFor(owner.Handle(), 2);
    ShowProgressCaption(h, "Copying files:");
    // The percent goes into the owner's title while the owner is minimised, so this must come
    // before the command.
    owner.showMinimized();
    // Unlike PC_ITEMPERCENT, this command carries the percent itself and not a pointer to it.
    SendMessage(h, WM_COMMAND, PC_SECONDPERCENT, 42);
    // The title takes the action line without its closing colon.
    EXPECT_EQ(owner.windowTitle().toStdString(), "42 % - Copying files");
    EXPECT_EQ(Win(h)->SecondPercentBar->Percent(), 42);
    CloseProgressWindow(h);
}

// Types 0 to 2 have the item bar, type 2 adds the overall bar, and type 4 alone has no Cancel
// button. The width stays 447 however long the texts are.
TEST(ProgressWindow, LayoutsKeepEveryControlInside) {
    for (int type = 0; type <= 4; ++type) {
        HWND h = OpenProgressWindow(0, type, true);
        auto *w = Win(h);
        ShowProgressCaption(
            h, "Deleting a rather long action line that goes on and on and on and on:");
        // 300 characters without a space, so the text cannot be wrapped at a word.
        SetProgressText(h, std::string(300, 'x'));
        SendMessage(h, WM_COMMAND, PC_SHOWBACKGROUND, 0);
        EXPECT_EQ(w->width(), 447);
        EXPECT_EQ(w->PercentBar->isVisible(), type <= 2) << type;
        EXPECT_EQ(w->SecondPercentBar->isVisible(), type == 2) << type;
        EXPECT_EQ(w->CancelButton->isVisible(), type != 4) << type;
        auto faults = GeometryFaults(w);
        for (auto &f : faults)
            ADD_FAILURE() << "type " << type << ": " << f;
        CloseProgressWindow(h);
    }
}

// Messages posted and sent to the main window and their effects on the
// panels: rereads, the info bar, closed viewers, the connection log, the
// open-paths WM_COPYDATA (also from another process through the window
// registry), device changes and the drive recheck timer.
#include "windowfixture.h"

#include "mainwin/panels/paneldraw.h"
#include "platform/core/registry.h"
#include "shared/widgets/mypanel.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <thread>

namespace {

using MainMessages = MainWindowTest;

// The fixture's left folder lists four entries, but the size line counts three: "sub", "a.txt" and
// "b.bin", without "..". Tests below build on these starting counts, 4 entries left and 2 right.
TEST_F(MainMessages, FirstShowReadsBothPanelsSideBySide) {
    TQORVANMAIN &w = Show();
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "sub", "a.txt", "b.bin"}));
    EXPECT_EQ(Names(RightSide), (std::vector<std::string>{"..", "c.doc"}));
    EXPECT_EQ(w.P[LeftSide].list->Count(), 4);
    EXPECT_EQ(w.P[RightSide].list->Count(), 2);
    const QRect l = w.P[LeftSide].frame->geometry(), r = w.P[RightSide].frame->geometry();
    EXPECT_LT(l.right(), r.left());
    EXPECT_EQ(l.top(), r.top());
    // The two widths may differ by up to 8 pixels, so the split need not be exactly even.
    EXPECT_NEAR(l.width(), r.width(), 8);
    // The lists lie inside their panels, between header and size line.
    EXPECT_TRUE(l.contains(w.P[LeftSide].list->geometry()));
    EXPECT_TRUE(r.contains(w.P[RightSide].list->geometry()));
    EXPECT_LE(w.P[LeftSide].frame->geometry().bottom(), w.BottomPanel->geometry().top());
    EXPECT_EQ(w.P[LeftSide].path->Caption().toStdString(), leftDir_.string() + "/*.*");
    EXPECT_EQ(w.P[LeftSide].size->Caption().toStdString(), "0 of 3 k in 0 of 3 files selected");
    EXPECT_EQ(w.KeyButtons[2]->text(), "F5 Copy");
    EXPECT_EQ(SourceSide, LeftSide);
}

// wParam is a bit mask of the panels to read again: 1 for the left, 2 for the right, 3 for both.
// Both folders get a new file, so a panel whose bit is missing shows by its old count.
TEST_F(MainMessages, RefreshRereadsOnlyTheFlaggedPanels) {
    Show();
    std::ofstream(leftDir_ / "new.txt") << "n";
    std::ofstream(rightDir_ / "new.txt") << "n";
    SendMessage(window_->Handle(), UM_REFRESH, 1, 0);
    EXPECT_EQ(GetPanelItemCount(LeftSide), 5);
    EXPECT_EQ(GetPanelItemCount(RightSide), 2);
    EXPECT_EQ(window_->P[LeftSide].list->Count(), 5);
    ASSERT_TRUE(PostMessage(window_->Handle(), UM_REFRESH, 2, 0));
    // A posted message runs only once the event loop turns, so the count is polled here, while the
    // sent one above could be checked directly. The 30000 ms are an upper limit; the wait ends as
    // soon as the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([] { return GetPanelItemCount(RightSide) == 3; }, 30000));
}

TEST_F(MainMessages, RefreshDoesNothingOnceTheWindowCloses) {
    Show();
    std::ofstream(leftDir_ / "new.txt") << "n";
    window_->Closing = true;
    SendMessage(window_->Handle(), UM_REFRESH, 3, 0);
    EXPECT_EQ(GetPanelItemCount(LeftSide), 4);
    // Closing has to be cleared before the second half, otherwise it alone would stop the refresh
    // and RefreshRunning would go untested.
    window_->Closing = false;
    window_->RefreshRunning = true; // a refresh already runs: nested ones are ignored
    SendMessage(window_->Handle(), UM_REFRESH, 3, 0);
    EXPECT_EQ(GetPanelItemCount(LeftSide), 4);
    window_->RefreshRunning = false;
}

TEST_F(MainMessages, RereadKeepsCaretAndSelectionByName) {
    Show();
    SetPanelCaret(LeftSide, 3); // b.bin
    SelectPanelItem(LeftSide, true, 2);
    std::ofstream(leftDir_ / "aa.txt") << "n"; // sorts in before b.bin
    SendMessage(window_->Handle(), UM_REFRESH, 1, 0);
    ASSERT_EQ(Names(LeftSide)[4], "b.bin");
    // With "aa.txt" sorted in, the order is "..", "sub", "a.txt", "aa.txt", "b.bin". A caret kept
    // by index would stay at 3 and land on "aa.txt"; kept by name it moves to 4, and the list
    // widget has to follow.
    EXPECT_EQ(GetPanelCaret(LeftSide), 4);
    EXPECT_EQ(window_->P[LeftSide].list->ItemIndex(), 4);
}

TEST_F(MainMessages, InfoBarShowsLabelAndFreeSpace) {
    Show();
    // Emptied first, so that the text checked below is what UM_INFOBAR wrote.
    SetInfoCaption(LeftSide, "");
    SendMessage(window_->Handle(), UM_INFOBAR, 1, 0);
    const std::string info = window_->P[LeftSide].info->Caption().toStdString();
    EXPECT_EQ(info.front(), '[');
    EXPECT_NE(info.find(" k free"), std::string::npos) << info;
    // Only the left bit was sent, so no free space is demanded on the right. The check is just
    // that the stored caption and the label shown agree on whether they have it.
    EXPECT_EQ(Panels[RightSide].infoCaption.find(" k free") != std::string::npos,
              window_->P[RightSide].info->Caption().contains(" k free"));
}

TEST_F(MainMessages, ClosedViewersLeaveTheList) {
    Show();
    // 5 and 6 are made-up handles; UM_JOBDONE carries the handle of the closed viewer in wParam
    // and is matched against this list.
    window_->ViewerWindows = {5, 6};
    SendMessage(window_->Handle(), UM_JOBDONE, 9, 0); // unknown: ignored
    SendMessage(window_->Handle(), UM_JOBDONE, 5, 0);
    EXPECT_EQ(window_->ViewerWindows, (std::vector<HWND>{6}));
    EXPECT_TRUE(window_->RefreshPending); // the panels are read again on activation
}

// Sends "left\rright" the way another program would and returns the window's answer, 1 for taken
// and 0 for ignored. The size includes the terminating zero. The structure and the text are only
// borrowed, which is enough because SendMessage returns after the handling.
LRESULT SendOpenPaths(HWND wnd, uintptr_t marker, const std::string &text) {
    COPYDATASTRUCT cds;
    cds.dwData = marker;
    cds.cbData = uint32_t(text.size() + 1);
    cds.lpData = text.c_str();
    return SendMessage(wnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

TEST_F(MainMessages, CopyDataOpensPathsOnlyWithMarkerAndCarriageReturn) {
    Show();
    std::filesystem::create_directories(root_ / "data" / "other");
    const std::string other = LinuxToProgram((root_ / "data" / "other").string());
    struct Case {
        uintptr_t marker;
        std::string text;
        LRESULT result;
    } ignored[] = {
        {0x4444, other + "\r" + other, 0},
        {0x14443, other + "\r" + other, 0}, // the high word must be 0
        {0x4443, other, 0},                 // no carriage return
    };
    for (const Case &c : ignored) {
        EXPECT_EQ(SendOpenPaths(window_->Handle(), c.marker, c.text), c.result) << c.text;
        // Lets anything the message might have queued run before the path is compared; without it
        // a late change of folder would go unnoticed.
        QApplication::processEvents();
        EXPECT_EQ(Panels[LeftSide].path, leftProg_);
    }
    // The left path alone: the right panel stays.
    EXPECT_EQ(SendOpenPaths(window_->Handle(), CopyDataOpenPaths, other + "\r"), 1);
    // The answer 1 comes back before the panel has to have changed, so the new path is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panels[LeftSide].path == other; }, 30000));
    EXPECT_EQ(Panels[RightSide].path, rightProg_);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{".."}));
    // The right one alone, given as a Linux path.
    EXPECT_EQ(SendOpenPaths(window_->Handle(), CopyDataOpenPaths, "\r" + leftDir_.string()), 1);
    // A Linux path went in, and the panel must hold the same folder in the program's own form.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panels[RightSide].path == leftProg_; }, 30000));
    EXPECT_EQ(Panels[LeftSide].path, other);
}

// A path longer than the message carries is left out rather than cut: cut at
// 511 bytes it would name another folder.
TEST_F(MainMessages, CopyDataLeavesOutAPathTooLongForTheMessage) {
    Show();
    std::filesystem::path deep = root_ / "data";
    // Three names of 200 characters with their separators make 603 bytes, past the 511 limit,
    // while each name stays below the usual 255-byte limit for a single one.
    for (char c : {'a', 'b', 'c'})
        deep /= std::string(200, c);
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(root_ / "data" / "other");
    const std::string longPath = LinuxToProgram(deep.string());
    const std::string other = LinuxToProgram((root_ / "data" / "other").string());
    ASSERT_GT(longPath.size(), 511u);
    // The message still counts as taken, as the right path fits; only the left one is dropped.
    EXPECT_EQ(SendOpenPaths(window_->Handle(), CopyDataOpenPaths, longPath + "\r" + other), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panels[RightSide].path == other; }, 30000));
    EXPECT_EQ(Panels[LeftSide].path, leftProg_);
}

TEST_F(MainMessages, CopyDataFromAnotherCopyThroughTheRegistry) {
    Show();
    ASSERT_TRUE(PublishWindow(window_->Handle(), "TApplication", "Quorvane"));
    LRESULT result = 0;
    bool sent = false;
    // The sender waits for the answer, so it runs beside the event loop.
    std::thread sender([&] {
        // The size of a std::string leaves out its terminating zero, so one is appended to send
        // the same bytes as SendOpenPaths does.
        sent = SendCopyDataRemote("TApplication", "Quorvane", CopyDataOpenPaths,
                                  std::string(rightProg_ + "\r" + leftProg_) + '\0', &result);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panels[LeftSide].path == rightProg_; }, 30000));
    // Joining must come after the wait: the sender needs this thread's event loop for its answer,
    // and joining first would block both. It must also come before sent and result are read, since
    // the other thread writes them.
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Panels[RightSide].path, leftProg_);
    UnpublishWindow(window_->Handle());
}

TEST_F(MainMessages, OpenPathsAreDroppedWhileADialogIsUp) {
    Show();
    QDialog modal(window_.get());
    // exec() does not return until the dialog closes, so the message is sent from a timer inside
    // the dialog's own loop. The dialog then stays up another 100 ms, leaving time for queued work
    // to run while it is still modal.
    QTimer::singleShot(0, [&] {
        SendOpenPaths(window_->Handle(), CopyDataOpenPaths, rightProg_ + "\r");
        QTimer::singleShot(100, &modal, &QDialog::reject);
    });
    modal.exec();
    // Gives a request that was merely put off the chance to run now; the unchanged path then shows
    // it was dropped.
    QApplication::processEvents();
    EXPECT_EQ(Panels[LeftSide].path, leftProg_);
    EXPECT_TRUE(window_->CopyDataLeft.empty());
}

TEST_F(MainMessages, DeviceChangeStartsOneRecheck) {
    Show();
    EXPECT_EQ(SendMessage(window_->Handle(), WM_DEVICECHANGE, 0, 0), 1);
    EXPECT_EQ(window_->RecheckPending, 255);
    EXPECT_EQ(SendMessage(window_->Handle(), WM_DEVICECHANGE, 0, 0), 1);
    // Created after both messages, so the fifth entry can only come from the later recheck, not
    // from the messages themselves.
    std::ofstream(leftDir_ / "new.txt") << "n";
    // Timer 7 fires after two seconds and rereads both panels.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->RecheckPending == 0; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([] { return GetPanelItemCount(LeftSide) == 5; }, 30000));
}

TEST_F(MainMessages, CommandMessageRunsTheDispatcher) {
    Show();
    SendMessage(window_->Handle(), UM_COMMAND, 0, 0); // 0: nothing
    EXPECT_TRUE(dialogs_.asked.empty());
    ASSERT_TRUE(PostMessage(window_->Handle(), UM_COMMAND, 302 - 200, 0)); // 102: left full view
    // In the menu tests 302 acts on the source panel; here 102 names the left panel and 201 the
    // right one, whichever is the source.
    SendMessage(window_->Handle(), UM_COMMAND, 201, 0);
    EXPECT_EQ(Panels[RightSide].viewMode, ViewBrief);
    EXPECT_GT(window_->P[RightSide].list->Columns(), 0);
}

TEST_F(MainMessages, ActivationRereadsAfterTheProgramWasLeft) {
    Show();
    std::ofstream(leftDir_ / "new.txt") << "n";
    // The order matters: WM_ACTIVATEAPP only sets Reactivated, and the WM_ACTIVATE after it uses
    // the flag up and starts the reread.
    SendMessage(window_->Handle(), WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(window_->Reactivated);
    SendMessage(window_->Handle(), WM_ACTIVATE, 1, 0);
    EXPECT_FALSE(window_->Reactivated);
    EXPECT_TRUE(QTest::qWaitFor([] { return GetPanelItemCount(LeftSide) == 5; }, 30000));
}

TEST_F(MainMessages, SecondInstanceMessageRestoresTheWindow) {
    Show();
    window_->showMinimized();
    QApplication::processEvents();
    // The window answers 1 only if lParam holds the magic number; another value, here 1, gets 0.
    EXPECT_EQ(SendMessage(window_->Handle(), UM_SECONDINSTANCE, 0, 1), 0);
    EXPECT_EQ(SendMessage(window_->Handle(), UM_SECONDINSTANCE, 0, SecondInstanceMagic), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->isMinimized(); }, 30000));
}

} // namespace

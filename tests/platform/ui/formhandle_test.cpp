// Window handles of forms: messages reach a live form and are dropped once
// the form is gone.
#include "platform/ui/formhandle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <vector>

namespace {

// Sends and posts messages to the window handles of forms, both while the form lives and after it
// is destroyed. RecordingForm notes each message number; SendMessage hands back the result of
// HandleMessage, while a posted message waits until processEvents runs the queue. EnsureFormApp
// has to come first in a test, since widgets need an application, and it makes one only if the
// process has none.
void EnsureFormApp() {
    static int argc = 1;
    static char name[] = "platform_ui_test";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
}

class RecordingForm : public QWidget, public FormHandle {
  public:
    // QWidget stands first in the base list, so the widget is already constructed when FormHandle
    // receives it.
    RecordingForm() : FormHandle(this) {}
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(msg);
        // Only WM_USER + 1 is answered here, 2 and 3 giving 5; the rest goes to the base class,
        // which answers WM_USER + 2 with 0.
        return msg == WM_USER + 1 ? static_cast<LRESULT>(wParam + lParam)
                                  : FormHandle::HandleMessage(msg, wParam, lParam);
    }
    std::vector<unsigned> seen;
};

TEST(FormHandle, LiveFormReceivesMessagesAndIsFoundByHandle) {
    EnsureFormApp();
    RecordingForm form;
    const HWND h = form.Handle();
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(WidgetOfHandle(h), &form);
    EXPECT_EQ(HandleOfWidget(&form), h);
    auto *child = new QPushButton(&form);
    EXPECT_EQ(HandleOfWidget(child), h); // a control belongs to its form

    EXPECT_EQ(SendMessage(h, WM_USER + 1, 2, 3), 5);
    EXPECT_EQ(SendMessage(h, WM_USER + 2, 0, 0), 0);
    EXPECT_TRUE(PostMessage(h, WM_USER + 3, 0, 0));
    QApplication::processEvents();
    EXPECT_EQ(form.seen, (std::vector<unsigned>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
}

TEST(FormHandle, HandleDiesWithTheForm) {
    EnsureFormApp();
    HWND h = 0;
    {
        RecordingForm form;
        h = form.Handle();
        // Queued before the form goes: must be dropped, not delivered to freed memory.
        EXPECT_TRUE(PostMessage(h, WM_USER + 3, 0, 0));
    }
    QApplication::processEvents();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(WidgetOfHandle(h), nullptr);
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 2, 3), 0);
    QWidget plain;
    EXPECT_EQ(HandleOfWidget(&plain), 0u);
    EXPECT_EQ(HandleOfWidget(nullptr), 0u);
}

} // namespace

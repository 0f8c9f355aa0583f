// The program's cursor over the application's override cursor, and the Esc
// key state seen from real key events.
#include "platform/ui/appcursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "platform_ui_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
}

TEST(AppCursor, WaitCursorUntilTheArrow) {
    EnsureApp();
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SetAppCursor(IDC_WAIT);
    EXPECT_EQ(AppCursor(), IDC_WAIT);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // A second cursor replaces the first instead of stacking on it.
    SetAppCursor(IDC_IBEAM);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    SetAppCursor(IDC_ARROW);
    EXPECT_EQ(AppCursor(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The arrow without a remembered cursor leaves others' cursors alone.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    SetAppCursor(IDC_ARROW);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    QGuiApplication::restoreOverrideCursor();
}

TEST(EscapeKey, DownBetweenPressAndRelease) {
    EnsureApp();
    TrackEscapeKey();
    QLineEdit active, other;
    active.show();
    other.show();
    QApplication::setActiveWindow(&active);
    active.setFocus();
    EXPECT_FALSE(EscapeKeyDown());
    QTest::keyPress(&active, Qt::Key_Escape);
    EXPECT_TRUE(EscapeKeyDown());
    EXPECT_TRUE(EscapeDownFor(nullptr));
    EXPECT_TRUE(EscapeDownFor(&active));
    EXPECT_FALSE(EscapeDownFor(&other)); // not the active window
    QTest::keyRelease(&active, Qt::Key_Escape);
    EXPECT_FALSE(EscapeKeyDown());
    QTest::keyClick(&active, Qt::Key_A);
    EXPECT_FALSE(EscapeKeyDown());
}

} // namespace

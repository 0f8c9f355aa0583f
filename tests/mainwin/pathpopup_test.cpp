// The history menu from a panel's path label: the right button held on the
// label opens that panel's directory history there a moment later; a chosen
// entry switches the panel, Esc leaves it.
#include "windowfixture.h"

#include "mainwin/dispatch.h"
#include "mainwin/menus/hotlist.h"
#include "panel/panelread.h"
#include "shared/widgets/mypanel.h"

#include <QMenu>

namespace {

using PathHistory = MainWindowTest;

// Presses the right button on the path label of `side`, answers the menu
// that opens with `keys` and returns its items ("[x] " before the checked).
std::vector<std::string> PressOnPath(TQORVANMAIN &w, int side, const std::vector<Qt::Key> &keys) {
    std::vector<std::string> items;
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (done || menu == nullptr || !menu->isVisible())
            return;
        done = true;
        for (QAction *a : menu->actions())
            items.push_back((a->isChecked() ? "[x] " : "") + a->text().toStdString());
        for (Qt::Key k : keys)
            QTest::keyClick(menu, k);
    });
    poll.start(10);
    QTest::mousePress(w.P[side].path, Qt::RightButton, Qt::NoModifier, QPoint(4, 3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done && !QApplication::activePopupWidget(); }, 30000));
    QTest::mouseRelease(w.P[side].path, Qt::RightButton, Qt::NoModifier, QPoint(4, 3));
    return items;
}

TEST_F(PathHistory, RightButtonOnThePathListsTheHistoryAndSwitches) {
    TQORVANMAIN &w = ShowLeft();
    const std::string sub = leftProg_ + "\\sub";
    ShowPanelPath(LeftSide, sub, 0, false);
    ASSERT_EQ(GetPanelRawPath(LeftSide), sub + "\\");
    // Esc: the menu goes, the panel stays.
    std::vector<std::string> items = PressOnPath(w, LeftSide, {Qt::Key_Escape});
    ASSERT_GE(items.size(), 2u);
    // The entries read as Linux paths.
    EXPECT_EQ(items.back(), "[x] " + DoubleAmpersands((leftDir_ / "sub").string() + "/"));
    EXPECT_EQ(items[items.size() - 2], DoubleAmpersands(leftDir_.string() + "/"));
    EXPECT_EQ(GetPanelRawPath(LeftSide), sub + "\\");
    // The older entry chosen with the keys.
    PressOnPath(w, LeftSide, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Return});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return GetPanelRawPath(LeftSide) == leftProg_ + "\\"; }, 30000))
        << GetPanelRawPath(LeftSide);
    // The right panel's label shows the right panel's own history.
    items = PressOnPath(w, RightSide, {Qt::Key_Escape});
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "[x] " + DoubleAmpersands(rightDir_.string() + "/"));
    EXPECT_TRUE(dialogs_.asked.empty());
}

} // namespace

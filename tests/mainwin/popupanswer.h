// Runs code that opens a popup menu and answers the menu once it shows: its
// items are noted ("[x] " before a checked one, "" for a separator) and
// `keys` are pressed in it.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

inline std::vector<std::string> AnswerPopup(const std::function<void()> &open,
                                            const std::vector<Qt::Key> &keys) {
    std::vector<std::string> items;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        shown = true;
        for (QAction *a : menu->actions())
            items.push_back((a->isChecked() ? "[x] " : "") + a->text().toStdString());
        for (Qt::Key k : keys)
            QTest::keyClick(menu, k);
    });
    open();
    QApplication::processEvents();
    EXPECT_TRUE(shown);
    return items;
}

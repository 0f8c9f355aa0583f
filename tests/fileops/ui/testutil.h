// Helpers of the file-operation window tests: the application object, with
// its runtime, cache and temporary folders in a folder of its own.
#pragma once

#include "platform/core/dialogs.h"
#include "shared/widgets/testutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

// Answers every box with `answer` and keeps the texts it was asked.
class AnsweringBoxes : public DialogProvider {
  public:
    std::vector<std::string> texts;
    int answer = IDYES;
    int Ask(DialogRequest &req) override {
        texts.push_back(req.text);
        return answer;
    }
};

// The application of the test run, made on first use (offscreen platform).
QApplication *App();

// The application, and a new private folder /tmp/<prefix>-XXXXXX whose
// "config" folder holds the program's settings; the drives and the file
// system layer are set up afresh. "" when the folder cannot be made.
std::string StartWindowTest(const std::string &prefix);

// Runs `act` on the next active modal form of type T once it shows (the
// test's way of answering a dialog the code under test opens); a form that
// never becomes active fails the test.
template <typename T> void OnForm(std::function<void(T *)> act) {
    WhenActive<T>(act);
}

// For a form that should not show: runs `act` on it should it become the
// active window within `ms`, or before the test ends, and quietly gives up
// after that; it never reaches a later test's window.
template <typename T> void IfFormShows(std::function<void(T *)> act, int ms) {
    qvtest_waits::WhenFound<T>(
        [] {
            T *form = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *t = qobject_cast<T *>(w); t != nullptr && t->isVisible())
                    form = t;
            if (form != nullptr && !form->isActiveWindow())
                form->activateWindow();
            return form != nullptr && form->isActiveWindow() ? form : nullptr;
        },
        act, ms, "IfFormShows", false);
}

// Keys go where the user's would: to the focused control of the window `w`.
inline void PressKey(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QApplication::setActiveWindow(w);
    QWidget *target = w->focusWidget();
    QTest::keyClick(target ? target : w, key, mods);
    // A mnemonic presses its button for a moment before it acts: wait
    // until no button of the box is down any more.
    if (mods & Qt::AltModifier) {
        for (int i = 0; i < 500; ++i) {
            bool down = false;
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                down = down || b->isDown();
            if (!down)
                break;
            QTest::qWait(10);
        }
    }
}
// Presses `keys` in the pop-up menu once it is open.
inline void InMenu(std::vector<Qt::Key> keys) {
    WhenMenuOpen([=](QWidget *menu) {
        for (Qt::Key key : keys)
            QTest::keyClick(menu, key);
    });
}
// Characters typed into the focused control of `w`.
inline void TypeText(QWidget *w, const QString &text) {
    QWidget *target = w->focusWidget();
    QTest::keyClicks(target ? target : w, text);
}

// How many pixels of `area` in `image` have exactly `colour`.
inline int CountPixels(const QImage &image, const QRect &area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

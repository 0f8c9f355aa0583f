// Helpers of the widget tests: the application object, a private settings
// folder, and acting on a modal dialog once it is shown.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

// The temporary folder the tests run in (settings, caches).
const std::string &TestDir();

// Calls `act` with the first visible top-level widget of type T once one is
// shown (polling the event loop), so a test can answer a modal dialog that a
// call below opens. Gives up after a few seconds.
template <class T> void WhenShown(std::function<void(T *)> act, int tries = 400) {
    auto *timer = new QTimer;
    auto left = std::make_shared<int>(tries);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, left] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = dynamic_cast<T *>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(t);
                return;
            }
        }
        if (--*left <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Lets queued events run for a moment.
void Pump(int ms = 0);

// Geometry faults of a form and its controls, one text per fault: a text
// wider (or, word-wrapped, taller) than its control's room, visible siblings
// that overlap, a visible control reaching outside its parent.
std::vector<std::string> GeometryFaults(QWidget *form);

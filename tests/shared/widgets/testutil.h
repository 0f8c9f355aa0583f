// Helpers of the widget tests: the application object, a private settings
// folder, and acting on a modal dialog once it is shown.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// The temporary folder the tests run in (settings, caches).
const std::string &TestDir();

namespace qvtest_waits {

// A WhenShown of the running test whose window has not been shown yet.
struct Pending {
    QTimer *timer;
    std::string what;
    bool required = true; // a window that never comes fails the test
};

inline std::vector<std::shared_ptr<Pending>> &PendingWaits() {
    static std::vector<std::shared_ptr<Pending>> waits;
    return waits;
}

inline void Forget(const std::shared_ptr<Pending> &wait) {
    auto &waits = PendingWaits();
    waits.erase(std::remove(waits.begin(), waits.end(), wait), waits.end());
    wait->timer->stop();
    wait->timer->deleteLater();
}

// A window a test waited for and that never came fails that test when it
// ends; the wait goes with it, so it cannot act in a later test.
class PendingWaitCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override {
        while (!PendingWaits().empty()) {
            auto wait = PendingWaits().front();
            if (wait->required)
                ADD_FAILURE() << wait->what << " was never shown while the test ran";
            Forget(wait);
        }
    }
};

inline const bool kPendingWaitCheckInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PendingWaitCheck);
    return true;
}();

// Polls the event loop until `find` returns a window, then calls `act` with
// it; a window not found within `ceilingMs`, or before the test ends, fails
// the test unless it is not `required`. Either way the wait ends with the
// test.
template <class T>
void WhenFound(std::function<T *()> find, std::function<void(T *)> act, int ceilingMs = 30000,
               std::string what = "The window the test waited for", bool required = true) {
    auto wait = std::make_shared<Pending>();
    wait->timer = new QTimer;
    wait->what = std::move(what);
    wait->required = required;
    PendingWaits().push_back(wait);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    wait->timer->setInterval(5);
    // The connection belongs to the timer: it ends when the timer is deleted.
    QObject::connect(wait->timer, &QTimer::timeout, wait->timer,
                     [weak = std::weak_ptr(wait), find, act, since, ceilingMs] {
                         auto wait = weak.lock();
                         if (!wait)
                             return;
                         if (T *t = find()) {
                             Forget(wait);
                             act(t);
                             return;
                         }
                         if (since->elapsed() > ceilingMs) {
                             if (wait->required)
                                 ADD_FAILURE() << wait->what << " was not shown within "
                                               << ceilingMs / 1000 << " s";
                             Forget(wait);
                         }
                     });
    wait->timer->start();
}
} // namespace qvtest_waits

// Calls `act` with the first visible top-level widget of type T once one is
// shown (polling the event loop), so a test can answer a modal dialog that a
// call below opens. A window that is not shown within `ceilingMs`, or before
// the test ends, fails the test.
template <class T> void WhenShown(std::function<void(T *)> act, int ceilingMs = 30000) {
    qvtest_waits::WhenFound<T>(
        [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *t = dynamic_cast<T *>(w); t && t->isVisible())
                    return t;
            return static_cast<T *>(nullptr);
        },
        act, ceilingMs, std::string("WhenShown: a window of type ") + typeid(T).name());
}

// Like WhenShown, for the last visible window of type T once it is the
// active window (a modal box that takes the keys).
template <class T> void WhenActive(std::function<void(T *)> act, int ceilingMs = 30000) {
    qvtest_waits::WhenFound<T>(
        [] {
            T *form = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *t = dynamic_cast<T *>(w); t && t->isVisible())
                    form = t;
            if (form != nullptr && !form->isActiveWindow())
                form->activateWindow();
            return form != nullptr && form->isActiveWindow() ? form : nullptr;
        },
        act, ceilingMs, std::string("WhenActive: a window of type ") + typeid(T).name());
}

// Calls `act` with the open pop-up menu once there is one.
inline void WhenMenuOpen(std::function<void(QWidget *)> act, int ceilingMs = 30000) {
    qvtest_waits::WhenFound<QWidget>([] { return QApplication::activePopupWidget(); }, act,
                                     ceilingMs, "WhenMenuOpen: a pop-up menu");
}

// Lets queued events run for a moment.
void Pump(int ms = 0);

// Geometry faults of a form and its controls, one text per fault: a text
// wider (or, word-wrapped, taller) than its control's room, visible siblings
// that overlap, a visible control reaching outside its parent.
std::vector<std::string> GeometryFaults(QWidget *form);

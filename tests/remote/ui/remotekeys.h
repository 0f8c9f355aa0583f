// Helpers of the remote dialogs' tests: a key pressed in a window as a user
// would, the next step once the dialogs below have had their turn, and the
// fixture of a test on its own FTP settings file.
#pragma once

#include "shared/settingfiles.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/testutil.h"
#include "testutil/sandbox.h"

#include <QTest>

#include <memory>

// Calls `act` once `ready` holds, polled from the event loop like WhenShown:
// the next step after a dialog's button was pressed (the dialog acts on it
// only after the handler that pressed it has returned). Not ready within
// `ceilingMs`, or before the test ends, fails the test.
inline void WhenReady(std::function<bool()> ready, std::function<void()> act,
                      int ceilingMs = 30000) {
    auto wait = std::make_shared<qvtest_waits::Pending>();
    wait->timer = new QTimer;
    wait->what = "WhenReady: a step that never became ready";
    qvtest_waits::PendingWaits().push_back(wait);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    wait->timer->setInterval(5);
    QObject::connect(wait->timer, &QTimer::timeout, wait->timer,
                     [weak = std::weak_ptr(wait), ready, act, since, ceilingMs] {
                         auto wait = weak.lock();
                         if (!wait)
                             return;
                         if (ready()) {
                             qvtest_waits::Forget(wait);
                             act();
                         } else if (since->elapsed() > ceilingMs) {
                             ADD_FAILURE() << wait->what;
                             qvtest_waits::Forget(wait);
                         }
                     });
    wait->timer->start();
}

// Presses `key` in the window `w` as a user would: the window is made the
// active one first and the key goes to its focus widget.
inline void PressKeyInWindow(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QApplication::setActiveWindow(w);
    QTest::qWaitForWindowActive(w);
    QWidget *target = w->focusWidget();
    QTest::keyClick(target != nullptr ? target : w, Qt::Key(key), mods);
}

// A dialog test on its own FTP settings file, with the program's real boxes
// and no Secret Service; what was written read back with crudini.
class FtpDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *bus[] = {"DBUS_SESSION_BUS_ADDRESS"};
        env.Clear(bus);
        FtpIniPath = "qvx_ftp.ini";
        ini = TestDir() + "/config/qvx_ftp.ini";
        qvtest::WriteFile(ini, "");
        InstallWidgetsDialogs();
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        env.Restore();
    }
    std::string Get(const std::string &section, const std::string &key) {
        return qvtest::Shell("crudini --get '" + ini + "' '" + section + "' '" + key +
                             "' 2>/dev/null");
    }
    static void Key(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        PressKeyInWindow(w, key, mods);
    }
    qvtest::SavedEnv env;
    std::string ini;
};

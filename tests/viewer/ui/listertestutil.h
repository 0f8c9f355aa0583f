// What the viewer's window tests share: the one application object of the
// test program and the closing of every viewer a test left open.
#pragma once

#include "viewer/ui/lister.h"

#include <QApplication>
#include <QPointer>

#include <vector>

namespace listertest {

inline QApplication *App() {
    static int argc = 1;
    static char name[] = "viewer_ui_test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return app;
}

// The viewers first, then each (their menus are top-level widgets too).
inline void DeleteViewers() {
    std::vector<QPointer<TLister>> viewers;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *l = dynamic_cast<TLister *>(w))
            viewers.emplace_back(l);
    for (auto &l : viewers)
        delete l.data();
}

} // namespace listertest

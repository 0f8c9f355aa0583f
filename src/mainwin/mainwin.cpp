// The main window's frame and its answer to a second copy of the program.
#include "mainwin/mainwin.h"

#include "shared/widgets/morvform.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>

const char *const ProgramTitle = "Quorvane";

TQORVANMAIN *QORVANMAIN = nullptr;

TQORVANMAIN::TQORVANMAIN(QWidget *parent) : QMainWindow(parent), FormHandle(this) {
    setObjectName(QStringLiteral("QORVANMAIN"));
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    setCentralWidget(new QWidget(this));
    resize(800, 600);
    QORVANMAIN = this;
    // The dialogs run over the main form when no other owner is given.
    SetMainForm(this);
}

TQORVANMAIN::~TQORVANMAIN() {
    if (QORVANMAIN == this)
        QORVANMAIN = nullptr;
}

LRESULT TQORVANMAIN::HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (msg == UM_SECONDINSTANCE && lParam == SecondInstanceMagic) {
        // The window system's news (such as "you were minimised") may still
        // be waiting behind this message; take them in before deciding.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (isMinimized()) {
            // Keeps a maximised window maximised.
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
        }
        // A modal dialog open over the window is what the user must see.
        QWidget *front = QApplication::activeModalWidget();
        if (front == nullptr)
            front = this;
        front->raise();
        front->activateWindow();
        return 1;
    }
    return FormHandle::HandleMessage(msg, wParam, lParam);
}

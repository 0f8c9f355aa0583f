// The main window TQORVANMAIN: for now an empty frame with the program's
// title. It owns a window handle so messages (also from a second copy of the
// program) reach it.
#pragma once

#include "platform/ui/formhandle.h"

#include <QMainWindow>

// Posted by a second copy that finds this one running (wParam 0, lParam 12345678).
constexpr unsigned UM_SECONDINSTANCE = 0x600;
constexpr LPARAM SecondInstanceMagic = 12345678;

// The title the window carries and under which other copies find it.
extern const char *const ProgramTitle;

class TQORVANMAIN : public QMainWindow, public FormHandle {
    Q_OBJECT

  public:
    explicit TQORVANMAIN(QWidget *parent = nullptr);
    ~TQORVANMAIN() override;

    // UM_SECONDINSTANCE: restore when minimised, else bring the window (or
    // its active dialog) to the front. Returns 1 when handled.
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
};

// The main window while it exists.
extern TQORVANMAIN *QORVANMAIN;

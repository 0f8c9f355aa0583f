// The connection log window: a modeless window that shows what a transport
// sends and what the server answers while a command runs. Its one button
// aborts the transport (captioned "Abort") or closes the window ("Close").
// There is one log window at a time; its owner stays disabled while it is
// open.
#pragma once

#include "shared/widgets/morvform.h"

#include <string>

class QListWidget;
class QPushButton;
class TProtoFtp;

class TProgressDialog : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TProgressDialog(QWidget *ownerComponent = nullptr);

    QListWidget *ListBox1;
    QPushButton *Button1;

    // The button: in abort mode it aborts the bound transport (and turns
    // into Close when close-after-abort is on); in close mode it closes.
    void Button1Click();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    bool Key(QKeyEvent *event);
};

// Opens the log window over `owner` (0: the main window) with `caption`,
// bound to `transport`, in abort mode or close mode; an open one is closed
// first. Gives the window's handle.
HWND OpenLogWindow(HWND owner, bool abortMode, TProtoFtp *transport, const std::string &caption);
// Abort mode (true) or close mode; the button's caption follows.
void SetLogAbortMode(bool abortMode);
// Whether an abort turns the button into Close (on when the window opens).
void SetLogCloseAfterAbort(bool on);
void SetLogHelpContext(int context);
// Enables the owner again and takes the window away.
void CloseLogWindow();
// Appends a line (control characters shown as "?"); nothing without a log
// window. Over 1000 lines the oldest 100 go.
void AddLogLine(const std::string &line);
// The open log window, or nullptr.
TProgressDialog *LogWindowForm();

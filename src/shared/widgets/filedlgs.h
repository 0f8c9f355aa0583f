// Progress window of long operations. An operation opens one window over its
// owner, drives it only through window messages (the progress commands of
// shared/progresscmd.h, WM_COMMAND with the command in wParam), asks between
// steps whether the user cancelled, and closes it at the end.
//
// Nested operations: a window opened while others are open becomes the
// current one; the open windows form a stack and each keeps its own cancel
// state, so an outer Cancel survives an inner operation and closing the inner
// window makes the outer one current again with its owner still disabled.
#pragma once

#include "shared/progresscmd.h"
#include "shared/widgets/morvform.h"

#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TPercentPanel;
class TProgressTextLine;

constexpr unsigned SC_MINIMIZE = 0xF020;

// Layouts: 0 one bar, no minimise; 1 one bar; 2 two bars; 3 text and Cancel;
// 4 text only.
enum ProgressWindowType : uint16_t {
    pwOneBarFixed = 0,
    pwOneBar = 1,
    pwTwoBars = 2,
    pwTextCancel = 3,
    pwTextOnly = 4
};

class TDLG2FILEACTIONMIN : public tMorvaForm {
    Q_OBJECT
  public:
    TDLG2FILEACTIONMIN(QWidget *ownerComponent, HWND ownerWnd, int type);
    ~TDLG2FILEACTIONMIN() override;

    QLabel *Action = nullptr;
    TProgressTextLine *TextField = nullptr;
    TPercentPanel *PercentBar = nullptr;
    TPercentPanel *SecondPercentBar = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *BackgroundBtn = nullptr;

    int WindowType = 0;
    HWND OwnerWnd = 0;
    int64_t TotalBytes = 0, DoneBytes = 0, ItemSize = 0;
    int LastSecondPercent = 0;
    bool Cancelled = false;
    // Called whenever the user cancels, with the window as sender.
    std::function<void(TDLG2FILEACTIONMIN *)> OnCancel;

    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    void ShowItemPercent(int p);
    void ShowSecondPercent(int p);
    void CancelOperation();
    bool HasMinimizeBox() const { return WindowType != 0; }

    // Set when the window has been closed and waits to be freed: messages to
    // it are ignored from then on.
    bool Closed = false;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void ApplyLayout();
    void Minimize();
    // Shows a changed line at once, but at most every few hundredths of a
    // second: a run of thousands of small files would otherwise spend its
    // time drawing names nobody can read. In between the change waits for
    // the next pass of the event loop, which the engine makes as often.
    void ShowChanged(QWidget *w);
    QElapsedTimer lastRepaint_;
};

// Lives with the program: the window that receives commands now.
TDLG2FILEACTIONMIN *CurrentProgressWindow();
// The window that was current when the current one opened (null when none).
TDLG2FILEACTIONMIN *PreviousProgressWindow();
// Set while any progress window is open (the main window defers its work).
extern bool ProgressWindowOpen;
// Set by the Background button of the current window; reset when one opens.
extern bool BackgroundRequested;
extern HWND NewestProgressHandle;
extern HWND ProgressOwnerWnd;

HWND OpenProgressWindow(HWND ownerWnd, int type, bool show);
HWND OpenProgressWindowFor(HWND ownerWnd, int type);
HWND OpenProgressWindowSimple(bool minimizable);
HWND OpenStatusWindow(HWND ownerWnd, const std::string &title, const std::string &text);
void SetProgressCancelHandler(std::function<void(TDLG2FILEACTIONMIN *)> handler);
// The cancel state of that window (of the current window for 0 or a handle
// that is gone).
bool IsProgressCancelled(HWND wnd);
bool IsProgressWindowOpen();
// Closes the window and sets the caller's handle to 0; always false.
bool CloseProgressWindow(HWND &wnd);
// Frees the current window at once, without hook or beep.
void DestroyProgressWindow();

// Hooks the main window may fill: the percent shown in a minimised owner's
// title (100 when a window closes), each text line, the end of a busy phase,
// and how the main window gets its normal title back after a window closed.
extern std::function<void(int)> NotifyProgressPercent;
extern std::function<void(const std::string &)> NotifyProgressText;
extern std::function<void()> NotifyBusyEnd;
extern std::function<void()> RestoreMainTitle;
// Where the focus goes when the program is minimised from a progress window
// or a window is destroyed (the active panel's list).
extern std::function<void()> FocusActivePanel;

// The overall percent of a two-bar window: (done x 100 + p x size) / total,
// truncated towards zero, clamped to 32 bits; -1 when size or total is 0.
int64_t OverallPercent(int64_t done, int64_t size, int64_t total, int p);

// The text line of the window: wraps at word boundaries, or anywhere in a
// long name, over at most two lines; what does not fit is elided.
class TProgressTextLine : public QWidget {
    Q_OBJECT
  public:
    explicit TProgressTextLine(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return text_; }
    void setCentred(bool centred);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString text_;
    bool centred_ = false;
};

// The Esc key during work that runs inside one call (a long listing, a tree
// scan, the size count before a copy). The watch follows Esc presses and
// releases wherever they go; a poll lets the event loop run now and then so
// that a press can arrive at all. While a poll runs, every other key and
// mouse input is dropped (the work must not be re-entered by a command), and
// the window's own queued requests wait until the work is done.
#pragma once

#include <QObject>

class EscapeKeyWatch : public QObject {
  public:
    EscapeKeyWatch();
    ~EscapeKeyWatch() override;
    // True while Esc is down, or when it was pressed since the last poll.
    bool Poll();
    // Set while a poll lets events through.
    bool Polling() const { return polling_; }

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

  private:
    bool down_ = false;
    bool pressed_ = false;
    bool polling_ = false;
    int callsSincePump_ = 0;
    qint64 lastPumpMs_ = -1;
};

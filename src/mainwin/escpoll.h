// The Esc key during work that runs inside one call (a long listing, a tree
// scan, the size count before a copy). The watch follows Esc presses and
// releases wherever they go; a poll lets the event loop run now and then so
// that a press can arrive at all. While a poll runs, every other key and
// mouse input is held back (the work must not be re-entered by a command)
// and posted again after the poll, so what the user typed meanwhile arrives
// in order once the work is done; the window's own queued requests wait in
// the same way.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

class EscapeKeyWatch : public QObject {
  public:
    EscapeKeyWatch();
    ~EscapeKeyWatch() override;
    // True while Esc is down, or when it was pressed since the last poll.
    bool Poll();
    // Set while a poll lets events through.
    bool Polling() const { return polling_; }

  protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *event) override;

  private:
    bool down_ = false;
    bool pressed_ = false;
    bool polling_ = false;
    // Input that arrived during the last poll, with the object it was for.
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
    int callsSincePump_ = 0;
    qint64 lastPumpMs_ = -1;
};

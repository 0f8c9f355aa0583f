// Window handles, messages and timers over the Qt event loop.
// The table maps handles to live targets; handles count upward and are not
// handed out again while the 32-bit counter has not wrapped, so a message that
// waits in the queue for a window that has gone finds no target and is dropped.
// Posted messages travel as events to one private dispatcher object, which Qt
// delivers in the order they were posted; timers are Qt timers of the same
// object, keyed by (window, id).
#include "platform/core/winmsg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

struct WindowTable {
    std::unordered_map<HWND, MessageTarget *> live;
    HWND next = 1;
};

WindowTable &Table() {
    static WindowTable table;
    return table;
}

// One posted message on its way through the event queue.
class PostedMessageEvent : public QEvent {
  public:
    static QEvent::Type EventType() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    PostedMessageEvent(HWND wnd, unsigned msg, WPARAM wParam, LPARAM lParam, uint64_t serial)
        : QEvent(EventType()), wnd_(wnd), msg_(msg), wParam_(wParam), lParam_(lParam),
          serial_(serial) {}
    HWND wnd_;
    unsigned msg_;
    WPARAM wParam_;
    LPARAM lParam_;
    uint64_t serial_; // in the order of posting
};

// Receives posted messages and Qt timer events and hands them to the window
// table. Lives in the thread of the application object.
class Dispatcher : public QObject {
  public:
    uint64_t NextSerial() { return ++lastSerial_; }

    // Messages (wnd, msg) posted up to now are dropped when they arrive.
    void DropPosted(HWND wnd, unsigned msg) { dropUpTo_[{wnd, msg}] = lastSerial_; }

    void ForgetWindow(HWND wnd) {
        KillWindowTimers(wnd);
        dropUpTo_.erase(dropUpTo_.lower_bound({wnd, 0u}), dropUpTo_.upper_bound({wnd, ~0u}));
    }

    bool SetTimer(HWND wnd, unsigned id, unsigned ms) {
        KillTimer(wnd, id);
        // A zero interval would make Qt fire on every pass of the loop.
        int qtId = startTimer(static_cast<int>(ms == 0 ? 1 : std::min<unsigned>(ms, INT32_MAX)));
        if (qtId == 0)
            return false;
        byKey_[{wnd, id}] = qtId;
        byQtId_[qtId] = {wnd, id};
        return true;
    }

    bool KillTimer(HWND wnd, unsigned id) {
        auto it = byKey_.find({wnd, id});
        if (it == byKey_.end())
            return false;
        killTimer(it->second);
        byQtId_.erase(it->second);
        byKey_.erase(it);
        return true;
    }

    void KillWindowTimers(HWND wnd) {
        auto it = byKey_.lower_bound({wnd, 0});
        while (it != byKey_.end() && it->first.first == wnd) {
            killTimer(it->second);
            byQtId_.erase(it->second);
            it = byKey_.erase(it);
        }
    }

  protected:
    bool event(QEvent *e) override {
        if (e->type() == PostedMessageEvent::EventType()) {
            auto *pm = static_cast<PostedMessageEvent *>(e);
            auto dropped = dropUpTo_.find({pm->wnd_, pm->msg_});
            if (dropped != dropUpTo_.end() && pm->serial_ <= dropped->second)
                return true;
            // SendMessage checks the handle again: the window may have gone
            // while the message waited.
            SendMessage(pm->wnd_, pm->msg_, pm->wParam_, pm->lParam_);
            return true;
        }
        return QObject::event(e);
    }

    void timerEvent(QTimerEvent *e) override {
        auto it = byQtId_.find(e->timerId());
        if (it == byQtId_.end())
            return;
        auto [wnd, id] = it->second; // copy: the handler may kill or reset the timer
        SendMessage(wnd, WM_TIMER, id, 0);
    }

  private:
    uint64_t lastSerial_ = 0;
    std::map<std::pair<HWND, unsigned>, uint64_t> dropUpTo_;
    std::map<std::pair<HWND, unsigned>, int> byKey_;
    std::unordered_map<int, std::pair<HWND, unsigned>> byQtId_;
};

// Created on first use once an application object exists; a child of it, so
// it goes with it (tests may make several application objects in turn).
Dispatcher *TheDispatcher(bool create) {
    static QPointer<Dispatcher> dispatcher;
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr)
        return nullptr;
    if (dispatcher.isNull() && create) {
        dispatcher = new Dispatcher;
        dispatcher->setParent(app);
    }
    return dispatcher.data();
}

} // namespace

MessageTarget::~MessageTarget() {
    // A target deleted without UnregisterWindow must not be called again.
    auto &live = Table().live;
    for (auto it = live.begin(); it != live.end();) {
        if (it->second == this) {
            HWND wnd = it->first;
            it = live.erase(it);
            if (Dispatcher *d = TheDispatcher(false))
                d->ForgetWindow(wnd);
        } else {
            ++it;
        }
    }
}

HWND RegisterWindow(MessageTarget *target) {
    if (target == nullptr)
        return 0;
    WindowTable &t = Table();
    // Skip 0 and any number still in use after the counter wraps.
    while (t.next == 0 || t.live.count(t.next) != 0)
        ++t.next;
    HWND wnd = t.next++;
    t.live[wnd] = target;
    return wnd;
}

void UnregisterWindow(HWND wnd) {
    if (Table().live.erase(wnd) == 0)
        return;
    if (Dispatcher *d = TheDispatcher(false))
        d->ForgetWindow(wnd);
}

bool IsWindow(HWND wnd) {
    return wnd != 0 && Table().live.count(wnd) != 0;
}

MessageTarget *WindowTarget(HWND wnd) {
    auto &live = Table().live;
    auto it = live.find(wnd);
    return it == live.end() ? nullptr : it->second;
}

LRESULT SendMessage(HWND wnd, unsigned msg, WPARAM wParam, LPARAM lParam) {
    MessageTarget *target = WindowTarget(wnd);
    if (target == nullptr)
        return 0;
    return target->HandleMessage(msg, wParam, lParam);
}

bool PostMessage(HWND wnd, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(wnd))
        return false;
    Dispatcher *d = TheDispatcher(true);
    if (d == nullptr)
        return false;
    QCoreApplication::postEvent(d,
                                new PostedMessageEvent(wnd, msg, wParam, lParam, d->NextSerial()));
    return true;
}

void RemovePostedMessages(HWND wnd, unsigned msg) {
    if (Dispatcher *d = TheDispatcher(false))
        d->DropPosted(wnd, msg);
}

bool SetTimer(HWND wnd, unsigned id, unsigned ms) {
    if (!IsWindow(wnd))
        return false;
    Dispatcher *d = TheDispatcher(true);
    return d != nullptr && d->SetTimer(wnd, id, ms);
}

bool KillTimer(HWND wnd, unsigned id) {
    Dispatcher *d = TheDispatcher(false);
    return d != nullptr && d->KillTimer(wnd, id);
}

void ProcessMessages() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

uint32_t GetTickCount() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

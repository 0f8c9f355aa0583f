// A window handle for a form. Widgets that must receive window messages
// (SendMessage, PostMessage, timers, messages from other copies) derive from
// FormHandle next to their Qt base: the handle enters the table of live
// windows for the life of the object and leaves it before the widget dies, so
// a message to a closed form is dropped instead of reaching freed memory.
#pragma once

#include "platform/core/winmsg.h"

class QWidget;

class FormHandle : public MessageTarget {
  public:
    explicit FormHandle(QWidget *widget);
    ~FormHandle() override;
    FormHandle(const FormHandle &) = delete;
    FormHandle &operator=(const FormHandle &) = delete;

    HWND Handle() const { return handle_; }
    QWidget *Widget() const { return widget_; }

    // Default handler: the message is not handled (0).
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

  private:
    HWND handle_ = 0;
    QWidget *widget_ = nullptr;
};

// The widget behind a handle, or nullptr when the handle is not a live form.
QWidget *WidgetOfHandle(HWND wnd);
// The handle of a form widget (or of the form that holds the widget), 0 when none.
HWND HandleOfWidget(const QWidget *widget);

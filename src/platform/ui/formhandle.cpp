// Keeps the link between window handles and the form widgets that own them.
#include "platform/ui/formhandle.h"

#include <QWidget>

#include <unordered_map>

namespace {

// Handle -> form; only live forms are in it.
std::unordered_map<HWND, FormHandle *> &Forms() {
    static std::unordered_map<HWND, FormHandle *> forms;
    return forms;
}

} // namespace

FormHandle::FormHandle(QWidget *widget) : widget_(widget) {
    handle_ = RegisterWindow(this);
    if (handle_ != 0)
        Forms()[handle_] = this;
}

FormHandle::~FormHandle() {
    if (handle_ != 0) {
        Forms().erase(handle_);
        UnregisterWindow(handle_);
    }
}

LRESULT FormHandle::HandleMessage(unsigned, WPARAM, LPARAM) {
    return 0;
}

QWidget *WidgetOfHandle(HWND wnd) {
    auto it = Forms().find(wnd);
    return it == Forms().end() ? nullptr : it->second->Widget();
}

HWND HandleOfWidget(const QWidget *widget) {
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        for (const auto &[handle, form] : Forms())
            if (form->Widget() == w)
                return handle;
    }
    return 0;
}

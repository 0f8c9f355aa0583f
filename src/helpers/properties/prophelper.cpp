// The properties helper's hidden window (see prophelper.h).
#include "helpers/properties/prophelper.h"

#include "helpers/properties/filemanager.h"
#include "helpers/properties/propsheet.h"
#include "platform/core/registry.h"

#include <QApplication>
#include <QTimer>

#include <cstring>

namespace {

constexpr const char *kHelperClass = "QVPROP32_CLASS";
constexpr const char *kHelperTitle = "QVPROP32_WINDOW";

// One text of the block from `at`: up to its zero byte, which must lie
// within the block and within the bound.
bool TakeText(const char *data, size_t size, size_t &at, std::string &out) {
    const size_t left = size - at;
    const size_t window = std::min(left, kMaxPropertiesName + 1);
    const void *zero = std::memchr(data + at, '\0', window);
    if (zero == nullptr)
        return false;
    const size_t length = static_cast<size_t>(static_cast<const char *>(zero) - (data + at));
    out.assign(data + at, length);
    at += length + 1;
    return true;
}

} // namespace

bool ParsePropertiesRequest(const void *data, size_t size, std::string &folder, std::string &item) {
    folder.clear();
    item.clear();
    if (data == nullptr || size == 0)
        return false;
    const char *bytes = static_cast<const char *>(data);
    size_t at = 0;
    if (!TakeText(bytes, size, at, folder) || at >= size || !TakeText(bytes, size, at, item))
        return false;
    return at == size;
}

std::string PropertiesRequestTarget(const std::string &folder, const std::string &item) {
    if (folder.empty() || folder[0] != '/')
        return {};
    if (item.empty())
        return folder;
    if (item == "." || item == ".." || item.find('/') != std::string::npos)
        return {};
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    return path + item;
}

TPropertiesHelper::TPropertiesHelper() {
    wnd_ = RegisterWindow(this);
}

TPropertiesHelper::~TPropertiesHelper() {
    UnpublishWindow(wnd_);
    UnregisterWindow(wnd_);
}

bool TPropertiesHelper::Publish() {
    return PublishWindow(wnd_, kHelperClass, kHelperTitle, kMaxPropertiesRequest);
}

LRESULT TPropertiesHelper::ShowProperties(const std::string &linuxPath) {
    ItemProperties props;
    int err = 0;
    if (!ReadItemProperties(linuxPath, props, err))
        return PropertiesNotShown;
    if (AskFileManagerForProperties(linuxPath))
        return PropertiesShown;
    // Modeless: the main program waits for the answer, not for the user.
    auto *dlg = new TPropertiesDlg(nullptr, props);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    return PropertiesShown;
}

LRESULT TPropertiesHelper::HandleMessage(unsigned msg, WPARAM, LPARAM lParam) {
    if (msg != WM_COPYDATA || lParam == 0)
        return 0;
    const auto *cds = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
    if (cds->dwData == 0) {
        // After the answer has gone out: the event loop ends with the next pass.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
        return 0;
    }
    if (cds->dwData != 1 || cds->cbData == 0)
        return 0;
    std::string folder, item;
    if (!ParsePropertiesRequest(cds->lpData, cds->cbData, folder, item))
        return PropertiesNotShown;
    const std::string target = PropertiesRequestTarget(folder, item);
    if (target.empty())
        return PropertiesNotShown;
    return ShowProperties(target);
}

int PropHelperMain(int argc, char **argv) {
    QApplication app(argc, argv);
    // The sheets come and go; the helper runs until it is told to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    TPropertiesHelper helper;
    if (!helper.Publish())
        return 1;
    return QApplication::exec();
}

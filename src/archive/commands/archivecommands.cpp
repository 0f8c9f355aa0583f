// The archive commands as far as they exist: each tells the user it is not
// available.
#include "archive/commands/archivecommands.h"

#include "platform/core/dialogs.h"

namespace {

void NotAvailable(HWND owner) {
    MessageBox(owner, "Function not implemented!", "Quorvane", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void ExtractSelectedFiles(const std::string &, HWND owner) {
    NotAvailable(owner);
}

void CopyFromArchive(const std::string &, HWND owner, bool) {
    NotAvailable(owner);
}

void CopyToArchive(int, const std::string &, HWND owner, int) {
    NotAvailable(owner);
}

void PackFiles(bool, int) {
    NotAvailable(0);
}

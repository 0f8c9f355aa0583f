// The plain dialog services and the settings file name (see dlgservices.h).
#include "shared/widgets/dlgservices.h"

#include "shared/startenv.h"

namespace {
// Gives the shared dialogs one point of access to services implemented elsewhere. Services()
// returns the installed object, or this plain one while none is installed, so callers need no null
// test.
DialogServices plainServices;
DialogServices *installed = nullptr;
} // namespace

DialogServices::~DialogServices() = default;
bool DialogServices::ChooseDirectory(QWidget *, const std::string &, std::string &) {
    return false;
}
bool DialogServices::BrowseForFile(QWidget *, const std::string &, std::string &) {
    return false;
}
bool DialogServices::DefineSearchTemplate(QWidget *, const std::string &) {
    return false;
}
bool DialogServices::IsDriveAllowed(int) {
    return true;
}
void DialogServices::LoadColorFilters() {}

// Only the pointer is kept: the object must outlive its use, and null brings the plain services
// back.
void SetDialogServices(DialogServices *services) {
    installed = services;
}
DialogServices &Services() {
    return installed ? *installed : plainServices;
}

const std::string &DialogsMainIni() {
    return MainIniPath;
}

// A negative max means no limit. Cutting "aé" (3 bytes) to 2 finds a continuation byte at s[2],
// steps back to 1 and returns "a".
std::string CutToLength(const std::string &s, int max) {
    if (max < 0 || static_cast<int>(s.size()) <= max)
        return s;
    size_t n = static_cast<size_t>(max);
    // Step back over continuation bytes so no character is split.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

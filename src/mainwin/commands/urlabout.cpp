// The product's web site and the about box (see urlabout.h).
#include "mainwin/commands/urlabout.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "platform/core/ascii.h"
#include "platform/core/desktop.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/profile.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/textids.h"
#include "shared/texts.h"

#ifndef QV_VERSION
// Opens the configured homepage or the help file with the desktop's opener and shows the about
// text. Each visiting function checks its target first, the address by its form and the help file
// by a stat on its Linux path, and reports a bad one in a box. A target that passes goes to one
// shared routine, which turns the opener's result into true or into a box and false.
#define QV_VERSION "0"
#endif

namespace {

// Folds just the text, so `prefix` has to be given in lower case.
bool StartsWithNoCase(const std::string &text, const char *prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i)
        if (i >= text.size() || LowerAsciiChar(text[i]) != prefix[i])
            return false;
    return true;
}

} // namespace

bool OpenWithDesktopOrSay(HWND owner, const std::string &target, const std::string &noOpener,
                          const std::string &failed) {
    switch (OpenWithDesktop(target)) {
    case DesktopOpenResult::Started:
        return true;
    case DesktopOpenResult::NoOpener:
        MessageBox(owner, noOpener, "Quorvane", MB_OK | MB_ICONHAND);
        return false;
    case DesktopOpenResult::StartFailed:
        break;
    }
    MessageBox(owner, failed, "Quorvane", MB_OK | MB_ICONHAND);
    return false;
}

bool IsWebAddress(const std::string &address) {
    size_t hostStart = 0;
    if (StartsWithNoCase(address, "http://"))
        hostStart = 7;
    else if (StartsWithNoCase(address, "https://"))
        hostStart = 8;
    else
        return false;
    if (hostStart >= address.size() || address[hostStart] == '/')
        return false;
    // Read as signed chars, UTF-8 bytes from 0x80 up would be negative and be refused as control
    // characters.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

void VisitHomepage(TQORVANMAIN &w) {
    const std::string address = Homepage.Read();
    if (!IsWebAddress(address)) {
        MessageBox(w.Handle(), FormatTextV(TextById(texts::kNoWebAddress), address.c_str()),
                   "Quorvane", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    OpenWithDesktopOrSay(w.Handle(), address, TextById(texts::kNoOpener),
                         TextById(texts::kOpenerFailed));
}

void ShowProgramHelp(HWND owner) {
    std::string linux;
    FsStat st;
    // The order matters: the conversion fills `linux` before the stat reads it, and `st` is looked
    // at once the stat has returned 0.
    if (HelpFilePath.empty() || !ProgramToLinux(HelpFilePath, linux) ||
        FsStatPath(linux, st) != 0 || !st.isRegular) {
        MessageBox(owner,
                   FormatTextV(TextById(texts::kNoHelpFile), ShownPath(HelpFilePath).c_str()),
                   "Quorvane", MB_OK | MB_ICONHAND);
        return;
    }
    OpenWithDesktopOrSay(owner, linux, TextById(texts::kNoViewer), TextById(texts::kViewerFailed));
}

void ShowAboutBox(TQORVANMAIN &w) {
    MessageBox(w.Handle(), FormatTextV(TextById(texts::kAboutText), "Quorvane", QV_VERSION),
               TextById(texts::kAboutCaption), MB_OK | MB_ICONASTERISK);
}

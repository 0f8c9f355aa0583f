// Closing the main window: the questions first, then the saves. A refused
// close leaves every timer, copy watch and helper as it was; only after the
// last question has been answered does anything stop or get written.
#include "mainwin/mainwin.h"

#include "archive/tempcopies.h"
#include "fileops/opshelpers.h"
#include "mainwin/mainsettings.h"
#include "mainwin/panels/quickview.h"
#include "mainwin/programstart.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "shared/shellsvc.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/filedlgs.h"
#include "viewer/ui/lister.h"

#include <QApplication>

bool TQORVANMAIN::LongWorkRunning() const {
    // A file operation with its progress window, a long listing or scan
    // that serves the event loop from inside, or a window disabled for work.
    return OperationWindow != 0 || ProgressWindowOpen || scanStatus_ != 0 || escWatch_.Polling() ||
           !isEnabled();
}

bool TQORVANMAIN::MainCloseQuery(bool sessionEnds) {
    if (LongWorkRunning()) {
        Beep(MB_ICONEXCLAMATION);
        return false;
    }
    // A viewer's search serves the event loop from inside; the window it
    // runs in must stay until it ends.
    if (ListerSearchShared.running > 0) {
        Beep(MB_ICONEXCLAMATION);
        MessageBox(Handle(), TextById(texts::kListerSearchRunning), ProgramTitle,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const bool copiesInUse = !TempCopies().empty();
    if (copiesInUse) {
        Beep(MB_ICONQUESTION);
        if (MessageBox(Handle(), TextById(texts::kTempFilesLostOnClose), ProgramTitle,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    if (BusyCounter > 0) {
        Beep(MB_ICONQUESTION);
        if (MessageBox(Handle(), FormatTextV(TextById(texts::kOperationsStillRunning), BusyCounter),
                       ProgramTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    // As the session's shell the last copy's end ends the session: the user
    // says so first (OK closes, Cancel keeps the window). When the session
    // ends anyway, nobody is asked.
    if (!sessionEnds && ShellStartFlag && IsWindowsShell() && !OtherCopyRunning()) {
        if (MessageBox(Handle(), TextById(texts::kEndsShellSession), ProgramTitle,
                       MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return false;
    }
    // Agreed: from here on the window stops and saves.
    CloseQuickView(*this);
    for (unsigned id : {1u, 2u, 3u, 4u, 6u, 7u, 10u})
        KillTimer(Handle(), id);
    SaveForSessionEnd();
    SaveCommandHistory();
    QuitPropertiesHelper(Handle());
    return true;
}

// The view command (see viewfiles.h).
#include "mainwin/commands/viewfiles.h"

#include "mainwin/commands/editfiles.h"
#include "mainwin/commands/packedfiles.h"
#include "mainwin/commands/remotecopies.h"
#include "mainwin/mainwin.h"

#include "panel/panel.h"
#include "panel/selection.h"
#include "platform/core/dialogs.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/ui/lister.h"
#include "viewer/viewerapi.h"
#include "viewer/viewersettings.h"

#include <QApplication>

// Decides between the internal and an outside viewer from the viewer type and the modifier keys
// held at the call, then branches by the kind of panel. Archive and connection panels go to their
// own routines; other panels try the user's viewer or gather names for the lister window. An empty
// list or a window that does not open ends in a beep and a box.
void ViewFiles(TQORVANMAIN &w) {
    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
    const bool shift = (keys & Qt::ShiftModifier) != 0;
    const bool alt = (keys & Qt::AltModifier) != 0;
    const int type = ViewerType;
    // Alt flips the choice: type 0 alone gives true != false, internal, and with Alt true != true,
    // outside. Type 2 is outside unless Alt or Shift is held.
    const bool internal = ((type == 0 || type == 1) != alt) || (type == 2 && shift);
    const int side = SourceSide;
    if (IsArchivePanel(side)) {
        ViewPackedFile(w, side, internal);
        return;
    }
    if (IsConnectionPanel(side)) {
        ViewRemoteFile(w, side, internal);
        return;
    }
    if (!internal && ViewWithUserViewer(w, side))
        return;
    // An outside viewer that turned out to be "none" shows the caret file.
    const bool allSelected =
        internal && ((type == 0 && shift) || (type == 1 && !shift) || (type == 2 && shift));
    ListerFileList files;
    // A result list's names are whole paths already.
    if (!Panels[side].collection->FullPathNames)
        files.directory = GetPanelRawPath(side);
    if (allSelected) {
        std::unique_ptr<tfilecollection> selection =
            CollectSelection(w.Handle(), side, 0, -1, false);
        // A null selection ends the loop at once, so the list stays empty and the "no files" box
        // follows.
        for (int i = 0; selection && i < selection->Count(); ++i)
            if (!selection->At(i)->IsDirectory())
                files.names.push_back(selection->At(i)->GetName());
    } else {
        const PanelState &p = Panels[side];
        // A caret outside the collection or on a folder adds no name and leads to the same box.
        if (p.caret >= 0 && p.caret < p.collection->Count() &&
            !p.collection->At(p.caret)->IsDirectory())
            files.names.push_back(p.collection->At(p.caret)->GetName());
    }
    if (files.names.empty()) {
        QApplication::beep();
        MessageBox(w.Handle(), TextById(texts::kNoFilesSelected), "Quorvane",
                   MB_OK | MB_ICONASTERISK);
        return;
    }
    if (OpenLister(w.Handle(), files) == 0) {
        QApplication::beep();
        MessageBox(w.Handle(), TextById(texts::kCannotCreateWindow), "Quorvane",
                   MB_OK | MB_ICONEXCLAMATION);
    }
}

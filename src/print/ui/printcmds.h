// What the rest of the program starts of printing: InstallPrinting fills
// the print hooks of viewer/viewerapi.h at program start, so the panels, the
// tree dialog, the synchronise window and the viewer reach the print dialog,
// the print file list command, file printing and the system information.
#pragma once

#include "panel/panelrequest.h"
#include "viewer/viewerapi.h"

void InstallPrinting();

// The print file list command on the request's panel: the selection with
// totals, or (with subfolders, on a local panel) after asking for the file
// types and the number of levels, the folders' contents as well.
void PrintFileListOf(const PanelRequest &request, bool withSubdirs);

// The print command of the entry under the caret: a file of a local panel
// prints as text; a folder, an archive's entry or a connection's file is
// refused with a message.
void PrintCaretFile(const PanelRequest &request);

// Prints a file as text through the print dialog: its pages (or the
// selection's) in the viewer's print font and margins.
void PrintFileAsText(HWND owner, const FilePrintRequest &request);

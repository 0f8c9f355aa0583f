// Drag and drop of files. A drag of the source panel's entries carries them
// as text/uri-list (file URLs that name the names' exact bytes), as plain
// text (one path a line) and, for drops inside the window, as a marker of
// the panel it came from. The window takes drops on the other panel, on a
// folder or archive row, on a drive button, on the button bar, on the F3,
// F4 and F8 buttons and on the command line; files dragged in from other
// programs are copied (Shift: moved) into the panel or folder row they are
// dropped on, through the copy engine and its questions.
//
// A drop is carried out after its event has been answered (the dragging
// program is not kept waiting while the copy runs); a drop from another
// program is always answered as a copy, so that program never removes its
// files on its own: a move is done here, its sources removed only once
// their copies are complete.
#pragma once

#include <QPoint>

#include <string>
#include <vector>

class QMimeData;
class TQORVANMAIN;

// The marker of a drag that began in a panel of this program.
extern const char *const kPanelDragMime;

// The entries a drag of panel `side` takes: the selection, else the caret
// entry; ".." never.
std::vector<std::string> DragNamesOf(int side);
// The data of a drag of `names` from panel `side` (caller owns it).
QMimeData *MakePanelDragData(int side, const std::vector<std::string> &names);

// The Linux path a file URL names ("file:///path" or "file://localhost/path",
// every %XX one byte). False for anything else.
bool LocalPathOfFileUri(const std::string &uri, std::string &path);
// The lines of a text/uri-list (comments and blank lines left out).
std::vector<std::string> UriListLines(const std::string &list);

// Starts the drag of panel `side`'s entries (the mouse moved far enough with
// the button held). Nothing when [Configuration] NT bit 0x80 is set or
// nothing can be dragged.
void StartFileDrag(TQORVANMAIN &w, int side);

// Makes the window take drops.
void InstallDropTarget(TQORVANMAIN &w);

// What lies under a point of the window for a drop, and whether it takes
// one: `fromSide` is the panel a drag of this program came from, -1 for a
// drag of another program.
struct DropTarget {
    enum Kind { None, ViewButton, EditButton, DeleteButton, CommandLine, Bar, Drive, Panel };
    Kind kind = None;
    int side = -1;   // Panel: the panel
    int row = -1;    // Panel: the folder or archive row, -1 for the panel's folder
    char letter = 0; // Drive
    int barKind = 0; // Bar: 1 run the button, 2 a new button
    QPoint barPoint; // Bar: the point in the bar
};
DropTarget DropTargetAt(TQORVANMAIN &w, QPoint at, int fromSide, unsigned modifiers);

// The selection of panel `src` (else its caret entry) goes to `folder`
// through the copy/move dialog as a drop would send it (mode 1 copy, 3 move).
void DropIntoFolder(TQORVANMAIN &w, int src, const std::string &folder, int mode);

// Carries out a drop of `data` at `at` (window coordinates) with the
// modifier bits of CurrentModifierBits (Ctrl 1, Alt 2, Shift 4).
void ProcessDrop(TQORVANMAIN &w, const QMimeData &data, QPoint at, unsigned modifiers);

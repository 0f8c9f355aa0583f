// The same copy as copy_bench, with the program's real progress window (on
// Qt's offscreen platform unless a display is chosen) and its real question
// boxes: what a user's F5 costs beyond the copying itself.
// Usage: copy_window_bench SOURCE-FOLDER TARGET-FOLDER
#include "copyrun.h"

#include "fileops/ui/copymovedlg.h"
#include "platform/ui/formhandle.h"
#include "shared/widgets/dialogprovider.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_window_bench SOURCE-FOLDER TARGET-FOLDER\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallWidgetsDialogs();
    InstallFileOpsUiHooks();
    // The main window's stand-in: the progress window opens over it.
    QWidget owner;
    FormHandle handle(&owner);
    owner.resize(800, 600);
    owner.show();
    return CopyFolderContents(argv[1], argv[2], handle.Handle());
}

// The application of the file-operation window tests (see testutil.h).
#include "testutil.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "testutil/sandbox.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The folder goes when the tests end.
std::string gAppDir;
void RemoveAppDir() {
    std::system(("rm -rf '" + gAppDir + "'").c_str());
}

} // namespace

QApplication *App() {
    if (gAppDir.empty()) {
        char tmpl[] = "/tmp/qv-fileops-ui-app-XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) {
            gAppDir = tmpl;
            ::setenv("XDG_RUNTIME_DIR", gAppDir.c_str(), 1);
            ::setenv("XDG_CACHE_HOME", gAppDir.c_str(), 1);
            ::setenv("TMPDIR", gAppDir.c_str(), 1);
            std::atexit(RemoveAppDir);
        }
    }
    static int argc = 1;
    static char name[] = "fileops_ui_test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return app;
}

std::string StartWindowTest(const std::string &prefix) {
    App();
    std::string dir = qvtest::MakeTempDir(prefix);
    if (dir.empty())
        return dir;
    // The application keeps its runtime and cache folders for the run.
    qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir, "config");
    ResetLocationsForTests();
    RescanDrives();
    DeclareWin32Functions();
    MainIniPath = "QORVAN.INI";
    return dir;
}

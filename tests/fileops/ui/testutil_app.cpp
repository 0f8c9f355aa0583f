// The application of the file-operation window tests (see testutil.h).
#include "testutil.h"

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

// The version information dialog on screen (offscreen platform), over DLLs
// that llvm-rc and lld-link build from resource scripts of our own.
#include "fileops/ui/verinfdl.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// Builds small DLLs with chosen version resources, opens the version dialog on them and compares
// the label texts. Dll turns blocks made by Block into a resource script and runs it through the
// two build tools; Shown opens the dialog, collects its labels by object name and closes it. Each
// test gets a sandbox of its own, which holds the settings folder and the built files.
class VersionDialogTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        App();
        dir = qvtest::MakeTempDir("qv-verinf");
        ASSERT_FALSE(dir.empty());
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir, "config");
        ResetLocationsForTests();
        RescanDrives();
        DeclareWin32Functions();
    }
    void TearDown() override { qvtest::RemoveTree(dir); }
    // A DLL with these string blocks and this translation list.
    std::string Dll(const std::string &name, const std::string &blocks,
                    const std::string &translation) {
        // Script, compiled resource and DLL share the base name, so each case needs its own. An
        // empty result means that one of the tools failed.
        const std::string rc = dir + "/" + name + ".rc", res = dir + "/" + name + ".res",
                          dll = dir + "/" + name;
        // An empty `translation` leaves out the whole VarFileInfo block, so that the file names no
        // language for its strings.
        std::ofstream(rc) << "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\nBLOCK \"StringFileInfo\"\n"
                          << "BEGIN\n"
                          << blocks << "END\n"
                          << (translation.empty() ? ""
                                                  : "BLOCK \"VarFileInfo\"\nBEGIN\nVALUE "
                                                    "\"Translation\", " +
                                                        translation + "\nEND\n")
                          << "END\n";
        int status = 0;
        qvtest::Shell("llvm-rc /fo '" + res + "' '" + rc + "' 2>&1", &status);
        if (status != 0)
            return {};
        qvtest::Shell("lld-link /dll /noentry /machine:x64 /out:'" + dll + "' '" + res + "' 2>&1",
                      &status);
        return status == 0 ? dll : std::string();
    }
    static std::string Block(const char *name, const char *description, const char *company) {
        // The doubled backslash puts \0 into the script, where the resource compiler reads it as a
        // terminating zero. ProductName is left out on purpose of the lookup checks below, which
        // expect "-" for it.
        return std::string("BLOCK \"") + name + "\"\nBEGIN\nVALUE \"FileDescription\", \"" +
               description + "\\0\"\nVALUE \"CompanyName\", \"" + company +
               "\\0\"\nVALUE \"LegalCopyright\", \"(c) us\\0\"\nEND\n";
    }
    // Shows the dialog for `linuxPath`, reads its labels and closes it with Enter.
    std::map<std::string, std::string> Shown(const std::string &linuxPath) {
        std::map<std::string, std::string> labels;
        bool closed = false;
        // Looks every 30 ms and queues itself again until the dialog is visible and active. The
        // timers refer to locals of Shown, which stay alive while ShowVersionInfo runs the dialog.
        std::function<void(int)> look = [&](int tries) {
            QTimer::singleShot(30, [&, tries] {
                TVERSIONINFODLG *f = nullptr;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *t = qobject_cast<TVERSIONINFODLG *>(w); t && t->isVisible())
                        f = t;
                if (f == nullptr || !f->isActiveWindow()) {
                    if (f)
                        f->activateWindow();
                    if (tries < 2000) // a minute
                        look(tries + 1);
                    return;
                }
                for (QLabel *l : f->findChildren<QLabel *>())
                    if (l->objectName().startsWith("id_ver"))
                        labels[l->objectName().toStdString()] = l->text().toStdString();
                // The labels are copied before this key, since Enter closes the dialog.
                QTest::keyClick(f, Qt::Key_Return);
                closed = true;
            });
        };
        // Must be queued before ShowVersionInfo, which does not return until the dialog is closed.
        look(0);
        ShowVersionInfo(0, LinuxToProgram(linuxPath));
        EXPECT_TRUE(closed);
        return labels;
    }
};

TEST_F(VersionDialogTest, FileWithoutVersionResource) {
    // The file starts with the MZ letters of a program but has no headers or resources behind
    // them.
    std::ofstream(dir + "/plain.exe") << "MZ nothing";
    auto l = Shown(dir + "/plain.exe");
    EXPECT_EQ(l["id_verFileDescription"], "No version information found in this file!");
    for (const char *k : {"id_verProductName", "id_verCompany", "id_verFileVersion",
                          "id_verProductVersion", "id_verCopyright"})
        EXPECT_EQ(l[k], "-") << k;
    // The name is shown in the program's own path form, even when no version data was found.
    EXPECT_EQ(l["id_verFilename"], LinuxToProgram(dir + "/plain.exe"));
}

TEST_F(VersionDialogTest, BlocksFoundByTheirTries) {
    struct Case {
        const char *name;
        std::string blocks, translation;
        const char *description;
    } cases[] = {
        {"english.dll", Block("040904E4", "English", "Us"), "0x409, 1252", "English"},
        {"german.dll", Block("040704E4", "Deutsch", "Wir"), "0x407, 1252", "Deutsch"},
        {"swapped.dll", Block("04E40409", "Swapped", "Them"), "", "Swapped"},
    };
    // A block name is the language followed by the code page, both in hex: 0x409 and 1252, which
    // is 0x04E4, give "040904E4". The first two cases name their block in the translation list.
    // The third has no list and holds the halves in reverse order, "04E40409", so it is found only
    // if the dialog tries that order too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dll = Dll(c.name, c.blocks, c.translation);
        // The skip leaves the whole test, not just this case.
        if (dll.empty())
            GTEST_SKIP() << "llvm-rc and lld-link are needed";
        auto l = Shown(dll);
        EXPECT_EQ(l["id_verFileDescription"], c.description);
        EXPECT_NE(l["id_verCompany"], "-");
        EXPECT_EQ(l["id_verCopyright"], "(c) us");
        // Block writes no ProductName, so a missing single value shows "-" while the others are
        // filled.
        EXPECT_EQ(l["id_verProductName"], "-");
    }
}

} // namespace

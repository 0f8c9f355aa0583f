// A main window whose association tests write only private folders: the
// desktop's XDG folders lie in the test's tree, the association dialogs are
// the real ones, and "my tools/show args" is a program that writes down the
// arguments it got, one a line, into `marker_`.
#pragma once

#include "windowfixture.h"

#include "../testutil/sandbox.h"

#include "mainwin/editors/editors.h"

#include <filesystem>
#include <fstream>

class AssociationSandboxTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        xdgSaved_.Clear(kXdgVars);
        setenv("XDG_DATA_HOME", (root_ / "xdg-data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "xdg-config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "xdg-etc").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ / "xdg-share").string().append(":/usr/share").c_str(), 1);
        InstallEditorHooks();
        bin_ = root_ / "my tools";
        std::filesystem::create_directories(bin_);
        marker_ = root_ / "args";
        program_ = (bin_ / "show args").string();
        std::ofstream(program_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << marker_.string()
                                << ".tmp'\nmv '" << marker_.string() << ".tmp' '"
                                << marker_.string() << "'\n";
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        RemoveEditorHooks(); // other tests expect the stand-ins
        MainWindowTest::TearDown();
        xdgSaved_.Restore();
    }
    // A value of the [Extensions]-style sections of win.ini, read with crudini.
    std::string WinIni(const std::string &section, const std::string &key) {
        return qvtest::Shell("crudini --get '" + (root_ / "config" / "win.ini").string() + "' '" +
                             section + "' '" + key + "' 2>/dev/null");
    }

    // Enter on a file of the left panel; the arguments the started program
    // wrote down, one a line ("" when none started within the ceiling).
    std::string ArgumentsOfEnterOn(TQORVANMAIN &w, const std::string &name) {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.P[LeftSide].list->setFocus();
        SetPanelCaret(LeftSide, IndexOf(LeftSide, name));
        QTest::keyClick(w.P[LeftSide].list, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return std::filesystem::exists(marker_); }, 20000)) {
            ADD_FAILURE() << "Enter started nothing: "
                          << (dialogs_.asked.empty() ? std::string("no message")
                                                     : dialogs_.asked.back().text);
            return {};
        }
        return qvtest::ReadFile(marker_.string());
    }

    static constexpr const char *kXdgVars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                               "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};
    qvtest::SavedEnv xdgSaved_;
    std::filesystem::path bin_, marker_;
    std::string program_;
};

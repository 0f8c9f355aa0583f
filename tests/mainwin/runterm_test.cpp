// The command interpreter: the terminal the environment names (COMSPEC, else
// TERMINAL) starts in the source panel's folder, its path with blanks and
// quotes arriving whole; without one a clear message says what to set.
#include "windowfixture.h"

#include "mainwin/dispatch.h"
#include "mainwin/launch/runterm.h"
#include "panel/panelread.h"
#include "shared/widgets/dialogprovider.h"
#include "testutil/recorder.h"

#include <QLabel>
#include <QMessageBox>

#include <optional>

namespace {

class Terminal : public MainWindowTest {
  protected:
    void SetUp() override {
        for (const char *name : {"COMSPEC", "TERMINAL", "PATH"}) {
            const char *v = getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        unsetenv("COMSPEC");
        unsetenv("TERMINAL");
        MainWindowTest::SetUp();
        folder_ = leftDir_ / "it's a \"quoted\" dir";
        std::filesystem::create_directories(folder_);
        out_ = (root_ / "rec.out").string();
        rec_ = (root_ / "rec tool.sh").string();
        qvtest::MakeRecorder(rec_, out_);
    }
    void TearDown() override {
        for (const auto &[name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        MainWindowTest::TearDown();
    }
    // Shows the window with the left panel in the quoted folder.
    TQORVANMAIN &ShowInFolder() {
        TQORVANMAIN &w = ShowLeft();
        ShowPanelPath(LeftSide, LinuxToProgram(folder_.string()), 0, false);
        w.P[LeftSide].list->setFocus();
        QApplication::processEvents();
        return w;
    }
    qvtest::Recorded Take() {
        qvtest::Recorded r = qvtest::ReadRecording(out_);
        std::filesystem::remove(out_);
        return r;
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::filesystem::path folder_;
    std::string out_, rec_;
};

TEST_F(Terminal, StartsInTheSourceFolderFromTheEnvironment) {
    struct Case {
        const char *comspec, *terminal; // nullptr: unset
        std::vector<std::string> args;
    } cases[] = {
        // TERMINAL alone: a path with a blank, no quotes needed.
        {nullptr, "REC", {}},
        // Arguments of the text stay as written, a quoted one whole.
        {nullptr, "REC -e \"a b\"", {"-e", "a b"}},
        // COMSPEC comes first.
        {"REC --comspec", "/nonexistent/term", {"--comspec"}},
    };
    TQORVANMAIN &w = ShowInFolder();
    for (const Case &c : cases) {
        auto put = [&](const char *name, const char *value) {
            if (value == nullptr) {
                unsetenv(name);
                return;
            }
            std::string text = value;
            if (text.rfind("REC", 0) == 0)
                text = rec_ + text.substr(3);
            setenv(name, text.c_str(), 1);
        };
        put("COMSPEC", c.comspec);
        put("TERMINAL", c.terminal);
        w.ExecuteCommand(cm_RunDos, 0);
        const qvtest::Recorded r = Take();
        ASSERT_TRUE(r.ran) << (c.terminal ? c.terminal : "");
        EXPECT_EQ(r.cwd, folder_.string());
        EXPECT_EQ(r.args, c.args);
    }
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(Terminal, TheMenuItemRunsIt) {
    setenv("TERMINAL", rec_.c_str(), 1);
    TQORVANMAIN &w = ShowInFolder();
    w.MenuItem(cm_RunDos)->trigger();
    EXPECT_EQ(Take().cwd, folder_.string());
}

TEST_F(Terminal, NoTerminalGivesAClearMessageInTheRealBox) {
    setenv("PATH", (root_ / "empty-path").c_str(), 1);
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    TQORVANMAIN &w = ShowInFolder();
    std::string shown;
    EveryPass([&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return false;
        shown = box->text().toStdString();
        QTest::keyClick(box, Qt::Key_Return);
        return true;
    });
    w.ExecuteCommand(cm_RunDos, 0);
    SetDialogProvider(&dialogs_);
    EXPECT_NE(shown.find("No terminal program found"), std::string::npos) << shown;
    EXPECT_NE(shown.find("TERMINAL"), std::string::npos) << shown;
    // A named terminal that is missing: the start error.
    setenv("TERMINAL", (root_ / "no such term").c_str(), 1);
    dialogs_.asked.clear();
    w.ExecuteCommand(cm_RunDos, 0);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "File not found!");
}

} // namespace

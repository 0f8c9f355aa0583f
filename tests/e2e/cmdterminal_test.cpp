// A command typed on the command line of the real program runs in a real
// terminal window (xterm) on the private X server: Enter closes it when the
// command has ended, Shift+Enter leaves it open until Enter is pressed in
// it, and the panels are read again once it is gone.
#include "xsession.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class TerminalOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        if (QProcess::execute("sh", {"-c", "command -v xterm >/dev/null"}) != 0)
            GTEST_SKIP() << "xterm is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-term-", {"left", "right"}));
        QProcessEnvironment env = ProgramEnv();
        env.insert("TERMINAL", "xterm");
        ASSERT_NO_FATAL_FAILURE(StartOnPanels(env, root_ / "left", root_ / "right"));
    }

    // The shown xterm windows.
    std::vector<unsigned long> Terminals() {
        QProcess x;
        x.setProcessEnvironment(XEnv());
        x.start("xdotool", {"search", "--onlyvisible", "--class", "xterm"});
        x.waitForFinished(20000);
        std::vector<unsigned long> ids;
        for (const QString &line : QString::fromUtf8(x.readAllStandardOutput()).split('\n'))
            if (!line.trimmed().isEmpty())
                ids.push_back(line.trimmed().toULong());
        return ids;
    }
};

TEST_F(TerminalOnX, EnterClosesTheTerminalAndShiftEnterKeepsItOpen) {
    // Enter: the terminal goes by itself once the command ended.
    size_t mark = StateLines().size();
    ASSERT_TRUE(Type(main_, "echo plain > plain.txt"));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    ASSERT_TRUE(WaitFor([&] { return ReadAll(root_ / "left" / "plain.txt") == "plain\n"; }))
        << "the command did not run";
    EXPECT_TRUE(WaitFor([&] { return Terminals().empty(); })) << "the terminal stayed";
    ASSERT_NE(WaitState("refreshed ", mark), 0u) << "the panels were not read again";

    // Shift+Enter: the command has run, the terminal waits.
    ASSERT_TRUE(Type(main_, "echo kept > kept.txt"));
    ASSERT_TRUE(Keys(main_, {"shift+Return"}));
    ASSERT_TRUE(WaitFor([&] { return ReadAll(root_ / "left" / "kept.txt") == "kept\n"; }))
        << "the command did not run";
    std::vector<unsigned long> terms;
    ASSERT_TRUE(WaitFor([&] { return !(terms = Terminals()).empty(); })) << "no terminal shown";
    // It is still there a while after the command ended.
    mark = StateLines().size();
    EXPECT_FALSE(WaitFor([&] { return Terminals().empty(); }, std::chrono::seconds(2)));
    // Enter in it closes it; the panels are read again then.
    ASSERT_TRUE(Keys(terms.front(), {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return Terminals().empty(); })) << "Enter did not close it";
    EXPECT_NE(WaitState("refreshed ", mark), 0u) << "the panels were not read again";
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
}

} // namespace

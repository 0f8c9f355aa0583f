// The shell's start-up items in the test process: a recording stand-in
// program is started for every win.ini word and start-up bar item, a
// sub-bar and a switch-like first parameter are left out.
#include "mainwin/shellmode.h"

#include "platform/core/drives.h"
#include "testutil.h"
#include "testutil/recorder.h"

#include <QTest>

#include <sys/stat.h>

namespace {

class ShellStartup : public PrivateTree {
  protected:
    std::string StandIn(const std::string &name) {
        const std::filesystem::path p = root_ / "bin" / name;
        std::filesystem::create_directories(p.parent_path());
        qvtest::MakeLineRecorder(p.string(), name, (root_ / "record").string());
        return p.string();
    }
    std::string Record() { return qvtest::ReadFile((root_ / "record").string()); }
    bool WaitLines(size_t n) {
        return QTest::qWaitFor(
            [&] {
                const std::string r = Record();
                return size_t(std::count(r.begin(), r.end(), '\n')) >= n;
            },
            8000);
    }
};

TEST_F(ShellStartup, SwitchesAreNoProgramAndSubBarsAreLeftOut) {
    TestApp();
    const std::string marker = StandIn("marker");
    // The sub-bar is started before the marker would be, were it started.
    WriteConfig("startup.bar", "[Buttonbar]\r\nButtoncount=2\r\ncmd1=" + StandIn("sub.Bar") +
                                   "\r\ncmd2=" + marker + "\r\n");
    for (const char *param : {"/N", "-x", ""}) {
        std::filesystem::remove(root_ / "record");
        EXPECT_FALSE(RunShellStartupItems({param})) << param;
        ASSERT_TRUE(WaitLines(1));
        EXPECT_EQ(Record(), "marker \n") << param;
    }
    // A program as the first parameter runs, and the window starts minimised.
    std::filesystem::remove(root_ / "record");
    // In the program's form: a parameter that begins with "/" is a switch.
    EXPECT_TRUE(RunShellStartupItems({LinuxToProgram(StandIn("first"))}));
    ASSERT_TRUE(WaitLines(2));
    EXPECT_NE(Record().find("first \n"), std::string::npos) << Record();
}

} // namespace

// The real program as the session's shell: system.ini [boot] shell= names
// it, so its first copy starts win.ini's load= and run= programs, the items
// of startup.bar and the program of its first parameter, each once; a second
// copy that finds it running starts none of them again.
#include "xsession.h"

#include "testutil/recorder.h"

#include <QProcess>

#include <X11/Xlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

class ShellMode : public XSessionTest {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-shell-")); }

    // A stand-in program that writes its name and arguments into the record.
    std::string StandIn(const std::string &name) {
        const std::filesystem::path p = root_ / "bin" / name;
        std::filesystem::create_directories(p.parent_path());
        qvtest::MakeLineRecorder(p.string(), name, (root_ / "record").string());
        return p.string();
    }
    std::vector<std::string> Record() {
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(root_ / "record"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    void Write(const std::string &name, const std::string &text) {
        std::ofstream(root_ / "config" / name) << text;
    }
};

TEST_F(ShellMode, TheFirstCopyStartsEachItemOnceAndASecondCopyNone) {
    const std::string load1 = StandIn("load-one"), load2 = StandIn("load-two");
    const std::string run = StandIn("run-it"), bar = StandIn("bar item");
    std::string first = StandIn("first-param");
    Write("system.ini", "[boot]\r\nshell=c:\\windows\\QORVAN16\r\n");
    Write("win.ini", "[windows]\r\nload=" + load1 + "  " + load2 + "\r\nrun=" + run + "\r\n");
    // A sub-bar is left out. An item's text splits at its first blank into
    // program and parameters, so the item names the stand-in by a link
    // without a blank.
    const std::string barLink = (root_ / "bin" / "baritem").string();
    std::filesystem::create_symlink(bar, barLink);
    Write("startup.bar", "[Buttonbar]\r\nButtoncount=2\r\ncmd1=c:\\bars\\other.BAR\r\n"
                         "cmd2=" +
                             barLink + "\r\nparam2=one \"two words\"\r\niconic2=1\r\n");
    Write("QORVAN.INI", "[Configuration]\r\nonlyonce=0\r\n");

    // In the program's form: a first parameter that begins with "/" is a switch.
    std::replace(first.begin(), first.end(), '/', '\\');
    QProcess *a = Launch(ProgramEnv(), {QString::fromStdString("c:" + first)});
    ASSERT_TRUE(a->waitForStarted());
    ASSERT_TRUE(WaitPanelsListed());
    const std::vector<std::string> expected = {"bar item one two words", "first-param ",
                                               "load-one ", "load-two ", "run-it "};
    ASSERT_TRUE(WaitFor([&] { return Record().size() >= expected.size(); }));
    EXPECT_EQ(Record(), expected);

    // A second copy beside the first: it is the shell too, but starts nothing.
    const size_t mark = StateLines().size();
    QProcess *b = Launch(ProgramEnv(), {QString::fromStdString("c:" + first)});
    ASSERT_TRUE(b->waitForStarted());
    // Its start-up items would have been started before its window listed
    // its panels (the start returns once the program runs).
    ASSERT_TRUE(WaitState("listed 0 ", mark) != 0 && WaitState("listed 1 ", mark) != 0);
    EXPECT_EQ(Record(), expected);
    for (QProcess *p : {a, b}) {
        p->kill();
        p->waitForFinished(5000);
    }
}

} // namespace

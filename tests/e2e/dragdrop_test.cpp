// Drag and drop between the real program and another program (a small Qt
// program, tests/e2e/dndhelper.cpp) on a real X server, the mouse moved by
// xdotool: the selection of a panel dragged out arrives as the file URLs of
// exactly those files, and files dragged in from the other program are
// copied whole into the panel's folder, odd names included.
#include "xsession.h"

#include <QFile>
#include <QProcess>

#include <X11/Xlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A window's place on the screen.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class DragDropOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-dnd-", {"left", "right", "outside"}));
    }
    void TearDown() override {
        if (helper_ && helper_->state() != QProcess::NotRunning) {
            helper_->kill();
            helper_->waitForFinished(5000);
        }
        XSessionTest::TearDown();
    }

    // Runs xdotool with `args`; true when it succeeded.
    bool Xdo(const QStringList &args) {
        QProcess x;
        x.setProcessEnvironment(XEnv());
        x.start("xdotool", args);
        return x.waitForFinished(30000) && x.exitCode() == 0;
    }

    // Starts the other program with `args` and waits for its window.
    void StartHelper(const QStringList &args) {
        helper_ = std::make_unique<QProcess>();
        helper_->setProcessEnvironment(XEnv());
        helper_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper_->start(QStringLiteral(QV_DND_HELPER), args);
        ASSERT_TRUE(helper_->waitForStarted());
        QProcess search;
        search.setProcessEnvironment(XEnv());
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^DndHelper$"});
        ASSERT_TRUE(search.waitForFinished(30000));
        helperWindow_ =
            QString::fromUtf8(search.readAllStandardOutput()).split('\n').first().toULong();
        ASSERT_NE(helperWindow_, 0u);
    }

    // The program's window at the left, the other program's at the right.
    void PlaceWindows() {
        ASSERT_TRUE(Xdo({"windowsize", "--sync", QString::number(main_), "760", "640"}));
        ASSERT_TRUE(Xdo({"windowmove", "--sync", QString::number(main_), "0", "0"}));
        ASSERT_TRUE(Xdo({"windowmove", "--sync", QString::number(helperWindow_), "850", "200"}));
    }

    ScreenRect Place(unsigned long id) {
        XWindowAttributes a{};
        ScreenRect r;
        Window child = 0;
        if (XGetWindowAttributes(xdisplay_, id, &a) &&
            XTranslateCoordinates(xdisplay_, id, DefaultRootWindow(xdisplay_), 0, 0, &r.x, &r.y,
                                  &child)) {
            r.width = a.width;
            r.height = a.height;
        }
        return r;
    }

    // Presses the left button at (x1, y1), moves it in steps to (x2, y2)
    // and lets go there, as a hand does.
    bool DragMouse(int x1, int y1, int x2, int y2) {
        QStringList args = {"mousemove",
                            QString::number(x1),
                            QString::number(y1),
                            "sleep",
                            "0.5",
                            "mousedown",
                            "1",
                            "sleep",
                            "0.3"};
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
            args += {"mousemove", QString::number(x1 + (x2 - x1) * i / steps),
                     QString::number(y1 + (y2 - y1) * i / steps), "sleep", "0.15"};
        args += {"mousemove",
                 QString::number(x2 + 2),
                 QString::number(y2 + 2),
                 "sleep",
                 "0.5",
                 "mousemove",
                 QString::number(x2),
                 QString::number(y2),
                 "sleep",
                 "0.5",
                 "mouseup",
                 "1"};
        return Xdo(args);
    }

    void Quit() {
        ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
        EXPECT_EQ(program_->exitCode(), 0);
    }

    // Equal contents (read here: a name that is no UTF-8 cannot pass through QProcess).
    static bool Same(const fs::path &a, const fs::path &b) { return ReadAll(a) == ReadAll(b); }
    // A file of `bytes` random bytes (written here: its name may be no UTF-8).
    static void RandomFile(const fs::path &p, size_t bytes) {
        std::ifstream random("/dev/urandom", std::ios::binary);
        std::string data(bytes, '\0');
        ASSERT_TRUE(random.read(data.data(), std::streamsize(bytes)));
        std::ofstream(p, std::ios::binary) << data;
        ASSERT_EQ(fs::file_size(p), bytes);
    }

    std::unique_ptr<QProcess> helper_;
    unsigned long helperWindow_ = 0;
};

// The whole selection of the left panel (more entries than the list shows,
// so the pressed point lies on a selected one) is dragged onto the other
// program, which gets the file URL of each file and of nothing else.
TEST_F(DragDropOnX, TheSelectionDraggedOutArrivesAsItsFileUrls) {
    std::set<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "f" + std::to_string(1000 + i) + (i == 7 ? " with blank" : "");
        std::ofstream(root_ / "left" / name) << name;
        expected.insert("file://" + (root_ / "left").string() + "/" +
                        (i == 7 ? "f1007%20with%20blank" : name));
    }
    StartOnPanels(ProgramEnv(), root_ / "left", root_ / "right");
    const fs::path out = root_ / "received";
    ASSERT_NO_FATAL_FAILURE(StartHelper({"receive", QString::fromStdString(out.string())}));
    ASSERT_NO_FATAL_FAILURE(PlaceWindows());
    // Everything below "..".
    ASSERT_TRUE(Keys(main_, {"Home", "Down", "shift+End"}));
    const ScreenRect m = Place(main_), h = Place(helperWindow_);
    ASSERT_GT(m.width, 0);
    ASSERT_GT(h.width, 0);
    ASSERT_TRUE(
        DragMouse(m.x + m.width / 4, m.y + m.height / 2, h.x + h.width / 2, h.y + h.height / 2));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); })) << "nothing was dropped";
    std::set<std::string> got;
    std::istringstream in(ReadAll(out));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            got.insert(line);
    }
    EXPECT_EQ(got, expected);
    // The program's files stay where they are.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "left"), fs::directory_iterator()), 150);
    EXPECT_TRUE(fs::is_empty(root_ / "right"));
    Quit();
}

// Files of the other program dropped on the right panel are copied into its
// folder whole, under their exact names; the other program keeps them.
TEST_F(DragDropOnX, FilesDraggedInAreCopiedWhole) {
    const fs::path big = root_ / "outside" / "big file.bin";
    const fs::path odd = root_ / "outside" / std::string("caf\xe9.bin"); // Latin-1, not UTF-8
    ASSERT_NO_FATAL_FAILURE(RandomFile(big, 3 << 20));
    ASSERT_NO_FATAL_FAILURE(RandomFile(odd, 200000));
    QProcessEnvironment env = ProgramEnv();
    env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
    StartOnPanels(env, root_ / "left", root_ / "right");
    // The names go to the other program as bytes in a file.
    std::ofstream(root_ / "list") << big.string() << "\n" << odd.string() << "\n";
    ASSERT_NO_FATAL_FAILURE(StartHelper({"drag", Path("list")}));
    ASSERT_NO_FATAL_FAILURE(PlaceWindows());
    const ScreenRect m = Place(main_), h = Place(helperWindow_);
    ASSERT_GT(m.width, 0);
    ASSERT_GT(h.width, 0);
    ASSERT_TRUE(DragMouse(h.x + h.width / 2, h.y + h.height / 2, m.x + 3 * m.width / 4,
                          m.y + m.height / 2));
    const fs::path bigCopy = root_ / "right" / big.filename();
    const fs::path oddCopy = root_ / "right" / odd.filename();
    ASSERT_TRUE(WaitFor([&] {
        return fs::exists(bigCopy) && fs::exists(oddCopy) &&
               fs::file_size(bigCopy) == fs::file_size(big) &&
               fs::file_size(oddCopy) == fs::file_size(odd);
    })) << "questions: "
        << ReadAll(root_ / "dialogs.log");
    EXPECT_TRUE(Same(big, bigCopy));
    EXPECT_TRUE(Same(odd, oddCopy));
    // The other program was told of a copy and still has its files.
    ASSERT_TRUE(WaitFor([&] { return helper_->canReadLine() || helper_->waitForReadyRead(100); }));
    EXPECT_EQ(helper_->readAllStandardOutput().trimmed().toStdString(), "copied");
    EXPECT_TRUE(fs::exists(big));
    EXPECT_TRUE(fs::exists(odd));
    Quit();
}

} // namespace

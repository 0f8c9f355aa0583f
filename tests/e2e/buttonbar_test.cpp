// The button bar of the real program on a real X server: a click on a
// button starts its program, a button copied through its menu is on the
// clipboard as the text other copies of the program paste, and deleting a
// button asks in the real question box. The drive tip shows beside a
// dropped-down drive list, never over it.
#include "xsession.h"

#include <QRect>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ButtonBarOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-bar-", {"left", "right"}));
        marker_ = root_ / "right" / "clicked";
        // Tall buttons, so a point below any menu bar lies on the first one.
        std::ofstream(root_ / "config" / "QORVAN.INI")
            << "[Buttonbar]\r\nButtonheight=60\r\n[Configuration]\r\nTooltipDelay=10000\r\n";
        std::ofstream(root_ / "config" / "default.bar")
            << "[Buttonbar]\r\nButtoncount=2\r\nbutton1=touch.png\r\ncmd1=/usr/bin/touch\r\n"
               "param1="
            << marker_.string() << "\r\nmenu1=Mark it\r\nbutton2=x.png\r\ncmd2=cm_SrcFull\r\n";
    }

    void Start() {
        QProcessEnvironment env = ProgramEnv();
        env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
        program_ = Launch(env, PanelArgs(root_ / "left", root_ / "right"));
        ASSERT_TRUE(program_->waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
        main_ = ViewableWindows()[0];
        ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";
    }

    void Quit() {
        ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
        EXPECT_EQ(program_->exitCode(), 0);
    }

    // A mouse button pressed and released at a point of the main window.
    bool Click(int x, int y, int button) {
        QProcess click;
        click.setProcessEnvironment(XEnv());
        click.start("xdotool",
                    {"windowactivate", "--sync", QString::number(main_), "mousemove", "--window",
                     QString::number(main_), QString::number(x), QString::number(y), "sleep", "0.3",
                     "click", QString::number(button)});
        return click.waitForFinished(20000) && click.exitCode() == 0;
    }

    // A shown window of the program whose title begins with `caption`.
    unsigned long WaitTitled(const QString &caption) {
        unsigned long found = 0;
        WaitFor([&] {
            for (const auto &[id, title] : TitledProgramWindows())
                if (title.startsWith(caption) && IsViewableWindow(id))
                    found = id;
            return found != 0;
        });
        return found;
    }

    // The button's menu opens over the first button.
    bool OpenMenu() {
        if (!Click(30, 55, 3))
            return false;
        return WaitFor([&] {
            for (const auto &[id, title] : TitledProgramWindows())
                if (id != main_ && IsViewableWindow(id))
                    return true;
            return false;
        });
    }

    std::string Clipboard() {
        QProcess x;
        x.setProcessEnvironment(XEnv());
        x.start("xclip", {"-o", "-selection", "clipboard"});
        if (!x.waitForFinished(10000) || x.exitCode() != 0)
            return {};
        return x.readAllStandardOutput().toStdString();
    }

    QProcess *program_ = nullptr;
    unsigned long main_ = 0;
    fs::path marker_;
};

TEST_F(ButtonBarOnX, AClickOnAButtonStartsItsProgram) {
    Start();
    ASSERT_FALSE(fs::exists(marker_));
    ASSERT_TRUE(Click(30, 55, 1));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(marker_); })) << "the button's program did not run";
    // No icon cache lies beside the bar file: caches go to the cache folder.
    EXPECT_FALSE(fs::exists(root_ / "config" / "default.br1"));
    Quit();
}

// With no desktop around, a button naming an icon of the installed theme
// shows it at the very first start; the strip is kept in the cache folder
// and taken from there, untouched, at the next start.
TEST_F(ButtonBarOnX, ThemeIconsShowAtTheFirstStartAndTheStripIsKeptInTheCacheFolder) {
    if (!fs::exists("/usr/share/icons/Adwaita/index.theme"))
        GTEST_SKIP() << "the Adwaita icon theme is not installed";
    std::ofstream(root_ / "config" / "default.bar", std::ios::trunc)
        << "[Buttonbar]\r\nButtoncount=1\r\nbutton1=edit-copy\r\ncmd1=cm_SrcFull\r\n";
    Start();
    Quit();
    std::vector<fs::path> caches;
    for (const auto &e : fs::recursive_directory_iterator(root_))
        if (e.path().extension() == ".br1")
            caches.push_back(e.path());
    ASSERT_EQ(caches.size(), 1u);
    EXPECT_EQ(caches[0].parent_path(), root_ / "cache" / "quorvane" / "bars");
    EXPECT_EQ(caches[0].filename().string().rfind("default-", 0), 0u) << caches[0];
    // The first button's square (60 pixels high, the picture 55 wide from
    // the third column) holds more than the button's face colour.
    const std::string bytes = ReadAll(caches[0]);
    ASSERT_GT(bytes.size(), 44u);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    const uint32_t width = le32(8), height = le32(12);
    ASSERT_EQ(height, 60u);
    const size_t row = (size_t(width) * 24 + 31) / 32 * 4;
    ASSERT_EQ(bytes.size(), 44 + row * height);
    std::set<uint32_t> colours;
    for (size_t y = 10; y <= 50; ++y)
        for (size_t x = 10; x <= 50; ++x) {
            const size_t at = 44 + y * row + 3 * x;
            colours.insert(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                           uint32_t(uint8_t(bytes[at + 2])) << 16);
        }
    EXPECT_GT(colours.size(), 2u) << "the button was drawn without its icon";

    const auto written = fs::last_write_time(caches[0]);
    Start();
    Quit();
    EXPECT_EQ(fs::last_write_time(caches[0]), written);
    EXPECT_EQ(ReadAll(caches[0]), bytes);
}

TEST_F(ButtonBarOnX, ACopiedButtonIsOnTheClipboard) {
    if (QProcess::execute("sh", {"-c", "command -v xclip >/dev/null"}) != 0)
        GTEST_SKIP() << "xclip is not installed";
    Start();
    ASSERT_TRUE(OpenMenu()) << "no menu";
    ASSERT_TRUE(Keys(0, {"o"}));
    const std::string expected = "QORVAN#BAR#DATA\r\n/usr/bin/touch\r\n" + marker_.string() +
                                 "\r\ntouch.png\r\nMark it\r\n\r\n\r\n-1";
    EXPECT_TRUE(WaitFor([&] { return Clipboard() == expected; })) << Clipboard();
    EXPECT_FALSE(fs::exists(marker_)) << "copying ran the button";
    Quit();
}

TEST_F(ButtonBarOnX, DeletingAButtonAsksFirst) {
    Start();
    // &Delete, and No in the question keeps the button (a Yes/No question
    // has no Esc).
    ASSERT_TRUE(OpenMenu()) << "no menu";
    ASSERT_TRUE(Keys(0, {"d"}));
    unsigned long box = WaitTitled("Delete:");
    ASSERT_NE(box, 0u) << "no question";
    ASSERT_TRUE(Keys(box, {"Escape", "alt+n"}));
    ASSERT_TRUE(WaitFor([&] { return !IsViewableWindow(box); }));
    EXPECT_NE(ReadAll(root_ / "config" / "default.bar").find("Buttoncount=2"), std::string::npos);
    // Again, and Yes removes it: the second button moves up to the first.
    ASSERT_TRUE(OpenMenu()) << "no menu";
    ASSERT_TRUE(Keys(0, {"d"}));
    box = WaitTitled("Delete:");
    ASSERT_NE(box, 0u) << "no question";
    ASSERT_TRUE(Keys(box, {"Return"}));
    EXPECT_TRUE(WaitFor([&] {
        return ReadAll(root_ / "config" / "default.bar").find("Buttoncount=1") != std::string::npos;
    })) << "the button was not deleted";
    const std::string bar = ReadAll(root_ / "config" / "default.bar");
    EXPECT_NE(bar.find("cmd1=cm_SrcFull"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("cmd2"), std::string::npos) << bar;
    EXPECT_FALSE(fs::exists(marker_));
    Quit();
    EXPECT_NE(ReadAll(root_ / "dialogs.log").find("Delete: Mark it?"), std::string::npos)
        << ReadAll(root_ / "dialogs.log");
}

// A new user of an installed copy: no bar file of their own, so the bar
// shipped in <prefix>/share/quorvane shows, every button with its picture,
// and its buttons run their commands.
TEST_F(ButtonBarOnX, AnInstalledCopyShowsTheShippedBarWithIconsAndItsButtonsWork) {
    if (!fs::exists("/usr/share/icons/Adwaita/index.theme"))
        GTEST_SKIP() << "the Adwaita icon theme is not installed";
    fs::remove(root_ / "config" / "default.bar");
    std::ofstream(root_ / "left" / "tocopy.txt") << "copy me";
    const fs::path prefix = root_ / "prefix";
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedChannels);
    install.start(QV_CMAKE, {"--install", QV_BINARY_DIR, "--prefix",
                             QString::fromStdString(prefix.string())});
    ASSERT_TRUE(install.waitForFinished(120000) && install.exitCode() == 0);
    ASSERT_TRUE(fs::exists(prefix / "share" / "quorvane" / "default.bar"));
    ASSERT_TRUE(fs::exists(prefix / "share" / "quorvane" / "qorvan.inc"));

    QProcessEnvironment env = ProgramEnv();
    env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
    program_ = LaunchProgram(QString::fromStdString((prefix / "bin" / "qorvan16").string()), env,
                             PanelArgs(root_ / "left", root_ / "right"));
    ASSERT_TRUE(program_->waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
    main_ = ViewableWindows()[0];
    ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";

    // The strip was complete, so it is in the cache: each button's square
    // (60 pixels, separators 20) holds a picture, never the bare face.
    fs::path cache;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &e : fs::recursive_directory_iterator(root_ / "cache"))
            if (e.path().extension() == ".br1")
                cache = e.path();
        return !cache.empty();
    })) << "the shipped bar's strip was not kept";
    const std::string bytes = ReadAll(cache);
    ASSERT_GT(bytes.size(), 44u);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    const uint32_t width = le32(8), height = le32(12);
    ASSERT_EQ(height, 60u);
    const size_t row = (size_t(width) * 24 + 31) / 32 * 4;
    ASSERT_EQ(bytes.size(), 44 + row * height);
    const std::string bar = ReadAll(QV_SOURCE_DIR "/data/default.bar");
    size_t left = 1;
    int pictures = 0;
    for (int i = 1; bar.find("button" + std::to_string(i) + "=") != std::string::npos; ++i) {
        const size_t at = bar.find("button" + std::to_string(i) + "=");
        const bool separator = bar[at + 7 + std::to_string(i).size()] == '\r';
        if (separator) {
            left += 20;
            continue;
        }
        std::set<uint32_t> colours;
        for (size_t y = 8; y <= 52; ++y)
            for (size_t x = left + 8; x <= left + 52; ++x) {
                const size_t p = 44 + y * row + 3 * x;
                colours.insert(uint32_t(uint8_t(bytes[p])) | uint32_t(uint8_t(bytes[p + 1])) << 8 |
                               uint32_t(uint8_t(bytes[p + 2])) << 16);
            }
        EXPECT_GT(colours.size(), 4u) << "button " << i << " was drawn without its picture";
        ++pictures;
        left += 60;
    }
    EXPECT_GE(pictures, 8);

    // The window the last click opened.
    const auto newWindow = [&] {
        unsigned long box = 0;
        WaitFor([&] {
            for (const auto &[id, title] : TitledProgramWindows())
                if (id != main_ && IsViewableWindow(id))
                    box = id;
            return box != 0;
        });
        return box;
    };
    // The left edge of button n: 60 pixels a button, 20 a separator (the
    // second, sixth and thirteenth).
    const auto centre = [](int n) {
        int x = 1;
        for (int i = 1; i < n; ++i)
            x += i == 2 || i == 6 || i == 13 ? 20 : 60;
        return x + 30;
    };
    // The "new folder" button (the eleventh) asks for the name and makes
    // the folder.
    ASSERT_TRUE(Click(centre(11), 55, 1));
    unsigned long box = newWindow();
    ASSERT_NE(box, 0u) << "the button asked nothing";
    ASSERT_TRUE(Type(box, "made-by-button"));
    ASSERT_TRUE(Keys(box, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return fs::is_directory(root_ / "left" / "made-by-button"); }))
        << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(WaitFor([&] { return !IsViewableWindow(box); }));
    // Copy (the ninth) copies the caret file to the other panel once its
    // question is answered; Delete (the twelfth) removes it after its own.
    ASSERT_TRUE(Keys(main_, {"End"}));
    ASSERT_TRUE(Click(centre(9), 55, 1));
    box = newWindow();
    ASSERT_NE(box, 0u) << "the copy button asked nothing";
    ASSERT_TRUE(Keys(box, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return ReadAll(root_ / "right" / "tocopy.txt") == "copy me"; }))
        << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(WaitFor([&] { return !IsViewableWindow(box); }));
    ASSERT_TRUE(Click(centre(12), 55, 1));
    box = newWindow();
    ASSERT_NE(box, 0u) << "the delete button asked nothing";
    ASSERT_TRUE(Keys(box, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(root_ / "left" / "tocopy.txt"); }))
        << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(WaitFor([&] { return !IsViewableWindow(box); }));
    // Search (the third) opens Find Files, the last button the bar editor;
    // Esc closes each.
    for (const auto &[n, title] :
         {std::pair{3, "Find Files"}, std::pair{14, "Change button bar"}}) {
        ASSERT_TRUE(Click(centre(n), 55, 1));
        const unsigned long shown = WaitTitled(title);
        ASSERT_NE(shown, 0u) << "button " << n << " did not open " << title;
        ASSERT_TRUE(Keys(shown, {"Escape"}));
        EXPECT_TRUE(WaitFor([&] { return !IsViewableWindow(shown); })) << title;
    }
    Quit();
    EXPECT_EQ(ReadAll(root_ / "dialogs.log").find("not implemented"), std::string::npos)
        << ReadAll(root_ / "dialogs.log");
}

using DriveTipOnX = ButtonBarOnX;

TEST_F(DriveTipOnX, TheTipStandsBesideTheDriveList) {
    std::ofstream(root_ / "config" / "QORVAN.INI", std::ios::app)
        << "[DriveHints]\r\nC=The system disk\r\n";
    Start();
    ASSERT_TRUE(Keys(main_, {"alt+F1"}));
    unsigned long tip = 0, list = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &[id, title] : TitledProgramWindows()) {
            if (id == main_ || !IsViewableWindow(id))
                continue;
            (title.startsWith("DriveTip") ? tip : list) = id;
        }
        return tip != 0 && list != 0;
    })) << "no drive tip beside the list";
    auto rect = [&](unsigned long id) {
        XWindowAttributes a;
        XGetWindowAttributes(xdisplay_, id, &a);
        Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(xdisplay_, id, DefaultRootWindow(xdisplay_), 0, 0, &x, &y, &child);
        return QRect(x, y, a.width, a.height);
    };
    EXPECT_FALSE(rect(tip).intersects(rect(list)));
    EXPECT_GE(rect(tip).left(), rect(list).right());
    // Esc closes the list, and the tip goes with it.
    ASSERT_TRUE(Keys(0, {"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return !IsViewableWindow(tip) && !IsViewableWindow(list); }));
    Quit();
}

} // namespace

// The button bar in the main window: its strip and icon cache, where its
// buttons lie, clicks that run them, tooltips, and its menu with copying and
// pasting buttons through the clipboard.
#include "windowfixture.h"

#include "../testutil/sandbox.h"
#include "shared/widgets/mypanel.h"

#include "mainwin/bars/buttonbar.h"
#include "mainwin/cmdnames.h"
#include "mainwin/dispatch.h"
#include "mainwin/launch/launch.h"
#include "shared/barcache.h"
#include "shared/barfile.h"
#include "shared/widgets/qvtoltip.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>

#include <sys/stat.h>

#include <chrono>
#include <set>

namespace fs = std::filesystem;

namespace {

// Answers every question with Yes and records it.
class YesDialogs : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        return IDYES;
    }
    std::vector<DialogRequest> asked;
};

class ButtonBarTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The command names the buttons use.
        fs::copy_file(QV_SOURCE_DIR "/data/qorvan.inc", root_ / "config" / "qorvan.inc");
        // A red 16x16 picture for the first button.
        QImage red(16, 16, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString((root_ / "config" / "red.png").string())));
        marker_ = root_ / "data" / "ran";
        bar_ = (root_ / "config" / "default.bar").string();
        WriteBar({{"red.png", "/usr/bin/touch", marker_.string(), "", "Make a mark", ""},
                  {"x.ico", "", "", "", "", ""},
                  {"red.png,0", "cm_SrcFull", "", "", "", ""},
                  {"nothing-here.png", "cm_SrcBrief", "", "", "Brief", ""}});
    }
    void WriteBar(const std::vector<BarItemValues> &items) {
        ASSERT_TRUE(WriteBarFile(bar_, items));
    }
    // The bar's icon cache, in the cache folder.
    std::string Cache() const { return BarCacheName(bar_); }
    TButtonBar &Bar(TQORVANMAIN &w) {
        EXPECT_NE(w.ButtonBar, nullptr);
        return *w.ButtonBar;
    }
    QPoint Centre(TButtonBar &bar, int b) { return bar.ButtonRect(b).center(); }

    // Opens the bar's menu at `at` and presses `key` in it.
    void MenuKey(TButtonBar &bar, QPoint at, Qt::Key key) {
        bool pressed = false;
        QTimer::singleShot(0, [&] {
            (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; },
                                  5000);
            QWidget *menu = QApplication::activePopupWidget();
            ASSERT_NE(menu, nullptr);
            QTest::keyClick(menu, key);
            pressed = true;
        });
        QTest::mouseClick(&bar, Qt::RightButton, Qt::NoModifier, at);
        QApplication::processEvents();
        EXPECT_TRUE(pressed);
    }

    fs::path marker_;
    std::string bar_;
};

TEST_F(ButtonBarTest, StripIsBuiltOnceAndThenTakenFromTheCache) {
    {
        TQORVANMAIN &w = Show();
        TButtonBar &bar = Bar(w);
        ASSERT_EQ(bar.ButtonCount(), 4);
        EXPECT_FALSE(bar.StripFromCache());
        const int h = bar.ButtonSize();
        // Three buttons and a separator, one pixel in front, rounded to 8.
        EXPECT_EQ(bar.Strip().width(), AlignStripWidth(1 + 3 * h + h / 3, 24));
        EXPECT_EQ(bar.Strip().height(), h);
        // The picture of the first button is in its square; the separator
        // and the button whose picture is missing stay without it.
        const QRgb inIcon = bar.Strip().pixel(1 + h / 2, h / 2);
        EXPECT_EQ(qRed(inIcon), 255);
        EXPECT_EQ(qGreen(inIcon), 0);
        const QRgb inSeparator = bar.Strip().pixel(1 + h + h / 6 - 3, h / 2);
        EXPECT_NE(inSeparator, inIcon);
        EXPECT_NE(bar.Strip().pixel(1 + 2 * h + h / 3 + h / 2, h / 2), inIcon);
        EXPECT_EQ(bar.ButtonCommands(), (std::vector<int16_t>{-1, 0, 302, 301}));
        // A strip without a picture its bar names is not kept.
        EXPECT_FALSE(fs::exists(Cache()));
        window_.reset();
    }
    // Once the missing picture is there, the next start draws it and keeps
    // the strip: in the cache folder, nothing beside the bar file.
    QImage green(16, 16, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(
        green.save(QString::fromStdString((root_ / "config" / "nothing-here.png").string())));
    {
        TQORVANMAIN &w = Show();
        TButtonBar &bar = Bar(w);
        EXPECT_FALSE(bar.StripFromCache());
        const int h = bar.ButtonSize();
        EXPECT_EQ(bar.Strip().pixel(1 + 2 * h + h / 3 + h / 2, h / 2), qRgb(0, 255, 0));
        // The cache holds exactly the strip.
        struct stat st;
        ASSERT_EQ(stat(Cache().c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 44 + h * int64_t(BarRowBytes(bar.Strip().width(), 24)));
        EXPECT_EQ(Cache().rfind((root_ / "cache" / "quorvane" / "bars").string() + "/", 0), 0u);
        EXPECT_EQ(qvtest::Shell("ls '" + (root_ / "config").string() + "' | grep -c br1"), "0");
        window_.reset();
    }
    const std::string saved = qvtest::ReadFile(Cache());
    TQORVANMAIN &w = Show();
    EXPECT_TRUE(Bar(w).StripFromCache());
    EXPECT_EQ(Bar(w).Strip().pixel(1 + Bar(w).ButtonSize() / 2, Bar(w).ButtonSize() / 2),
              qRgb(255, 0, 0));
    window_.reset();

    // A cut cache, one whose header claims a huge strip, and one of another
    // look are all built again, and a whole cache is written in their place.
    std::string hostile = saved;
    hostile[24] = char(0xFF), hostile[27] = char(0x7F);
    const std::vector<std::pair<const char *, std::string>> damaged = {
        {"cut", saved.substr(0, saved.size() / 2)},
        {"header only", saved.substr(0, 20)},
        {"hostile sizes", hostile},
        {"one byte more", saved + "x"}};
    for (const auto &[what, bytes] : damaged) {
        qvtest::WriteFile(Cache(), bytes);
        TQORVANMAIN &again = Show();
        EXPECT_FALSE(Bar(again).StripFromCache()) << what;
        EXPECT_EQ(Bar(again).Strip().pixel(1 + Bar(again).ButtonSize() / 2, 10), qRgb(255, 0, 0))
            << what;
        window_.reset();
        EXPECT_EQ(qvtest::ReadFile(Cache()), saved) << what;
    }
    // Another look (raised buttons) does not take the flat look's cache.
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Buttonbar]\r\nFlatIcons=0\r\n");
    TQORVANMAIN &raised = Show();
    EXPECT_FALSE(Bar(raised).StripFromCache());
}

// A picture file replaced under the same name, or another icon theme, makes
// the next start build the strip again instead of showing the old faces.
TEST_F(ButtonBarTest, AChangedPictureOrIconThemeBuildsTheStripAgain) {
    QImage green(16, 16, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(
        green.save(QString::fromStdString((root_ / "config" / "nothing-here.png").string())));
    {
        TQORVANMAIN &w = Show();
        EXPECT_FALSE(Bar(w).StripFromCache());
        window_.reset();
    }
    ASSERT_TRUE(fs::exists(Cache()));
    {
        TQORVANMAIN &w = Show();
        EXPECT_TRUE(Bar(w).StripFromCache());
        window_.reset();
    }
    // The first button's picture turns blue; the bar file stays as it was.
    const std::string barBefore = qvtest::ReadFile(bar_);
    const fs::path red = root_ / "config" / "red.png";
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(QString::fromStdString(red.string())));
    fs::last_write_time(red, fs::last_write_time(red) + std::chrono::seconds(5));
    {
        TQORVANMAIN &w = Show();
        TButtonBar &bar = Bar(w);
        EXPECT_FALSE(bar.StripFromCache());
        EXPECT_EQ(bar.Strip().pixel(1 + bar.ButtonSize() / 2, bar.ButtonSize() / 2),
                  qRgb(0, 0, 255));
        window_.reset();
    }
    EXPECT_EQ(qvtest::ReadFile(bar_), barBefore);
    {
        TQORVANMAIN &w = Show();
        EXPECT_TRUE(Bar(w).StripFromCache());
        window_.reset();
    }
    // Another theme: built again, and kept for that theme.
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeName(oldTheme == "hicolor" ? "Adwaita" : "hicolor");
    bool fromCache = true;
    {
        TQORVANMAIN &w = Show();
        fromCache = Bar(w).StripFromCache();
        window_.reset();
    }
    QIcon::setThemeName(oldTheme);
    EXPECT_FALSE(fromCache) << "a strip of another icon theme was taken";
}

// The bar a new user gets: every button names a command the window carries
// out and a picture the installed icon theme has.
TEST_F(ButtonBarTest, TheShippedBarRunsHandledCommandsWithPictures) {
    if (!fs::exists("/usr/share/icons/Adwaita/index.theme"))
        GTEST_SKIP() << "the Adwaita icon theme is not installed";
    const std::string shipped = QV_SOURCE_DIR "/data/default.bar";
    CommandNameTable names;
    LoadCommandNames(QV_SOURCE_DIR "/data/qorvan.inc", names);
    const int n = ReadBarButtonCount(shipped);
    ASSERT_GE(n, 8);
    TestApp();
    int buttons = 0;
    for (int i = 1; i <= n; ++i) {
        const BarItemValues v = ReadBarItem(shipped, i);
        if (v.button.empty()) {
            EXPECT_TRUE(v.cmd.empty()) << i;
            continue;
        }
        ++buttons;
        const int c = ResolveCommand(v.cmd, names);
        EXPECT_GT(c, 0) << v.cmd;
        EXPECT_TRUE(IsHandledCommand(c)) << v.cmd;
        EXPECT_FALSE(IsPendingCommand(c)) << v.cmd;
        const QImage icon = BarIconImage(v.button, 0, 24);
        ASSERT_FALSE(icon.isNull()) << v.button;
        std::set<QRgb> colours;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                colours.insert(icon.pixel(x, y));
        EXPECT_GT(colours.size(), 4u) << v.button << " is blank";
    }
    EXPECT_GE(buttons, 8);
}

TEST_F(ButtonBarTest, HitTestsAndTwoRows) {
    TQORVANMAIN &w = Show();
    TButtonBar &bar = Bar(w);
    const int h = bar.ButtonSize(), s = h / 3;
    struct Case {
        int x, y, at, left;
    } cases[] = {
        {0, 0, 1, 0},
        {h - 1, 5, 1, 0},
        {h, 5, -2, -h},
        {h + s, 5, 3, h + s},
        {2 * h + s + 1, 5, 4, 2 * h + s},
        {3 * h + s, 5, -5, -(3 * h + s)},
        {-1, 5, -10000, -10000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bar.BarButtonAt(c.x, c.y), c.at) << c.x;
        EXPECT_EQ(bar.BarButtonLeft(c.x, c.y), c.left) << c.x;
    }
    EXPECT_EQ(bar.height(), h);
    // Narrower than the strip: the bar takes two rows, the first ends before
    // the first button that would be cut.
    w.resize(h + s + h / 2 + 40, w.height());
    QApplication::processEvents();
    const int cw = bar.width();
    ASSERT_LT(cw, 3 * h + s);
    EXPECT_EQ(bar.height(), 2 * h);
    const int firstRow = cw >= 2 * h + s ? 2 * h + s : h + s;
    EXPECT_EQ(bar.ButtonRect(1), QRect(0, 0, h, h));
    EXPECT_EQ(bar.ButtonRect(4).top(), h);
    EXPECT_EQ(bar.BarButtonAt(firstRow - 2 * h - s + 2 * h + s + 1 - firstRow, h + 1),
              firstRow == h + s ? 3 : 4);
    // On the first row right of its end: no button there.
    EXPECT_LT(bar.BarButtonAt(cw - 1, 1), 0);
}

TEST_F(ButtonBarTest, AClickRunsTheButtonAndAReleaseElsewhereRunsNothing) {
    TQORVANMAIN &w = Show();
    TButtonBar &bar = Bar(w);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 4));
    ASSERT_TRUE(QTest::qWaitFor([] { return Panels[SourceSide].viewMode == ViewBrief; }, 30000));
    // Pressed on one button, released over another: nothing runs.
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 1));
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 3));
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(marker_));
    EXPECT_EQ(Panels[SourceSide].viewMode, ViewBrief);
    // A program button starts its program with its parameters.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker_); }, 30000));
    // An internal command goes to the window.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 3));
    EXPECT_TRUE(QTest::qWaitFor([] { return Panels[SourceSide].viewMode == ViewFull; }, 30000));
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 4));
    EXPECT_TRUE(QTest::qWaitFor([] { return Panels[SourceSide].viewMode == ViewBrief; }, 30000));
    // A separator runs nothing.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar.ButtonSize() + 2, 5));
    QTest::qWait(100);
    EXPECT_EQ(Panels[SourceSide].viewMode, ViewBrief);
}

TEST_F(ButtonBarTest, ButtonsOnTheSecondRowRunToo) {
    TQORVANMAIN &w = ShowLeft();
    TButtonBar &bar = Bar(w);
    const int h = bar.ButtonSize();
    w.resize(h + h / 3 + h / 2 + 40, w.height());
    QApplication::processEvents();
    ASSERT_EQ(bar.height(), 2 * h);
    ASSERT_EQ(bar.ButtonRect(4).top(), h);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 4));
    ASSERT_TRUE(QTest::qWaitFor([] { return Panels[SourceSide].viewMode == ViewBrief; }, 30000));
    // Pressed on the second row, released on the first: nothing runs.
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 3));
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 1));
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(marker_));
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar, 3));
    EXPECT_TRUE(QTest::qWaitFor([] { return Panels[SourceSide].viewMode == ViewFull; }, 30000));
}

TEST_F(ButtonBarTest, ARestrictedBarOpensNoMenu) {
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Configuration]\r\nRestrictInterface=4\r\n");
    TQORVANMAIN &w = Show();
    bool menu = false;
    QTimer::singleShot(300, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menu = true;
            popup->close();
        }
    });
    QTest::mouseClick(&Bar(w), Qt::RightButton, Qt::NoModifier, Centre(Bar(w), 1));
    QTest::qWait(400);
    EXPECT_FALSE(menu);
}

TEST_F(ButtonBarTest, AButtonNamingABarFileSwitchesTheBar) {
    const std::string sub = (root_ / "config" / "sub.bar").string();
    ASSERT_TRUE(WriteBarFile(sub, {{"red.png", "cm_SrcFull", "", "", "", ""}}));
    WriteBar({{"red.png", "sub.bar", "", "", "", ""}, {"red.png", "cm_SrcBrief", "", "", "", ""}});
    TQORVANMAIN &w = Show();
    QTest::mouseClick(&Bar(w), Qt::LeftButton, Qt::NoModifier, Centre(Bar(w), 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar(w).ButtonCount() == 1; }, 30000));
    EXPECT_EQ(Bar(w).BarFile(), LinuxToProgram(sub));
    EXPECT_TRUE(fs::exists(BarCacheName(sub)));
    EXPECT_FALSE(fs::exists(root_ / "config" / "sub.br1"));
}

TEST_F(ButtonBarTest, TooltipsShowTheButtonsText) {
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Configuration]\r\nTooltipDelay=10\r\n");
    TQORVANMAIN &w = Show();
    w.activateWindow();
    (void)QTest::qWaitFor([&] { return w.isActiveWindow(); }, 2000);
    TButtonBar &bar = Bar(w);
    EXPECT_EQ(bar.ButtonTipText(1, true), "Make a mark");
    EXPECT_EQ(bar.ButtonTipText(4, true), "Brief");
    // No menu text: the caption of the command's menu item without "&".
    const std::string full = w.MenuItem(302)->text().toStdString();
    std::string stripped = full;
    stripped.erase(stripped.find('&'), 1);
    EXPECT_EQ(bar.ButtonTipText(3, true), stripped);
    EXPECT_EQ(bar.ButtonTipText(3, false), full);

    QTest::mouseMove(&bar, Centre(bar, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Tooltip() != nullptr; }, 30000));
    EXPECT_EQ(bar.Tooltip()->Text(), "Make a mark");
    // Another button: its own tip, quickly.
    QTest::mouseMove(&bar, Centre(bar, 3));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar.Tooltip() != nullptr && bar.Tooltip()->Text() != "Make a mark"; }, 30000));
    EXPECT_EQ(bar.Tooltip()->Text().toStdString(), stripped.substr(0, stripped.find('\t')));
}

TEST_F(ButtonBarTest, WhatADropOfFilesWouldDo) {
    WriteBar(
        {{"a.png", "/usr/bin/touch", marker_.string(), "", "", ""},
         {"", "", "", "", "", ""},
         {"a.png", "cm_SrcFull", "", "", "", ""},
         {"a.png", "908", "", "", "", ""},
         {"a.png", "cd " + LinuxToProgram((root_ / "data" / "into").string()), "", "", "", ""}});
    fs::create_directories(root_ / "data" / "into");
    // Files dropped by mouse go without the copy dialog.
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Confirmation]\r\nMouseActions=0\r\n");
    TQORVANMAIN &w = Show();
    TButtonBar &bar = Bar(w);
    const int h = bar.ButtonSize();
    struct Case {
        QPoint at;
        int target;
    } cases[] = {
        {Centre(bar, 1), 1},                   // a program takes the files
        {QPoint(h + 2, 5), 2},                 // a separator: a new button
        {Centre(bar, 3), 0},                   // a view switch takes no files
        {Centre(bar, 4), 1},                   // delete takes them
        {Centre(bar, 5), 1},                   // so does "cd"
        {QPoint(bar.width() - 2, 5), 2},       // the free area
        {Centre(bar, 1) + QPoint(0, 3 * h), 0} // below the bar
    };
    for (const Case &c : cases)
        EXPECT_EQ(bar.BarDropTarget(c.at.x(), c.at.y()), c.target) << c.at.x() << "," << c.at.y();
    // Dropped on the program button: it runs with the dropped (selected)
    // file instead of its own parameters.
    const fs::path a = leftDir_ / "a.txt";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(a, old);
    const std::vector<std::string> names = Names(LeftSide);
    const int index = int(std::find(names.begin(), names.end(), "a.txt") - names.begin());
    ASSERT_LT(index, int(names.size()));
    SourceSide = LeftSide;
    SelectPanelRange(LeftSide, true, index, index);
    bar.RunDroppedOnButton(Centre(bar, 1).x(), Centre(bar, 1).y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::last_write_time(a) > old; }, 30000));
    EXPECT_FALSE(fs::exists(marker_));
    // On a "cd" button: copied into its folder.
    dialogs_.asked.clear();
    SelectPanelRange(LeftSide, true, index, index);
    bar.RunDroppedOnButton(Centre(bar, 5).x(), Centre(bar, 5).y());
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_EQ(qvtest::ReadFile((root_ / "data" / "into" / "a.txt").string()), "hello");
}

TEST_F(ButtonBarTest, MaskCommandsShowTheUsersMasks) {
    WriteBar({{"a.png", "113", "", "", "", ""},
              {"a.png", "213", "", "", "", ""},
              {"a.png", "313", "", "", "", ""},
              {"a.png", "/bin/true", "", "", "", ""}});
    TQORVANMAIN &w = Show();
    TButtonBar &bar = Bar(w);
    Panels[LeftSide].userMask = "*.txt";
    Panels[RightSide].userMask = "*.doc";
    const int source = SourceSide;
    SourceSide = LeftSide;
    EXPECT_EQ(bar.ButtonTipText(1, true), "*.txt");
    EXPECT_EQ(bar.ButtonTipText(2, true), "*.doc");
    EXPECT_EQ(bar.ButtonTipText(3, true), "*.txt");
    SourceSide = RightSide;
    EXPECT_EQ(bar.ButtonTipText(3, true), "*.doc");
    SourceSide = source;
    // Neither a menu text nor a command caption: the command itself.
    EXPECT_EQ(bar.ButtonTipText(4, true), "/bin/true");
}

TEST_F(ButtonBarTest, CopyAndPasteThroughTheMenuAndTheClipboard) {
    TQORVANMAIN &w = Show();
    TButtonBar &bar = Bar(w);
    QGuiApplication::clipboard()->clear();
    // C&opy on the first button.
    MenuKey(bar, Centre(bar, 1), Qt::Key_O);
    const std::string expected = "QORVAN#BAR#DATA\r\n/usr/bin/touch\r\n" + marker_.string() +
                                 "\r\nred.png\r\nMake a mark\r\n\r\n\r\n-1";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
    // &Paste on the right half of the last button: the copy goes after it.
    const QPoint last = bar.ButtonRect(4).center() + QPoint(bar.ButtonSize() / 4, 0);
    MenuKey(bar, last, Qt::Key_P);
    ASSERT_EQ(ReadBarButtonCount(bar_), 5);
    EXPECT_EQ(ReadBarItem(bar_, 5).cmd, "/usr/bin/touch");
    EXPECT_EQ(ReadBarItem(bar_, 5).menu, "Make a mark");
    EXPECT_EQ(bar.ButtonCount(), 5);
    // Cu&t of the third button: on the clipboard and gone from the bar.
    MenuKey(bar, Centre(bar, 3), Qt::Key_T);
    EXPECT_EQ(ReadBarButtonCount(bar_), 4);
    EXPECT_EQ(ReadBarItem(bar_, 3).cmd, "cm_SrcBrief");
    EXPECT_NE(QGuiApplication::clipboard()->text().toStdString().find("\r\ncm_SrcFull\r\n"),
              std::string::npos);
    // Pasted on the left half of the first button: it becomes the first.
    MenuKey(bar, QPoint(2, 5), Qt::Key_P);
    EXPECT_EQ(ReadBarItem(bar_, 1).cmd, "cm_SrcFull");
    EXPECT_EQ(bar.ButtonCommands().front(), 302);

    // Text that only looks like a button: nothing is pasted.
    for (const char *text : {"qorvan#bar#data\r\nx\r\n", "QORVAN#BAR#DAT", "hello"}) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
        EXPECT_FALSE(bar.PasteButton(QPoint(2, 5))) << text;
    }
    EXPECT_EQ(ReadBarButtonCount(bar_), 5);
}

TEST_F(ButtonBarTest, DeleteAsksAndRenumbers) {
    YesDialogs yes;
    SetDialogProvider(&yes);
    TQORVANMAIN &w = Show();
    TButtonBar &bar = Bar(w);
    MenuKey(bar, Centre(bar, 1), Qt::Key_D);
    ASSERT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(yes.asked[0].caption, "Delete:");
    EXPECT_EQ(yes.asked[0].text, "Delete: Make a mark?");
    EXPECT_EQ(ReadBarButtonCount(bar_), 3);
    EXPECT_EQ(ReadBarItem(bar_, 1).button, "x.ico");
    EXPECT_EQ(ReadBarItem(bar_, 3).cmd, "cm_SrcBrief");
    EXPECT_EQ(ReadBarItem(bar_, 4), BarItemValues{});
    EXPECT_EQ(bar.ButtonCount(), 3);
    SetDialogProvider(&dialogs_);
}

TEST_F(ButtonBarTest, NoBarWithoutButtonsOrWhenSwitchedOff) {
    WriteBar({});
    {
        TQORVANMAIN &w = Show();
        EXPECT_EQ(w.ButtonBar, nullptr);
        window_.reset();
    }
    WriteBar({{"red.png", "cm_SrcFull", "", "", "", ""}});
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Layout]\r\nButtonBar=0\r\n");
    TQORVANMAIN &w = Show();
    EXPECT_EQ(w.ButtonBar, nullptr);
    EXPECT_EQ(w.P[LeftSide].frame->y(), 0);
}

// A theme icon by name when the text names no file.
TEST_F(ButtonBarTest, IconsFromPictureFilesAndTheIconTheme) {
    const fs::path theme = root_ / "icons" / "qvtest" / "16x16" / "apps";
    fs::create_directories(theme);
    std::ofstream(root_ / "icons" / "qvtest" / "index.theme")
        << "[Icon Theme]\nName=qvtest\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\n"
           "Type=Fixed\n";
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(QString::fromStdString((theme / "qv-blue.png").string())));
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString((root_ / "icons").string())});
    QIcon::setThemeName("qvtest");
    TestApp();
    const QImage themed = BarIconImage("qv-blue", 0, 16);
    const QImage fromFile = BarIconImage((root_ / "config" / "red.png").string(), 0, 16);
    setenv("QV_BAR_ICONS", (root_ / "config").c_str(), 1);
    const QImage byVariable = BarIconImage("%QV_BAR_ICONS%/red.png", 0, 16);
    unsetenv("QV_BAR_ICONS");
    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
    ASSERT_FALSE(themed.isNull());
    EXPECT_EQ(themed.pixel(8, 8) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
    ASSERT_FALSE(fromFile.isNull());
    EXPECT_EQ(fromFile.pixel(8, 8), qRgb(255, 0, 0));
    ASSERT_FALSE(byVariable.isNull());
    EXPECT_TRUE(BarIconImage("no-such-icon-anywhere", 0, 16).isNull());
    EXPECT_TRUE(BarIconImage("", 0, 16).isNull());
}

// The pixels of a pure colour inside `area` of an image, as one rectangle.
QRect ColourBox(const QImage &img, const QRect &area, QRgb colour) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

// A button held down is drawn sunken, its face a pixel right and down; let
// go of it over another button, it comes back up and nothing runs.
TEST_F(ButtonBarTest, APressedButtonIsDrawnSunken) {
    TQORVANMAIN &w = Show();
    TButtonBar &bar = Bar(w);
    const QRect r = bar.ButtonRect(1);
    const QRgb red = qRgb(255, 0, 0);
    const QRect up = ColourBox(bar.grab().toImage(), r, red);
    ASSERT_FALSE(up.isEmpty());
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, r.center());
    const QImage down = bar.grab().toImage();
    EXPECT_EQ(ColourBox(down, r, red), up.translated(1, 1));
    // The black line inside the shadow along the top and the left.
    EXPECT_EQ(down.pixel(r.x() + 2, r.y() + 5), qRgb(0, 0, 0));
    EXPECT_EQ(down.pixel(r.x() + 5, r.y() + 1), qRgb(0, 0, 0));
    // Moved off the button, it is up again while the button is still held.
    QMouseEvent move(QEvent::MouseMove, QPointF(bar.ButtonRect(3).center()),
                     QPointF(bar.mapToGlobal(bar.ButtonRect(3).center())), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    EXPECT_EQ(ColourBox(bar.grab().toImage(), r, red), up);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, bar.ButtonRect(3).center());
    QApplication::processEvents();
    EXPECT_FALSE(fs::exists(marker_));
    EXPECT_EQ(ColourBox(bar.grab().toImage(), r, red), up);
}

// After a button was changed (as "Change..." on the bar's menu does through
// the one-button editor, whose run the editor tests cover) only that
// button's face is drawn anew: the strip equals one built from scratch and
// is the one the cache keeps.
TEST_F(ButtonBarTest, AChangedButtonGetsItsNewFaceInStripAndCache) {
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    const std::string bluePath = (root_ / "config" / "blue.png").string();
    ASSERT_TRUE(blue.save(QString::fromStdString(bluePath)));
    TQORVANMAIN &w = Show();
    TButtonBar &bar = Bar(w);
    const QRgb red = qRgb(255, 0, 0), blueRgb = qRgb(0, 0, 255);
    const QRect first = bar.ButtonRect(1), third = bar.ButtonRect(3);
    ASSERT_FALSE(ColourBox(bar.Strip(), third.translated(1, 0), red).isEmpty());
    const int oldWidth = third.width();
    WriteBar({{"red.png", "/usr/bin/touch", marker_.string(), "", "Make a mark", ""},
              {"x.ico", "", "", "", "", ""},
              {"blue.png", "cm_SrcFull", "", "", "", ""},
              {"nothing-here.png", "cm_SrcBrief", "", "", "Brief", ""}});
    bar.RefreshBarButton(3, oldWidth);
    const QImage strip = bar.Strip();
    EXPECT_FALSE(ColourBox(strip, third.translated(1, 0), blueRgb).isEmpty());
    EXPECT_TRUE(ColourBox(strip, third.translated(1, 0), red).isEmpty());
    EXPECT_FALSE(ColourBox(strip, first.translated(1, 0), red).isEmpty());
    EXPECT_FALSE(ColourBox(bar.grab().toImage(), third, blueRgb).isEmpty());
    // The same as a strip built afresh, and the cache holds it.
    TButtonBar fresh(nullptr, 0, bar.ButtonSize(), true, true);
    ASSERT_TRUE(fresh.LoadBarFile(true, bar_));
    EXPECT_EQ(fresh.Strip(), strip);
    TButtonBar cached(nullptr, 0, bar.ButtonSize(), true, true);
    ASSERT_TRUE(cached.LoadBarFile(false, bar_));
    EXPECT_TRUE(cached.StripFromCache());
    EXPECT_EQ(cached.Strip(), strip);
}

} // namespace

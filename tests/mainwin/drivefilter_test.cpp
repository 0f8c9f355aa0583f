// The drive boxes under [Configuration] Allowed, the default root on an
// allowed drive, the command-line prompt and the list's column style
// (offscreen).
#include "windowfixture.h"

#include "mainwin/bars/drivefilter.h"
#include "mainwin/mainutil.h"
#include "shared/masks.h"
#include "shared/startenv.h"
#include "shared/widgets/mypanel.h"

#include <QComboBox>

namespace {

// Maps D: to a folder in the test's own tree. Afterwards it puts back the two globals the tests
// change: DefaultRoot from a saved copy, AllowedDrives to empty.
class DriveFilter : public MainWindowTest {
  protected:
    void SetUp() override {
        // Building a window can move DefaultRoot to another drive, so the value is taken before
        // anything else runs.
        savedRoot_ = DefaultRoot;
        MainWindowTest::SetUp();
        std::filesystem::create_directories(root_ / "drive-d");
        WriteConfig("drives.ini", "[Drives]\nD=" + (root_ / "drive-d").string() + "\n");
        RescanDrives();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        std::filesystem::remove(root_ / "config" / "drives.ini");
        // Rescanned after drives.ini is gone, so that D: does not stay mapped for the next test.
        RescanDrives();
        DefaultRoot = savedRoot_;
        AllowedDrives = "";
    }
    static std::vector<std::string> Entries(const QComboBox *c) {
        std::vector<std::string> out;
        for (int i = 0; i < c->count(); ++i)
            out.push_back(c->itemText(i).toStdString());
        return out;
    }
    std::string savedRoot_;
};

TEST_F(DriveFilter, DriveBoxesListOnlyAllowedDrives) {
    // Every drive in use, C: and the test's D: among them.
    std::vector<std::string> all;
    uint32_t allBits = 0;
    // Bit d stands for the letter 'a' + d: C: is bit 2 (0x4) and D: is bit 3 (0x8), the values the
    // cases below expect.
    for (int d = 0; d < 26; ++d)
        if (UsedDrives() & (1u << d)) {
            all.push_back(std::string("[-") + char('a' + d) + "-]");
            allBits |= 1u << d;
        }
    struct Case {
        const char *allowed;
        std::vector<std::string> listed;
        uint32_t bits;
        const char *defaultRoot;
    } cases[] = {
        {"", all, allBits, "c:\\"},
        {"C", {"[-c-]"}, 0x4, "c:\\"},
        {"d\\", {"[-d-]"}, 0x8, "d:\\"}, // C: not allowed: the default root moves to D:
    };
    for (const Case &c : cases) {
        // Set again for each case, because the one before may have moved it.
        DefaultRoot = "c:\\";
        WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ +
                                      "\r\n[right]\r\npath=" + rightProg_ +
                                      "\r\n[Configuration]\r\nAllowed=" + c.allowed + "\r\n");
        window_ = std::make_unique<TQORVANMAIN>();
        // Checked before show(): the constructor alone must have settled the default root.
        EXPECT_EQ(DefaultRoot, c.defaultRoot) << c.allowed;
        window_->show();
        QTest::qWait(20);
        for (int side : {LeftSide, RightSide}) {
            EXPECT_EQ(Entries(window_->P[side].drives), c.listed) << c.allowed;
            EXPECT_EQ(MarkListedDrives(window_->P[side].drives), c.bits) << c.allowed;
        }
        window_.reset();
    }
}

TEST_F(DriveFilter, RemovesEntriesOfDrivesNotAllowed) {
    QComboBox box;
    for (const char *e : {"[-c-]", "[-d-]", "[-e-]", "[-0-]"})
        box.addItem(QString::fromLatin1(e));
    // C and E stay. D goes, and so does the digit entry "[-0-]", since its character is not in the
    // list either.
    AllowedDrives = "CE";
    RemoveDisallowedDrives(&box);
    EXPECT_EQ(Entries(&box), (std::vector<std::string>{"[-c-]", "[-e-]"}));
    EXPECT_EQ(MarkListedDrives(&box), 0x4u | 0x10u);
    EXPECT_EQ(AllowedDefaultRoot("c:\\"), "c:\\");
    // The backslash is no drive, so the first letter after it, E, becomes the new root.
    AllowedDrives = "\\E";
    EXPECT_EQ(AllowedDefaultRoot("c:\\"), "e:\\");
    AllowedDrives = "\\";
    EXPECT_EQ(AllowedDefaultRoot("c:\\"), "c:\\"); // no letter to move to
}

TEST_F(DriveFilter, CommandPromptShowsTheSourceFolder) {
    TQORVANMAIN &w = Show();
    const bool savedSmall = Small83Names;
    struct Case {
        const char *path;
        bool small83;
        const char *prompt;
    } cases[] = {
        // The folder as the user reads it: its Linux path.
        {"c:\\", false, "/>"},
        {"C:\\Data\\Mixed", false, "/Data/Mixed>"},
        {"c:\\data\\sub\\", false, "/data/sub>"},
        {"C:\\README\\SUB.TXT", true, "/Readme/Sub.txt>"},
        {"C:\\README\\SUB.TXT", false, "/README/SUB.TXT>"},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        // With small83 an all-capital 8.3 name is shown with only its first letter large, README
        // as Readme and SUB.TXT as Sub.txt. Without it the name stays as it is.
        Small83Names = c.small83;
        SetPanelPath(LeftSide, c.path, false);
        EXPECT_EQ(CommandPromptText(LeftSide), c.prompt) << c.path;
        // The caption shows the source panel's folder, so the left panel is made active before the
        // label is compared with the computed text.
        w.ActivatePanel(LeftSide);
        EXPECT_EQ(w.CurDir->Caption().toStdString(), c.prompt) << c.path;
    }
    Small83Names = savedSmall;
}

TEST_F(DriveFilter, BriefViewUsesColumnsFullViewOne) {
    TQORVANMAIN &w = Show();
    w.SetBriefView(LeftSide, true);
    // Brief view fills a column from top to bottom and then wraps into the next one. Full view is
    // told apart by not wrapping.
    EXPECT_EQ(w.P[LeftSide].list->flow(), QListView::TopToBottom);
    EXPECT_TRUE(w.P[LeftSide].list->isWrapping());
    w.SetFullView(LeftSide, true);
    EXPECT_FALSE(w.P[LeftSide].list->isWrapping());
}

} // namespace

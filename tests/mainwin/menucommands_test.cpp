// Main-menu items found by command number: check marks within a range (and
// raised by 100 for the right panel), the connection commands, taking items
// out at any depth below the bar, and displayed captions apart from the
// items' own captions. On the main window's own menu and on a small menu
// bar with items nested two levels deep.
#include "windowfixture.h"

#include "mainwin/dispatch.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction *Tagged(QMenu *menu, const char *caption, int tag) {
    QAction *a = menu->addAction(QString::fromUtf8(caption));
    a->setProperty("tag", tag);
    return a;
}

class MenuCommands : public MainWindowTest {
  protected:
    // Bar: "Files" (tag 0) with 211, 212, 213 and a submenu holding 213 and
    // 552; a bar item of its own tagged 213.
    void SetUp() override {
        MainWindowTest::SetUp();
        bar_ = std::make_unique<QMenuBar>();
        QMenu *files = bar_->addMenu(QStringLiteral("Files"));
        a211_ = Tagged(files, "Programs", 211);
        a212_ = Tagged(files, "All", 212);
        a213_ = Tagged(files, "Custom", 213);
        sub_ = files->addMenu(QStringLiteral("More"));
        deep213_ = Tagged(sub_, "Custom again", 213);
        deep552_ = Tagged(sub_, "Disconnect", 552);
        top213_ = bar_->addAction(QStringLiteral("Top"));
        top213_->setProperty("tag", 213);
        for (QAction *a : {a211_, a212_, a213_})
            a->setCheckable(true);
        a211_->setChecked(true);
    }
    void TearDown() override {
        bar_.reset();
        MainWindowTest::TearDown();
    }
    std::unique_ptr<QMenuBar> bar_;
    QMenu *sub_ = nullptr;
    QAction *a211_ = nullptr, *a212_ = nullptr, *a213_ = nullptr, *deep213_ = nullptr,
            *deep552_ = nullptr, *top213_ = nullptr;
};

TEST_F(MenuCommands, CheckMarksWithinTheRangeForTheRightPanel) {
    // A custom mask in the right panel: 213 checked everywhere, 211 and 212 not.
    CheckMenuCommand(bar_.get(), 111, 113, 113, true);
    EXPECT_FALSE(a211_->isChecked());
    EXPECT_FALSE(a212_->isChecked());
    EXPECT_TRUE(a213_->isChecked());
    EXPECT_TRUE(deep213_->isChecked());
    // Outside the range nothing changes; the left panel's numbers miss these items.
    CheckMenuCommand(bar_.get(), 111, 113, 111, false);
    EXPECT_TRUE(a213_->isChecked());
    CheckMenuCommand(bar_.get(), 211, 212, 211, false);
    EXPECT_TRUE(a211_->isChecked());
    EXPECT_TRUE(a213_->isChecked()) << "213 lies outside 211-212";
}

TEST_F(MenuCommands, OnTheMainWindowsMenu) {
    TQORVANMAIN &w = Show();
    CheckMenuCommand(w.menuBar(), 311, 313, 312, false);
    EXPECT_TRUE(w.MenuItem(312)->isChecked());
    EXPECT_FALSE(w.MenuItem(311)->isChecked());
    EXPECT_FALSE(w.MenuItem(313)->isChecked());
    EnableConnectionCommands(w.menuBar(), false);
    EXPECT_FALSE(w.MenuItem(552)->isEnabled());
    EXPECT_TRUE(w.MenuItem(550)->isEnabled());
    EnableConnectionCommands(w.menuBar(), true);
    EXPECT_TRUE(w.MenuItem(552)->isEnabled());
    std::string caption;
    ASSERT_TRUE(GetMenuCommandCaption(w.menuBar(), 508, caption, 259));
    EXPECT_EQ(caption, "&Pack...\tAlt+F5");
    EXPECT_FALSE(GetMenuCommandCaption(w.menuBar(), 4711, caption, 259));
}

TEST_F(MenuCommands, ConnectionCommandsAtAnyDepth) {
    EnableConnectionCommands(bar_.get(), false);
    EXPECT_FALSE(deep552_->isEnabled());
    EXPECT_TRUE(a213_->isEnabled());
}

TEST_F(MenuCommands, DeleteTakesSubItemsButNeverBarItems) {
    DeleteMenuCommand(bar_.get(), 213);
    EXPECT_FALSE(bar_->actions().first()->menu()->actions().contains(a213_));
    EXPECT_FALSE(sub_->actions().contains(deep213_));
    EXPECT_TRUE(bar_->actions().contains(top213_));
    EXPECT_TRUE(sub_->actions().contains(deep552_));
    // The items themselves live on: pointers the window keeps stay valid.
    EXPECT_EQ(a213_->text(), QStringLiteral("Custom"));
}

TEST_F(MenuCommands, DisplayedCaptionsAndOwnCaptions) {
    SetMenuCommandCaption(bar_.get(), 213, "*.txt");
    EXPECT_EQ(a213_->text(), QStringLiteral("*.txt"));
    EXPECT_EQ(deep213_->text(), QStringLiteral("*.txt"));
    std::string caption;
    // The last item with the tag (the bar's own) answers with its own caption.
    ASSERT_TRUE(GetMenuCommandCaption(bar_.get(), 213, caption, 259));
    EXPECT_EQ(caption, "Top");
    ASSERT_TRUE(GetMenuCommandCaption(bar_.get(), 552, caption, 4));
    EXPECT_EQ(caption, "Disc");
    // A cut never splits a character.
    deep552_->setText(QString::fromUtf8("Tr\xc3\xa9nnen"));
    ASSERT_TRUE(GetMenuCommandCaption(bar_.get(), 552, caption, 3));
    EXPECT_EQ(caption, "Tr");
}

} // namespace

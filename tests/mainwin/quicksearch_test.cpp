/*
 * Drives the quick search of the left panel with synthetic key events and checks the text in its
 * box, the caret and the marked entries. The fixture sets AltSearch and creates the sample files;
 * each test then shows the window, types, and reads the result from the panel's collection and the
 * search line. With the value "3" plain letters open the box. With "1" Alt+letter opens it, and
 * plain letters go to the command line while it is closed.
 */
#include "mainwin/panels/quicksearch.h"

#include "windowfixture.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

class QuickSearch : public MainWindowTest {
  protected:
    void SetUp() override {
        // Set ahead of the base set-up, which prepares the settings; the sample files come after
        // it because they need the left folder.
        extraIni_ = "[Configuration]\r\nAltSearch=" + altSearch_ + "\r\n";
        MainWindowTest::SetUp();
        for (const char *name : {"readme.txt", "report.doc", "rates.txt", "Ärger.md", "zeta"})
            std::ofstream(leftDir_ / name) << "x";
    }
    // An invalid caret gives an empty name, so a comparison fails instead of reading outside the
    // collection.
    std::string CaretName() {
        const int caret = GetPanelCaret(LeftSide);
        return IsValidItemIndex(caret, LeftSide)
                   ? Panels[LeftSide].collection->At(caret)->GetNameText()
                   : std::string();
    }
    // The mark is bit 0x80 of the entry's flags. A name that is not in the list also gives false,
    // so tests for a removed mark use MarkedCount.
    bool Marked(const std::string &name) {
        tfilecollection &list = *Panels[LeftSide].collection;
        for (int i = 0; i < list.Count(); ++i)
            if (list.At(i)->GetNameText() == name)
                return (list.At(i)->Flags & 0x80) != 0;
        return false;
    }
    // Counts over the whole list, which reveals a mark left behind on an earlier match.
    int MarkedCount() {
        tfilecollection &list = *Panels[LeftSide].collection;
        int n = 0;
        for (int i = 0; i < list.Count(); ++i)
            n += (list.At(i)->Flags & 0x80) != 0;
        return n;
    }
    void Type(const QString &text) {
        // One key per character, as a keyboard with that key would send it.
        for (QChar c : text) {
            // Qt's codes for letters are those of the capitals: 'r' is sent as key 0x52 with the
            // text "r", and 'ä' as 0xC4.
            const int key = c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            // The focus is looked up for each event, because the first letter opens the box and
            // moves the focus into it.
            QApplication::sendEvent(Focus(), &press);
            QApplication::sendEvent(Focus(), &release);
            QApplication::processEvents();
        }
    }
    std::string SearchText() {
        QLineEdit *line = QuickSearchLine();
        // The marker keeps a closed box apart from an open one with no text.
        return line != nullptr ? line->text().toStdString() : "<closed>";
    }
    std::string altSearch_ = "3";
};

TEST_F(QuickSearch, TypedLettersMoveTheCaretAndMarkTheMatch) {
    ShowLeft();
    // Three letters are needed: "re" would still fit report.doc, while "rea" fits readme.txt
    // alone.
    Type("rea");
    ASSERT_TRUE(QuickSearchOpen());
    EXPECT_TRUE(IsQuickSearchWidget(Focus()));
    EXPECT_EQ(SearchText(), "rea");
    EXPECT_EQ(CaretName(), "readme.txt");
    EXPECT_TRUE(Marked("readme.txt"));
    // A letter that matches nothing is dropped.
    Type("x");
    EXPECT_EQ(SearchText(), "rea");
    EXPECT_EQ(CaretName(), "readme.txt");
    // Esc closes the box, removes the mark and leaves the caret.
    Key(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(QuickSearchOpen());
    EXPECT_EQ(MarkedCount(), 0);
    EXPECT_EQ(CaretName(), "readme.txt");
    EXPECT_EQ(Focus(), window_->P[LeftSide].list);
}

// Three sample names begin with r, and their order is taken from the panel rather than assumed.
// Three presses reach the third, Down wraps to the first, Up returns to the third, and another Up
// gives the second.
TEST_F(QuickSearch, SameLetterStepsAndArrowsWrapThroughTheMatches) {
    ShowLeft();
    Type("r");
    const std::string first = CaretName();
    ASSERT_EQ(first[0], 'r');
    // The same letter again: the next entry that begins with it.
    Type("r");
    EXPECT_EQ(SearchText(), "r");
    const std::string second = CaretName();
    EXPECT_NE(second, first);
    EXPECT_EQ(second[0], 'r');
    EXPECT_EQ(MarkedCount(), 1);
    Type("r");
    const std::string third = CaretName();
    EXPECT_EQ(third[0], 'r');
    // Down past the last match wraps to the first, Up back again.
    Key(Qt::Key_Down);
    EXPECT_EQ(CaretName(), first);
    Key(Qt::Key_Up);
    EXPECT_EQ(CaretName(), third);
    Key(Qt::Key_Up);
    EXPECT_EQ(CaretName(), second);
    EXPECT_EQ(MarkedCount(), 1);
    EXPECT_TRUE(QuickSearchOpen());
}

TEST_F(QuickSearch, DotSearchesTheExtensionAndUtf8NamesMatchWithoutCase) {
    ShowLeft();
    // The part after the dot is matched against the extension: of the names with r, readme.txt and
    // rates.txt fail on "d" and report.doc remains.
    Type("r.d");
    EXPECT_EQ(SearchText(), "r.d");
    EXPECT_EQ(CaretName(), "report.doc");
    // Closes the box so that the next letter starts a new search instead of extending "r.d".
    Key(Qt::Key_Escape);
    Type("ä");
    EXPECT_EQ(CaretName(), "Ärger.md");
    EXPECT_EQ(SearchText(), "ä");
}

TEST_F(QuickSearch, NavigationKeysCloseTheBoxAndGoOnToTheList) {
    ShowLeft();
    Type("su");
    EXPECT_EQ(CaretName(), "sub");
    // Enter closes the box and opens the folder.
    Key(Qt::Key_Return);
    // The folder may be read after the key has returned, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([] { return Panels[LeftSide].path.ends_with("sub"); }, 30000))
        << Panels[LeftSide].path;
    EXPECT_FALSE(QuickSearchOpen());
    // Tab closes it and the other panel becomes the source.
    window_->P[LeftSide].list->setFocus();
    Type("..");
    EXPECT_TRUE(QuickSearchOpen());
    Key(Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_FALSE(QuickSearchOpen());
    EXPECT_TRUE(QTest::qWaitFor([] { return SourceSide == RightSide; }, 30000));
}

class QuickSearchAlt : public QuickSearch {
  protected:
    void SetUp() override {
        // Must precede the parent's set-up, which builds the settings text from this value.
        altSearch_ = "1";
        QuickSearch::SetUp();
    }
};

TEST_F(QuickSearchAlt, AltLettersOpenTheBoxAndGoOnTypingIntoIt) {
    ShowLeft();
    Key(Qt::Key_Z, Qt::AltModifier);
    ASSERT_TRUE(QuickSearchOpen());
    EXPECT_EQ(CaretName(), "zeta");
    Key(Qt::Key_Escape);
    Key(Qt::Key_R, Qt::AltModifier);
    // The box is already open, so this letter is appended: "ra" rules out readme.txt and
    // report.doc.
    Key(Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(SearchText(), "ra");
    EXPECT_EQ(CaretName(), "rates.txt");
    Key(Qt::Key_Escape);
    // With the box closed, plain letters go to the command line.
    Type("q");
    EXPECT_FALSE(QuickSearchOpen());
    EXPECT_EQ(window_->CmdLine->currentText().toStdString(), "q");
}

} // namespace

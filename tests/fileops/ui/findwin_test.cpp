// The Find Files window on screen (offscreen platform), driven by keys: a
// mask typed and Enter to start, F3 on a result, Enter to go to it, the
// mnemonic of "Feed to listbox", Esc during the search of a 2 GB file, the
// duplicate finder, and a template saved and loaded again.
#include "fileops/ui/findwin.h"

#include "fileops/fileops_testutil.h"
#include "fileops/ui/copymovedlg.h"
#include "platform/core/profile.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/texts.h"
#include "shared/widgets/testutil.h"
#include "testutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

class FindWindowTest : public ::testing::Test {
  protected:
    std::string dir;
    fotest::ScriptedDialogs dialogs;
    void SetUp() override {
        dir = StartWindowTest("qv-findwin");
        ASSERT_FALSE(dir.empty());
        SetDialogProvider(&dialogs);
        InstallFileOpsUiHooks();
        Write("tree/a.txt", "alpha needle\n");
        Write("tree/sub/b.txt", "beta\n");
        Write("tree/c.doc", "gamma needle\n");
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        FileOpsHooksRef() = FileOpsHooks{};
        qvtest::RemoveTree(dir);
    }
    void Write(const std::string &name, const std::string &text) {
        qvtest::Shell("mkdir -p \"$(dirname '" + dir + "/" + name + "')\"");
        qvtest::WriteFile(dir + "/" + name, text);
    }
    std::string P(const std::string &name) const { return LinuxToProgram(dir + "/" + name); }
    static void Type(QWidget *form, QComboBox *box, const QString &text) {
        QApplication::setActiveWindow(form);
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
    }
    static std::vector<std::string> Rows(TFindFile *w) {
        std::vector<std::string> rows;
        for (int i = 0; i < w->ResultBox->count(); ++i)
            rows.push_back(w->ResultBox->item(i)->text().toStdString());
        return rows;
    }
    std::string Show(std::vector<FoundFile> &results, ViewFoundFileFunc view = nullptr) {
        return ShowFindFiles(0, P("tree"), P("tree"), {}, results, std::move(view));
    }
};

// Enter starts, the results show in order after the summary; F3 views the
// result under the caret; Enter on a result goes to it.
TEST_F(FindWindowTest, StartViewAndGoToFile) {
    std::vector<std::string> rows;
    std::string viewed;
    WhenShown<TFindFile>([&](TFindFile *w) {
        Type(w, w->SearchName, "*.txt");
        QTest::keyClick(w->SearchName->lineEdit(), Qt::Key_Return);
        rows = Rows(w);
        w->ResultBox->setCurrentRow(2);
        QTest::keyClick(w->ResultBox, Qt::Key_F3);
        QTest::keyClick(w->ResultBox, Qt::Key_Return);
    });
    std::vector<FoundFile> results;
    const std::string chosen = Show(results, [&](const FoundFile &f) {
        viewed = f.path;
        return true;
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], FormatTextArgs(TextById(34), 2, 0));
    // Rows show the paths as the user reads them.
    EXPECT_EQ(rows[1], dir + "/tree/a.txt");
    EXPECT_EQ(rows[2], dir + "/tree/sub/b.txt");
    EXPECT_EQ(viewed, P("tree/sub/b.txt"));
    EXPECT_EQ(chosen, P("tree/sub/b.txt"));
    EXPECT_TRUE(results.empty());
    // The mask went into its history.
    EXPECT_EQ(GetPrivateProfileString("SearchName", "0", "", MainIniPath), "*.txt");
}

// A text search, then Alt+L hands the results over with "#".
TEST_F(FindWindowTest, FeedToListbox) {
    WhenShown<TFindFile>([&](TFindFile *w) {
        QApplication::setActiveWindow(w);
        QTest::keyClick(w, Qt::Key_T, Qt::AltModifier);
        // A mnemonic clicks its box a moment later.
        QTest::qWaitFor([&] { return w->DoFindText->isChecked(); });
        Type(w, w->TextToFind, "needle");
        QTest::keyClick(w->TextToFind->lineEdit(), Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_L, Qt::AltModifier);
    });
    std::vector<FoundFile> results;
    EXPECT_EQ(Show(results), "#");
    std::set<std::string> paths;
    for (const FoundFile &f : results)
        paths.insert(f.path);
    EXPECT_EQ(paths, (std::set<std::string>{P("tree/a.txt"), P("tree/c.doc")}));
}

// Esc while a 2 GB file is searched stops in its middle; the window stays
// open with the search marked aborted, and Esc again closes it.
TEST_F(FindWindowTest, EscStopsTheSearchOfABigFile) {
    qvtest::Shell("truncate -s 2G '" + dir + "/tree/big.bin'");
    int64_t readAtEnd = -1;
    bool sawBytes = false;
    std::vector<std::string> rows;
    WhenShown<TFindFile>([&](TFindFile *w) {
        QTimer esc;
        QObject::connect(&esc, &QTimer::timeout, [&] {
            if (w->Engine() != nullptr && w->Engine()->bytesRead > 0) {
                sawBytes = true;
                readAtEnd = w->Engine()->bytesRead;
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w,
                                Qt::Key_Escape);
            }
        });
        esc.start(1);
        Type(w, w->SearchName, "*.bin");
        w->DoFindText->setChecked(true);
        Type(w, w->TextToFind, "needle");
        QTest::keyClick(w->TextToFind->lineEdit(), Qt::Key_Return);
        esc.stop();
        rows = Rows(w);
        QTest::keyClick(w->ResultBox, Qt::Key_Escape);
    });
    std::vector<FoundFile> results;
    EXPECT_EQ(Show(results), "");
    EXPECT_TRUE(sawBytes);
    EXPECT_LT(readAtEnd, int64_t(64) << 20);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], TextById(33) + TextById(35));
}

// The duplicate finder by contents: one group, handed over with "##".
TEST_F(FindWindowTest, DuplicatesFedWithTwoHashes) {
    Write("tree/x/one", "same\n");
    Write("tree/y/two", "same\n");
    Write("tree/y/three", "other\n");
    std::vector<std::string> rows;
    WhenShown<TFindFile>([&](TFindFile *w) {
        w->Pages->setCurrentIndex(1);
        w->DupeFinderBox->setChecked(true);
        w->SameNames->setChecked(false);
        w->SameContents->setChecked(true);
        QTest::mouseClick(w->StartBtn, Qt::LeftButton);
        rows = Rows(w);
        QTest::keyClick(w, Qt::Key_L, Qt::AltModifier);
    });
    std::vector<FoundFile> results;
    EXPECT_EQ(Show(results), "##");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].groupEnd);
    EXPECT_TRUE(results[1].groupEnd);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].substr(0, 7), "one  - ");
}

// A template saved under a name with brackets comes back by Load.
TEST_F(FindWindowTest, TemplateSavedAndLoaded) {
    std::string mask, text;
    bool words = false, size = false;
    WhenShown<TFindFile>([&](TFindFile *w) {
        Type(w, w->SearchName, "*.doc");
        w->DoFindText->setChecked(true);
        Type(w, w->TextToFind, "needle");
        w->WholeWords->setChecked(true);
        w->SearchSize->setChecked(true);
        w->Pages->setCurrentIndex(2);
        dialogs.Answer(1, "a[1]");
        QTest::mouseClick(w->SaveBtn, Qt::LeftButton);
        // Start afresh and load it.
        w->SearchName->setCurrentText("");
        w->TextToFind->setCurrentText("");
        w->WholeWords->setChecked(false);
        w->SearchSize->setChecked(false);
        w->PreviousList->setCurrentRow(0);
        QTest::mouseClick(w->LoadBtn, Qt::LeftButton);
        mask = w->SearchName->currentText().toStdString();
        text = w->TextToFind->currentText().toStdString();
        words = w->WholeWords->isChecked();
        size = w->SearchSize->isChecked();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    std::vector<FoundFile> results;
    Show(results);
    EXPECT_EQ(GetPrivateProfileString("searches", "a(1)_SearchFor", "", MainIniPath), "*.doc");
    EXPECT_EQ(mask, "*.doc");
    EXPECT_EQ(text, "needle");
    EXPECT_TRUE(words);
    EXPECT_TRUE(size);
}

} // namespace

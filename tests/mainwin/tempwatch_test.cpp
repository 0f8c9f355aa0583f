// Temporary copies handed to started programs, watched by the shown main
// window's timer: an unchanged copy goes with its emptied folders once its
// program has ended; a changed one (even within the same second and size)
// is asked about in the real box, answered with keys, and stays unless the
// user lets it go; a remote copy is never offered to another connection.
#include "windowfixture.h"

#include "archive/tempcopies.h"
#include "archive/tempdirs.h"
#include "mainwin/commands/tempwatch.h"
#include "shared/startprog.h"
#include "shared/widgets/dialogprovider.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class TempWatch : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        work_ = std::filesystem::path(temp_) / "$qv";
        stop_ = root_ / "stop";
    }
    void TearDown() override {
        TempCopies().clear();
        std::ofstream(stop_) << "";
        MainWindowTest::TearDown();
    }
    // A copy in the work folder ("sub/c.txt" is work/sub/c.txt).
    std::filesystem::path Copy(const std::string &name, const std::string &content) {
        EXPECT_FALSE(MakeTempDir().empty());
        const std::filesystem::path p = work_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // A program that runs until the stop file appears.
    ProgramHandle Program() {
        ProgramHandle h = 0;
        const std::string wait = "while [ ! -e '" + stop_.string() + "' ]; do sleep 0.05; done";
        EXPECT_GT(StartProgram(0, nullptr, "/bin/sh", {"-c", wait}, "", SW_SHOWNORMAL, true, h),
                  32);
        return h;
    }
    void EndPrograms() { std::ofstream(stop_) << ""; }
    // Answers every real message box with `keys` in turn and records its text.
    void AnswerBoxes(std::vector<Qt::Key> keys) {
        EveryPass([this, keys, n = size_t(0), last = QPointer<QMessageBox>()]() mutable {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A box that was answered may stay up until its loop has ended.
            if (box == nullptr || !box->isVisible() || box == last)
                return false;
            last = box;
            texts_.push_back(box->text().toStdString());
            QTest::keyClick(box, n < keys.size() ? keys[n] : Qt::Key_Escape);
            ++n;
            return false;
        });
    }
    bool WaitUntilWatched() {
        return QTest::qWaitFor([] { return TempCopies().empty(); }, 8000);
    }

    std::filesystem::path work_, stop_;
    std::vector<std::string> texts_;
};

TEST_F(TempWatch, AnUnchangedCopyGoesWithItsFoldersWhenItsProgramEnds) {
    const std::filesystem::path copy = Copy("sub/deep/c.txt", "content");
    Copy("other/keep.txt", "x");
    Show();
    QueueTempCopyDeletion(33, Program(), "sub\\deep\\c.txt", "c:\\data\\a.zip", 0);
    ASSERT_EQ(TempCopies().size(), 1u);
    // While the program runs the copy stays.
    QTest::qWait(2200);
    EXPECT_TRUE(std::filesystem::exists(copy));
    EndPrograms();
    ASSERT_TRUE(WaitUntilWatched());
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(work_ / "sub"));
    // Other folders of the work folder, and so the work folder, stay.
    EXPECT_TRUE(std::filesystem::exists(work_ / "other" / "keep.txt"));
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(TempWatch, TheWorkFolderGoesWithTheLastCopy) {
    const std::filesystem::path copy = Copy("c.txt", "content");
    Show();
    EndPrograms();
    QueueTempCopyDeletion(33, Program(), "c.txt", "c:\\data\\a.zip", 0);
    ASSERT_TRUE(WaitUntilWatched());
    EXPECT_FALSE(std::filesystem::exists(work_));
    // A start that failed: the program never saw the copy; it goes at once.
    const std::filesystem::path second = Copy("d/e.txt", "x");
    EXPECT_EQ(QueueTempCopyDeletion(2, 0, "d\\e.txt", "c:\\data\\a.zip", 0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(work_ / "d"));
}

// A changed copy is asked about in the real box. The change keeps the size
// and the exact time stamp: only the content tells.
TEST_F(TempWatch, AChangedCopyIsAskedAboutInTheRealBox) {
    struct Case {
        const char *what;
        std::string newContent;
        std::vector<Qt::Key> keys;
        bool kept;
        size_t boxes;
    } cases[] = {
        {"No: the change is let go", "ABCDEFG", {Qt::Key_N}, false, 1},
        {"Yes: it cannot be packed back here, so it stays",
         "ABCDEFG",
         {Qt::Key_Y, Qt::Key_Return},
         true,
         2},
        {"emptied by its program: changed, too", "", {Qt::Key_Y, Qt::Key_Return}, true, 2},
    };
    WidgetsDialogProvider real;
    for (const Case &c : cases) {
        std::filesystem::remove_all(work_);
        std::filesystem::remove(stop_);
        texts_.clear();
        const std::filesystem::path copy = Copy("z/c.txt", "abcdefg");
        Show();
        SetDialogProvider(&real);
        tdeleteitem *e = QueueTempCopyDeletion(33, Program(), "z\\c.txt", "c:\\data\\a.zip", 0);
        ASSERT_NE(e, nullptr);
        const int64_t ns = e->TimeNs;
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << c.newContent;
        const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
        AnswerBoxes(c.keys);
        EndPrograms();
        ASSERT_TRUE(WaitUntilWatched()) << c.what;
        SetDialogProvider(&dialogs_);
        ASSERT_EQ(texts_.size(), c.boxes) << c.what;
        // The entry and the archive are named as the user reads paths.
        EXPECT_EQ(texts_[0], "The file z/c.txt has changed. Do you want to repack it into "
                             "/data/a.zip?")
            << c.what;
        EXPECT_EQ(std::filesystem::exists(copy), c.kept) << c.what;
        if (c.kept) {
            std::ifstream in(copy, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.newContent);
            EXPECT_NE(texts_[1].find(copy.string()), std::string::npos) << texts_[1];
        }
        window_.reset();
    }
}

// A remote copy goes back only to the connection it came from: with another
// (or no) connection in its slot the upload is not offered; the user decides
// whether the changed copy stays.
TEST_F(TempWatch, ARemoteCopyIsNeverOfferedToAnotherConnection) {
    WidgetsDialogProvider real;
    for (Qt::Key answer : {Qt::Key_Y, Qt::Key_N}) {
        std::filesystem::remove_all(work_);
        std::filesystem::remove(stop_);
        texts_.clear();
        const std::filesystem::path copy = Copy("r.txt", "old");
        Show();
        SetDialogProvider(&real);
        ASSERT_NE(QueueTempCopyDeletion(33, Program(), "r.txt", "3:/pub/r.txt", 0, {},
                                        "ftp://user@host-a"),
                  nullptr);
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << "new content";
        AnswerBoxes({answer});
        EndPrograms();
        ASSERT_TRUE(WaitUntilWatched());
        SetDialogProvider(&dialogs_);
        ASSERT_EQ(texts_.size(), 1u);
        EXPECT_EQ(texts_[0], "Could not re-upload file - do you want to keep the changed file '" +
                                 copy.string() + "'?");
        EXPECT_EQ(std::filesystem::exists(copy), answer == Qt::Key_Y);
        window_.reset();
    }
}

} // namespace

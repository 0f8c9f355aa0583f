// The split and combine commands on screen (offscreen platform): the
// options box answered with keys as a user does, the engine's run behind it
// with the real progress window and input lines, and the result message.
#include "fileops/ui/splitcmds.h"

#include "fileops/ui/decodecmds.h"
#include "fileops/ui/encodecmds.h"

#include "fileops/opshelpers.h"
#include "fileops/ui/copymovedlg.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "shared/widgets/stdtreed.h"
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

// Records the message boxes; everything else is a real form.
class RecordedBoxes : public DialogProvider {
  public:
    // Texts stay in the order the boxes were asked for. Tests check their number as well as their
    // wording, so an extra box makes them fail too.
    std::vector<std::string> texts;
    // Answers IDOK at once and shows nothing, so a run does not stop in a message box that waits
    // for a key.
    int Ask(DialogRequest &req) override {
        texts.push_back(req.text);
        return IDOK;
    }
};

// Takes the place of the main window: SetUp registers it and the commands get its handle. Messages
// for that handle are noted in got, without the LPARAM, and answered with 0.
class MainStandIn : public MessageTarget {
  public:
    std::vector<std::pair<unsigned, WPARAM>> got;
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM) override {
        got.emplace_back(msg, wParam);
        return 0;
    }
};

// Works in a temporary folder with src and dst, the left panel being the source and the right one
// the target. A typical test fills the source panel, sets its form handlers with OnForm and then
// runs the command, because the command opens the forms itself and the results are checked as soon
// as it returns.
class SplitCommandTest : public ::testing::Test {
  protected:
    std::string dir;
    RecordedBoxes boxes;
    MainStandIn main;
    HWND mainWnd = 0;

    void SetUp() override {
        App();
        dir = qvtest::MakeTempDir("qv-splitcmd");
        ASSERT_FALSE(dir.empty());
        // The settings folder is moved into the temporary folder before the locations are reset,
        // so QORVAN.INI starts out empty. The encode test relies on that when it expects the
        // choices of a first use.
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir, "config");
        ResetLocationsForTests();
        RescanDrives();
        DeclareWin32Functions();
        MainIniPath = "QORVAN.INI";
        ::mkdir((dir + "/src").c_str(), 0755);
        ::mkdir((dir + "/dst").c_str(), 0755);
        // Panels is global, so what an earlier test left there is cleared before the target path
        // is set.
        ResetPanels();
        Panels[RightSide].path = LinuxToProgram(dir + "/dst");
        SourceSide = LeftSide;
        InstallFileOpsUiHooks();
        SetDialogProvider(&boxes);
        mainWnd = RegisterWindow(&main);
    }
    void TearDown() override {
        // The window table and the dialog provider point at members of this fixture, so both are
        // released before it is destroyed.
        UnregisterWindow(mainWnd);
        SetDialogProvider(nullptr);
        FileOpsHooksRef() = FileOpsHooks{};
        qvtest::RemoveTree(dir);
    }
    // The source panel shows `folder` with these files; the caret on `caret`.
    void Source(const std::string &folder, const std::vector<std::string> &names, int caret = 0) {
        auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
        int n = 0;
        for (const std::string &name : names) {
            const bool isDir = name == "..";
            // The entry ".." gets the directory attribute 0x10 and other names the archive
            // attribute 0x20. The running index starts at 1, while the caret counts from 0.
            list->Insert(new tfileitem(name, "", 0, 0, 0, ++n, isDir ? 0x10 : 0x20, 0, 0));
        }
        Panels[LeftSide].path = LinuxToProgram(dir + "/" + folder);
        Panels[LeftSide].InstallCollection(std::move(list));
        Panels[LeftSide].caret = caret;
    }
    // Writes exactly size random bytes. With random contents a lost, repeated or swapped part
    // shows up when the joined parts are compared with the source.
    void Random(const std::string &name, int size) {
        qvtest::Shell("head -c " + std::to_string(size) + " /dev/urandom > '" + dir + "/" + name +
                      "'");
    }
    std::string Read(const std::string &name) { return qvtest::ReadFile(dir + "/" + name); }
    bool Exists(const std::string &name) {
        struct stat st;
        return ::stat((dir + "/" + name).c_str(), &st) == 0;
    }
    // Puts a space after each name, the last one too, so expected strings end in a space and an
    // empty folder gives "". Hidden files are listed as well.
    std::string Names(const std::string &name) {
        return qvtest::Shell("ls -A '" + dir + "/" + name + "' | tr '\\n' ' '");
    }
};

// 100K is 102400 bytes, so 250000 bytes make two full parts and a third of 45200, plus the
// checksum file.
TEST_F(SplitCommandTest, SplitWithAPartSizeTypedIntoTheBoxAndEnter) {
    Random("src/data.bin", 250000);
    Source("src", {"..", "data.bin"}, 1);
    QString prompt, proposed, preset;
    OnForm<TSplitEditBox>([&](TSplitEditBox *f) {
        prompt = f->InfoText->text();
        proposed = f->Edit1->text();
        preset = f->BytesPerFile->currentText();
        // Alt+B reaches the part size as the label's mnemonic says.
        QTest::keyClick(f, Qt::Key_B, Qt::AltModifier);
        QWidget *focus = f->focusWidget();
        // The combo box is editable, so the focus may be reported on the box itself or on the line
        // edit inside it; both are accepted.
        ASSERT_TRUE(focus == f->BytesPerFile || focus == f->BytesPerFile->lineEdit());
        // Select all first, so that the typed size replaces the preset instead of being added to
        // it.
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, "100K");
        QTest::keyClick(focus, Qt::Key_Return);
    });
    RunSplitFile(mainWnd);
    EXPECT_EQ(prompt.toStdString(), "Split the file " + dir + "/src/data.bin to directory:");
    EXPECT_EQ(proposed.toStdString(), dir + "/dst/"); // as the user reads it
    EXPECT_EQ(preset.toStdString(), "1.44 MB (3.5\")");
    EXPECT_EQ(Names("dst"), "data.001 data.002 data.003 data.crc ");
    EXPECT_EQ(Read("dst/data.001").size(), 102400u);
    // Comparing inside EXPECT_TRUE keeps the random bytes out of a failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(Read("dst/data.001") + Read("dst/data.002") + Read("dst/data.003") ==
                Read("src/data.bin"));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Split of " + dir + "/src/data.bin succeeded!");
    // The panel showing the target is reread.
    QCoreApplication::processEvents();
    // Searches the whole list, since other messages may have reached the window as well. The
    // WPARAM must be the refresh bit of the right side, the one showing dst.
    EXPECT_TRUE(std::any_of(main.got.begin(), main.got.end(), [](auto m) {
        return m.first == UM_REFRESH && m.second == WPARAM(RefreshBitOfSide[RightSide]);
    }));
}

TEST_F(SplitCommandTest, EscapeInTheOptionsWritesNothing) {
    Random("src/data.bin", 1000);
    Source("src", {"data.bin"});
    // Escape goes to the box before anything is typed. An empty dst and no recorded text show that
    // the command ended silently, without an error message.
    OnForm<TSplitEditBox>([](TSplitEditBox *f) { QTest::keyClick(f, Qt::Key_Escape); });
    RunSplitFile(mainWnd);
    EXPECT_EQ(Names("dst"), "");
    EXPECT_TRUE(boxes.texts.empty());
}

// The caret is on "..", which does not count as a file. Both commands refuse with the same text,
// and no form handler is set because no form is expected.
TEST_F(SplitCommandTest, NoFileUnderTheCaret) {
    Source("src", {".."});
    RunSplitFile(mainWnd);
    RunCombineFiles(mainWnd);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"No files selected!", "No files selected!"}));
}

// Reads ChosenSize straight from a box that is not shown. Text that cannot be read as a size gives
// the same result as Automatic, and a number with a unit is multiplied out: 1.5 M is 1.5 * 1048576
// = 1572864.
TEST_F(SplitCommandTest, SizesTheBoxNames) {
    TSplitEditBox f;
    f.Edit1->setText(QString::fromStdString(LinuxToProgram(dir + "/dst")));
    struct Case {
        const char *text;
        int64_t bytes;
    } cases[] = {
        {"Automatic", 1457664},     {"1.2 MB (5.25\")", 1213952}, {"720 k (3.5\")", 730112},
        {"360 k (5.25\")", 362496}, {"100 MB (ZIP)", 100431872},  {"250 MB (ZIP)", 250331136},
        {"1.5 M", 1572864},         {"nonsense", 1457664},
    };
    for (const Case &c : cases) {
        f.BytesPerFile->setEditText(QString::fromUtf8(c.text));
        EXPECT_EQ(f.ChosenSize(), c.bytes) << c.text;
    }
    // Automatic depends on the target folder: with dst in the line it gave 1457664, and with an
    // empty line it gives UnknownSize less 1024.
    f.Edit1->clear();
    f.BytesPerFile->setEditText("Automatic");
    EXPECT_EQ(f.ChosenSize(), UnknownSize - 1024);
}

TEST_F(SplitCommandTest, CombineAsksForANewNameWhenTheOutputExists) {
    Random("src/data.bin", 30000);
    {
        // The parts are made by the engine directly, without a form: 30000 bytes at 10000 a part
        // give data.001 to data.003, and data.crc beside them.
        TSplitFile s;
        s.InputName = LinuxToProgram(dir + "/src/data.bin");
        s.OutputPath = LinuxToProgram(dir + "/dst");
        s.BytesPerFile = 10000;
        ASSERT_EQ(s.Split(), SplitDone);
    }
    std::ofstream(dir + "/dst/data.bin") << "in the way";
    ::mkdir((dir + "/out").c_str(), 0755);
    std::ofstream(dir + "/out/data.bin") << "in the way";
    Source("dst", {"data.001", "data.002", "data.003", "data.crc"});
    // Replaces the dst folder set in SetUp, because dst is now the source and the output has to go
    // elsewhere.
    Panels[RightSide].path = LinuxToProgram(dir + "/out");
    // The target line: Enter takes the proposal (the other panel's folder).
    OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *f) {
        // Both questions are the same form class. The second handler is set inside the first,
        // after its Enter, and this order decides which handler meets which question.
        QTest::keyClick(f->InputLine, Qt::Key_Return);
        // Then the existing output: typed a new name.
        OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *g) {
            EXPECT_EQ(g->TextField->text().toStdString(), "File exists, overwrite or rename:");
            g->InputLine->setText(QString::fromStdString(LinuxToProgram(dir + "/out/renamed.bin")));
            QTest::keyClick(g->InputLine, Qt::Key_Return);
        });
    });
    RunCombineFiles(mainWnd);
    EXPECT_TRUE(Read("out/renamed.bin") == Read("src/data.bin"));
    EXPECT_EQ(Read("out/data.bin"), "in the way");
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The message gives the typed name without its folder. The checksum part of the text comes
    // from data.crc, which lies with the parts.
    EXPECT_EQ(boxes.texts[0], "Combine of renamed.bin succeeded (CRC checksum OK)!");
}

// The target disk (a fixed one) fills up: the input line asks for another
// place, the user types a folder and presses Enter, and the set is completed
// there, checksum file included.
TEST_F(SplitCommandTest, AFullDiskAsksForAnotherPlaceInTheInputLine) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    int status = 0;
    // The disk holds 1 MB, exactly one part of 1M. The first part of 1048576 bytes fills it, and
    // the remaining 451424 bytes have to go elsewhere.
    qvtest::Shell("mount -t tmpfs -o size=1m tmpfs '" + dir + "/dst' 2>&1", &status);
    if (status != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // The mount was made after SetUp had scanned the drives, so they are scanned again.
    RescanDrives();
    ::mkdir((dir + "/more").c_str(), 0755);
    Random("src/data.bin", 1500000);
    Source("src", {"..", "data.bin"}, 1);
    std::string asked;
    OnForm<TSplitEditBox>([&](TSplitEditBox *f) {
        QWidget *size = f->BytesPerFile->lineEdit();
        QTest::keyClick(size, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(size, "1M");
        QTest::keyClick(size, Qt::Key_Return);
        OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *g) {
            asked = g->TextField->text().toStdString();
            g->InputLine->setText(QString::fromStdString(dir + "/more"));
            QTest::keyClick(g->InputLine, Qt::Key_Return);
        });
    });
    RunSplitFile(mainWnd);
    EXPECT_EQ(asked, "Please insert next disk, or give different location:");
    EXPECT_EQ(Names("dst"), "data.001 ");
    EXPECT_EQ(Names("more"), "data.002 data.crc ");
    EXPECT_TRUE(Read("dst/data.001") + Read("more/data.002") == Read("src/data.bin"));
    // Not an ASSERT, which would leave the test here and skip the umount below; the check of the
    // size before the index is therefore an if.
    EXPECT_EQ(boxes.texts.size(), 1u);
    if (!boxes.texts.empty())
        EXPECT_EQ(boxes.texts[0], "Split of " + dir + "/src/data.bin succeeded!");
    // Must come before TearDown, which removes the tree: a folder that is still a mount point
    // cannot be removed.
    qvtest::Shell("umount '" + dir + "/dst'");
}

TEST_F(SplitCommandTest, CombineWantsOnlyTheFirstFileSelected) {
    std::ofstream(dir + "/src/a.001") << "a";
    std::ofstream(dir + "/src/a.002") << "b";
    Source("src", {"a.001", "a.002"});
    // Both files are selected, so the selection counts and not just the caret. The message is
    // compared by its beginning, and dst must stay empty.
    SelectPanelItem(LeftSide, true, 0);
    SelectPanelItem(LeftSide, true, 1);
    RunCombineFiles(mainWnd);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].rfind("You must select only the FIRST file", 0), 0u);
    EXPECT_EQ(Names("dst"), "");
}

// The source is 25 lines of 45 bytes, so a limit of 20 lines gives two files, with 20 and 5 data
// lines. A full line takes 63 bytes: a length character, 60 characters for the 45 bytes, and CR
// LF.
TEST_F(SplitCommandTest, EncodeWithTheChoicesClickedAndTyped) {
    Random("src/data.bin", 45 * 25);
    Source("src", {"data.bin"});
    QString bytesShown;
    OnForm<TEncodeEditBox>([&](TEncodeEditBox *f) {
        // The first use offers MIME without a limit.
        EXPECT_TRUE(f->EncodeAs[0]->isChecked());
        EXPECT_TRUE(f->LinesPerFile->text().isEmpty());
        QTest::mouseClick(f->EncodeAs[1], Qt::LeftButton);
        f->LinesPerFile->setFocus();
        QTest::keyClicks(f->LinesPerFile, "20");
        // Read while the box is still open: the byte count has to follow the line count as it is
        // typed.
        bytesShown = f->BytesPerFile->text();
        QTest::keyClick(f->LinesPerFile, Qt::Key_Return);
    });
    RunEncodeFile(mainWnd);
    EXPECT_EQ(bytesShown.toStdString(), "1260"); // 20 lines of 63 bytes
    EXPECT_EQ(Names("dst"), "data1.uue data2.uue ");
    EXPECT_EQ(Read("dst/data1.uue").rfind("begin 644 data.bin\r\n", 0), 0u);
    EXPECT_TRUE(boxes.texts.empty()); // success says nothing

    // The next use keeps the choices; the existing output is renamed in the
    // real input line.
    std::ofstream(dir + "/dst/data1.uue") << "keep";
    ::unlink((dir + "/dst/data2.uue").c_str());
    OnForm<TEncodeEditBox>([&](TEncodeEditBox *f) {
        EXPECT_TRUE(f->EncodeAs[1]->isChecked());
        EXPECT_EQ(f->LinesPerFile->text().toStdString(), "20");
        QTest::keyClick(f->Edit1, Qt::Key_Return);
        OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *g) {
            EXPECT_EQ(g->TextField->text().toStdString(), "File exists, overwrite or rename:");
            // A bare name stays in the target folder. The numbering goes on from the new name, so
            // the second piece becomes other2.uue, while data1.uue keeps its contents.
            g->InputLine->setText("other1.uue");
            QTest::keyClick(g->InputLine, Qt::Key_Return);
        });
    });
    RunEncodeFile(mainWnd);
    EXPECT_EQ(Read("dst/data1.uue"), "keep");
    EXPECT_EQ(Names("dst"), "data1.uue other1.uue other2.uue ");
}

TEST_F(SplitCommandTest, DecodeIntoTheProposedFolderAndRefuseAnOverwrite) {
    Random("src/data.bin", 5000);
    {
        // With its default settings the encoder writes a single data.uue next to the source. The
        // caret is then put on that file, index 1.
        TEncode e;
        e.InputName = LinuxToProgram(dir + "/src/data.bin");
        e.OutputPath = LinuxToProgram(dir + "/src");
        ASSERT_EQ(e.Encode(), EncodeDone);
    }
    Source("src", {"data.bin", "data.uue"}, 1);
    OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *f) {
        EXPECT_EQ(f->TextField->text().toStdString(),
                  "Decode the file " + dir + "/src/data.uue to directory:");
        QTest::keyClick(f->InputLine, Qt::Key_Return);
    });
    RunDecodeFile(mainWnd);
    EXPECT_TRUE(Read("dst/data.bin") == Read("src/data.bin"));
    EXPECT_TRUE(boxes.texts.empty());

    // Again: the output exists; Esc in the name question skips the item.
    OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *f) {
        QTest::keyClick(f->InputLine, Qt::Key_Return);
        OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *g) {
            EXPECT_EQ(g->TextField->text().toStdString(), "File exists, overwrite or rename:");
            QTest::keyClick(g->InputLine, Qt::Key_Escape);
        });
    });
    RunDecodeFile(mainWnd);
    // Skipping the one item leaves the first result alone and adds no file. The warning is the
    // only text, as the first run had shown none.
    EXPECT_EQ(Names("dst"), "data.bin ");
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"WARNING: Nothing decoded!"});
}

} // namespace

// Alt+F9 (and Alt+F6, its other key) on the shown window: the caret archive
// is unpacked into the other panel's folder once the unpack dialog is
// confirmed with Enter; Esc there unpacks nothing.
#include "windowfixture.h"

#include "archive/builtinreaders.h"
#include "archive/ui/unpackdlg.h"
#include "testutil/sandbox.h"

#include <QLineEdit>

namespace {

class UnpackKeys : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterBuiltinArchiveReaders();
        std::filesystem::create_directories(root_ / "src" / "deep");
        std::ofstream(root_ / "src" / "one.txt") << "one";
        std::ofstream(root_ / "src" / "deep" / "two.txt") << "two";
        int status = 0;
        qvtest::Shell("cd '" + (root_ / "src").string() + "' && zip -qr '" +
                          (leftDir_ / "t.zip").string() + "' .",
                      &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        UnregisterBuiltinArchiveReaders();
        MainWindowTest::TearDown();
    }
    // Presses the key with the caret on t.zip; `answer` is pressed in the dialog.
    bool PressOnArchive(int key, Qt::Key answer) {
        ShowLeft();
        SetPanelCaret(LeftSide, IndexOf(LeftSide, "t.zip"));
        bool shown = false;
        EveryPass([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TDLGUNZIPALL *>(w); f && f->isVisible()) {
                    shown = true;
                    QTest::keyClick(f->UnzipText, answer);
                    return true;
                }
            return false;
        });
        Key(key, Qt::AltModifier);
        return shown;
    }
    std::string Read(const std::filesystem::path &p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(UnpackKeys, AltF9AndEnterUnpacksIntoTheOtherPanel) {
    ASSERT_TRUE(PressOnArchive(Qt::Key_F9, Qt::Key_Return));
    EXPECT_EQ(Read(rightDir_ / "one.txt"), "one");
    EXPECT_EQ(Read(rightDir_ / "deep" / "two.txt"), "two");
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return IndexOf(RightSide, "one.txt") < int(Names(RightSide).size()); }, 30000));
}

TEST_F(UnpackKeys, AltF6EscUnpacksNothing) {
    ASSERT_TRUE(PressOnArchive(Qt::Key_F6, Qt::Key_Escape));
    EXPECT_FALSE(std::filesystem::exists(rightDir_ / "one.txt"));
    EXPECT_TRUE(dialogs_.asked.empty());
}

// Shift+Alt+F9 and Shift+Alt+F6 test the archive: no unpack dialog shows,
// nothing is unpacked anywhere, and a sound archive gives no message.
TEST_F(UnpackKeys, ShiftAltF9AndShiftAltF6TestAndNeverUnpack) {
    ShowLeft();
    for (int key : {Qt::Key_F9, Qt::Key_F6}) {
        SetPanelCaret(LeftSide, IndexOf(LeftSide, "t.zip"));
        bool dialogShown = false;
        EveryPass([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TDLGUNZIPALL *>(w); f && f->isVisible()) {
                    dialogShown = true;
                    QTest::keyClick(f->UnzipText, Qt::Key_Return);
                    return true;
                }
            return false;
        });
        dialogs_.asked.clear();
        Key(key, Qt::AltModifier | Qt::ShiftModifier);
        QApplication::processEvents();
        EXPECT_FALSE(dialogShown) << key;
        EXPECT_TRUE(dialogs_.asked.empty()) << key;
        ForgetHeldModifiers();
    }
    EXPECT_EQ(qvtest::Shell("find '" + root_.string() + "/data' -name one.txt -o -name two.txt"),
              "");
}

} // namespace

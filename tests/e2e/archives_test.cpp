// Archives on the real program under X, answered as a user would: Enter
// lists a ZIP archive that zip made, F5 on a file in it opens the real
// "Unpack files" box and Return unpacks it into the other panel's folder,
// equal to what unzip -p gives; a ZIP whose names are cp866 bytes without
// the UTF-8 flag shows (and unpacks) Cyrillic names with [Packer]
// ZipCodePage=866; Alt+F5 and Return pack the caret file into a ZIP archive
// that unzip -t accepts.
#include "xsession.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ArchivesOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-arc-", {"left", "right", "src"}));
    }
    static int Sh(const std::string &cmd) {
        return QProcess::execute("sh", {"-c", QString::fromStdString(cmd)});
    }
    // The shown window whose title begins with `title`, 0 when there is none.
    unsigned long Titled(const QString &title) {
        for (const auto &[id, t] : TitledProgramWindows())
            if (t.startsWith(title) && IsViewableWindow(id))
                return id;
        return 0;
    }
    std::string Windows() {
        std::string all;
        for (const auto &[id, t] : TitledProgramWindows())
            all += "[" + t.toStdString() + "]";
        return all;
    }
    // Waits for the box titled `title`, pressing `keys` on the main window
    // again while none shows (a key may reach the window while it is still
    // busy with a new listing); then presses Return in it.
    void ConfirmBox(const QString &title, const QStringList &keys) {
        unsigned long box = 0;
        for (int i = 0; i < 3 && box == 0; ++i) {
            ASSERT_TRUE(Keys(main_, keys));
            WaitFor([&] { return (box = Titled(title)) != 0; }, std::chrono::seconds(5));
        }
        ASSERT_NE(box, 0u) << "no box " << title.toStdString()
                           << "; asked: " << ReadAll(root_ / "dialogs.log")
                           << " windows: " << Windows();
        ASSERT_TRUE(Keys(box, {"Return"}));
    }
    void Start(const std::string &ini) {
        fs::create_directories(root_ / "config");
        std::ofstream(root_ / "config" / "QORVAN.INI") << ini;
        QProcessEnvironment env = ProgramEnv();
        env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
        ASSERT_NO_FATAL_FAILURE(StartOnPanels(env, root_ / "left", root_ / "right"));
    }
    // Enter on the left panel's archive, then the caret on its first file
    // and F5 confirmed in the unpack box.
    void EnterAndCopy() {
        const size_t seen = StateLines().size();
        ASSERT_TRUE(Keys(main_, {"Down", "Return"}));
        ASSERT_NE(WaitState("listed 1 ", seen), 0u) << "the archive was not listed";
        ASSERT_TRUE(Keys(main_, {"Down"}));
        ASSERT_NO_FATAL_FAILURE(ConfirmBox("Unpack files", {"F5"}));
    }
    // Closes the main window as its close button does. A close that reaches
    // the window while it is still disabled by a box that is just going is
    // not taken, so it is sent again, as a user would click again.
    void Quit() {
        ASSERT_TRUE(CloseAndWaitForEnd(program_, main_))
            << "still running; windows: " << Windows()
            << " asked: " << ReadAll(root_ / "dialogs.log");
        EXPECT_EQ(program_->exitCode(), 0);
    }
};

TEST_F(ArchivesOnX, EnterThenF5UnpacksAFileEqualToUnzip) {
    const std::string zip = (root_ / "left" / "t.zip").string();
    ASSERT_EQ(Sh("head -c 200000 /dev/urandom > '" + (root_ / "src" / "data.bin").string() +
                 "' && cd '" + (root_ / "src").string() + "' && zip -q '" + zip + "' data.bin"),
              0);
    ASSERT_EQ(Sh("unzip -p '" + zip + "' data.bin > '" + (root_ / "expected.bin").string() + "'"),
              0);
    ASSERT_NO_FATAL_FAILURE(Start(""));
    ASSERT_NO_FATAL_FAILURE(EnterAndCopy());
    const fs::path out = root_ / "right" / "data.bin";
    ASSERT_TRUE(WaitFor([&] {
        return ReadAll(out).size() == 200000 && Titled("Unpack files") == 0;
    })) << ReadAll(root_ / "dialogs.log");
    EXPECT_EQ(ReadAll(out), ReadAll(root_ / "expected.bin"));
    Quit();
}

TEST_F(ArchivesOnX, Cp866NamesShowAsCyrillicWithTheCodePageSet) {
    // zipfile writes an ASCII name of the same length; its bytes are then
    // replaced by the cp866 ones in both headers, the UTF-8 flag staying off.
    const std::string zip = (root_ / "left" / "ru.zip").string();
    ASSERT_EQ(Sh("python3 -c \"import zipfile,sys\n"
                 "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                 "z.writestr('AAAAAA.txt',b'cyrillic content')\n"
                 "z.close()\n"
                 "d=open(sys.argv[1],'rb').read()\n"
                 "n='\\u043f\\u0440\\u0438\\u0432\\u0435\\u0442.txt'.encode('cp866')\n"
                 "open(sys.argv[1],'wb').write(d.replace(b'AAAAAA.txt',n))\" '" +
                 zip + "'"),
              0);
    ASSERT_NO_FATAL_FAILURE(Start("[Packer]\r\nZipCodePage=866\r\n"));
    ASSERT_NO_FATAL_FAILURE(EnterAndCopy());
    const fs::path out = root_ / "right" / "\u043f\u0440\u0438\u0432\u0435\u0442.txt";
    ASSERT_TRUE(WaitFor([&] {
        return ReadAll(out) == "cyrillic content" && Titled("Unpack files") == 0;
    })) << ReadAll(root_ / "dialogs.log");
    Quit();
}

TEST_F(ArchivesOnX, AltF5AndReturnPackTheCaretFileIntoAZipUnzipAccepts) {
    std::ofstream(root_ / "left" / "report.txt") << "a report\n";
    ASSERT_NO_FATAL_FAILURE(Start(""));
    ASSERT_NO_FATAL_FAILURE(ConfirmBox("Pack files", {"Down", "alt+F5"}));
    const std::string zip = (root_ / "right" / "report.zip").string();
    ASSERT_TRUE(WaitFor([&] {
        return Sh("unzip -tq '" + zip + "' >/dev/null 2>&1") == 0 && Titled("Pack files") == 0;
    })) << ReadAll(root_ / "dialogs.log")
        << " windows: " << Windows();
    QProcess p;
    p.start("unzip", {"-p", QString::fromStdString(zip), "report.txt"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "a report\n");
    Quit();
}

} // namespace

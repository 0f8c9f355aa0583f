// The unpack command on whole archives, answered on screen (offscreen
// platform) with the keys a user presses: the target typed into the dialog,
// the switches toggled by their mnemonics, Enter and Esc, the overwrite
// question answered in its own box. What lands on disk is compared with what
// the packers' own programs unpack.
#include "archive/arjlzhbind.h"
#include "archive/builtinreaders.h"
#include "archive/ui/archiveuisettings.h"
#include "archive/ui/unpackcmd.h"
#include "archive/ui/unpackdlg.h"
#include "fileops/ui/testutil.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/settings.h"
#include "shared/archiveentry.h"
#include "shared/fileitem.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/extmsgdl.h"
#include "testutil/fixtures.h"
#include "testutil/sandbox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

class Owner : public MessageTarget {
  public:
    int refreshes = 0;
    LRESULT HandleMessage(unsigned msg, WPARAM, LPARAM) override {
        refreshes += msg == UM_REFRESH;
        return 0;
    }
};

std::map<std::string, std::string> Files(const std::string &dir) {
    return qvtest::FilesBelow(dir);
}

void Key(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    PressKey(w, key, mods);
}
void Type(QWidget *w, const QString &text) {
    TypeText(w, text);
}

// Records the questions and answers each with its first choice.
struct UnpackRecorder : DialogProvider {
    std::vector<DialogRequest> asked;
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        return req.kind == DialogKind::ButtonBox ? 1 : IDOK;
    }
};

class UnpackCommandTest : public ::testing::Test {
  protected:
    std::string dir;
    Owner owner;
    HWND ownerWnd = 0;
    void SetUp() override {
        dir = StartWindowTest("qv-unpackdlg");
        ASSERT_FALSE(dir.empty());
        ResetSettings();
        ResetArjLzhBinding();
        RegisterBuiltinArchiveReaders();
        for (const char *sub : {"/src", "/src/sub", "/d", "/out"})
            ::mkdir((dir + sub).c_str(), 0755);
        qvtest::WriteFile(dir + "/src/a.txt", "first file\n");
        qvtest::WriteFile(dir + "/src/b.bin", std::string("\0\1\2binary", 9));
        qvtest::WriteFile(dir + "/src/sub/c.txt", "below");
        ResetPanels();
        ownerWnd = RegisterWindow(&owner);
        InstallWidgetsDialogs();
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        UnregisterWindow(ownerWnd);
        UnregisterBuiltinArchiveReaders();
        ResetArjLzhBinding();
        ResetSettings();
        qvtest::RemoveTree(dir);
    }
    std::string Ini() const { return dir + "/config/QORVAN.INI"; }
    std::string Crudini(const std::string &section, const std::string &key) {
        return qvtest::Shell("crudini --get '" + Ini() + "' '" + section + "' '" + key +
                             "' 2>/dev/null");
    }
    // Makes d/<name> with a packer command run in src.
    void Pack(const std::string &cmd) {
        int status = 0;
        qvtest::Shell("cd '" + dir + "/src' && " + cmd + " >/dev/null 2>&1", &status);
        ASSERT_EQ(status, 0) << cmd;
    }
    // The left panel shows d with `names`; the ones in `selected` are
    // selected, the caret is on the first name. The right panel shows out.
    void Panel(const std::vector<std::string> &names, const std::vector<int> &selected = {}) {
        auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
        int n = 0;
        for (const std::string &name : names)
            list->Insert(new tfileitem(name, "", 10, 0, 0, ++n, 0x20, 0, 0));
        Panels[LeftSide].path = LinuxToProgram(dir + "/d");
        Panels[LeftSide].InstallCollection(std::move(list));
        Panels[RightSide].path = LinuxToProgram(dir + "/out");
        SourceSide = LeftSide;
        for (int i : selected)
            SelectPanelItem(LeftSide, true, i);
    }
    // Runs the command; `answer` works the unpack dialog once it shows.
    void Run(std::function<void(TDLGUNZIPALL *)> answer) {
        OnForm<TDLGUNZIPALL>(std::move(answer));
        UnpackFilesCommand(ownerWnd);
    }
    static void TypeTarget(TDLGUNZIPALL *f, const std::string &target) {
        f->UnzipText->setFocus();
        f->UnzipText->selectAll();
        Type(f, QStr(target));
    }
};

TEST_F(UnpackCommandTest, ArchivesOfZipAndArjUnpackIntoTheTypedFolder) {
    struct Case {
        const char *name, *pack, *reference;
    } cases[] = {
        {"t.zip", "zip -r ../d/t.zip .", "unzip -q ../d/t.zip -d '%s'"},
        {"t.arj", "arj a -r ../d/t.arj '*'", "arj x -y ../d/t.arj '%s/'"},
    };
    for (const Case &c : cases) {
        Pack(c.pack);
        Panel({c.name});
        const std::string chosen = dir + "/chosen-" + c.name;
        ::mkdir(chosen.c_str(), 0755);
        bool asked = false;
        Run([&](TDLGUNZIPALL *f) {
            asked = true;
            EXPECT_EQ(StdStr(f->UnzipText->text()), dir + "/out/"); // as the user reads it
            EXPECT_EQ(StdStr(f->FileList->text()), "*.*");
            EXPECT_TRUE(f->PathExtract->isChecked());
            EXPECT_FALSE(f->Overwrite->isChecked());
            EXPECT_FALSE(f->ArchiveList->isVisible()); // one archive: no list
            TypeTarget(f, LinuxToProgram(chosen));
            Key(f, Qt::Key_Return);
        });
        ASSERT_TRUE(asked) << c.name;
        const std::string ref = dir + "/ref-" + c.name;
        ::mkdir(ref.c_str(), 0755);
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, c.reference, ref.c_str());
        Pack(cmd);
        const auto want = Files(ref);
        EXPECT_EQ(want.size(), 3u) << c.name;
        EXPECT_EQ(Files(chosen), want) << c.name;
        EXPECT_EQ(
            qvtest::Shell("cd '" + dir + "/src' && unzip -p ../d/t.zip sub/c.txt 2>/dev/null"),
            Files(chosen)["sub/c.txt"]);
        EXPECT_TRUE(Files(dir + "/out").empty());
        EXPECT_EQ(GetPanelSelCount(LeftSide), 0) << c.name;
    }
}

TEST_F(UnpackCommandTest, EscUnpacksNothingAndWritesNoSwitch) {
    Pack("zip -r ../d/t.zip .");
    Panel({"t.zip"});
    Run([&](TDLGUNZIPALL *f) {
        Key(f, Qt::Key_U, Qt::AltModifier);
        Key(f, Qt::Key_O, Qt::AltModifier);
        EXPECT_FALSE(f->PathExtract->isChecked());
        EXPECT_TRUE(f->Overwrite->isChecked());
        Key(f, Qt::Key_Escape);
    });
    EXPECT_TRUE(Files(dir + "/out").empty());
    EXPECT_EQ(Crudini("Packer", "ExtractPathInZIP"), "");
    EXPECT_EQ(Crudini("Packer", "UnZIPOverwrite"), "");
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0); // the caret's selection is undone
}

TEST_F(UnpackCommandTest, ChangedSwitchesAreWrittenBackAndUsed) {
    Pack("zip -r ../d/t.zip .");
    Panel({"t.zip"});
    Run([&](TDLGUNZIPALL *f) {
        Key(f, Qt::Key_U, Qt::AltModifier); // without path names
        Key(f, Qt::Key_Return);
    });
    EXPECT_EQ(Crudini("Packer", "ExtractPathInZIP"), "0");
    EXPECT_EQ(Crudini("Packer", "UnZIPOverwrite"), ""); // unchanged: not written
    const auto files = Files(dir + "/out");
    EXPECT_EQ(files.count("c.txt"), 1u);
    EXPECT_EQ(files.count("sub/c.txt"), 0u);
    // The next run starts from the written switch; turning it on again
    // writes 1, overwrite on writes 1 and replaces without asking.
    qvtest::WriteFile(dir + "/out/a.txt", "old");
    Run([&](TDLGUNZIPALL *f) {
        EXPECT_FALSE(f->PathExtract->isChecked());
        Key(f, Qt::Key_U, Qt::AltModifier);
        Key(f, Qt::Key_O, Qt::AltModifier);
        Key(f, Qt::Key_Return);
    });
    EXPECT_EQ(Crudini("Packer", "ExtractPathInZIP"), "1");
    EXPECT_EQ(Crudini("Packer", "UnZIPOverwrite"), "1");
    EXPECT_EQ(qvtest::ReadFile(dir + "/out/a.txt"), "first file\n");
    EXPECT_EQ(qvtest::ReadFile(dir + "/out/sub/c.txt"), "below");
}

// Answers the next boxes of the overwrite question with the keys given.
void AnswerQuestions(std::vector<Qt::Key> keys, int &asked) {
    if (keys.empty())
        return;
    OnForm<TExtMsgForm>([keys, &asked](TExtMsgForm *box) mutable {
        ++asked;
        const Qt::Key k = keys.front();
        keys.erase(keys.begin());
        Key(box, k, Qt::AltModifier);
        // The next box shows once this one has gone.
        AnswerQuestions(keys, asked);
    });
}

TEST_F(UnpackCommandTest, OverwriteQuestionIsAnsweredInItsBox) {
    for (const char *n : {"a", "b", "c", "d"})
        qvtest::WriteFile(dir + "/src/" + n + ".txt", std::string("new ") + n);
    Pack("zip ../d/t.zip a.txt b.txt c.txt d.txt");
    for (const char *n : {"a", "b", "c", "d"})
        qvtest::WriteFile(dir + "/out/" + n + ".txt", std::string("old ") + n);
    Panel({"t.zip"});
    int asked = 0;
    Run([&](TDLGUNZIPALL *f) {
        // Overwrite a, skip b, overwrite all the rest.
        AnswerQuestions({Qt::Key_O, Qt::Key_S, Qt::Key_A}, asked);
        Key(f, Qt::Key_Return);
    });
    EXPECT_EQ(asked, 3);
    const auto files = Files(dir + "/out");
    EXPECT_EQ(files.at("a.txt"), "new a");
    EXPECT_EQ(files.at("b.txt"), "old b");
    EXPECT_EQ(files.at("c.txt"), "new c");
    EXPECT_EQ(files.at("d.txt"), "new d");
}

TEST_F(UnpackCommandTest, SeveralArchivesAreListedAndUnpackedWithTheMask) {
    Pack("zip ../d/one.zip a.txt b.bin");
    Pack("arj a ../d/two.arj sub/c.txt");
    qvtest::WriteFile(dir + "/d/plain.txt", "no archive");
    Panel({"one.zip", "plain.txt", "two.arj"}, {0, 1, 2});
    Run([&](TDLGUNZIPALL *f) {
        ASSERT_TRUE(f->ArchiveList->isVisible());
        ASSERT_EQ(f->ArchiveList->count(), 2);
        EXPECT_EQ(f->ArchiveList->item(0)->text(), "one.zip");
        EXPECT_EQ(f->ArchiveList->item(1)->text(), "two.arj");
        Key(f, Qt::Key_F, Qt::AltModifier);
        f->FileList->selectAll();
        Type(f, "*.txt");
        Key(f, Qt::Key_Return);
    });
    const auto files = Files(dir + "/out");
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"a.txt", "first file\n"},
                                                         {"sub/c.txt", "below"}}));
    EXPECT_EQ(GetPanelSelCount(LeftSide), 1); // the file that is no archive stays selected
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 1));
}

TEST_F(UnpackCommandTest, CaretOnAFileThatIsNoArchiveIsRefused) {
    qvtest::WriteFile(dir + "/d/plain.txt", "no archive");
    Panel({"plain.txt"});
    // Should the dialog show, it is closed; the watch ends with this test.
    int asked = 0;
    IfFormShows<TDLGUNZIPALL>(
        [&](TDLGUNZIPALL *f) {
            ++asked;
            Key(f, Qt::Key_Escape);
        },
        5000);
    UnpackRecorder recorder;
    SetDialogProvider(&recorder);
    UnpackFilesCommand(ownerWnd);
    ASSERT_EQ(recorder.asked.size(), 1u);
    EXPECT_EQ(recorder.asked[0].text, "Error in archive file!");
    EXPECT_EQ(recorder.asked[0].caption, "plain.txt");
    QTest::qWait(500); // time for a dialog that should not come
    EXPECT_EQ(asked, 0);
}

TEST(ExternalUnpackArguments, RarAndAceGetTheirSwitchesAndTheTargetLast) {
    struct Case {
        int type;
        bool paths, overwrite;
        const char *mask;
        std::vector<std::string> argv;
    } cases[] = {
        {PACKER_RAR,
         true,
         false,
         "*.*",
         {"/opt/rar", "-inul", "x", "-c-", "-o-", "--", "/a/x.rar", "*", "/t/"}},
        {PACKER_RAR,
         false,
         true,
         "*.txt;*.doc",
         {"/opt/rar", "-inul", "e", "-c-", "-o+", "--", "/a/x.rar", "*.txt", "*.doc", "/t/"}},
        {PACKER_ACE,
         true,
         true,
         "*.*",
         {"/opt/rar", "-inul", "x", "-r", "-y", "-o", "--", "/a/x.rar", "*", "/t/"}},
        {PACKER_ZIP, true, true, "*.*", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExternalUnpackArguments(c.type, "/opt/rar -inul", "/a/x.rar", "/t", c.mask,
                                          c.paths, c.overwrite),
                  c.argv)
            << c.type << c.mask;
}

TEST_F(UnpackCommandTest, RarGoesToTheProgramTheSettingsNameOrIsRefused) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string rar = qvtest::SampleArchives() + "/rar/libarchive_rar.rar";
    qvtest::Shell("cp '" + rar + "' '" + dir + "/d/x.rar'");
    Panel({"x.rar"});
    // No program named: a message, nothing run.
    UnpackRecorder recorder;
    OnForm<TDLGUNZIPALL>([&](TDLGUNZIPALL *f) { Key(f, Qt::Key_Return); });
    SetDialogProvider(&recorder);
    // The unpack dialog is a form of its own, not a question: it still shows.
    UnpackFilesCommand(ownerWnd);
    ASSERT_EQ(recorder.asked.size(), 1u);
    EXPECT_EQ(recorder.asked[0].text,
              "RAR archives cannot be unpacked: the settings name no packer program for them.");
    // A program named: it gets the archive, the mask and the target.
    const std::string fake = dir + "/fake-rar";
    qvtest::WriteFile(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir + "/args'\n");
    ::chmod(fake.c_str(), 0755);
    qvtest::Shell("crudini --set '" + Ini() + "' Packer RAR '" + fake + "'");
    recorder.asked.clear();
    OnForm<TDLGUNZIPALL>([&](TDLGUNZIPALL *f) { Key(f, Qt::Key_Return); });
    UnpackFilesCommand(ownerWnd);
    EXPECT_TRUE(recorder.asked.empty());
    EXPECT_EQ(qvtest::ReadFile(dir + "/args"),
              "x\n-c-\n-o-\n--\n" + dir + "/d/x.rar\n*\n" + dir + "/out/\n");
}

} // namespace

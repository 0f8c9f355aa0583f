// The pack dialog answered with keys (offscreen platform): each row of the
// table presses its keys and checks the options the dialog hands back; the
// size and password questions are answered in their own boxes. The pack
// command proposes the archive and remembers the packer.
#include "archive/packersettings.h"
#include "archive/ui/packcmd.h"
#include "archive/ui/packdlg.h"
#include "fileops/ui/testutil.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/settings.h"
#include "shared/archiveentry.h"
#include "shared/fileitem.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/stdtreed.h"
#include "testutil/sandbox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// Drives the pack dialog and the pack command with key presses, then checks the returned options,
// the archives on disk and the saved settings. OnForm arms a handler for the next form of a type,
// so it has to be called before ShowPackDialog or PackFilesCommand opens that form. Questions
// inside the dialog are answered by further handlers, armed before the key that opens them. Plain
// messages go to this recorder instead, which keeps each request and answers IDOK, so that no
// message box blocks a test.
struct Recorder : DialogProvider {
    std::vector<DialogRequest> asked;
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        return IDOK;
    }
};

void Alt(QWidget *w, Qt::Key key) {
    PressKey(w, key, Qt::AltModifier);
}

// Answers the next one-line boxes (size, password) with `texts`, each typed
// over the proposal and confirmed with Enter.
void AnswerInputs(std::vector<QString> texts, std::vector<std::string> *captions) {
    // Ends the recursion; without texts no handler is armed that could catch the box of a later
    // step.
    if (texts.empty())
        return;
    // The lambda owns a copy of the texts, as it runs after this function has returned, and is
    // mutable so it can drop the one it used. `captions` is only a pointer and has to live until
    // the last box is answered.
    OnForm<TSTDTREEDLG>([texts, captions](TSTDTREEDLG *box) mutable {
        captions->push_back(StdStr(box->windowTitle()));
        box->InputLine->selectAll();
        TypeText(box, texts.front());
        texts.erase(texts.begin());
        PressKey(box, Qt::Key_Return);
        // Each box arms the handler for the one after it, so the texts are used in the order in
        // which the boxes open.
        AnswerInputs(texts, captions);
    });
}

class PackDialogTest : public ::testing::Test {
  protected:
    // The left panel shows `names` of dir/d ("sub" a folder, the others
    // files); the first `selected` are packed with Enter in the pack dialog
    // into dir/out/`zipName`.
    void PackFirstEntriesOfD(const std::vector<std::string> &names, int selected,
                             const std::string &zipName) {
        // The list stands in for reading the folder: the panel shows just these entries, whatever
        // dir/d holds. Files get the fixed size 5, "sub" gets size 0 and the attribute 0x10.
        auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
        for (size_t i = 0; i < names.size(); ++i)
            list->Insert(new tfileitem(names[i], "", names[i] == "sub" ? 0 : 5, 0, 0, int(i + 1),
                                       names[i] == "sub" ? 0x10 : 0x20, 0, 0));
        Panels[LeftSide].path = LinuxToProgram(dir + "/d");
        Panels[LeftSide].InstallCollection(std::move(list));
        Panels[RightSide].path = LinuxToProgram(dir + "/out");
        SourceSide = LeftSide;
        // Selection goes by position from the top, so the order of `names` decides what is packed.
        for (int i = 0; i < selected; ++i)
            SelectPanelItem(LeftSide, true, i);
        // Capturing by reference works because the command below runs the dialog before this
        // function returns.
        OnForm<TDLGZIP>([&](TDLGZIP *f) {
            // The whole text is replaced, so the proposed name plays no part here; the "zip:"
            // prefix names the packer.
            f->ZipText->setText(
                QString::fromStdString("zip:" + LinuxToProgram(dir + "/out") + "\\" + zipName));
            PressKey(f, Qt::Key_Return);
        });
        PackFilesCommand(0, false, false);
    }
    std::string dir;
    Recorder recorder;
    void SetUp() override {
        dir = StartWindowTest("qv-packdlg");
        ASSERT_FALSE(dir.empty());
        ResetSettings();
        ResetPanels();
        SetDialogProvider(&recorder);
    }
    void TearDown() override {
        // The provider is a member of this fixture, so it is unregistered before the member is
        // destroyed.
        SetDialogProvider(nullptr);
        ResetSettings();
        qvtest::RemoveTree(dir);
    }
};

TEST_F(PackDialogTest, KeysGiveTheOptions) {
    struct Case {
        const char *what;
        std::function<void(TDLGZIP *)> keys;
        std::vector<QString> inputs; // typed into the boxes that follow
        // A result of 1 means the dialog was accepted and 2 that it was cancelled or refused. Mode
        // 1 packs, mode 3 packs and deletes the files.
        int result, type, mode;
        std::string name;
        bool keepPaths, recurse;
        std::string prompt; // the action line when the keys are done
    };
    const std::string n = "c:\\out\\report.zip";
    // Gives a key function that types over the proposal. It keeps only the pointer, which is
    // enough for the string literals used here.
    auto typed = [](const char *text) {
        return [text](TDLGZIP *f) {
            f->ZipText->selectAll();
            TypeText(f, text);
        };
    };
    // Every row starts from ZIP and c:\out\report.zip. Choosing a packer changes the extension, so
    // Alt+A gives report.arj. Options that the packer needs as switches are appended to the name
    // after a space, as in "report.exe -sfx". A typed prefix such as "rar:" sets the packer and is
    // taken off the name, while a name without prefix gives type 0, a plain copy.
    const Case cases[] = {
        {"Enter",
         [](TDLGZIP *) {},
         {},
         1,
         PACKER_ZIP,
         1,
         n,
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"ARJ",
         [](TDLGZIP *f) { Alt(f, Qt::Key_A); },
         {},
         1,
         PACKER_ARJ,
         1,
         "c:\\out\\report.arj",
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"LHA",
         [](TDLGZIP *f) { Alt(f, Qt::Key_L); },
         {},
         1,
         PACKER_LZH,
         1,
         "c:\\out\\report.lzh",
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"RAR self-extracting",
         [](TDLGZIP *f) {
             // The packer is chosen first, since the self-extracting switch depends on it: RAR
             // gets "-sfx", ARJ gets "-je".
             Alt(f, Qt::Key_R);
             Alt(f, Qt::Key_X);
         },
         {},
         1,
         PACKER_RAR,
         1,
         "c:\\out\\report.exe -sfx",
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"ARJ self-extracting",
         [](TDLGZIP *f) {
             Alt(f, Qt::Key_A);
             Alt(f, Qt::Key_X);
         },
         {},
         1,
         PACKER_ARJ,
         1,
         "c:\\out\\report.exe -je",
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"move",
         [](TDLGZIP *f) { Alt(f, Qt::Key_O); },
         {},
         1,
         PACKER_ZIP,
         3,
         n,
         true,
         true,
         "Move (Pack & DELETE) 3 file(s) to archive"},
        {"no paths, no recursion",
         [](TDLGZIP *f) {
             Alt(f, Qt::Key_P);
             Alt(f, Qt::Key_S);
         },
         {},
         1,
         PACKER_ZIP,
         1,
         n,
         false,
         false,
         "Pack 3 file(s) to the archive"},
        {"typed rar prefix",
         typed("rar:c:\\x\\y.rar"),
         {},
         1,
         PACKER_RAR,
         1,
         "c:\\x\\y.rar",
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"typed without prefix",
         typed("c:\\copy\\here"),
         {},
         1,
         0,
         1,
         "c:\\copy\\here",
         true,
         true,
         "Copy 3 file(s) to "},
        {"multi-disk ZIP to a fixed disk",
         [](TDLGZIP *f) { Alt(f, Qt::Key_M); },
         {},
         2,
         PACKER_ZIP,
         1,
         n,
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"multi-disk RAR, 1440",
         [](TDLGZIP *f) {
             // The size typed in the box that follows decides the switch: 1440 becomes "-v1440f".
             Alt(f, Qt::Key_R);
             Alt(f, Qt::Key_M);
         },
         {"1440"},
         1,
         PACKER_RAR,
         1,
         "c:\\out\\report.rar -v1440f",
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"multi-disk RAR, 2000",
         [](TDLGZIP *f) {
             // The same keys with 2000 give "-v2000k", so the closing letter depends on the size
             // entered.
             Alt(f, Qt::Key_R);
             Alt(f, Qt::Key_M);
         },
         {"2000"},
         1,
         PACKER_RAR,
         1,
         "c:\\out\\report.rar -v2000k",
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"multi-disk ARJ, 720",
         [](TDLGZIP *f) {
             // ARJ has its own form of the switch, "-vv720", with no letter after the number.
             Alt(f, Qt::Key_A);
             Alt(f, Qt::Key_M);
         },
         {"720"},
         1,
         PACKER_ARJ,
         1,
         "c:\\out\\report.arj -vv720",
         true,
         true,
         "Pack 3 file(s) to the archive"},
        {"Esc",
         [](TDLGZIP *f) { Alt(f, Qt::Key_A); },
         {},
         2,
         PACKER_ZIP,
         1,
         n,
         true,
         true,
         "Pack 3 file(s) to the archive"},
    };
    for (const Case &c : cases) {
        recorder.asked.clear();
        // Fresh options for each row, so nothing a former row chose can carry over.
        PackOptions opts;
        opts.packerType = PACKER_ZIP;
        opts.name = n;
        std::string prompt;
        std::vector<std::string> captions;
        // The label itself picks the closing key, so renaming the "Esc" row would make it press
        // Enter.
        const bool esc = std::string(c.what) == "Esc";
        // The action line is read after the row's keys but before Enter, while the dialog still
        // shows it. The answers for the size box are armed before Enter as well, because that key
        // opens the box.
        OnForm<TDLGZIP>([&](TDLGZIP *f) {
            c.keys(f);
            prompt = StdStr(f->Prompt->text());
            AnswerInputs(c.inputs, &captions);
            PressKey(f, esc ? Qt::Key_Escape : Qt::Key_Return);
        });
        EXPECT_EQ(ShowPackDialog(0, "Pack files", 3, opts), c.result) << c.what;
        EXPECT_EQ(prompt, c.prompt) << c.what;
        // Each answered box adds one caption, so a lower count means that an expected box never
        // opened.
        EXPECT_EQ(captions.size(), c.inputs.size()) << c.what;
        EXPECT_TRUE(opts.password.Empty()) << c.what;
        // For a dialog that was not accepted only the name is compared. The type, mode and flags
        // in those rows are not checked.
        if (c.result != 1) {
            EXPECT_EQ(opts.name, n) << c.what; // unchanged
            continue;
        }
        EXPECT_EQ(opts.packerType, c.type) << c.what;
        EXPECT_EQ(opts.mode, c.mode) << c.what;
        EXPECT_EQ(opts.name, c.name) << c.what;
        EXPECT_EQ(opts.keepPaths, c.keepPaths) << c.what;
        EXPECT_EQ(opts.recurse, c.recurse) << c.what;
    }
}

TEST_F(PackDialogTest, MultiDiskZipToAFixedDiskIsRefusedWithItsMessage) {
    PackOptions opts;
    opts.name = "c:\\out\\report.zip";
    OnForm<TDLGZIP>([&](TDLGZIP *f) {
        Alt(f, Qt::Key_M);
        PressKey(f, Qt::Key_Return);
    });
    EXPECT_EQ(ShowPackDialog(0, "Pack files", 1, opts), 2);
    // ASSERT stops the test here if nothing was asked, before the first element is read.
    ASSERT_EQ(recorder.asked.size(), 1u);
    EXPECT_EQ(recorder.asked[0].text,
              "You can only pack multi-volume ZIP files to removable disks!");
}

TEST_F(PackDialogTest, EncryptionAsksThePasswordTwiceUntilBothAgree) {
    PackOptions opts;
    // Starting from ARJ makes the switch to ZIP visible, both in the packer and in the extension.
    opts.packerType = PACKER_ARJ;
    opts.name = "c:\\out\\report.arj";
    std::vector<std::string> captions;
    OnForm<TDLGZIP>([&](TDLGZIP *f) {
        Alt(f, Qt::Key_Y);
        EXPECT_TRUE(f->zip_ZIP->isChecked()); // encryption is for ZIP only
        // "one" and "two" differ, so the first question comes again; the second pair agrees and
        // ends the loop. That makes four boxes with two captions in turn.
        AnswerInputs({"one", "two", "secret", "secret"}, &captions);
        PressKey(f, Qt::Key_Return);
    });
    EXPECT_EQ(ShowPackDialog(0, "Pack files", 1, opts), 1);
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Password required!", "Please re-enter password for verification!",
                            "Password required!", "Please re-enter password for verification!"}));
    EXPECT_TRUE(opts.encrypt);
    EXPECT_EQ(opts.password.Text(), "secret");
    EXPECT_EQ(opts.packerType, PACKER_ZIP);
    EXPECT_EQ(opts.name, "c:\\out\\report.zip");
    // Cancel in the second box: no password, the dialog counts as cancelled.
    PackOptions again;
    again.name = "c:\\out\\x.zip";
    captions.clear();
    OnForm<TDLGZIP>([&](TDLGZIP *f) {
        Alt(f, Qt::Key_Y);
        // AnswerInputs always confirms with Enter, so this round nests its own handlers: the first
        // box gets the password, the second gets Esc.
        OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *box) {
            TypeText(box, "secret");
            PressKey(box, Qt::Key_Return);
            OnForm<TSTDTREEDLG>([&](TSTDTREEDLG *second) { PressKey(second, Qt::Key_Escape); });
        });
        PressKey(f, Qt::Key_Return);
    });
    EXPECT_EQ(ShowPackDialog(0, "Pack files", 1, again), 2);
    // The password typed in the first box must not be handed back when the second one was
    // cancelled.
    EXPECT_TRUE(again.password.Empty());
}

TEST(SecretText, WipesWhatItTook) {
    std::string typed = "secret";
    SecretText s;
    s.Take(typed);
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(s.Text(), "secret");
    // The address is taken before the wipe, so the check reads the bytes where the secret stood.
    // This holds only as long as Wipe overwrites the buffer in place and doesn't free it.
    const char *bytes = s.Text().data();
    s.Wipe();
    EXPECT_TRUE(s.Empty());
    EXPECT_EQ(std::string(bytes, 6), std::string(6, '\0'));
}

TEST(DefaultArchiveName, FromTheEntryOrTheFolder) {
    // A single entry gives its own name with the packer's extension, so report.txt becomes
    // report.zip. Several entries, or a single one that is an archive already like old.zip, take
    // the name of the folder, and the root has none, hence "pack". A folder keeps its dot: my.dir
    // gives my.dir.lzh. A name in capitals gets its extension in capitals, as in DATA.ZIP.
    struct Case {
        int count, type;
        const char *caret;
        bool dir;
        const char *folder, *want;
    } cases[] = {
        {1, PACKER_ZIP, "report.txt", false, "c:\\data\\", "report.zip"},
        {3, PACKER_ZIP, "report.txt", false, "c:\\DATA\\", "DATA.ZIP"},
        {1, PACKER_ARJ, "old.zip", false, "c:\\data\\", "data.arj"},
        {1, PACKER_LZH, "my.dir", true, "c:\\data\\", "my.dir.lzh"},
        {2, PACKER_ZIP, "a", false, "c:\\", "pack.zip"},
        {1, PACKER_ACE, "README", false, "c:\\x\\", "README.ACE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DefaultArchiveName(c.count, c.type, c.caret, c.dir, c.folder), c.want) << c.caret;
}

TEST_F(PackDialogTest, PackCommandProposesTheArchiveAndRemembersThePacker) {
    ::mkdir((dir + "/d").c_str(), 0755);
    ::mkdir((dir + "/out").c_str(), 0755);
    // The file has to exist on disk as well as in the panel's list, because the packer really runs
    // on it.
    qvtest::WriteFile(dir + "/d/report.txt", "x");
    auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
    list->Insert(new tfileitem("report.txt", "", 1, 0, 0, 1, 0x20, 0, 0));
    Panels[LeftSide].path = LinuxToProgram(dir + "/d");
    Panels[LeftSide].InstallCollection(std::move(list));
    Panels[RightSide].path = LinuxToProgram(dir + "/out");
    SourceSide = LeftSide;
    std::string proposed;
    OnForm<TDLGZIP>([&](TDLGZIP *f) {
        // The proposal is read before Alt+A, which would change its extension.
        proposed = StdStr(f->ZipText->text());
        Alt(f, Qt::Key_A);
        Alt(f, Qt::Key_P);
        PressKey(f, Qt::Key_Return);
    });
    PackFilesCommand(0, false, false);
    EXPECT_EQ(proposed, "zip:" + dir + "/out/report.zip"); // as the user reads it
    // ARJ packed it, without its path.
    EXPECT_TRUE(recorder.asked.empty());
    EXPECT_NE(qvtest::Shell("arj l '" + dir + "/out/report.arj'").find("report.txt"),
              std::string::npos);
    const std::string ini = dir + "/config/QORVAN.INI";
    auto get = [&](const char *key) {
        // For a missing key crudini reports an error, which is dropped, so an empty answer means
        // that the key was never written.
        return qvtest::Shell("crudini --get '" + ini + "' Packer " + key + " 2>/dev/null");
    };
    EXPECT_EQ(get("LastUsedPacker"), "2");
    // Alt+P switched the paths off, and this is where the choice is kept.
    EXPECT_EQ(get("ZIPDirectoryOfFile"), "0");
    EXPECT_EQ(get("ZIPRecurseSubdirs"), ""); // unchanged: not written
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
    // The next time ARJ is proposed.
    OnForm<TDLGZIP>([&](TDLGZIP *f) {
        proposed = StdStr(f->ZipText->text());
        // Esc ends the second round, since only the proposal is of interest.
        PressKey(f, Qt::Key_Escape);
    });
    PackFilesCommand(0, false, false);
    EXPECT_EQ(proposed, "arj:" + dir + "/out/report.arj");
}

TEST_F(PackDialogTest, EnterPacksTheSelectionIntoAZipThatUnzipTests) {
    qvtest::Shell("mkdir -p '" + dir + "/d/sub' '" + dir + "/out'");
    qvtest::WriteFile(dir + "/d/a b.txt", "alpha");
    qvtest::WriteFile(dir + "/d/sub/c.txt", "gamma");
    qvtest::WriteFile(dir + "/d/left.txt", "not selected");
    // left.txt is in the panel but beyond the first two, so it must not turn up in the archive.
    // The space in "a b.txt" checks that the name is passed on whole.
    PackFirstEntriesOfD({"a b.txt", "sub", "left.txt"}, 2, "new.zip");
    const std::string zip = dir + "/out/new.zip";
    int status = 0;
    qvtest::Shell("unzip -tq '" + zip + "'", &status);
    EXPECT_EQ(status, 0);
    // The folder gets an entry of its own, "sub/", besides the file found in it by recursion.
    EXPECT_EQ(qvtest::Shell("unzip -Z1 '" + zip + "' | sort"), "a b.txt\nsub/\nsub/c.txt");
    EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' sub/c.txt"), "gamma");
}

// ZIP archives are packed by the program's own writer unless its switch is
// off; then the ZIP packer of the settings runs (a wrapper that notes each
// run and hands on to zip).
TEST_F(PackDialogTest, TheInternalZipSwitchChoosesTheWriterOrThePacker) {
    qvtest::Shell("mkdir -p '" + dir + "/d/sub' '" + dir + "/out'");
    qvtest::WriteFile(dir + "/d/a.txt", "alpha");
    qvtest::WriteFile(dir + "/d/sub/c.txt", "gamma");
    const std::string runs = dir + "/zip-runs";
    const std::string wrapper = dir + "/zipwrap";
    // The wrapper adds a line to the runs file and then becomes zip with the same arguments, so
    // the archive is still made and the file shows whether the outside packer ran.
    qvtest::WriteFile(wrapper, "#!/bin/sh\necho run >> '" + runs + "'\nexec zip \"$@\"\n");
    ::chmod(wrapper.c_str(), 0755);
    const std::string savedCommand = ZipPackerCommand.Value();
    ZipPackerCommand = wrapper;
    // The internal writer has to come first: the runs file is never cleared, so a line from the
    // external round would spoil the check that it is empty.
    for (const bool internal : {true, false}) {
        SCOPED_TRACE(internal ? "internal" : "external");
        InternalZip = internal;
        const std::string name = internal ? "in.zip" : "ext.zip";
        PackFirstEntriesOfD({"a.txt", "sub"}, 2, name);
        const std::string zip = dir + "/out/" + name;
        EXPECT_EQ(qvtest::Shell("unzip -Z1 '" + zip + "' | sort"), "a.txt\nsub/\nsub/c.txt");
        EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' sub/c.txt"), "gamma");
        EXPECT_EQ(qvtest::ReadFile(runs).empty(), internal) << qvtest::ReadFile(runs);
    }
    // Both values are global settings, so they are put back for the tests that follow.
    InternalZip = true;
    ZipPackerCommand = savedCommand;
}

// A Linux path typed as the target packs there: a ZIP archive, a folder
// inside a new ZIP archive, and an ARJ archive, none of them beside the
// files; nothing is asked (no "disk may be full").
TEST_F(PackDialogTest, ALinuxPathTypedAsTheTargetPacksThere) {
    qvtest::Shell("mkdir -p '" + dir + "/d' '" + dir + "/out'");
    qvtest::WriteFile(dir + "/d/a.txt", "alpha");
    // In the second case the path goes on behind the archive: inner.ZIP is the file and docs/old
    // the folder inside it, so a.txt is listed as docs/old/a.txt. The extension in capitals has to
    // be recognised too.
    struct Case {
        std::string typed, archive, listed;
    } cases[] = {
        {"zip:" + dir + "/out/typed.zip", dir + "/out/typed.zip", "a.txt"},
        {"zip:" + dir + "/out/inner.ZIP/docs/old", dir + "/out/inner.ZIP", "docs/old/a.txt"},
        {"arj:" + dir + "/out/typed.arj", dir + "/out/typed.arj", "a.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // InstallCollection takes the list over, so each round builds a new one.
        auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
        list->Insert(new tfileitem("a.txt", "", 5, 0, 0, 1, 0x20, 0, 0));
        Panels[LeftSide].path = LinuxToProgram(dir + "/d");
        Panels[LeftSide].InstallCollection(std::move(list));
        Panels[RightSide].path = LinuxToProgram(dir + "/out");
        SourceSide = LeftSide;
        // Nothing is selected here, so the caret is put on a.txt.
        SetPanelCaret(LeftSide, 0);
        OnForm<TDLGZIP>([&](TDLGZIP *f) {
            f->ZipText->selectAll();
            TypeText(f->ZipText, QString::fromStdString(c.typed));
            PressKey(f, Qt::Key_Return);
        });
        PackFilesCommand(0, false, false);
        // The text behind << is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(recorder.asked.empty()) << recorder.asked.front().text;
        recorder.asked.clear();
        if (c.archive.ends_with(".arj")) {
            EXPECT_NE(qvtest::Shell("arj l '" + c.archive + "'").find(c.listed), std::string::npos);
        } else {
            int status = 0;
            qvtest::Shell("unzip -tq '" + c.archive + "'", &status);
            EXPECT_EQ(status, 0);
            // Folder entries end in a slash and are filtered out, which leaves only the packed
            // file to compare.
            EXPECT_EQ(qvtest::Shell("unzip -Z1 '" + c.archive + "' | grep -v '/$'"), c.listed);
        }
        // a.txt is still there and alone, so the files were copied, not moved, and no archive
        // landed beside them.
        EXPECT_EQ(qvtest::Shell("ls '" + dir + "/d'"), "a.txt");
    }
}

} // namespace

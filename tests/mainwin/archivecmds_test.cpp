// Archive commands of the panels (offscreen), driven by their keys against
// archives the Debian packers made and the sample archives (read in place,
// through links in the panel's folder): Shift+Alt+F9 and Shift+Alt+F6 test
// and never unpack; F5 out of archives the program's own unpackers cannot
// read goes through the external packer and a private work folder, so only
// complete plain files under the names asked for reach the target.
#include "windowfixture.h"

#include "archive/builtinreaders.h"
#include "archive/packersettings.h"
#include "archive/tempcopies.h"
#include "archive/tempdirs.h"
#include "archive/ui/packdlg.h"
#include "archive/ui/packinfo.h"
#include "config/confignb.h"
#include "mainwin/editors/editors.h"
#include "mainwin/panels/dragdrop.h"
#include "panel/panelread.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/inedit.h"
#include "shared/widgets/stdtreed.h"
#include "testutil/fixtures.h"
#include "testutil/mounts.h"
#include "testutil/sandbox.h"
#include "viewer/viewersettings.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Records every question; message boxes get OK (Yes where they ask Yes or
// No), input boxes OK with the text given for their form (the password),
// else Cancel.
class ArchiveCmdDialogs : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        if (req.kind == DialogKind::MessageBox)
            return (req.flags & 0xF) == MB_YESNO ? IDYES : IDOK;
        if (req.kind == DialogKind::Input && req.formName == "Password" && !password.empty()) {
            req.input = password;
            return IDOK;
        }
        if (req.kind == DialogKind::Input && req.formName == "UnzipDialog")
            return IDOK; // the target as proposed
        return 2;
    }
    std::vector<DialogRequest> asked;
    std::string password;
};

class ArchiveCommands : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterBuiltinArchiveReaders();
        SetDialogProvider(&ask_);
        // RAR archives through unar (and lsar beside it), the Debian
        // program that also tests them.
        Run("crudini --set '" + Ini() + "' Packer RAR unar");
        src_ = (root_ / "src").string();
        std::filesystem::create_directories(root_ / "src" / "docs");
        std::string notes;
        for (int i = 0; i < 3000; ++i)
            notes += "note " + std::to_string(i * 7919 % 10007) + "\n";
        qvtest::WriteFile(src_ + "/notes.txt", notes);
        qvtest::WriteFile(src_ + "/docs/readme.txt", "read me, " + std::string(5000, 'r'));
    }
    void TearDown() override {
        ClearDialogAnswers();
        TempCopies().clear();
        SetDialogProvider(&dialogs_);
        MainWindowTest::TearDown();
        UnregisterBuiltinArchiveReaders();
    }
    static void Run(const std::string &cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
    void Caret(const std::string &name) {
        const int i = IndexOf(LeftSide, name);
        ASSERT_LT(i, GetPanelItemCount(LeftSide)) << name;
        SetPanelCaret(LeftSide, i);
        window_->P[LeftSide].list->setFocus();
        QApplication::processEvents();
    }
    // Makes `name` in the left folder with the packer's command, run in the
    // source folder ("%s" stands for the archive's path).
    void Pack(const std::string &name, const std::string &cmd) {
        std::string line = cmd;
        const std::string path = (leftDir_ / name).string();
        line.replace(line.find("%s"), 2, "'" + path + "'");
        Run("cd '" + src_ + "' && " + line + " >/dev/null 2>&1");
    }
    // The sample archive `rel`, shown in the left folder through a link.
    void Sample(const std::string &rel, const std::string &name) {
        std::filesystem::create_symlink(qvtest::SampleArchives() + "/" + rel, leftDir_ / name);
    }
    // A copy of the left file `name` with the byte at `offset` flipped.
    void Damaged(const std::string &name, const std::string &copy, long offset) {
        const std::string from = (leftDir_ / name).string(), to = (leftDir_ / copy).string();
        Run("cp -L '" + from + "' '" + to + "' && chmod u+w '" + to +
            "' && printf '\\125' | dd of='" + to + "' bs=1 seek=" + std::to_string(offset) +
            " conv=notrunc status=none");
    }
    void Reread() {
        ShowPanelPath(LeftSide, leftProg_, 0, true);
        QApplication::processEvents();
    }
    // A key pressed in a panel's list (as a user does with the focus there).
    void ListKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, int side = LeftSide) {
        window_->activateWindow();
        window_->P[side].list->setFocus();
        QTest::keyClick(window_->P[side].list, Qt::Key(key), mods);
        QApplication::processEvents();
    }
    // Empties the right panel's folder (the folder itself stays).
    void ClearRight() {
        for (const auto &entry : std::filesystem::directory_iterator(rightDir_))
            std::filesystem::remove_all(entry.path());
    }
    std::map<std::string, std::string> Right() { return qvtest::FilesBelow(rightDir_.string()); }
    std::string Texts() {
        std::string all;
        for (const DialogRequest &r : ask_.asked)
            all += "[" + r.caption + "] " + r.text + "\n";
        return all;
    }
    // The line edit of a shown input box (those run their own loop, so no
    // box is Qt's active modal widget), or null.
    static QLineEdit *ShownInputLine() {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *box = dynamic_cast<TSTDTREEDLG *>(top); box && box->isVisible())
                return box->InputLine;
        return nullptr;
    }
    // Whether a question holding `part` was asked.
    bool Asked(const std::string &part) {
        for (const DialogRequest &r : ask_.asked)
            if (r.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    // The entries of an archive panel as the panel shows them, entered with
    // Enter on the archive.
    void EnterArchive(const std::string &name) {
        Caret(name);
        ListKey(Qt::Key_Return);
        ASSERT_TRUE(IsArchivePanel(LeftSide)) << name;
    }

    // The line edit Shift+F6 puts over the caret row, or null.
    QLineEdit *InPlaceEdit() {
        auto shown = [this] {
            return window_->InPlaceEdit != nullptr && window_->InPlaceEdit->isVisible();
        };
        return QTest::qWaitFor(shown, 5000) ? window_->InPlaceEdit : nullptr;
    }
    // Answers the next pack dialog: the name typed over the proposed one
    // (none: as proposed), then Enter; what it proposed goes to `proposed`.
    void AnswerPackDialog(std::string &proposed, const std::string &typed) {
        EveryPass([&proposed, typed] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TDLGZIP *>(top); f && f->isVisible()) {
                    proposed = f->ZipText->text().toStdString();
                    if (!typed.empty()) {
                        f->ZipText->selectAll();
                        QTest::keyClicks(f->ZipText, QString::fromStdString(typed));
                    }
                    QTest::keyClick(f->ZipText, Qt::Key_Return);
                    return true;
                }
            return false;
        });
    }
    // A small tmpfs at `dir` in a mount namespace of the test's own, which
    // nothing outside it sees; false (with the reason) where the kernel
    // gives none.
    bool MountSmallDisk(const std::string &dir, const std::string &size, std::string &why) {
        if (!qvtest::UsePrivateMounts(&why))
            return false;
        std::filesystem::create_directories(dir);
        EXPECT_EQ(::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()), 0);
        return true;
    }
    // The private work folders hold nothing.
    static bool WorkFoldersGone() {
        std::string base;
        return ProgramToLinux(GetTempBaseDir(), base) && qvtest::FilesBelow(base).empty();
    }

    ArchiveCmdDialogs ask_;
    std::string src_;
};

// Shift+Alt+F9 and Shift+Alt+F6 test the caret archive: a sound archive of
// every type passes without a word, one with a flipped byte is reported,
// and nothing is ever unpacked.
TEST_F(ArchiveCommands, ShiftAltF9TestsEveryTypeAndReportsDamage) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    struct Case {
        const char *name, *make, *sample;
        long flip; // the byte flipped in the damaged copy: inside packed data,
                   // for TAR inside the first header
    } cases[] = {
        {"made.zip", "zip -qr %s notes.txt docs", nullptr, 2000},
        {"made.arj", "arj a -r %s notes.txt docs", nullptr, 2000},
        {"made.lzh", "lha aq %s notes.txt docs", nullptr, 2000},
        {"made.tgz", "tar czf %s notes.txt docs", nullptr, 2000},
        {"made.tar", "tar cf %s notes.txt docs", nullptr, 101},
        {"made.gz", "gzip -c notes.txt > %s; true", nullptr, 2000},
        {"sample.zip", nullptr, "zip/defacto2_HWIMPODE.ZIP", 1000},
        {"sample.arj", nullptr, "arj/gen_m1.arj", 2000},
        {"sample.lzh", nullptr, "lzh/gen_lh5_h2_unix.lzh", 1000},
        {"sample.rar", nullptr, "rar/sharpcompress_Rar15.rar", 30000},
    };
    for (const Case &c : cases) {
        if (c.make != nullptr)
            Pack(c.name, c.make);
        else
            Sample(c.sample, c.name);
        Damaged(c.name, std::string("bad-") + c.name, c.flip);
    }
    ShowLeft();
    // Every file but the settings, which the drive table may rewrite when
    // it finds the mounts changed.
    auto files = [this] {
        auto all = qvtest::FilesBelow(root_.string());
        std::erase_if(all, [](const auto &f) { return f.first.rfind("config/", 0) == 0; });
        return all;
    };
    const auto before = files();
    const Qt::Key keys[] = {Qt::Key_F9, Qt::Key_F6};
    for (const Case &c : cases) {
        for (Qt::Key key : keys) {
            ask_.asked.clear();
            Caret(c.name);
            ListKey(key, Qt::ShiftModifier | Qt::AltModifier);
            EXPECT_EQ(Texts(), "") << c.name << " " << key;
            ask_.asked.clear();
            Caret(std::string("bad-") + c.name);
            ListKey(key, Qt::ShiftModifier | Qt::AltModifier);
            EXPECT_FALSE(ask_.asked.empty()) << "damage not reported: bad-" << c.name;
            EXPECT_FALSE(IsArchivePanel(LeftSide));
        }
    }
    // Nothing was unpacked anywhere, and the work folders are gone.
    EXPECT_EQ(files(), before);
    EXPECT_EQ(Right().count("notes.txt"), 0u);
}

// Several selected files: each archive is tested; a file that is no
// archive is reported with its name, and OK there goes on.
TEST_F(ArchiveCommands, TestingASelectionReportsFilesThatAreNoArchives) {
    Pack("one.zip", "zip -q %s notes.txt");
    Pack("two.zip", "zip -q %s docs/readme.txt");
    ShowLeft();
    for (const char *n : {"a.txt", "one.zip", "two.zip"})
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, n));
    Caret("one.zip");
    ListKey(Qt::Key_F9, Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_EQ(ask_.asked.size(), 1u) << Texts();
    EXPECT_EQ(ask_.asked[0].text, "Error in archive file!");
    EXPECT_EQ(ask_.asked[0].caption, "a.txt");
    EXPECT_TRUE(Selected(LeftSide).empty());
}

// An ARJ archive with encrypted entries is tested by arj itself with the
// password the user types into the real password box; a wrong one fails.
TEST_F(ArchiveCommands, EncryptedArjIsTestedByArjWithTheTypedPassword) {
    Pack("locked.arj", "arj a -gsecret -r %s notes.txt docs");
    TQORVANMAIN &w = ShowLeft();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    for (const char *typed : {"secret", "wrong"}) {
        // The password typed into the real box, then Enter; every message
        // box answered with Enter and kept.
        std::vector<std::string> boxes;
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&boxes, typed = std::string(typed)] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible())
                return;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                boxes.push_back(box->text().toStdString());
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
        });
        QTimer password;
        password.setInterval(0);
        QObject::connect(&password, &QTimer::timeout, [typed = std::string(typed)] {
            QLineEdit *edit = ShownInputLine();
            if (edit == nullptr || !edit->text().isEmpty())
                return;
            QTest::keyClicks(edit, QString::fromStdString(typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        password.start();
        answer.start();
        Caret("locked.arj");
        QTest::keyClick(w.P[LeftSide].list, Qt::Key_F9, Qt::ShiftModifier | Qt::AltModifier);
        QApplication::processEvents();
        answer.stop();
        password.stop();
        // The right password: no box; the wrong one: arj's message.
        EXPECT_EQ(boxes.size(), std::string(typed) == "wrong" ? 1u : 0u)
            << typed << ": " << ::testing::PrintToString(boxes);
    }
    SetDialogProvider(&ask_);
    EXPECT_EQ(Right().count("notes.txt"), 0u);
}

// F5 out of archives that arj and unar unpack: the chosen files land in the
// other panel's folder as the packers' own programs unpack them; a link
// entry and names outside the selection never land; a damaged archive
// leaves nothing behind.
TEST_F(ArchiveCommands, CopyKeyOutOfPackerArchivesLandsOnlyWhatWasChosen) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    Sample("rar/sharpcompress_Rar15.rar", "r15.rar");
    Sample("rar/libarchive_rar.rar", "links.rar");
    Pack("locked.arj", "arj a -gsecret -r %s notes.txt docs");
    Damaged("r15.rar", "bad.rar", 30000);
    const std::string peer = (root_ / "peer").string();
    Run("mkdir -p '" + peer + "/r15' && cd '" + peer + "/r15' && unar -q -D '" +
        qvtest::SampleArchives() + "/rar/sharpcompress_Rar15.rar' >/dev/null");
    struct Case {
        const char *archive;
        std::vector<std::string> chosen;
        std::map<std::string, std::string> after; // the target's files
        bool reported;                            // a box tells of a fault
    } cases[] = {
        {"r15.rar",
         {"TECT.TXT", "JPG"},
         {{"TECT.TXT", qvtest::ReadFile(peer + "/r15/TECT.TXT")},
          {"JPG/TEST.JPG", qvtest::ReadFile(peer + "/r15/JPG/TEST.JPG")}},
         false},
        {"links.rar", {"test.txt", "testlink"}, {{"test.txt", "test text document\r\n"}}, true},
        {"locked.arj",
         {"notes.txt", "docs"},
         {{"notes.txt", qvtest::ReadFile(src_ + "/notes.txt")},
          {"docs/readme.txt", qvtest::ReadFile(src_ + "/docs/readme.txt")}},
         false},
        {"bad.rar", {"JPG"}, {}, true},
    };
    ask_.password = "secret";
    ShowLeft();
    for (const Case &c : cases) {
        ClearRight();
        ask_.asked.clear();
        Reread();
        EnterArchive(c.archive);
        for (const std::string &n : c.chosen) {
            ASSERT_LT(IndexOf(LeftSide, n), GetPanelItemCount(LeftSide)) << c.archive << " " << n;
            SelectPanelItem(LeftSide, true, IndexOf(LeftSide, n));
        }
        ListKey(Qt::Key_F5);
        EXPECT_EQ(Right(), c.after) << c.archive << "\n" << Texts();
        bool fault = false;
        for (const DialogRequest &r : ask_.asked)
            fault = fault || r.kind == DialogKind::MessageBox;
        EXPECT_EQ(fault, c.reported) << c.archive << "\n" << Texts();
        struct stat st {};
        EXPECT_NE(::lstat((rightDir_ / "testlink").c_str(), &st), 0) << c.archive;
        Caret("..");
        ListKey(Qt::Key_Return);
    }
    // The private work folders are gone.
    std::string base;
    ASSERT_TRUE(ProgramToLinux(GetTempBaseDir(), base));
    EXPECT_TRUE(qvtest::FilesBelow(base).empty());
}

// Enter on a packed file shows its properties; Esc leaves it packed, a click
// on "&Unpack and execute" opens a copy of it alone, on "Unpack &all and
// execute" the file beside everything else the archive holds, and
// the copies go once the program has ended. A RAR entry comes out through
// unar. The opener is a script standing in for the desktop's.
TEST_F(ArchiveCommands, EnterOnAPackedFileShowsItsPropertiesAndStartsIt) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const char *oldPath = getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    const std::string bin = (root_ / "bin").string(), seen = (root_ / "seen").string();
    std::filesystem::create_directories(bin);
    qvtest::WriteFile(bin + "/xdg-open", "#!/bin/sh\n{ basename \"$1\"; cat \"$1\"; echo; ls "
                                         "\"$(dirname \"$1\")\"; } > '" +
                                             seen + ".part'\nmv '" + seen + ".part' '" + seen +
                                             "'\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    qvtest::WriteFile(src_ + "/doc.txt", "the document");
    qvtest::WriteFile(src_ + "/other.txt", "its neighbour");
    Pack("t.zip", "zip -q %s doc.txt other.txt");
    Sample("rar/sharpcompress_Rar15.rar", "r15.rar");
    struct Case {
        const char *archive, *entry;
        int button;       // 0 Esc, 1 "&Unpack and execute", 2 "Unpack &all and execute"
        std::string seen; // what the opener saw: name, content, its folder
        bool askedToWait; // "Click OK when program terminates!"
    } cases[] = {
        {"t.zip", "doc.txt", 0, "", false},
        {"t.zip", "doc.txt", 1, "doc.txt\nthe document\ndoc.txt\n", false},
        {"t.zip", "doc.txt", 2, "doc.txt\nthe document\ndoc.txt\nother.txt\n", true},
        {"r15.rar", "TECT.TXT", 1, "", false},
    };
    ShowLeft();
    for (const Case &c : cases) {
        std::filesystem::remove(seen);
        ask_.asked.clear();
        Reread();
        EnterArchive(c.archive);
        Caret(c.entry);
        std::string shownName;
        EveryPass([&shownName, button = c.button] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TDLGPACKERINFO *>(top); f && f->isVisible()) {
                    shownName = f->packed_file->text().toStdString();
                    if (button == 0)
                        QTest::keyClick(f, Qt::Key_Escape);
                    else
                        QTest::mouseClick(button == 1 ? f->id_Unpackandstart : f->Button1,
                                          Qt::LeftButton);
                    return true;
                }
            return false;
        });
        ListKey(Qt::Key_Return);
        EXPECT_EQ(shownName, c.entry) << c.archive;
        if (c.button == 0) {
            EXPECT_FALSE(std::filesystem::exists(seen));
            EXPECT_TRUE(TempCopies().empty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(seen); }, 10000))
                << c.archive;
            if (!c.seen.empty())
                EXPECT_EQ(qvtest::ReadFile(seen), c.seen) << c.archive;
            else
                EXPECT_EQ(qvtest::ReadFile(seen).substr(0, 9), std::string(c.entry) + "\n");
            // The copies go once the opener has ended.
            EXPECT_TRUE(QTest::qWaitFor([&] { return TempCopies().empty(); }, 10000));
        }
        EXPECT_EQ(Asked("Click OK when program terminates!"), c.askedToWait) << c.archive << "\n"
                                                                             << Texts();
        EXPECT_FALSE(IsArchivePanel(RightSide));
        Caret("..");
        ListKey(Qt::Key_Return);
    }
    std::string base;
    ASSERT_TRUE(ProgramToLinux(GetTempBaseDir(), base));
    EXPECT_TRUE(QTest::qWaitFor([&] { return qvtest::FilesBelow(base).empty(); }, 10000))
        << ::testing::PrintToString(qvtest::FilesBelow(base));
    setenv("PATH", savedPath.c_str(), 1);
}

// F7 in a ZIP panel makes a folder entry below the folder it shows, the
// name typed into the real input box.
TEST_F(ArchiveCommands, MakeDirInsideAZipPanel) {
    Pack("t.zip", "zip -qr %s notes.txt docs");
    TQORVANMAIN &w = ShowLeft();
    const std::string zip = (leftDir_ / "t.zip").string();
    auto listed = [&] { return qvtest::Shell("unzip -Z1 '" + zip + "' | sort | tr '\\n' ' '"); };
    EnterArchive("t.zip");
    Caret("docs");
    ListKey(Qt::Key_Return);
    // F7: the name typed into the real input box.
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    EveryPass([] {
        QLineEdit *edit = ShownInputLine();
        if (edit == nullptr)
            return false;
        QTest::keyClicks(edit, "new folder");
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    });
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F7);
    QApplication::processEvents();
    SetDialogProvider(&ask_);
    EXPECT_EQ(listed(), "docs/ docs/new folder/ docs/readme.txt notes.txt ");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return IndexOf(LeftSide, "new folder") < GetPanelItemCount(LeftSide); }, 5000));
    EXPECT_TRUE(ask_.asked.empty()) << Texts();
}

// F6 out of an archive panel moves: the selection is unpacked into the
// other panel's folder and deleted from the archive, but only what came out
// whole; a file the user kept from being overwritten stays in the archive.
TEST_F(ArchiveCommands, MoveKeyOutOfAnArchiveDeletesOnlyWhatCameOutWhole) {
    Pack("m.zip", "zip -qr %s notes.txt docs");
    Pack("m.arj", "arj a -r %s notes.txt docs");
    struct Case {
        const char *archive;
        std::string list;     // lists the archive's names afterwards
        std::string oldNotes; // an older notes.txt in the target, kept by Cancel
        std::string left;     // what the archive still holds
    } cases[] = {
        {"m.zip", "unzip -Z1 m.zip", "", "docs/"},
        {"m.zip", "unzip -Z1 m.zip", "older notes", "docs/\ndocs/readme.txt\nnotes.txt"},
        // arj removes an archive it has emptied.
        {"m.arj", "arj l m.arj 2>/dev/null | grep -c 'notes.txt\\|readme.txt'", "", "0"},
    };
    ShowLeft();
    for (const Case &c : cases) {
        // A fresh archive each time.
        std::filesystem::remove(leftDir_ / c.archive);
        Pack(c.archive, std::string(c.archive).ends_with(".zip") ? "zip -qr %s notes.txt docs"
                                                                 : "arj a -r %s notes.txt docs");
        ClearRight();
        if (!c.oldNotes.empty())
            qvtest::WriteFile((rightDir_ / "notes.txt").string(), c.oldNotes);
        ask_.asked.clear();
        Reread();
        EnterArchive(c.archive);
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "notes.txt"));
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "docs"));
        ListKey(Qt::Key_F6);
        EXPECT_EQ(qvtest::Shell("cd '" + leftDir_.string() + "' && " + c.list + " | sort"), c.left)
            << c.archive << " " << c.oldNotes << "\n"
            << Texts();
        // Cancel at the first question stops the run before the rest.
        EXPECT_EQ(qvtest::ReadFile((rightDir_ / "docs" / "readme.txt").string()),
                  c.oldNotes.empty() ? qvtest::ReadFile(src_ + "/docs/readme.txt") : "")
            << c.archive;
        EXPECT_EQ(qvtest::ReadFile((rightDir_ / "notes.txt").string()),
                  c.oldNotes.empty() ? qvtest::ReadFile(src_ + "/notes.txt") : c.oldNotes);
        Caret("..");
        ListKey(Qt::Key_Return);
    }
}

// Shift+F6 in a ZIP panel edits the caret entry's name in place: Enter
// renames it inside the archive (a folder with everything below it), Esc
// leaves the archive as it was, a name that is taken is refused with the
// archive unchanged byte for byte, and a name that climbs with ".." stays
// inside the archive. unzip lists and tests every result.
TEST_F(ArchiveCommands, ShiftF6RenamesEntriesInsideAZipPanel) {
    Pack("t.zip", "zip -qr %s notes.txt docs");
    ShowLeft();
    const std::string zip = (leftDir_ / "t.zip").string();
    auto listed = [&] { return qvtest::Shell("unzip -Z1 '" + zip + "' | sort | tr '\\n' ' '"); };
    const std::string readme = qvtest::ReadFile(src_ + "/docs/readme.txt");
    struct Case {
        const char *folder; // entered first ("" the archive's top)
        const char *caret, *typed;
        Qt::Key key;
        std::string after; // the archive's names afterwards
        const char *moved; // where readme.txt's content is now
        bool refused;      // a box tells why nothing changed
    } cases[] = {
        {"docs", "readme.txt", "renamed.txt", Qt::Key_Return, "docs/ docs/renamed.txt notes.txt ",
         "docs/renamed.txt", false},
        {"", "notes.txt", "kept.txt", Qt::Key_Escape, "docs/ docs/renamed.txt notes.txt ",
         "docs/renamed.txt", false},
        {"", "notes.txt", "docs/renamed.txt", Qt::Key_Return, "docs/ docs/renamed.txt notes.txt ",
         "docs/renamed.txt", true},
        {"", "docs", "papers", Qt::Key_Return, "notes.txt papers/ papers/renamed.txt ",
         "papers/renamed.txt", false},
        {"papers", "renamed.txt", "../../up.txt", Qt::Key_Return, "notes.txt papers/ up.txt ",
         "up.txt", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.caret) + " -> " + c.typed);
        ask_.asked.clear();
        const std::string before = qvtest::ReadFile(zip);
        // The panel on the folder of the archive (the archive's top for "").
        const std::string archive = LinuxToProgram(zip);
        ShowPanelPath(LeftSide, archive + "\\" + c.folder, int(archive.size()), false);
        ASSERT_EQ(PanelArchivePath(LeftSide).inner, c.folder);
        Caret(c.caret);
        // The edit opens over the row of the active window.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ListKey(Qt::Key_F6, Qt::ShiftModifier);
        QLineEdit *edit = InPlaceEdit();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), c.caret);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(c.typed));
        QTest::keyClick(edit, c.key);
        QApplication::processEvents();
        EXPECT_EQ(listed(), c.after) << Texts();
        EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' '" + c.moved + "'"), readme);
        int status = 0;
        qvtest::Shell("unzip -tq '" + zip + "'", &status);
        EXPECT_EQ(status, 0);
        if (c.refused || c.key == Qt::Key_Escape)
            EXPECT_EQ(qvtest::ReadFile(zip), before);
        EXPECT_EQ(!ask_.asked.empty(), c.refused) << Texts();
        // Nothing but the archive stands in its folder.
        EXPECT_EQ(qvtest::Shell("ls -A '" + leftDir_.string() + "' | tr '\\n' ' '"),
                  "a.txt b.bin sub t.zip ");
    }
}

// A rename in a ZIP panel on a full disk: the new archive cannot be
// written beside the old one, which stays byte for byte; nothing is left
// beside it.
TEST_F(ArchiveCommands, ShiftF6OnAFullDiskKeepsTheZip) {
    const std::string small = (leftDir_ / "small").string();
    std::string why;
    if (!MountSmallDisk(small, "2m", why))
        GTEST_SKIP() << "no private mounts: " << why;
    Run("head -c 1200000 /dev/urandom > '" + src_ + "/random.bin' && cd '" + src_ +
        "' && zip -q0 '" + small + "/f.zip' random.bin notes.txt");
    const std::string before = qvtest::ReadFile(small + "/f.zip");
    ShowLeft();
    Caret("small");
    ListKey(Qt::Key_Return);
    EnterArchive("f.zip");
    Caret("notes.txt");
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ListKey(Qt::Key_F6, Qt::ShiftModifier);
    QLineEdit *edit = InPlaceEdit();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "renamed.txt");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(Asked("disk may be full")) << Texts();
    EXPECT_EQ(qvtest::ReadFile(small + "/f.zip"), before);
    EXPECT_EQ(qvtest::Shell("ls -A '" + small + "' | tr '\\n' ' '"), "f.zip ");
    Caret("..");
    ListKey(Qt::Key_Return);
    ShowPanelPath(LeftSide, leftProg_, 0, true);
    ::umount2(small.c_str(), MNT_DETACH);
}

// Alt+F5 in an archive panel proposes a new archive in the other panel's
// folder for the last used packer and packs the selection there (as
// proposed, or as an ARJ typed over it); F5 onto an archive the other panel
// shows offers only that archive's type and adds to it (into the folder the
// panel shows). The source archive is only read, the work folders go, and
// unzip and arj find every result whole.
TEST_F(ArchiveCommands, CopyingBetweenArchivesGoesThroughAWorkFolder) {
    Pack("s.zip", "zip -qr %s notes.txt docs");
    Run("cd '" + src_ + "' && arj a '" + (rightDir_ / "t.arj").string() +
        "' notes.txt >/dev/null && mkdir -p sub && echo old > sub/old.txt && zip -qr '" +
        (rightDir_ / "t.zip").string() + "' sub");
    const std::string source = qvtest::ReadFile((leftDir_ / "s.zip").string());
    const std::string notes = qvtest::ReadFile(src_ + "/notes.txt");
    const std::string readme = qvtest::ReadFile(src_ + "/docs/readme.txt");
    TQORVANMAIN &w = ShowLeft();
    struct Case {
        const char *right;      // what the right panel shows: "" its folder, else an archive
        const char *rightInner; // a folder of that archive entered first
        Qt::KeyboardModifiers mods;
        const char *caret;
        std::string typed;    // over the proposal ("" Enter on it)
        std::string proposed; // what the dialog proposed, without the folder
        std::string check;    // a command run in the right folder
        std::string expected; // its output
    } cases[] = {
        {"", "", Qt::AltModifier, "docs", "", "zip:docs.zip",
         "unzip -tq docs.zip >/dev/null && unzip -p docs.zip docs/readme.txt", readme},
        {"", "", Qt::AltModifier, "notes.txt", "arj:" + (rightDir_ / "made.arj").string(),
         "zip:notes.zip", "arj t made.arj >/dev/null && 7z e -so made.arj notes.txt", notes},
        {"t.arj", "", Qt::NoModifier, "docs", "", "arj:t.arj",
         "arj t t.arj >/dev/null && 7z e -so t.arj docs/readme.txt && 7z e -so t.arj notes.txt",
         readme + notes},
        {"t.zip", "sub", Qt::NoModifier, "notes.txt", "", "zip:t.zip/sub",
         "unzip -tq t.zip >/dev/null && unzip -Z1 t.zip | sort | tr '\\n' ' ' && unzip -p t.zip "
         "sub/notes.txt",
         "sub/ sub/notes.txt sub/old.txt " + notes},
    };
    EnterArchive("s.zip");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.caret) + " into " + c.right);
        ask_.asked.clear();
        if (*c.right != 0) {
            // The right panel shows the archive (and the folder in it).
            const std::string archive = rightProg_ + "\\" + c.right;
            ShowPanelPath(RightSide, archive + "\\" + c.rightInner, int(archive.size()), false);
            ASSERT_TRUE(IsArchivePanel(RightSide));
            EXPECT_EQ(PanelArchivePath(RightSide).inner, c.rightInner);
        } else {
            ShowPanelPath(RightSide, rightProg_, 0, true);
        }
        w.ActivatePanel(LeftSide);
        Caret(c.caret);
        std::string proposed;
        AnswerPackDialog(proposed, c.typed);
        ListKey(Qt::Key_F5, c.mods);
        const std::string folder = ShownPath(rightProg_) + "/";
        EXPECT_EQ(proposed, c.proposed.substr(0, 4) + folder + c.proposed.substr(4));
        EXPECT_EQ(qvtest::Shell("cd '" + rightDir_.string() + "' && { " + c.check +
                                "; } 2>/dev/null; echo ."),
                  c.expected + ".")
            << Texts();
        EXPECT_TRUE(ask_.asked.empty()) << Texts();
        EXPECT_EQ(qvtest::ReadFile((leftDir_ / "s.zip").string()), source);
        EXPECT_TRUE(WorkFoldersGone());
        EXPECT_EQ(qvtest::Shell("ls -A '" + rightDir_.string() + "' | grep -c '^\\.qv'"), "0");
    }
}

// F5 from a ZIP panel onto an ARJ archive on a full disk, or whose packer is
// killed on the way: the ARJ archive stays byte for byte, nothing is left
// beside it and the user is told. An archive no packer writes (a .tgz) is
// refused before anything is unpacked.
TEST_F(ArchiveCommands, CopyingIntoAnArchiveThatCannotTakeItKeepsIt) {
    const std::string full = (rightDir_ / "full").string();
    std::string why;
    if (!MountSmallDisk(full, "1m", why))
        GTEST_SKIP() << "no private mounts: " << why;
    Run("head -c 3000000 /dev/urandom > '" + src_ + "/random.bin' && cd '" + src_ +
        "' && zip -q0 '" + (leftDir_ / "s.zip").string() + "' random.bin notes.txt && arj a '" +
        full + "/f.arj' notes.txt >/dev/null && arj a '" + (rightDir_ / "k.arj").string() +
        "' notes.txt >/dev/null && tar czf '" + (rightDir_ / "t.tgz").string() + "' notes.txt");
    // Fills the small disk: the archive's copy has no room beside it.
    Run("head -c $(( $(stat -f -c '%a*%S' '" + full + "') - 2048 )) /dev/zero > '" + full +
        "/fill' 2>/dev/null; true");
    const std::string killer = (root_ / "killed-arj").string();
    qvtest::WriteFile(killer, "#!/bin/sh\narj \"$@\" >/dev/null 2>&1 &\nsleep 0.2\nkill -9 $! "
                              "2>/dev/null\nkill -9 $$\n");
    ::chmod(killer.c_str(), 0755);
    struct Case {
        const char *folder, *archive; // below the right folder
        const char *packer;           // [Packer] ARJ
        const char *told;             // part of the box that tells ("" any box)
    } cases[] = {
        {"full", "f.arj", "arj", "Disk full"},
        {"", "k.arj", nullptr, ""},
        {"", "t.tgz", "arj", "Function not supported!"},
    };
    TQORVANMAIN &w = ShowLeft();
    EnterArchive("s.zip");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        ask_.asked.clear();
        ArjPackerCommand = c.packer != nullptr ? c.packer : killer;
        const std::string dir = (rightDir_ / c.folder).string();
        const std::string path = dir + "/" + c.archive;
        const std::string before = qvtest::ReadFile(path);
        const std::string beside = qvtest::Shell("ls -A '" + dir + "'");
        ShowPanelPath(RightSide, LinuxToProgram(path), int(LinuxToProgram(path).size()), false);
        ASSERT_TRUE(IsArchivePanel(RightSide));
        w.ActivatePanel(LeftSide);
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "random.bin"));
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "notes.txt"));
        std::string proposed;
        AnswerPackDialog(proposed, "");
        ListKey(Qt::Key_F5);
        EXPECT_TRUE(*c.told != 0 ? Asked(c.told) : !ask_.asked.empty()) << Texts();
        EXPECT_EQ(qvtest::ReadFile(path), before);
        EXPECT_EQ(qvtest::Shell("ls -A '" + dir + "'"), beside);
        EXPECT_TRUE(WorkFoldersGone());
        SelectPanelItem(LeftSide, false, -1);
    }
    ArjPackerCommand = "arj";
    ShowPanelPath(RightSide, rightProg_, 0, true);
    QApplication::processEvents();
    ::umount2(full.c_str(), MNT_DETACH);
}

// F4 on a file in an ARJ or LZH archive: the changed copy goes back into the
// archive through arj or lha once the editor has ended and the user agreed
// (an encrypted ARJ entry with its password asked again). A RAR archive,
// which no Debian program writes, and a packer killed on the way keep the
// archive byte for byte; the copy stays where the box says.
TEST_F(ArchiveCommands, EditedCopiesGoBackThroughThePackerOrTheArchiveStays) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string editor = (root_ / "editor.sh").string();
    qvtest::WriteFile(editor, "#!/bin/sh\necho edited >> \"$1\"\n");
    ::chmod(editor.c_str(), 0755);
    const std::string killer = (root_ / "killed-arj").string();
    qvtest::WriteFile(killer, "#!/bin/sh\narj \"$@\" >/dev/null 2>&1 &\nsleep 0.05\nkill -9 $! "
                              "2>/dev/null\nkill -9 $$\n");
    ::chmod(killer.c_str(), 0755);
    Pack("e.arj", "arj a -r %s notes.txt docs");
    Pack("e.lzh", "lha aq %s notes.txt docs");
    Pack("k.arj", "arj a -r %s notes.txt docs");
    Pack("locked.arj", "arj a -gsecret -r %s notes.txt docs");
    Run("cp -L '" + qvtest::SampleArchives() + "/rar/sharpcompress_Rar15.rar' '" +
        (leftDir_ / "r15.rar").string() + "' && chmod u+w '" + (leftDir_ / "r15.rar").string() +
        "'");
    const std::string notes = qvtest::ReadFile(src_ + "/notes.txt");
    const std::string readme = qvtest::ReadFile(src_ + "/docs/readme.txt");
    const std::string out = (root_ / "out").string(); // arj unpacks there
    struct Case {
        const char *archive, *folder, *entry;
        bool killed;
        std::string read; // prints the entry as the archive holds it afterwards
        std::string content;
        bool back;
        int passwords; // asked: to unpack the copy and to pack it back
    } cases[] = {
        {"e.arj", "", "notes.txt", false, "arj t e.arj >/dev/null && 7z e -so e.arj notes.txt",
         notes + "edited\n", true, 0},
        {"e.lzh", "docs", "readme.txt", false,
         "lha tq e.lzh >/dev/null && 7z e -so e.lzh docs/readme.txt", readme + "edited\n", true, 0},
        {"locked.arj", "", "notes.txt", false,
         "7z l -slt locked.arj | grep -A20 '^Path = notes.txt$' | grep -m1 "
         "'^Encrypted' && "
         "mkdir -p '" +
             out + "' && arj e -y -gsecret locked.arj '" + out + "/' >/dev/null && cat '" + out +
             "/notes.txt'",
         "Encrypted = +\n" + notes + "edited\n", true, 2},
        {"k.arj", "", "notes.txt", true, "", "", false, 0},
        {"r15.rar", "", "TECT.TXT", false, "", "", false, 0},
    };
    ask_.password = "secret";
    ShowLeft();
    EditorProgram = editor; // after the window read its settings
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string path = (leftDir_ / c.archive).string();
        const std::string before = qvtest::ReadFile(path);
        ArjPackerCommand = c.killed ? killer : "arj";
        ask_.asked.clear();
        // The panel on the archive's folder that holds the entry.
        const std::string archive = LinuxToProgram(path);
        ShowPanelPath(LeftSide, archive + "\\" + c.folder, int(archive.size()), false);
        ASSERT_EQ(PanelArchivePath(LeftSide).inner, c.folder);
        Caret(c.entry);
        ListKey(Qt::Key_F4);
        ASSERT_EQ(TempCopies().size(), 1u) << Texts();
        const std::string copy = TempCopyPath(*TempCopies().front());
        ASSERT_TRUE(QTest::qWaitFor([&] { return TempCopies().empty(); }, 20000)) << Texts();
        EXPECT_TRUE(Asked("has changed")) << Texts();
        if (c.back) {
            EXPECT_FALSE(PathExists(copy));
            EXPECT_EQ(qvtest::Shell("cd '" + leftDir_.string() + "' && { " + c.read +
                                    "; } 2>/dev/null; echo ."),
                      c.content + ".")
                << Texts();
            EXPECT_FALSE(Asked("cannot be packed back")) << Texts();
        } else {
            // The copy stays where the box says; the archive is the old one.
            ASSERT_TRUE(Asked("cannot be packed back")) << Texts();
            EXPECT_TRUE(Asked(ShownPath(copy))) << Texts();
            std::string linux;
            ASSERT_TRUE(ProgramToLinux(copy, linux));
            EXPECT_NE(qvtest::ReadFile(linux).find("edited\n"), std::string::npos);
            EXPECT_EQ(qvtest::ReadFile(path), before);
        }
        EXPECT_EQ(qvtest::Shell("ls -A '" + leftDir_.string() + "' | grep -c '^\\.qv'"), "0");
        int passwords = 0;
        for (const DialogRequest &r : ask_.asked)
            passwords += r.formName == "Password";
        EXPECT_EQ(passwords, c.passwords);
    }
    ArjPackerCommand = "arj";
}

// A full disk under the archive: there is no room for the changed archive
// beside it, and the old one stays as it was; the copy is kept.
TEST_F(ArchiveCommands, RepackOnAFullDiskKeepsTheOldArchive) {
    const std::string small = (leftDir_ / "small").string();
    std::string why;
    if (!MountSmallDisk(small, "256k", why))
        GTEST_SKIP() << "no private mounts: " << why;
    const std::string editor = (root_ / "editor.sh").string();
    qvtest::WriteFile(editor, "#!/bin/sh\necho edited >> \"$1\"\n");
    ::chmod(editor.c_str(), 0755);
    Run("cd '" + src_ + "' && arj a -r '" + small + "/f.arj' notes.txt docs >/dev/null");
    Run("head -c $(( $(stat -f -c '%a*%S' '" + small + "') - 2048 )) /dev/zero > '" + small +
        "/fill' 2>/dev/null; true");
    const std::string before = qvtest::ReadFile(small + "/f.arj");
    ShowLeft();
    EditorProgram = editor; // after the window read its settings
    Caret("small");
    ListKey(Qt::Key_Return);
    EnterArchive("f.arj");
    Caret("notes.txt");
    ListKey(Qt::Key_F4);
    ASSERT_EQ(TempCopies().size(), 1u) << Texts();
    const std::string copy = TempCopyPath(*TempCopies().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Asked("cannot be packed back"); }, 20000)) << Texts();
    EXPECT_EQ(qvtest::ReadFile(small + "/f.arj"), before);
    EXPECT_EQ(qvtest::Shell("ls -A '" + small + "' | tr '\\n' ' '"), "f.arj fill ");
    EXPECT_TRUE(PathExists(copy));
    Caret("..");
    ListKey(Qt::Key_Return);
    ShowPanelPath(LeftSide, leftProg_, 0, true);
    ::umount2(small.c_str(), MNT_DETACH);
}

// An entry of a password ZIP edited with F4: the password typed into the
// real box to unpack it, the real question answered with Y, the password
// typed again, and the changed entry goes back encrypted (unzip needs the
// password to read it).
TEST_F(ArchiveCommands, AnEditedEntryOfAPasswordZipGoesBackEncrypted) {
    const std::string editor = (root_ / "editor.sh").string();
    qvtest::WriteFile(editor, "#!/bin/sh\necho edited >> \"$1\"\n");
    ::chmod(editor.c_str(), 0755);
    Pack("p.zip", "zip -q -P secret -r %s notes.txt docs");
    const std::string zip = (leftDir_ / "p.zip").string();
    TQORVANMAIN &w = ShowLeft();
    EditorProgram = editor; // after the window read its settings
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    int passwordsTyped = 0;
    std::vector<std::string> boxes;
    QTimer answer;
    answer.setInterval(0);
    QPointer<QMessageBox> last;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QLineEdit *edit = ShownInputLine(); edit != nullptr && edit->text().isEmpty()) {
            QTest::keyClicks(edit, "secret");
            QTest::keyClick(edit, Qt::Key_Return);
            ++passwordsTyped;
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && box != last) {
            last = box;
            boxes.push_back(box->text().toStdString());
            QTest::keyClick(box, Qt::Key_Y);
        }
    });
    answer.start();
    EnterArchive("p.zip");
    Caret("notes.txt");
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F4);
    ASSERT_TRUE(QTest::qWaitFor([] { return TempCopies().empty(); }, 20000));
    answer.stop();
    SetDialogProvider(&ask_);
    EXPECT_EQ(passwordsTyped, 2);
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("has changed"), std::string::npos) << boxes[0];
    int status = 0;
    qvtest::Shell("unzip -P secret -tq '" + zip + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(qvtest::Shell("unzip -P secret -p '" + zip + "' notes.txt; echo ."),
              qvtest::ReadFile(src_ + "/notes.txt") + "edited\n.");
    EXPECT_EQ(qvtest::Shell("unzip -P wrong -p '" + zip + "' notes.txt 2>/dev/null"), "");
    Caret("..");
    ListKey(Qt::Key_Return);
}

// Entries dropped onto an archive's row in the other panel go into that
// archive through the pack dialog (only its type offered): files of a
// folder panel are packed in, entries of an archive panel are copied
// between the archives. The source archive is only read.
TEST_F(ArchiveCommands, DropsOntoAnArchiveRowPackIntoIt) {
    Pack("s.zip", "zip -qr %s notes.txt docs");
    Run("cd '" + src_ + "' && arj a '" + (rightDir_ / "t.arj").string() + "' notes.txt >/dev/null");
    const std::string source = qvtest::ReadFile((leftDir_ / "s.zip").string());
    TQORVANMAIN &w = ShowLeft();
    auto dropOnRow = [&](const std::vector<std::string> &names, const std::string &row) {
        std::unique_ptr<QMimeData> data(MakePanelDragData(LeftSide, names));
        TMyListBox *list = w.P[RightSide].list;
        const QModelIndex index = list->model()->index(IndexOf(RightSide, row), 0);
        const QPoint at = list->viewport()->mapTo(&w, list->visualRect(index).center());
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        ASSERT_TRUE(drop.isAccepted());
    };
    const std::string arj = (rightDir_ / "t.arj").string();
    auto holds = [&](const std::string &entry) {
        return qvtest::Shell("arj t '" + arj + "' >/dev/null 2>&1 && 7z e -so '" + arj + "' '" +
                             entry + "' 2>/dev/null; echo .");
    };
    // From the folder panel: a.txt packed into t.arj.
    std::string proposed;
    AnswerPackDialog(proposed, "");
    dropOnRow({"a.txt"}, "t.arj");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !proposed.empty(); }, 10000)) << Texts();
    EXPECT_EQ(proposed, "arj:" + arj + "/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return holds("a.txt") == "hello."; }, 10000)) << Texts();
    // From the archive panel: the docs folder of s.zip into t.arj.
    EnterArchive("s.zip");
    proposed.clear();
    AnswerPackDialog(proposed, "");
    dropOnRow({"docs"}, "t.arj");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !proposed.empty(); }, 10000)) << Texts();
    EXPECT_EQ(proposed, "arj:" + arj);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return holds("docs/readme.txt") == qvtest::ReadFile(src_ + "/docs/readme.txt") + ".";
        },
        10000))
        << Texts();
    EXPECT_TRUE(holds("notes.txt") == qvtest::ReadFile(src_ + "/notes.txt") + ".");
    EXPECT_EQ(qvtest::ReadFile((leftDir_ / "s.zip").string()), source);
    EXPECT_TRUE(WorkFoldersGone());
    EXPECT_TRUE(ask_.asked.empty()) << Texts();
}

// A Start menu entry "ZIPFROMLIST archive" with a list of the selected
// names packs them (folders with everything below them) into the archive,
// run by its key; a second run replaces the entries without asking. The
// list file goes afterwards.
TEST_F(ArchiveCommands, ZipFromListPacksTheListedFiles) {
    qvtest::WriteFile((leftDir_ / "sub" / "inner.txt").string(), "inside");
    const std::string zip = (rightDir_ / "from list.zip").string();
    Run("crudini --set '" + Ini() + "' user menu1 '&Pack list' && crudini --set '" + Ini() +
        "' user cmd1 'ZIPFROMLIST \"" + zip + "\"' && crudini --set '" + Ini() +
        "' user param1 '%F' && crudini --set '" + Ini() + "' user key1 1");
    TQORVANMAIN &w = ShowLeft();
    for (const char *content : {"hello", "changed"}) {
        SCOPED_TRACE(content);
        qvtest::WriteFile((leftDir_ / "a.txt").string(), content);
        Reread(); // the refresh the last run asked for, before the selection
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "a.txt"));
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "sub"));
        ASSERT_EQ(Selected(LeftSide).size(), 2u);
        // The key of a menu entry reaches the active window.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.P[LeftSide].list, Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier);
        QApplication::processEvents();
        int status = 0;
        qvtest::Shell("unzip -tq '" + zip + "'", &status);
        EXPECT_EQ(status, 0) << Texts();
        EXPECT_EQ(qvtest::Shell("unzip -Z1 '" + zip + "' | sort | tr '\\n' ' '"),
                  "a.txt sub/ sub/inner.txt ");
        EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' a.txt"), content);
        EXPECT_TRUE(ask_.asked.empty()) << Texts();
        EXPECT_TRUE(WorkFoldersGone());
        SelectPanelItem(LeftSide, false, -1);
    }
}

// The pack dialog's "&Configure" button opens the configuration notebook on
// the page of the chosen packer: the ZIP packer's page while ZIP is chosen,
// the packers' page once ARJ is clicked. Esc in the notebook returns to the
// pack dialog, and Esc there packs nothing.
TEST_F(ArchiveCommands, PackDialogConfigureOpensThePackerPage) {
    InstallEditorHooks(); // as the program's start does
    TQORVANMAIN &w = ShowLeft();
    std::vector<std::string> seen; // the notebook's pages, the prefix after the ARJ click
    int clicks = 0;
    // A click that opens a modal window waits in it; it is made from a pass
    // of its own so that this one goes on answering.
    auto clickLater = [](QAbstractButton *b) {
        QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
    };
    EveryPass([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *nb = qobject_cast<TDLGCONFIGALL *>(top); nb && nb->isVisible()) {
                seen.push_back(nb->Notebook->tabText(nb->Notebook->currentIndex()).toStdString());
                QTest::mouseClick(nb->Cancel, Qt::LeftButton);
                return false;
            }
        TDLGZIP *f = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *z = qobject_cast<TDLGZIP *>(top); z && z->isVisible())
                f = z;
        if (f == nullptr)
            return false;
        if (!f->ConfigNow->isVisible() || seen.size() == 3) {
            QTest::keyClick(f->ZipText, Qt::Key_Escape);
            return true;
        }
        if (clicks == 0) {
            ++clicks;
            clickLater(f->ConfigNow);
        } else if (clicks == 1 && seen.size() == 1) {
            ++clicks;
            QTest::mouseClick(f->zip_ARJ, Qt::LeftButton);
            seen.push_back(f->ZipText->text().toStdString().substr(0, 4));
            clickLater(f->ConfigNow);
        }
        return false;
    });
    Caret("a.txt");
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F5, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"Zip packer", "arj:", "Packer"}));
    EXPECT_EQ(qvtest::Shell("ls -A '" + rightDir_.string() + "' | tr '\\n' ' '"), "c.doc ");
    RemoveEditorHooks();
}

} // namespace

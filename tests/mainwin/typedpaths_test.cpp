// Paths typed into the window's inputs as a Linux user types them: relative
// and absolute Linux paths (with ".", ".." and "~"), and the program's own
// form, each relative to the panel's folder. Every row goes through the real
// key and dialog: F7, the command line's cd and md, F5 and F6 targets,
// Shift+F6 in place, the unpack target and Find Files' start folder. A
// failure says what failed and the system's reason.
#include "windowfixture.h"

#include "archive/builtinreaders.h"
#include "archive/ui/packdlg.h"
#include "archive/ui/unpackdlg.h"
#include "fileops/opshelpers.h"
#include "fileops/ui/findwin.h"
#include "fileops/ui/splitcmds.h"
#include "mainwin/cmdnumbers.h"
#include "panel/panelread.h"
#include "platform/core/locations.h"
#include "shared/widgets/inedit.h"
#include "shared/widgets/stdtreed.h"
#include "testutil/mounts.h"
#include "testutil/sandbox.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>

#include <cstdlib>
#include <span>
#include <sys/mount.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TypedRow;

class TypedPaths : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterBuiltinArchiveReaders();
        home_ = root_ / "home";
        fs::create_directories(home_);
        const char *old = std::getenv("HOME");
        oldHome_ = old ? old : "";
        hadHome_ = old != nullptr;
        setenv("HOME", home_.c_str(), 1);
        ResetLocationsForTests();
    }
    void TearDown() override {
        UnregisterBuiltinArchiveReaders();
        if (hadHome_)
            setenv("HOME", oldHome_.c_str(), 1);
        else
            unsetenv("HOME");
        MainWindowTest::TearDown();
    }

    // A fresh folder for one row: a.txt, gamma/inner, t.zip (holding
    // one.txt), shown in the left panel with the caret on `caret`.
    fs::path RowFolder(int row) {
        const fs::path dir = root_ / "rows" / std::to_string(row);
        fs::create_directories(dir / "gamma" / "inner");
        std::ofstream(dir / "a.txt") << "hello";
        std::ofstream(root_ / "one.txt") << "one";
        int status = 0;
        qvtest::Shell("cd '" + root_.string() + "' && zip -q '" + (dir / "t.zip").string() +
                          "' one.txt",
                      &status);
        EXPECT_EQ(status, 0);
        return dir;
    }
    void ShowLeftIn(const fs::path &dir, const std::string &caret) {
        window_->ActivatePanel(LeftSide);
        ShowPanelPath(LeftSide, LinuxToProgram(dir.string()), 0, false);
        window_->SyncPanel(LeftSide);
        const int index = IndexOf(LeftSide, caret);
        ASSERT_LT(index, GetPanelItemCount(LeftSide)) << caret;
        SetPanelCaret(LeftSide, index);
        window_->SyncPanel(LeftSide);
        // A progress window of the row before may have taken the activation.
        QApplication::setActiveWindow(window_.get());
        window_->P[LeftSide].list->setFocus();
        QApplication::processEvents();
    }

    // Types `text` over the whole field and presses Enter, once a dialog of
    // type D shows with that field.
    template <class D>
    void TypeIntoDialog(std::function<QWidget *(D *)> field, const std::string &text, bool &shown) {
        EveryPass([field, text, &shown] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<D *>(top); d && d->isVisible()) {
                    QWidget *f = field(d);
                    if (f == nullptr)
                        return false;
                    shown = true;
                    f->setFocus();
                    if (auto *e = qobject_cast<QLineEdit *>(f))
                        e->selectAll();
                    QTest::keyClicks(f, QString::fromStdString(text));
                    QTest::keyClick(f, Qt::Key_Return);
                    return true;
                }
            return false;
        });
    }
    // The field of an input box: the one that proposes a path, else the first.
    static QWidget *FirstLine(QDialog *d) {
        const auto edits = d->findChildren<QLineEdit *>();
        for (QLineEdit *e : edits)
            if (e->text().contains(QLatin1Char('/')))
                return e;
        return edits.isEmpty() ? nullptr : edits.front();
    }

    // The text of the last message or question box the window gave, or "".
    std::string LastMessage() const {
        for (auto it = dialogs_.asked.rbegin(); it != dialogs_.asked.rend(); ++it)
            if (it->kind == DialogKind::MessageBox || it->kind == DialogKind::ButtonBox)
                return it->text;
        return {};
    }

    // Runs each row through its key and dialog in a fresh folder, after
    // `prepare` (when given) has seen that folder.
    void RunRows(std::span<const TypedRow> rows,
                 const std::function<void(const fs::path &)> &prepare);

    fs::path home_;
    std::vector<std::string> askedInputs_; // what input boxes proposed
    int rowSerial_ = 0;                    // counts the rows run
    std::string foundPaths_;               // Find Files' results, one a line
    std::string oldHome_;
    bool hadHome_ = false;
};

// The field, what is typed, the panel's folder (below the row's folder),
// and the Linux path that results (below the row's folder; "~" for the home
// folder) or the words the message must hold ("@" stands for the row's
// folder; a row with a result and a message succeeds with that message).
struct TypedRow {
    const char *field;
    const char *typed;
    const char *panel;
    const char *result; // empty: the row fails
    const char *message;
};

// Every text the window showed, with the form of a path in it: a message
// must name a local path as the user reads it, never as "c:\...".
void ExpectOnlyLinuxPaths(const std::vector<DialogRequest> &asked) {
    for (const DialogRequest &r : asked)
        for (const std::string &text : {r.text, r.caption, r.input})
            EXPECT_EQ(text.find(":\\"), std::string::npos) << text;
}

std::string WithRowFolder(std::string text, const std::filesystem::path &base) {
    const size_t at = text.find('@');
    return at == std::string::npos ? text : text.replace(at, 1, base.string());
}

const TypedRow kRows[] = {
    {"F7", "n1/n2/n3", "", "n1/n2/n3", ""},
    {"F7", "n1\\n2", "", "n1/n2", ""},
    {"F7", "./p/../q", "", "q", ""},
    {"F7", "../up", "gamma", "up", ""},
    {"F7", "~/fromhome", "", "~/fromhome", ""},
    {"F7", "@/abs/x", "", "abs/x", ""},
    {"F7", "a.txt/sub", "", "", "File exists"},
    {"F7", "bad\\name/x", "", "", "backslash"},
    {"md", "p/q", "", "p/q", ""},
    {"md", "../side", "gamma", "side", ""},
    {"md", "a.txt/x", "", "", "File exists"},
    {"cd", "gamma/inner", "", "gamma/inner", ""},
    {"cd", "../..", "gamma/inner", ".", ""},
    {"cd", "~", "", "~", ""},
    {"cd", "@/gamma", "", "gamma", ""},
    {"cd", "nothere/x", "", "", "No such file or directory"},
    {"cd", "a.txt", "", "", "not a folder"},
    {"F5", "gamma/out_copy.txt", "", "gamma/out_copy.txt", ""},
    {"F5", "gamma/inner/", "", "gamma/inner/a.txt", ""},
    {"F5", "../c.txt", "gamma", "c.txt", ""},
    {"F5", "~/h.txt", "", "~/h.txt", ""},
    {"F5", "@/gamma/abs.txt", "", "gamma/abs.txt", ""},
    {"F5", "gamma\\pf.txt", "", "gamma/pf.txt", ""},
    {"F5", "nothere/x.txt", "", "", "No such file or directory"},
    {"F6", "gamma/moved.txt", "", "gamma/moved.txt", ""},
    {"Shift+F6", "gamma/moved.txt", "", "gamma/moved.txt", ""},
    {"Shift+F6", "../up.txt", "gamma", "up.txt", ""},
    {"Shift+F6", "nothere/x.txt", "", "", "No such file or directory"},
    {"Alt+F9", "gamma/un", "", "gamma/un/one.txt", ""},
    {"Alt+F9", "../un2", "gamma", "un2/one.txt", ""},
    {"Alt+F7", "gamma/..", "", "a.txt", ""},
    {"Alt+F7", "nothere", "", "", "No such file or directory"},
    {"Alt+F5", "zip:gamma/p.zip", "", "gamma/p.zip", ""},
    {"Alt+F5", "zip:../up.zip", "gamma", "up.zip", ""},
    {"Alt+F5", "zip:~/h.zip", "", "~/h.zip", ""},
    {"Alt+F5", "zip:@/gamma/abs.zip", "", "gamma/abs.zip", ""},
    {"Alt+F5", "zip:gamma\\pf.zip", "", "gamma/pf.zip", ""},
    {"Alt+F5", "zip:nothere/x.zip", "", "", "@/nothere"},
    // Without a packer the pack dialog copies.
    {"Alt+F5", "gamma/plain.txt", "", "gamma/plain.txt", ""},
    {"Alt+F5", "../up.txt", "gamma", "up.txt", ""},
    {"split", "gamma", "", "gamma/a.001", "Split of @/a.txt succeeded!"},
    {"split", "../sp", "gamma", "", "@/sp"},
};

void TypedPaths::RunRows(std::span<const TypedRow> rows,
                         const std::function<void(const fs::path &)> &prepare) {
    int rowNumber = 0;
    for (const TypedRow &row : rows) {
        const fs::path base = RowFolder(rowNumber++);
        ++rowSerial_;
        if (prepare)
            prepare(base);
        const std::string field = row.field;
        const std::string typed = WithRowFolder(row.typed, base);
        const bool archiveRow = field == "Alt+F9";
        const std::string expectedMessage = WithRowFolder(row.message, base);
        const std::string tag = field + " \"" + typed + "\" in " + row.panel;
        SCOPED_TRACE(tag);
        // The source (a.txt, or the archive t.zip) lies in the panel's folder.
        const fs::path folder = row.panel[0] ? base / row.panel : base;
        if (row.panel[0] && !archiveRow)
            std::ofstream(folder / "a.txt") << "hello";
        else if (row.panel[0])
            fs::copy_file(base / "t.zip", folder / "t.zip");
        ShowLeftIn(folder, archiveRow ? "t.zip" : "a.txt");
        const size_t messagesBefore = dialogs_.asked.size();
        bool shown = true;
        if (field == "F7" || field == "F5" || field == "F6") {
            shown = false;
            TypeIntoDialog<QDialog>(FirstLine, typed, shown);
            Key(field == "F7" ? Qt::Key_F7 : field == "F5" ? Qt::Key_F5 : Qt::Key_F6);
        } else if (field == "md" || field == "cd") {
            for (char c : field + " " + typed)
                QTest::keyClicks(Focus(), QString(QChar(c)));
            Key(Qt::Key_Return);
        } else if (field == "Shift+F6") {
            Key(Qt::Key_F6, Qt::ShiftModifier);
            ASSERT_TRUE(window_->InPlaceEdit && window_->InPlaceEdit->isVisible());
            window_->InPlaceEdit->selectAll();
            QTest::keyClicks(window_->InPlaceEdit, QString::fromStdString(typed));
            Key(Qt::Key_Return);
        } else if (field == "Alt+F9") {
            shown = false;
            TypeIntoDialog<TDLGUNZIPALL>([](TDLGUNZIPALL *d) -> QWidget * { return d->UnzipText; },
                                         typed, shown);
            Key(Qt::Key_F9, Qt::AltModifier);
        } else if (field == "Alt+F5") {
            shown = false;
            TypeIntoDialog<TDLGZIP>([](TDLGZIP *d) -> QWidget * { return d->ZipText; }, typed,
                                    shown);
            Key(Qt::Key_F5, Qt::AltModifier);
        } else if (field == "split") {
            shown = false;
            TypeIntoDialog<TSplitEditBox>([](TSplitEditBox *d) -> QWidget * { return d->Edit1; },
                                          typed, shown);
            // A question for another place is left with Esc; what it
            // proposed is kept.
            EveryPass([this, serial = rowSerial_] {
                if (serial != rowSerial_)
                    return true; // the row is over
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<TSTDTREEDLG *>(top); d && d->isVisible()) {
                        askedInputs_.push_back(d->InputLine->text().toStdString());
                        QTest::keyClick(d->InputLine, Qt::Key_Escape);
                        return true;
                    }
                return false;
            });
            // Files -> Split File, as the menu gives it.
            window_->ExecuteCommand(cm_SplitFile, 0);
        } else if (field == "Alt+F7") {
            shown = false;
            EveryPass([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *f = dynamic_cast<TFindFile *>(w); f && f->isVisible()) {
                        shown = true;
                        QApplication::setActiveWindow(f);
                        f->SearchName->setFocus();
                        f->SearchName->lineEdit()->selectAll();
                        QTest::keyClicks(f->SearchName->lineEdit(), "a.txt");
                        f->SearchIn->setFocus();
                        f->SearchIn->lineEdit()->selectAll();
                        QTest::keyClicks(f->SearchIn->lineEdit(), QString::fromStdString(typed));
                        QTest::keyClick(f->SearchIn->lineEdit(), Qt::Key_Return);
                        // The search ran inside the key; its results are there.
                        std::string paths;
                        for (const FoundFile &r : f->Results)
                            paths += r.path + "\n";
                        foundPaths_ = paths;
                        QTest::keyClick(f, Qt::Key_Escape);
                        return true;
                    }
                return false;
            });
            Key(Qt::Key_F7, Qt::AltModifier);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 30000)) << "no dialog came: " <<
            [] {
                std::string tops;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        tops += std::string(w->metaObject()->className()) + " ";
                return tops;
            }() << " focus " << (Focus() ? Focus()->metaObject()->className() : "none")
                                                                   << " last message "
                                                                   << LastMessage();
        // The command has run when the window takes keys again.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window_->isEnabled() && QApplication::activeModalWidget() == nullptr &&
                       OperationWindow == HWND(0);
            },
            30000));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();

        const std::string message = dialogs_.asked.size() > messagesBefore ? LastMessage() : "";
        if (row.result[0] == '\0') {
            EXPECT_NE(message.find(expectedMessage), std::string::npos) << message;
            continue;
        }
        EXPECT_EQ(message, expectedMessage);
        std::string expected = row.result;
        const fs::path want = expected == "~"              ? home_
                              : expected.starts_with("~/") ? home_ / expected.substr(2)
                                                           : base / expected;
        if (field == "cd") {
            std::string path = Panels[LeftSide].path;
            if (path.size() > 3 && path.back() == '\\')
                path.pop_back();
            EXPECT_EQ(path, LinuxToProgram(fs::weakly_canonical(want).string()));
        } else if (field == "Alt+F7") {
            EXPECT_NE(foundPaths_.find(LinuxToProgram((base / "a.txt").string())),
                      std::string::npos)
                << foundPaths_;
        } else {
            EXPECT_TRUE(fs::exists(want)) << want;
        }
    }
    ExpectOnlyLinuxPaths(dialogs_.asked);
    for (const std::string &input : askedInputs_)
        EXPECT_EQ(input.find(":\\"), std::string::npos) << input;
}

TEST_F(TypedPaths, EveryInputTakesLinuxAndProgramPaths) {
    ShowLeft();
    RunRows(kRows, {});
}

// Targets in a folder the system refuses to write (a read-only mount in a
// private mount namespace): each command says what failed with the system's
// reason, and nothing appears there.
const TypedRow kReadOnlyRows[] = {
    {"F7", "ro/n1", "", "", "Read-only file system"},
    {"md", "ro/n2", "", "", "Read-only file system"},
    {"F5", "ro/c.txt", "", "", "@/ro"},
    {"F6", "ro/m.txt", "", "", "@/ro"},
    // A bind mount is another mount: the rename says so.
    {"Shift+F6", "ro/s.txt", "", "", "@/ro/s.txt"},
    {"Alt+F9", "ro/un", "", "", "@/ro"},
    {"Alt+F5", "zip:ro/p.zip", "", "", "@/ro"},
    {"Alt+F5", "ro/c.txt", "", "", "@/ro"},
    // The split asks for another place (answered with Esc).
    {"split", "ro", "", "", "Split aborted!"},
};

TEST_F(TypedPaths, ReadOnlyTargetsNameTheSystemsReason) {
    std::string why;
    if (!qvtest::UsePrivateMounts(&why))
        GTEST_SKIP() << "no private mount namespace: " << why;
    std::vector<fs::path> mounted;
    ShowLeft();
    askedInputs_.clear();
    RunRows(kReadOnlyRows, [&mounted](const fs::path &base) {
        const fs::path ro = base / "ro";
        fs::create_directories(ro);
        std::ofstream(ro / "kept.txt") << "kept";
        ASSERT_EQ(::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr), 0);
        mounted.push_back(ro);
        ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
                  0);
    });
    for (const fs::path &ro : mounted) {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(ro))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"kept.txt"}) << ro;
        EXPECT_EQ(::umount2(ro.c_str(), MNT_DETACH), 0) << ro;
        EXPECT_TRUE(fs::exists(ro.parent_path() / "a.txt")) << ro; // a move left its source
    }
}

// Folders this user may not enter or write (run as an unprivileged user: the
// test runs itself again under setpriv as nobody, where permission bits
// count): each command names what failed with the system's reason.
const TypedRow kDeniedRows[] = {
    {"cd", "locked", "", "", "Permission denied"},
    {"cd", "locked/inner", "", "", "Permission denied"},
    {"F7", "sealed/n1", "", "", "Permission denied"},
    {"md", "sealed/n2", "", "", "Permission denied"},
    {"F5", "sealed/c.txt", "", "", "@/sealed"},
    {"F6", "sealed/m.txt", "", "", "@/sealed"},
    {"Shift+F6", "sealed/s.txt", "", "", "Permission denied"},
    {"Alt+F9", "sealed/un", "", "", "@/sealed"},
    {"Alt+F5", "zip:sealed/p.zip", "", "", "@/sealed"},
    {"Alt+F5", "sealed/c.txt", "", "", "@/sealed"},
};

TEST_F(TypedPaths, DeniedFoldersNameTheSystemsReason) {
    if (std::getenv("QV_TYPEDPATHS_UNPRIVILEGED") == nullptr) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to start the unprivileged run";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_TYPEDPATHS_UNPRIVILEGED", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                QCoreApplication::applicationFilePath(),
                                "--gtest_filter=TypedPaths.DeniedFoldersNameTheSystemsReason"});
        ASSERT_TRUE(child.waitForFinished(300000));
        const std::string out = child.readAll().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        return;
    }
    ASSERT_NE(::geteuid(), 0u) << "the rows must not run as root";
    std::vector<fs::path> closed;
    ShowLeft();
    RunRows(kDeniedRows, [&closed](const fs::path &base) {
        fs::create_directories(base / "locked" / "inner");
        fs::create_directories(base / "sealed");
        fs::permissions(base / "locked", fs::perms::none);
        fs::permissions(base / "sealed", fs::perms::owner_read | fs::perms::owner_exec);
        closed.push_back(base);
    });
    for (const fs::path &base : closed) {
        EXPECT_TRUE(fs::is_empty(base / "sealed")) << base;
        EXPECT_TRUE(fs::exists(base / "a.txt")) << base; // a move left its source
        // Open again, so the test's folder can be removed.
        fs::permissions(base / "locked", fs::perms::owner_all);
        fs::permissions(base / "sealed", fs::perms::owner_all);
    }
}

} // namespace

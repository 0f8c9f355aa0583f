// The viewer's settings dialog and font choice through their real windows,
// pages shown as text with links that are clicked, sound played from a file
// sox made, and what the quick view asks of the viewer: its N and P keys and
// the summary of a folder.
#include "viewer/ui/lister.h"
#include "viewer/ui/lstcnf.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/ui/qtdialogs.h"
#include "viewer/viewersettings.h"

#include "shared/widgets/testutil.h"
#include "testutil/settingsfiles.h"
#include "viewer/ui/listertestutil.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace listerextras {

// Notes every question and answers it with OK (No for yes/no questions).
class NotedQuestions : public DialogProvider {
  public:
    // Caption and text are joined with "|" so that a test can compare both in one string. The low
    // four bits of the flags select the set of buttons. A yes/no question gets No, so nothing it
    // offers is carried out.
    int Ask(DialogRequest &req) override {
        asked.push_back(req.caption + "|" + req.text);
        return (req.flags & 0xF) == MB_YESNO ? IDNO : IDOK;
    }
    // Grows for as long as the fixture lives; a test that counts the questions of one step clears
    // it first.
    std::vector<std::string> asked;
};

// Each test gets its own folder of files below `root`, a dialog provider that opens no box, and
// the viewer's global state set back to its defaults. Viewers are opened on that folder and driven
// by clicks and keys sent to their scroll area.
class ListerExtras : public qvtest::SettingsFilesTest {
  protected:
    // The application must exist before any widget, and the base class must run before `root` is
    // used for `dir_`. The wrap setting and the quick view hooks are globals that outlive a test,
    // so they are reset here.
    void SetUp() override {
        listertest::App();
        SettingsFilesTest::SetUp();
        ListerSharedWrap.reset();
        ListerQuickView = ListerQuickViewHooks();
        dir_ = root + "/files";
        ::mkdir(dir_.c_str(), 0700);
        SetDialogProvider(&questions_);
        // getenv gives null for a variable that is not set, and a std::string must not be built
        // from null.
        const char *path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
    }
    // The viewers go first, while the hooks and the dialog provider they may call are still set.
    // The hooks are cleared because those set by a test refer to its local variables.
    void TearDown() override {
        listertest::DeleteViewers();
        ListerQuickView = ListerQuickViewHooks();
        ::setenv("PATH", oldPath_.c_str(), 1);
        // The provider is a member of this fixture, so the global pointer to it has to be dropped
        // before the fixture is destroyed.
        SetDialogProvider(nullptr);
        SettingsFilesTest::TearDown();
    }
    // Opens one viewer on a list of names inside `dir_`. The folder is passed in the program's own
    // path form. The result can be null, which callers check with ASSERT_NE.
    TLister *Open(std::vector<std::string> names) {
        HWND h = OpenLister(0, ListerFileList{LinuxToProgram(dir_), std::move(names), false});
        TLister *l = ListerOfHandle(h);
        if (l != nullptr) {
            // A fixed size keeps the number of visible rows alike from test to test; the short
            // wait lets the resize be handled before rows are read or points are worked out.
            l->resize(800, 500);
            QTest::qWait(20);
        }
        return l;
    }
    // The name may hold a folder, as in "sub/a.txt", but that folder must have been made before.
    std::string Write(const std::string &name, const std::string &text) {
        qvtest::WriteFile(dir_ + "/" + name, text);
        return name;
    }
    // A program on PATH that notes its arguments in `noteFile`.
    void FakeProgram(const std::string &name, const std::string &noteFile) {
        // The script writes one argument a line and overwrites the note, so the note holds the
        // last call only. Its folder goes in front of the old PATH, so it is found before an
        // installed program of the same name; TearDown puts PATH back.
        const std::string bin = root + "/bin";
        ::mkdir(bin.c_str(), 0700);
        qvtest::WriteFile(bin + "/" + name,
                          "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + noteFile + "'\n");
        ::chmod((bin + "/" + name).c_str(), 0700);
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    }
    // Mouse events have to go to the viewport of the scroll area, while PressKey sends keys to the
    // scroll area itself.
    static QWidget *Viewport(TLister *l) {
        return l->findChild<QAbstractScrollArea *>()->viewport();
    }
    // The middle of `text` where a row shows it; (-1, -1) when no row does.
    static QPoint PointOf(TLister *l, const QString &text) {
        // Only rows now on screen are searched, so a page must be scrolled to the text first. The
        // point is worked out from the font as the viewer lays out its rows: in "Intro {to b}
        // {web}" the text "web" starts at column 14, so x is the margin, the width of 14
        // characters and half the width of "web".
        const QStringList rows = l->VisibleRows();
        const QFontMetrics m(Viewport(l)->font());
        const int lineHeight = m.height() + m.leading();
        for (int r = 0; r < rows.size(); ++r) {
            // The first match in the topmost row wins, so a text to be clicked must not occur
            // earlier on the screen.
            const int col = int(rows[r].indexOf(text));
            if (col < 0)
                continue;
            const int origin = std::max(1, m.averageCharWidth()); // one column of margin
            const int x =
                origin + m.horizontalAdvance(rows[r].left(col)) + m.horizontalAdvance(text) / 2;
            return {x, r * lineHeight + lineHeight / 2};
        }
        // This marks the test as failed but does not end it; the caller goes on with (-1, -1).
        ADD_FAILURE() << "no row shows " << text.toStdString();
        return {-1, -1};
    }
    static void Click(TLister *l, const QString &text) {
        QTest::mouseClick(Viewport(l), Qt::LeftButton, Qt::NoModifier, PointOf(l, text));
        QTest::qWait(250); // past the double-click time of the next click
    }
    static void PressKey(TLister *l, int key) {
        QTest::keyClick(l->findChild<QAbstractScrollArea *>(), Qt::Key(key));
    }
    // `dir_` is a Linux path; it goes through LinuxToProgram wherever the viewer is given a folder
    // or its current name is compared.
    std::string dir_, oldPath_;
    NotedQuestions questions_;
};

// Gives "a 0<br>", "a 1<br>" and so on for the word "a". The pages use it to push an anchor below
// the first screen, so that reaching it needs scrolling.
std::string PageLines(int count, const char *word) {
    std::string t;
    for (int i = 0; i < count; ++i)
        t += std::string(word) + " " + std::to_string(i) + "<br>\n";
    return t;
}

// ---- The settings dialog ----

TEST_F(ListerExtras, ConfigureShowsTheSectionAndWritesWhatWasTyped) {
    WriteMain("[Lister]\nStartup=18\nFont1=DejaVu Sans Mono,-13\ntextwidth=60\n");
    Write("a.txt", "one two three\r\nfour\r\nfive\r\n");
    TLister *l = Open({"a.txt"});
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->MenuAction("OptionsConfigure"), nullptr);
    // Proves that the dialog came up. Without it the checks inside the handler could be skipped
    // unnoticed.
    bool shown = false;
    // The handler is set up before the menu action is triggered, because trigger() comes back only
    // after the dialog has closed.
    WhenActive<TLISTCONF>([&](TLISTCONF *d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Configure Lister");
        // 0x12: binary with the ANSI font.
        EXPECT_TRUE(d->id_DisplayAtStartup[1]->isChecked());
        EXPECT_TRUE(d->id_FontAtStartup[0]->isChecked());
        // Font1 is in the section, so its Default box is off and the button shows the font. Font2
        // is missing, which gives a ticked Default and "..." on the button.
        EXPECT_FALSE(d->id_AnsiDefault->isChecked());
        EXPECT_EQ(d->id_AnsiButton->text(), "DejaVu Sans Mono,-13");
        EXPECT_TRUE(d->id_AsciiDefault->isChecked());
        EXPECT_EQ(d->id_AsciiButton->text(), "...");
        EXPECT_EQ(d->id_TextWidth->text(), "60");
        // The section has no key for this or for the fields below, so these are the values the
        // dialog falls back to.
        EXPECT_EQ(d->id_BinaryWidth->text(), "75");
        EXPECT_EQ(d->id_SearchFromTop->text(), "3");
        EXPECT_TRUE(d->id_HTMLasText->isChecked());
        EXPECT_FALSE(d->id_iview->isChecked());
        // The path and its button follow the check box of the outside viewer: disabled while it is
        // off, enabled once it is on.
        EXPECT_FALSE(d->id_iviewpath->isEnabled());
        EXPECT_FALSE(d->id_iviewbutton->isEnabled());
        // Typed as a user types: both starts on Autodetect, widths out of
        // range and a search distance that is no number.
        d->id_DisplayAtStartup[3]->click();
        d->id_FontAtStartup[3]->click();
        // The dialog takes any text here and corrects it on saving: 1000 becomes the upper limit
        // 512, 1 becomes the lower limit 2, and "abc" gives 3.
        for (auto [edit, text] : {std::pair{d->id_TextWidth, "1000"},
                                  {d->id_BinaryWidth, "1"},
                                  {d->id_SearchFromTop, "abc"}}) {
            edit->setFocus();
            // Selecting all makes the typed text replace the old value instead of being added to
            // it.
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        // Mnemonics: the outside viewer on (its path with it), HTML off.
        QTest::keyClick(d, Qt::Key_I, Qt::AltModifier);
        // A mnemonic presses the button with an animated click that ends a little later, so the
        // state is waited for and not read at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->id_iview->isChecked(); }, 30000));
        EXPECT_TRUE(d->id_iviewpath->isEnabled());
        d->id_iviewpath->setFocus();
        d->id_iviewpath->selectAll();
        QTest::keyClicks(d->id_iviewpath, "/usr/bin/eog");
        QTest::keyClick(d, Qt::Key_H, Qt::AltModifier);
        // The box must have changed before Return is sent, since Return accepts the dialog with
        // whatever is set at that moment.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->id_HTMLasText->isChecked(); }, 30000));
        QTest::keyClick(d->id_iviewpath, Qt::Key_Return);
    });
    l->MenuAction("OptionsConfigure")->trigger();
    EXPECT_TRUE(shown);
    const std::string ini = MainIni();
    EXPECT_EQ(Crudini(ini, "Lister", "Startup"), ""); // removed
    // The empty answer above could also come from a key with an empty value; counting the lines
    // shows that the key itself is gone. grep ends with an error status when it counts 0, hence
    // the "|| true".
    EXPECT_EQ(qvtest::Shell("grep -ci '^Startup' '" + ini + "' || true"), "0");
    EXPECT_EQ(Crudini(ini, "Lister", "textwidth"), "512");
    EXPECT_EQ(Crudini(ini, "Lister", "binwidth"), "2");
    EXPECT_EQ(Crudini(ini, "Lister", "SearchGoBack"), "3");
    EXPECT_EQ(Crudini(ini, "Lister", "IView"), "1");
    EXPECT_EQ(Crudini(ini, "Lister", "IViewPath"), "/usr/bin/eog");
    EXPECT_EQ(Crudini(ini, "Lister", "HTMLasText"), "0");
    EXPECT_EQ(Crudini(ini, "Lister", "Font1"), "DejaVu Sans Mono,-13");
    EXPECT_EQ(qvtest::Shell("grep -ci '^Font2' '" + ini + "' || true"), "0");
    // The viewer shows the file again with the new widths: still binary (the
    // start mode is the next viewer's), now 2 bytes a row; text takes 512.
    EXPECT_EQ(l->Mode(), ModeBinary);
    EXPECT_EQ(l->LineWidth(), 2);
    // The first two bytes of "one two three", as a row is now 2 bytes wide.
    EXPECT_EQ(l->VisibleRows().value(0), "on");
    QTest::keyClick(l->findChild<QAbstractScrollArea *>(), '1');
    EXPECT_EQ(l->LineWidth(), 512);
    EXPECT_EQ(l->VisibleRows().value(0), "one two three");
}

TEST_F(ListerExtras, EscapeLeavesTheSectionAlone) {
    WriteMain("[Lister]\ntextwidth=60\n");
    // The whole file is compared and not just the width, so any other key written by the dialog
    // would be noticed too.
    const std::string before = qvtest::ReadFile(MainIni());
    Write("a.txt", "x\r\n");
    TLister *l = Open({"a.txt"});
    ASSERT_NE(l, nullptr);
    // A new width is typed before Escape so that there is a change to throw away.
    WhenActive<TLISTCONF>([](TLISTCONF *d) {
        d->id_TextWidth->selectAll();
        QTest::keyClicks(d->id_TextWidth, "99");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    l->MenuAction("OptionsConfigure")->trigger();
    EXPECT_EQ(qvtest::ReadFile(MainIni()), before);
    EXPECT_EQ(l->LineWidth(), 60);
}

// The arrows are a slider control whose step "sub" is the upper arrow, so subtracting a step
// raises the number: 5 goes up to 6, then twice down to 4. It stops at 0, and a text that is no
// number counts as 0, so one step up from "x" gives 1.
TEST_F(ListerExtras, TheSpinArrowsCountTheSearchDistance) {
    TLISTCONF d;
    d.id_SearchFromTop->setText("5");
    d.id_SearchFromTopSpin->triggerAction(QAbstractSlider::SliderSingleStepSub); // up
    EXPECT_EQ(d.id_SearchFromTop->text(), "6");
    d.id_SearchFromTopSpin->triggerAction(QAbstractSlider::SliderSingleStepAdd); // down
    d.id_SearchFromTopSpin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(d.id_SearchFromTop->text(), "4");
    d.id_SearchFromTop->setText("0");
    d.id_SearchFromTopSpin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(d.id_SearchFromTop->text(), "0");
    d.id_SearchFromTop->setText("x");
    d.id_SearchFromTopSpin->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(d.id_SearchFromTop->text(), "1");
    // Numbers as the dialog reads them.
    const struct {
        const char *text;
        int value;
    } numbers[] = {{"1", 2}, {"1000", 512}, {"abc", 81}, {" 40 ", 40}, {"-5", 2}, {"77x", 77}};
    // 81 is the fallback and 2 to 512 the range. Only a text without a leading number takes the
    // fallback. "-5" is a number and is raised to 2, blanks around "40" are ignored, and "77x" is
    // read up to the letter.
    for (const auto &n : numbers)
        EXPECT_EQ(ListerNumberOf(n.text, 81, 2, 512), n.value) << n.text;
}

TEST_F(ListerExtras, TheFontButtonTakesTheFontChosenInTheFontDialog) {
    Write("a.txt", "text\r\n");
    TLister *l = Open({"a.txt"});
    ASSERT_NE(l, nullptr);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The dialog is given points but the setting stores pixels, as a negative number. At 96 dots
    // per inch 10 points are 13.33 pixels, so the text expected is "DejaVu Sans Mono,-13,b".
    const int px = int(std::lround(10 * screen->logicalDotsPerInchY() / 72.0));
    const std::string expected = "DejaVu Sans Mono," + std::to_string(-px) + ",b";
    WhenActive<TLISTCONF>([&](TLISTCONF *d) {
        ASSERT_TRUE(d->id_AnsiDefault->isChecked());
        // Set up before the button is clicked, as click() comes back only when the font dialog is
        // closed.
        WhenShown<QFontDialog>([](QFontDialog *f) {
            // The ANSI row offers fixed-pitch fonts only.
            EXPECT_TRUE(f->testOption(QFontDialog::MonospacedFonts));
            QFont font("DejaVu Sans Mono");
            font.setPointSize(10);
            font.setBold(true);
            f->setCurrentFont(font);
            QTest::keyClick(f, Qt::Key_Return);
        });
        d->id_AnsiButton->click();
        EXPECT_EQ(d->id_AnsiButton->text().toStdString(), expected);
        // Choosing a font clears the Default box without a click on it; otherwise the chosen font
        // would not be in use.
        EXPECT_FALSE(d->id_AnsiDefault->isChecked());
        QTest::keyClick(d->Ok, Qt::Key_Return);
    });
    l->MenuAction("OptionsConfigure")->trigger();
    EXPECT_EQ(Crudini(MainIni(), "Lister", "Font1"), expected);
    // The open viewer takes the new font at once, without the file being opened again.
    EXPECT_EQ(l->findChild<QAbstractScrollArea *>()->font().pixelSize(), px);
    EXPECT_TRUE(l->findChild<QAbstractScrollArea *>()->font().bold());
    // A font text as the dialog writes it.
    QFont italic("DejaVu Sans");
    italic.setPixelSize(20);
    italic.setItalic(true);
    // The last field is the second argument; with 255 it is left out.
    EXPECT_EQ(ListerFontText(italic, 238), "DejaVu Sans,-20,i,238");
    EXPECT_EQ(ListerFontText(italic, 255), "DejaVu Sans,-20,i");
}

// ---- Pages and their links ----

class ListerPages : public ListerExtras {
  protected:
    // The base class runs first because it sets `dir_`, which is also written into one of the
    // links.
    void SetUp() override {
        ListerExtras::SetUp();
        // Seven links, one for each way a target is handled: a page with an anchor, a web address,
        // another kind of address, a folder, a missing page, an anchor of the same page and an
        // absolute file address. The 200 lines keep "Bottom" off the first screen.
        Write("a.html", "<html><head><title>A</title></head><body><a name=top></a>"
                        "Intro <a href=\"b.html#sec\">to b</a> <a href=\"http://example.org/x\">"
                        "web</a> <a href=\"javascript:alert(1)\">js</a><br>"
                        "<a href=\"sub/\">folder</a> <a href=\"missing.html\">gone</a> "
                        "<a href=\"#bottom\">down</a> <a href=\"file://" +
                            dir_ + "/b.html\">file</a><br>" + PageLines(200, "a") +
                            "<a name=bottom>Bottom</a></body></html>");
        Write("b.html",
              "<html><body>" + PageLines(100, "b") + "<a name=sec>Section</a> of b</body></html>");
        ::mkdir((dir_ + "/sub").c_str(), 0700);
        // The folder has index.htm but no index.html, so a click on it has to try the second name.
        // The link back is relative to this folder, not to the page that led here.
        Write("sub/index.htm", "<html><body>Index of sub <a href=\"../a.html\">up</a>"
                               "</body></html>");
    }
};

TEST_F(ListerPages, APageShowsItsTextAndItsLinks) {
    TLister *l = Open({"a.html"});
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Mode(), ModeHtml);
    EXPECT_TRUE(l->MenuAction("OptionsHTML")->isChecked());
    // By default link texts stand in braces, which take up columns of the row; PointOf counts them
    // because it works on the visible text.
    EXPECT_EQ(l->VisibleRows().value(0), "Intro {to b} {web} {js}");
    EXPECT_EQ(l->VisibleRows().value(1), "{folder} {gone} {down} {file}");
    ASSERT_EQ(l->Links().links.size(), 7u);
    // The cursor: a hand over an address, the arrow over a page of the
    // site, the I-beam over text.
    QWidget *vp = Viewport(l);
    // The event is sent straight to the viewport, so the shape can be read right after it and the
    // real mouse pointer plays no part.
    auto moveTo = [&](const char *text) {
        const QPoint at = PointOf(l, text);
        QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        return vp->cursor().shape();
    };
    EXPECT_EQ(moveTo("web"), Qt::PointingHandCursor);
    EXPECT_EQ(moveTo("to b"), Qt::ArrowCursor);
    EXPECT_EQ(moveTo("Intro"), Qt::IBeamCursor);
    // The target shows as a tip where the mouse rests.
    const QPoint web = PointOf(l, "web");
    // The tip is asked for directly instead of waiting for the mouse to rest.
    QHelpEvent tip(QEvent::ToolTip, web, vp->mapToGlobal(web));
    QApplication::sendEvent(vp, &tip);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == "http://example.org/x"; }, 30000));
    // Without braces the link texts stand alone.
    WriteMain("[Lister]\nLinkBraces=0\n");
    // With a single file in the list the next file is the same one, so this loads it again with
    // the settings just written. Other tests use it in the same way.
    l->FileNextFileClick();
    EXPECT_EQ(l->VisibleRows().value(0), "Intro to b web js");
}

TEST_F(ListerPages, ClickedLinksOpenPagesAnchorsAndFolders) {
    TLister *l = Open({"a.html"});
    ASSERT_NE(l, nullptr);
    // Another page, at its anchor; P comes back.
    Click(l, "to b");
    EXPECT_EQ(l->CurrentName(), LinuxToProgram(dir_ + "/b.html"));
    EXPECT_GT(l->TopPos(), 0);
    // The anchor is on the last line of the page, which may not scroll up to the first row, so it
    // is enough that it is visible.
    EXPECT_TRUE(l->VisibleRows().value(0).startsWith("Section of b") ||
                l->VisibleRows().join("\n").contains("Section of b"));
    // The list holds a.html only, so P here goes back to the page the link was clicked on.
    PressKey(l, Qt::Key_P);
    EXPECT_EQ(l->CurrentName(), LinuxToProgram(dir_ + "/a.html"));
    // An anchor of the same page scrolls.
    Click(l, "down");
    EXPECT_EQ(l->CurrentName(), LinuxToProgram(dir_ + "/a.html"));
    EXPECT_GT(l->TopPos(), 0);
    EXPECT_TRUE(l->VisibleRows().join("\n").contains("Bottom"));
    // The links are in the first two rows, and PointOf finds only what is on screen.
    l->ThumbPosition(0);
    // A folder shows its index page (index.htm when there is no index.html).
    Click(l, "folder");
    EXPECT_EQ(l->CurrentName(), LinuxToProgram(dir_ + "/sub/index.htm"));
    Click(l, "up"); // "../a.html"
    EXPECT_EQ(l->CurrentName(), LinuxToProgram(dir_ + "/a.html"));
    // A file address opens in the viewer too.
    Click(l, "file");
    EXPECT_EQ(l->CurrentName(), LinuxToProgram(dir_ + "/b.html"));
    PressKey(l, Qt::Key_P);
    // A page that is not there: the box says so and nothing changes.
    questions_.asked.clear();
    Click(l, "gone");
    // Must be an ASSERT, since the next line reads the first entry.
    ASSERT_EQ(questions_.asked.size(), 1u);
    // The box names the file by its Linux path, unlike CurrentName, which has the program's form.
    EXPECT_EQ(questions_.asked[0], "File not found!|" + dir_ + "/missing.html");
    EXPECT_EQ(l->CurrentName(), LinuxToProgram(dir_ + "/a.html"));
}

TEST_F(ListerPages, AddressesGoToTheDesktopAndNothingElseDoes) {
    const std::string note = root + "/opened.txt";
    // Stands in for the desktop's opener, so no browser starts and the address it was given can be
    // read back.
    FakeProgram("xdg-open", note);
    TLister *l = Open({"a.html"});
    ASSERT_NE(l, nullptr);
    Click(l, "web");
    // The shell creates the note before printf fills it, so the file may exist while still empty.
    // The second wait is for its content.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::access(note.c_str(), F_OK) == 0; }, 30000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return qvtest::ReadFile(note) == "http://example.org/x\n"; }, 30000));
    ::unlink(note.c_str());
    // Any other address is never started: the real box asks whether to copy it.
    QtDialogProvider real;
    // The noting provider would answer No without a box; the real one is needed to press Yes.
    SetDialogProvider(&real);
    // Emptied first, so that text left from before cannot pass for the copied address.
    QGuiApplication::clipboard()->clear();
    bool asked = false;
    WhenShown<QMessageBox>([&](QMessageBox *box) {
        asked = true;
        EXPECT_TRUE(box->text().contains("javascript:alert(1)"));
        QAbstractButton *yes = nullptr;
        // The button is found by its label, which includes the mnemonic sign.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == "&Yes")
                yes = b;
        ASSERT_NE(yes, nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
    });
    Click(l, "js");
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QGuiApplication::clipboard()->text() == "javascript:alert(1)"; }, 30000));
    // Gives a program started by mistake the time to write its note; only then does a missing note
    // mean anything.
    QTest::qWait(200);
    EXPECT_NE(::access(note.c_str(), F_OK), 0);
    EXPECT_EQ(l->CurrentName(), LinuxToProgram(dir_ + "/a.html"));
}

TEST_F(ListerPages, ThePopupMenuCopiesALinksAddress) {
    TLister *l = Open({"a.html"});
    ASSERT_NE(l, nullptr);
    QGuiApplication::clipboard()->clear();
    QWidget *vp = Viewport(l);
    const QPoint at = PointOf(l, "web");
    // Set up before the event is sent, as the menu may hold the call until it is closed.
    WhenMenuOpen([](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        ASSERT_NE(menu, nullptr);
        QAction *copy = nullptr;
        for (QAction *a : menu->actions())
            if (a->objectName() == "CopyURL1")
                copy = a;
        ASSERT_NE(copy, nullptr);
        menu->setActiveAction(copy);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The place of the event decides which link's address is copied, so it has to lie on the text
    // "web".
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, vp->mapToGlobal(at));
    QApplication::sendEvent(vp, &event);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QGuiApplication::clipboard()->text() == "http://example.org/x"; }, 30000));
}

TEST_F(ListerPages, TheConvertedTextLeavesNoFileBehind) {
    // Counts the files whose names begin with HTM in the private temporary folder. It must be 0
    // after the first load and again after switching to the markup and back.
    auto htmFiles = [] {
        return qvtest::Shell("ls '" + PrivateTempDir() + "' | grep -c '^HTM' || true");
    };
    TLister *l = Open({"a.html", "b.html"});
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(htmFiles(), "0");
    // Key 1 shows the markup, 5 the text again.
    PressKey(l, Qt::Key_1);
    EXPECT_EQ(l->Mode(), ModeText);
    EXPECT_TRUE(l->VisibleRows().value(0).startsWith("<html>"));
    PressKey(l, Qt::Key_5);
    EXPECT_EQ(l->Mode(), ModeHtml);
    EXPECT_EQ(l->VisibleRows().value(0), "Intro {to b} {web} {js}");
    EXPECT_EQ(htmFiles(), "0");
    // A fragment without a body is converted whole.
    Write("frag.htm", "<html><b>bold</b> and <i>more</i><br>next");
    ListerFileList files{LinuxToProgram(dir_), {"frag.htm"}, false};
    ListerLoadFile(files, l->Handle());
    EXPECT_EQ(l->Mode(), ModeHtml);
    // All rows are compared: the tags for bold and italic vanish inside the line, and only the
    // line break starts a new row.
    EXPECT_EQ(l->VisibleRows(), (QStringList{"bold and more", "next"}));
}

// ---- Sound ----

TEST_F(ListerExtras, AWavFromSoxPlaysAndShowsItsLength) {
    // The shell prints the path of sox when it is installed and nothing otherwise.
    if (qvtest::Shell("command -v sox").empty())
        GTEST_SKIP() << "sox is not installed";
    qvtest::Shell("sox -n -r 8000 -c 1 '" + dir_ + "/tone.wav' synth 2 sine 440");
    TLister *l = Open({"tone.wav"});
    ASSERT_NE(l, nullptr);
    // Sound has no mode of its own; it shares the one for pictures, and MediaShown tells the two
    // apart.
    EXPECT_EQ(l->Mode(), ModePicture);
    EXPECT_TRUE(l->MenuAction("OptionsPicture")->isChecked());
    ASSERT_TRUE(l->MediaShown());
    // The tone is made 2 seconds long, hence "0:02". The length is known only some time after
    // loading, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return l->MediaLengthText() == "0:02"; }, 30000))
        << l->MediaLengthText();
    EXPECT_TRUE(l->windowTitle().endsWith("tone.wav] - 0:02")) << l->windowTitle().toStdString();
    // Key 1 shows the bytes; the media window goes.
    PressKey(l, Qt::Key_1);
    EXPECT_FALSE(l->MediaShown());
    EXPECT_EQ(l->Mode(), ModeText);
    EXPECT_FALSE(l->windowTitle().contains("0:02"));
}

TEST_F(ListerExtras, MediaFilesPlayOneAfterTheOther) {
    if (qvtest::Shell("command -v sox").empty())
        GTEST_SKIP() << "sox is not installed";
    qvtest::Shell("sox -n -r 8000 -c 1 '" + dir_ + "/one.wav' synth 0.3 sine 440");
    qvtest::Shell("sox -n -r 8000 -c 1 '" + dir_ + "/two.wav' synth 0.3 sine 660");
    TLister *l = Open({"one.wav", "two.wav"});
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->MediaShown());
    // No key is pressed: the end of the first tone, after 0.3 seconds, moves the viewer on to the
    // next file of its list.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return l->CurrentName() == LinuxToProgram(dir_ + "/two.wav"); }, 30000));
    EXPECT_TRUE(l->MediaShown());
}

TEST_F(ListerExtras, MediaThatCannotPlayIsShownAsText) {
    Write("broken.wav", "this is no sound at all\r\n");
    TLister *l = Open({"broken.wav"});
    ASSERT_NE(l, nullptr);
    // The failure to play comes in after loading, so the viewer may show the media window for a
    // moment before it falls back to text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l->MediaShown() && l->Mode() == ModeText; }, 30000));
    EXPECT_EQ(l->VisibleRows().value(0), "this is no sound at all");
    // Switched off in the settings, a sound file is bytes from the start.
    WriteMain("[Lister]\nMultimedia=0\n");
    l->FileNextFileClick();
    // Checked without waiting, because with the setting off the media window must not appear even
    // briefly.
    EXPECT_FALSE(l->MediaShown());
}

// ---- The outside image viewer ----

TEST_F(ListerExtras, PicturesQtCannotReadGoToTheOutsideViewerWhenAsked) {
    if (qvtest::Shell("command -v convert").empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    qvtest::Shell("convert -size 9x9 xc:red '" + dir_ + "/pic.psd'");
    const std::string note = root + "/viewer.txt";
    FakeProgram("myview", note);
    TLister *l = Open({"pic.psd"});
    ASSERT_NE(l, nullptr);
    // The program is already on PATH, yet it must stay unused until the settings ask for it.
    EXPECT_FALSE(l->InOutsideViewer()); // not asked for
    WriteMain("[Lister]\nIView=1\nIViewPath=" + root + "/bin/myview\n");
    l->FileNextFileClick();
    EXPECT_TRUE(l->InOutsideViewer());
    std::string name;
    // Gives the name of the program alone, without the folder in IViewPath.
    GetImageViewerName(name, l->Handle());
    EXPECT_EQ(name, "myview");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return qvtest::ReadFile(note) == dir_ + "/pic.psd\n"; }, 30000));
    // A text named like a picture is never handed over.
    ::unlink(note.c_str());
    // The name ends like the picture above but the content is text, so the ending alone must not
    // decide.
    Write("text.psd", "plain text\r\n");
    ListerLoadFile({LinuxToProgram(dir_), {"text.psd"}, false}, l->Handle());
    EXPECT_FALSE(l->InOutsideViewer());
    // The same kind of wait as for the link: a program started by mistake needs time to leave its
    // note.
    QTest::qWait(300);
    EXPECT_NE(::access(note.c_str(), F_OK), 0);
}

// ---- The quick view ----

// A window holding a quick-view viewer, as the main window holds one.
class QuickHost : public QWidget, public FormHandle {
  public:
    // FormHandle gives this plain widget a window handle, which the viewer needs for its parent.
    QuickHost() : FormHandle(this) {
        resize(400, 300);
        show();
    }
    // Keeps the handle in `handle` for the caller, because ListerLoadFile and IsWindow work on
    // handles and not on widgets. Gives null when no viewer was made.
    TLister *Viewer(const std::string &dir, const std::string &name) {
        handle = CreateQuickViewLister(Handle(), LinuxToProgram(dir), name);
        TLister *quick = ListerOfHandle(handle);
        if (quick != nullptr) {
            quick->setGeometry(0, 0, 400, 300);
            quick->show();
        }
        return quick;
    }
    HWND handle = 0;
};

TEST_F(ListerExtras, QuickViewKeysMoveTheFollowedListThroughItsHook) {
    Write("one.txt", "one\r\n");
    Write("two.txt", "two\r\n");
    QuickHost host;
    TLister *quick = host.Viewer(dir_, "one.txt");
    ASSERT_NE(quick, nullptr);
    const HWND h = host.handle;
    // The viewer was made with one file; this gives it a list of two, so that N has somewhere to
    // go.
    ListerLoadFile({LinuxToProgram(dir_), {"one.txt", "two.txt"}, false}, h);
    // Without the hook N walks the viewer's own list.
    PressKey(quick, Qt::Key_N);
    EXPECT_EQ(quick->VisibleRows().value(0), "two");
    std::vector<bool> steps;
    // With the hook set, the viewer passes N on as true and P as false and does not move in its
    // own list, so it still shows "two" afterwards.
    ListerQuickView.step = [&](HWND viewer, bool down) {
        EXPECT_EQ(viewer, h);
        steps.push_back(down);
    };
    PressKey(quick, Qt::Key_N);
    PressKey(quick, Qt::Key_P);
    EXPECT_EQ(steps, (std::vector<bool>{true, false}));
    EXPECT_EQ(quick->VisibleRows().value(0), "two");
    // Keys that close a viewer window leave the quick view alone.
    PressKey(quick, Qt::Key_Q);
    PressKey(quick, Qt::Key_F10);
    QTest::qWait(50);
    // The same viewer must still exist: its holder decides when it closes, not the keys.
    EXPECT_TRUE(IsWindow(h));
}

TEST_F(ListerExtras, QuickViewShowsTheSummaryOfAFolder) {
    ::mkdir((dir_ + "/sub").c_str(), 0700);
    Write("sub/a.txt", "aaaa");
    Write("one.txt", "one\r\n");
    QuickHost host;
    TLister *quick = host.Viewer(dir_, "");
    ASSERT_NE(quick, nullptr);
    const HWND h = host.handle;
    std::vector<std::string> summed;
    // Takes the place of the real counting, so the text is known and each folder asked for is
    // noted.
    ListerQuickView.folderSummary = [&](const std::string &folder, std::string &lines) {
        summed.push_back(folder);
        lines = "1 file(s), 4 bytes";
        return true;
    };
    // The backslash at the end marks the name as a folder.
    ListerLoadFile({LinuxToProgram(dir_), {"sub\\"}, false}, h);
    // The dots stand there at once and the summary follows from the event loop, so this must be
    // checked before anything waits.
    EXPECT_EQ(quick->VisibleRows(), QStringList{"..."});
    EXPECT_TRUE(QTest::qWaitFor([&] { return quick->VisibleRows().size() == 3; }, 30000));
    // The hook is asked once and gets the folder in the program's form, while the rows below show
    // it as a Linux path.
    EXPECT_EQ(summed, std::vector<std::string>{LinuxToProgram(dir_) + "\\sub\\"});
    EXPECT_EQ(quick->VisibleRows(),
              (QStringList{QString::fromStdString(dir_ + "/sub/"), "", "1 file(s), 4 bytes"}));
    // A name that is no folder shows "?".
    ListerLoadFile({LinuxToProgram(dir_), {"nothing-here"}, false}, h);
    EXPECT_TRUE(QTest::qWaitFor([&] { return quick->VisibleRows() == QStringList{"?"}; }, 30000));
    // A summary still on its way never covers the file shown after it.
    ListerLoadFile({LinuxToProgram(dir_), {"sub\\"}, false}, h);
    // Loaded right after the folder, with no events handled in between, so the summary is still
    // pending when the file takes its place. The wait then gives a late summary the chance to show
    // up.
    ListerLoadFile({LinuxToProgram(dir_), {"one.txt"}, false}, h);
    QTest::qWait(100);
    EXPECT_EQ(quick->VisibleRows().value(0), "one");
    // Unlike Q and F10, a close command sent to the handle does end the quick view. The window may
    // go a little later, so its end is waited for.
    SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !IsWindow(h); }, 30000));
}

} // namespace listerextras

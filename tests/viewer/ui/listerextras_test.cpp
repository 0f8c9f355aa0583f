// The viewer's settings dialog and font choice through their real windows.
#include "viewer/ui/lister.h"
#include "viewer/ui/lstcnf.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/ui/qtdialogs.h"
#include "viewer/viewersettings.h"

#include "shared/widgets/testutil.h"
#include "testutil/settingsfiles.h"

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

QApplication *ExtrasApp() {
    static int argc = 1;
    static char name[] = "viewer_ui_test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return app;
}

// Notes every question and answers it with OK (No for yes/no questions).
class NotedQuestions : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req.caption + "|" + req.text);
        return (req.flags & 0xF) == MB_YESNO ? IDNO : IDOK;
    }
    std::vector<std::string> asked;
};

class ListerExtras : public qvtest::SettingsFilesTest {
  protected:
    void SetUp() override {
        ExtrasApp();
        SettingsFilesTest::SetUp();
        ListerSharedWrap.reset();
        dir_ = root + "/files";
        ::mkdir(dir_.c_str(), 0700);
        SetDialogProvider(&questions_);
        const char *path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
    }
    void TearDown() override {
        std::vector<QPointer<TLister>> viewers;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = dynamic_cast<TLister *>(w))
                viewers.emplace_back(l);
        for (auto &l : viewers)
            delete l.data();
        ::setenv("PATH", oldPath_.c_str(), 1);
        SetDialogProvider(nullptr);
        SettingsFilesTest::TearDown();
    }
    TLister *Open(std::vector<std::string> names) {
        HWND h = OpenLister(0, ListerFileList{LinuxToProgram(dir_), std::move(names), false});
        TLister *l = ListerOfHandle(h);
        if (l != nullptr) {
            l->resize(800, 500);
            QTest::qWait(20);
        }
        return l;
    }
    std::string Write(const std::string &name, const std::string &text) {
        qvtest::WriteFile(dir_ + "/" + name, text);
        return name;
    }
    // A program on PATH that notes its arguments in `noteFile`.
    void FakeProgram(const std::string &name, const std::string &noteFile) {
        const std::string bin = root + "/bin";
        ::mkdir(bin.c_str(), 0700);
        qvtest::WriteFile(bin + "/" + name,
                          "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + noteFile + "'\n");
        ::chmod((bin + "/" + name).c_str(), 0700);
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    }
    static QWidget *Viewport(TLister *l) {
        return l->findChild<QAbstractScrollArea *>()->viewport();
    }
    // The middle of `text` where a row shows it; (-1, -1) when no row does.
    static QPoint PointOf(TLister *l, const QString &text) {
        const QStringList rows = l->VisibleRows();
        const QFontMetrics m(Viewport(l)->font());
        const int lineHeight = m.height() + m.leading();
        for (int r = 0; r < rows.size(); ++r) {
            const int col = int(rows[r].indexOf(text));
            if (col < 0)
                continue;
            const int origin = std::max(1, m.averageCharWidth()); // one column of margin
            const int x =
                origin + m.horizontalAdvance(rows[r].left(col)) + m.horizontalAdvance(text) / 2;
            return {x, r * lineHeight + lineHeight / 2};
        }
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
    std::string dir_, oldPath_;
    NotedQuestions questions_;
};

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
    bool shown = false;
    WhenActive<TLISTCONF>([&](TLISTCONF *d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Configure Lister");
        // 0x12: binary with the ANSI font.
        EXPECT_TRUE(d->id_DisplayAtStartup[1]->isChecked());
        EXPECT_TRUE(d->id_FontAtStartup[0]->isChecked());
        EXPECT_FALSE(d->id_AnsiDefault->isChecked());
        EXPECT_EQ(d->id_AnsiButton->text(), "DejaVu Sans Mono,-13");
        EXPECT_TRUE(d->id_AsciiDefault->isChecked());
        EXPECT_EQ(d->id_AsciiButton->text(), "...");
        EXPECT_EQ(d->id_TextWidth->text(), "60");
        EXPECT_EQ(d->id_BinaryWidth->text(), "75");
        EXPECT_EQ(d->id_SearchFromTop->text(), "3");
        EXPECT_TRUE(d->id_HTMLasText->isChecked());
        EXPECT_FALSE(d->id_iview->isChecked());
        EXPECT_FALSE(d->id_iviewpath->isEnabled());
        EXPECT_FALSE(d->id_iviewbutton->isEnabled());
        // Typed as a user types: both starts on Autodetect, widths out of
        // range and a search distance that is no number.
        d->id_DisplayAtStartup[3]->click();
        d->id_FontAtStartup[3]->click();
        for (auto [edit, text] : {std::pair{d->id_TextWidth, "1000"},
                                  {d->id_BinaryWidth, "1"},
                                  {d->id_SearchFromTop, "abc"}}) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        // Mnemonics: the outside viewer on (its path with it), HTML off.
        QTest::keyClick(d, Qt::Key_I, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->id_iview->isChecked(); }, 30000));
        EXPECT_TRUE(d->id_iviewpath->isEnabled());
        d->id_iviewpath->setFocus();
        d->id_iviewpath->selectAll();
        QTest::keyClicks(d->id_iviewpath, "/usr/bin/eog");
        QTest::keyClick(d, Qt::Key_H, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->id_HTMLasText->isChecked(); }, 30000));
        QTest::keyClick(d->id_iviewpath, Qt::Key_Return);
    });
    l->MenuAction("OptionsConfigure")->trigger();
    EXPECT_TRUE(shown);
    const std::string ini = MainIni();
    EXPECT_EQ(Crudini(ini, "Lister", "Startup"), ""); // removed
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
    EXPECT_EQ(l->VisibleRows().value(0), "on");
    QTest::keyClick(l->findChild<QAbstractScrollArea *>(), '1');
    EXPECT_EQ(l->LineWidth(), 512);
    EXPECT_EQ(l->VisibleRows().value(0), "one two three");
}

TEST_F(ListerExtras, EscapeLeavesTheSectionAlone) {
    WriteMain("[Lister]\ntextwidth=60\n");
    const std::string before = qvtest::ReadFile(MainIni());
    Write("a.txt", "x\r\n");
    TLister *l = Open({"a.txt"});
    ASSERT_NE(l, nullptr);
    WhenActive<TLISTCONF>([](TLISTCONF *d) {
        d->id_TextWidth->selectAll();
        QTest::keyClicks(d->id_TextWidth, "99");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    l->MenuAction("OptionsConfigure")->trigger();
    EXPECT_EQ(qvtest::ReadFile(MainIni()), before);
    EXPECT_EQ(l->LineWidth(), 60);
}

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
    for (const auto &n : numbers)
        EXPECT_EQ(ListerNumberOf(n.text, 81, 2, 512), n.value) << n.text;
}

TEST_F(ListerExtras, TheFontButtonTakesTheFontChosenInTheFontDialog) {
    Write("a.txt", "text\r\n");
    TLister *l = Open({"a.txt"});
    ASSERT_NE(l, nullptr);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int px = int(std::lround(10 * screen->logicalDotsPerInchY() / 72.0));
    const std::string expected = "DejaVu Sans Mono," + std::to_string(-px) + ",b";
    WhenActive<TLISTCONF>([&](TLISTCONF *d) {
        ASSERT_TRUE(d->id_AnsiDefault->isChecked());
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
        EXPECT_FALSE(d->id_AnsiDefault->isChecked());
        QTest::keyClick(d->Ok, Qt::Key_Return);
    });
    l->MenuAction("OptionsConfigure")->trigger();
    EXPECT_EQ(Crudini(MainIni(), "Lister", "Font1"), expected);
    EXPECT_EQ(l->findChild<QAbstractScrollArea *>()->font().pixelSize(), px);
    EXPECT_TRUE(l->findChild<QAbstractScrollArea *>()->font().bold());
    // A font text as the dialog writes it.
    QFont italic("DejaVu Sans");
    italic.setPixelSize(20);
    italic.setItalic(true);
    EXPECT_EQ(ListerFontText(italic, 238), "DejaVu Sans,-20,i,238");
    EXPECT_EQ(ListerFontText(italic, 255), "DejaVu Sans,-20,i");
}

} // namespace listerextras

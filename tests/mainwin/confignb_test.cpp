// The configuration notebook over the running main window: every page's
// controls write their keys (read back with crudini), only changed keys are
// written, Cancel writes nothing, refused values and unwritable files leave
// the files as they were, and changes take effect in the window at once.
#include "archive/packersettings.h"
#include "config/confignb.h"
#include "mainwin/mainsettings.h"
#include "mainwin/panels/fonts.h"
#include "shared/startenv.h"
#include "shared/texts.h"
#include "shared/widgets/mypanel.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QWindow>

namespace {

std::string FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "(missing)";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int LineCount(const std::string &text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

class ConfigNotebook : public MainWindowTest {
  protected:
    void TearDown() override {
        TDLGCONFIGALL::PickFont = savedPickFont_;
        FtpIniPath = "qvx_ftp.ini";
        MainWindowTest::TearDown();
        ResetSettings();
        FreeLanguageFile();
        ReloadUiStrings();
    }
    std::string FtpIni() const { return (root_ / "config" / "qvx_ftp.ini").string(); }
    std::string CrudiniIn(const std::string &file, const std::string &section,
                          const std::string &key) {
        QProcess p;
        p.start("crudini", {"--get", QString::fromStdString(file), QString::fromStdString(section),
                            QString::fromStdString(key)});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().trimmed().toStdString();
    }
    // Opens the notebook on `page` over the window and runs `act` on it once
    // it is shown; `act` must end it (OK or Cancel). False when it never came.
    bool RunNotebook(int page, std::function<void(TDLGCONFIGALL &)> act) {
        bool acted = false;
        EveryPass([&acted, act] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = dynamic_cast<TDLGCONFIGALL *>(w); f && f->isVisible()) {
                    // Shown and laid out, so clicks land where the controls are.
                    if (!f->windowHandle() || !f->windowHandle()->isExposed())
                        return false;
                    // A window the panels' reread shows for a moment blocks
                    // input to every other window while it is there.
                    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != f)
                        return false;
                    if (!f->isEnabled())
                        return false;
                    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QApplication::processEvents();
                    acted = true;
                    act(*f);
                    return true;
                }
            return false;
        });
        ShowConfigDialog(window_->Handle(), page);
        return acted;
    }
    template <class T> static T *Control(TDLGCONFIGALL &f, const std::string &name) {
        T *c = f.findChild<T *>(QString::fromStdString(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Steps a combo box with the Down key until its text starts with `text`.
    // A key the offscreen platform dropped while another window of the
    // program blocked input for a moment is pressed again.
    static bool PickByKeys(QComboBox *box, const QString &text) {
        box->setFocus();
        // From the first entry, whatever an earlier test left as the value.
        if (!box->currentText().startsWith(text))
            QTest::keyClick(box, Qt::Key_Home);
        for (int step = 0; step <= box->count(); ++step) {
            if (box->currentIndex() >= 0 && box->currentText().startsWith(text))
                return true;
            const int before = box->currentIndex();
            for (int tries = 0; tries < 100 && box->currentIndex() == before; ++tries) {
                if (tries > 0)
                    QTest::qWait(10);
                QTest::keyClick(box, Qt::Key_Down);
            }
        }
        return false;
    }
    // The field's text replaced as typing replaces it (a key event may be
    // lost to the offscreen platform's focus handling, so the text goes in
    // as the edit's own typing does).
    static void TypeInto(QLineEdit *edit, const QString &text) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(text);
        EXPECT_EQ(edit->text(), text) << edit->objectName().toStdString();
    }
    // The button clicked, as the mouse or its mnemonic does.
    static void Press(QAbstractButton *b) {
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
        b->click();
    }

    std::function<bool(QWidget *, QFont &)> savedPickFont_ = TDLGCONFIGALL::PickFont;
};

enum class Act { Click, Type, Pick };

struct PageCase {
    int page;
    const char *control;
    Act act;
    const char *input;   // typed text or the combo entry's start
    const char *section; // "" the screen layout's section
    const char *key;
    const char *value;
    bool ftp = false;
    const char *alsoKey = nullptr; // a second key the control changes with it
    const char *alsoValue = nullptr;
};

TEST_F(ConfigNotebook, EachControlWritesItsKeyAndNothingElse) {
    const PageCase cases[] = {
        {PageLayout, "idShowButtonBar", Act::Click, "", "Layout", "ButtonBar", "0"},
        {PageLayout, "idShowDriveButtons", Act::Click, "", "Layout", "DriveBar1", "1"},
        {PageLayout, "idShowStatusbar", Act::Click, "", "Layout", "StatusBar", "0"},
        {PageLayout, "idShowKeyButtons", Act::Click, "", "Layout", "KeyButtons", "0"},
        {PageOperation, "IdConfleftbutton", Act::Click, "", "Configuration", "UseRightButton", "0"},
        {PageOperation, "IdConfAlsoDirs", Act::Click, "", "Configuration", "MarkDirectories", "1"},
        {PageOperation, "IdConfLetterQuickSearch", Act::Click, "", "Configuration", "AltSearch",
         "2"},
        {PageOperation, "IdConf_trashcan", Act::Click, "", "Configuration", "UseTrash", "0"},
        {PageOperation, "IdConfsavepanels", Act::Click, "", "Configuration", "Savepanels", "0"},
        {PageDisplay, "IdConfshowhidsys", Act::Click, "", "Configuration", "ShowHiddenSystem", "1"},
        {PageDisplay, "IdConfshowStandardIcons", Act::Click, "", "Configuration", "Showicons", "1",
         false, "ShowEXEandLNKicons", "0"},
        {PageDisplay, "IdConfShowAllIcons", Act::Click, "", "Configuration", "ShowEXEandLNKicons",
         "0"},
        {PageDisplay, "NotOnFloppy", Act::Click, "", "Configuration", "ShowEXEandLNKicons", "1"},
        {PageDisplay, "IdConfDirsLikeFiles", Act::Click, "", "Configuration", "SortDirsByName",
         "0"},
        {PageDisplay, "IdConf_drivetips", Act::Click, "", "Configuration", "Tips", "1"},
        {PageDisplay, "IdConf_oneinstanceonly", Act::Click, "", "Configuration", "onlyonce", "1"},
        {PageLanguage, "id_main_name", Act::Type, "my.mnu", "Configuration", "Mainmenu", "my.mnu"},
        {PageEditView, "IdConfexternalview", Act::Click, "", "Configuration", "Viewertype", "2"},
        {PageEditView, "IdConfed", Act::Type, "vim -p", "Configuration", "Editor", "vim -p"},
        {PageEditView, "IdConfview", Act::Type, "less", "Configuration", "Viewer", "less"},
        {PageFont, "idiconsize", Act::Pick, "14", "", "Iconsize", "14"},
        {PageColor, "id_ForeColor", Act::Pick, "", "Colors", "ForeColor", "16777215"},
        {PageColor, "id_CursorInverted", Act::Click, "", "Colors", "InverseCursor", "1"},
        {PageColor, "id_ColorTypesEnabled", Act::Click, "", "Configuration", "ColorFilters", "0"},
        {PageMisc, "confirm_dirs", Act::Click, "", "Confirmation", "deleteDirs", "0"},
        {PageMisc, "confirm_mouse", Act::Click, "", "Confirmation", "MouseActions", "0"},
        {PageMisc, "FTP_Retry", Act::Type, "3", "General", "ConnectRetries", "3", true},
        {PageMisc, "FTP_retry_delay", Act::Type, "42", "General", "WaitDelay", "42", true},
        {PageMisc, "FtpTransferModeBox", Act::Pick, "Text", "General", "transfermode", "A", true},
        {PagePacker, "zip_likedirs", Act::Click, "", "Packer", "ZIPlikeDirectory", "0"},
        {PagePacker, "arj_packer", Act::Type, "arj -y", "Packer", "ARJ", "arj -y"},
        {PagePacker, "ace_packer", Act::Type, "unace x", "Packer", "ACE", "unace x"},
        {PageZipPacker, "internalzip_max", Act::Click, "", "Packer", "InternalZipRate", "9"},
        {PageZipPacker, "zip_packer", Act::Type, "zip -q", "Packer", "ZIP", "zip -q"},
        {PageZipPacker, "zip_setdate", Act::Click, "", "Packer", "ZipSetDateToNewest", "1"},
        {PageTabstops, "id_confExtAfterName", Act::Click, "", "Configuration", "Aligned extension",
         "0"},
        {PageTabstops, "id_UseAMPMFormat", Act::Click, "", "Configuration", "ShowAMPM", "1"},
        {PageTabstops, "id_ShowCentury", Act::Click, "", "Configuration", "ShowCentury", "0"},
        {PageTabstops, "id_sizeDisplay", Act::Pick, "kbytes", "Configuration", "SizeStyle", "1"},
    };
    Show();
    const std::string screen = FormatScreenKey();
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.control);
        ResetSettings();
        WriteConfig("QORVAN.INI",
                    "[left]\npath=" + leftProg_ + "\n[right]\npath=" + rightProg_ + "\n");
        std::filesystem::remove(FtpIni());
        LoadSettings();
        const std::string before = FileBytes(Ini());
        ASSERT_TRUE(RunNotebook(c.page, [&](TDLGCONFIGALL &f) {
            EXPECT_EQ(f.Notebook->currentIndex(), c.page);
            switch (c.act) {
            case Act::Click:
                if (auto *b = Control<QAbstractButton>(f, c.control))
                    Press(b);
                break;
            case Act::Type:
                if (auto *e = Control<QLineEdit>(f, c.control))
                    TypeInto(e, c.input);
                break;
            case Act::Pick:
                if (auto *b = Control<QComboBox>(f, c.control)) {
                    if (*c.input)
                        EXPECT_TRUE(PickByKeys(b, c.input));
                    else
                        for (int start = b->currentIndex(), i = 0;
                             i < 100 && b->currentIndex() == start; ++i) {
                            if (i > 0)
                                QTest::qWait(10);
                            QTest::keyClick(b, Qt::Key_Down);
                        }
                }
                break;
            }
            EXPECT_TRUE(f.Apply->isEnabled());
            Press(f.OK);
        }));
        const std::string section = *c.section ? c.section : screen;
        if (c.ftp) {
            EXPECT_EQ(CrudiniIn(FtpIni(), section, c.key), c.value);
            EXPECT_EQ(FileBytes(Ini()), before); // nothing in the main file
        } else {
            EXPECT_EQ(CrudiniIn(Ini(), section, c.key), c.value);
            int extra = 0;
            if (c.alsoKey) {
                EXPECT_EQ(CrudiniIn(Ini(), section, c.alsoKey), c.alsoValue);
                extra = 1;
            }
            // The key, and its section's header where it was new.
            const int added = LineCount(FileBytes(Ini())) - LineCount(before) - extra;
            EXPECT_TRUE(added == 1 || added == 3) << FileBytes(Ini());
            EXPECT_EQ(FileBytes(FtpIni()), "(missing)");
        }
        EXPECT_TRUE(dialogs_.asked.empty());
    }
}

TEST_F(ConfigNotebook, CancelAfterEveryPageLeavesTheFilesByteIdentical) {
    WriteConfig("qvx_ftp.ini", "[General]\r\nConnectRetries=7\r\n");
    Show();
    const std::string main = FileBytes(Ini());
    const std::string ftp = FileBytes(FtpIni());
    ASSERT_TRUE(RunNotebook(PageLayout, [&](TDLGCONFIGALL &f) {
        // Every page through Ctrl+Tab, a change on some of them.
        Press(f.idShowButtonBar);
        for (int i = 1; i < 11; ++i) {
            QTest::keyClick(f.Notebook->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(f.Notebook->currentIndex(), i);
            EXPECT_TRUE(f.Loaded(i));
            if (i == PageMisc) {
                Press(f.confirm_dirs);
                TypeInto(f.FTP_Retry, "9");
            } else if (i == PagePacker) {
                TypeInto(f.arj_packer, "other");
            }
        }
        EXPECT_TRUE(f.Apply->isEnabled());
        QTest::keyClick(&f, Qt::Key_Escape);
    }));
    EXPECT_EQ(FileBytes(Ini()), main);
    EXPECT_EQ(FileBytes(FtpIni()), ftp);
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(ConfigNotebook, OkWithoutChangesWritesNothing) {
    Show();
    const std::string main = FileBytes(Ini());
    for (int page = 0; page < 11; ++page)
        ASSERT_TRUE(RunNotebook(page, [&](TDLGCONFIGALL &f) {
            EXPECT_FALSE(f.Apply->isEnabled());
            QTest::keyClick(f.Notebook->currentWidget(), Qt::Key_Return);
        })) << page;
    EXPECT_EQ(FileBytes(Ini()), main);
    EXPECT_EQ(FileBytes(FtpIni()), "(missing)");
}

TEST_F(ConfigNotebook, CtrlTabWrapsAroundThePages) {
    Show();
    ASSERT_TRUE(RunNotebook(PageTabstops, [&](TDLGCONFIGALL &f) {
        QTest::keyClick(f.Notebook->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(f.Notebook->currentIndex(), PageLayout);
        QTest::keyClick(f.Notebook->currentWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(f.Notebook->currentIndex(), PageTabstops);
        QTest::keyClick(f.Notebook->currentWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(f.Notebook->currentIndex(), PageLayout);
        Press(f.Cancel);
    }));
}

TEST_F(ConfigNotebook, ABadValueNamesItsFieldAndNothingIsWritten) {
    struct BadCase {
        int page;
        const char *edit;
        const char *text;
        const char *field;
    } cases[] = {
        {PageMisc, "FTP_Retry", "ab", "Number of times to retry if FTP server busy"},
        {PageZipPacker, "internalzip_value", "x", "Compression (0-9)"},
    };
    Show();
    const std::string main = FileBytes(Ini());
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.edit);
        dialogs_.asked.clear();
        ASSERT_TRUE(RunNotebook(PageLayout, [&](TDLGCONFIGALL &f) {
            Press(f.idShowButtonBar); // a good change beside the bad one
            f.Notebook->setCurrentIndex(c.page);
            TypeInto(Control<QLineEdit>(f, c.edit), c.text);
            Press(f.OK);
            EXPECT_TRUE(f.isVisible()); // the notebook stays for a correction
            EXPECT_EQ(f.Notebook->currentIndex(), c.page);
            Press(f.Cancel);
        }));
        ASSERT_EQ(dialogs_.asked.size(), 1u);
        EXPECT_NE(dialogs_.asked[0].text.find(std::string("\"") + c.field + "\""),
                  std::string::npos)
            << dialogs_.asked[0].text;
        EXPECT_EQ(FileBytes(Ini()), main);
        EXPECT_EQ(FileBytes(FtpIni()), "(missing)");
    }
}

TEST_F(ConfigNotebook, AnUnwritableSettingsFileIsReportedWithNothingHalfWritten) {
    Show();
    // The FTP settings file would have to live below a file: it cannot be
    // written, so the main file's change must not be written either.
    const std::string blocked = Ini() + "/qvx_ftp.ini";
    FtpIniPath = blocked;
    const std::string main = FileBytes(Ini());
    ASSERT_TRUE(RunNotebook(PageLayout, [&](TDLGCONFIGALL &f) {
        Press(f.idShowButtonBar);
        f.Notebook->setCurrentIndex(PageMisc);
        TypeInto(f.FTP_Retry, "4");
        Press(f.OK);
        EXPECT_TRUE(f.isVisible());
        Press(f.Cancel);
    }));
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_NE(dialogs_.asked[0].text.find(blocked), std::string::npos) << dialogs_.asked[0].text;
    EXPECT_NE(dialogs_.asked[0].text.find("No setting was changed"), std::string::npos);
    EXPECT_EQ(FileBytes(Ini()), main);
    EXPECT_TRUE(LayoutButtonBar);
}

int PixelsOf(int points) {
    return std::max(1, (points * CurrentScreenMetrics().dpi + 36) / 72);
}

TEST_F(ConfigNotebook, FontColourHotKeyAndPackerTakeEffectInTheRunningWindow) {
    TQORVANMAIN &w = ShowLeft();
    TDLGCONFIGALL::PickFont = [](QWidget *, QFont &f) {
        f.setPointSize(20);
        return true;
    };
    const bool vertical = PanelsVertical;
    ASSERT_TRUE(RunNotebook(PageFont, [&](TDLGCONFIGALL &f) {
        Press(f.ChangeFont[0]);
        f.Notebook->setCurrentIndex(PageColor);
        // Entry 5 is red (0x0000FF).
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(f.id_BackColor, Qt::Key_Down);
        f.Notebook->setCurrentIndex(PageMisc);
        Press(f.HOT_Control);
        Press(f.HOT_Shift);
        EXPECT_TRUE(PickByKeys(f.HOT_Keys, "F5"));
        EXPECT_TRUE(f.HOT_Commands->isEnabled());
        EXPECT_TRUE(PickByKeys(f.HOT_Commands, "cm_VerticalArrangement"));
        EXPECT_TRUE(f.HOT_OKBTN->isEnabled());
        Press(f.HOT_OKBTN);
        f.Notebook->setCurrentIndex(PagePacker);
        TypeInto(f.arj_packer, "arj-custom");
        Press(f.Apply); // Apply takes effect while the notebook stays
        EXPECT_FALSE(f.Apply->isEnabled());
        EXPECT_TRUE(f.isVisible());
        Press(f.OK);
    }));
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_EQ(Crudini("Shortcuts", "CS+F5"), "cm_VerticalArrangement");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.P[LeftSide].list->font().pixelSize() == PixelsOf(20); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.P[LeftSide].list->palette().color(QPalette::Base) == QColor(255, 0, 0); },
        30000));
    EXPECT_EQ(ArjPackerCommand.Value(), "arj-custom");
    // The new key runs its command in the window.
    w.P[LeftSide].list->setFocus();
    QApplication::processEvents();
    Key(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bool(PanelsVertical), !vertical);
    ForgetHeldModifiers();
}

TEST_F(ConfigNotebook, TheFirstCommandEntryRemovesAHotKey) {
    WriteConfig("QORVAN.INI", FileBytes(Ini()) + "[Shortcuts]\r\nCS+F5=cm_VerticalArrangement\r\n");
    Show();
    ASSERT_TRUE(RunNotebook(PageMisc, [&](TDLGCONFIGALL &f) {
        Press(f.HOT_Control);
        Press(f.HOT_Shift);
        EXPECT_TRUE(PickByKeys(f.HOT_Keys, "F5"));
        EXPECT_TRUE(f.HOT_Commands->currentText().startsWith("cm_VerticalArrangement"));
        f.HOT_Commands->setFocus();
        QTest::keyClick(f.HOT_Commands, Qt::Key_Home);
        EXPECT_EQ(f.HOT_Commands->currentIndex(), 0);
        // Not stored with its own button: OK stores it.
        Press(f.OK);
    }));
    EXPECT_EQ(Crudini("Shortcuts", "CS+F5"), "");
    EXPECT_EQ(FileBytes(Ini()).find("CS+F5"), std::string::npos);
}

TEST_F(ConfigNotebook, ChoosingALanguageTakesEffectAndEnglishRemovesIt) {
    std::filesystem::create_directories(root_ / "config" / "language");
    std::ofstream(root_ / "config" / "language" / "qvrn_tt.lng") << "Testish\r\n1072=Schau\r\n";
    // A file without a line end in its first bytes is no language file.
    std::ofstream(root_ / "config" / "language" / "qvrn_xx.lng") << std::string(400, 'x');
    TQORVANMAIN &w = Show();
    ASSERT_TRUE(RunNotebook(PageLanguage, [&](TDLGCONFIGALL &f) {
        ASSERT_EQ(f.id_langlist->count(), 2);
        EXPECT_EQ(f.id_langlist->item(0)->text(), " English");
        EXPECT_EQ(f.id_langlist->item(1)->text(), "Testish (qvrn_tt.lng)");
        EXPECT_EQ(f.id_langlist->currentRow(), 0);
        f.id_langlist->setFocus();
        QTest::keyClick(f.id_langlist, Qt::Key_Down);
        EXPECT_EQ(f.id_main_name->text(), "qvrn_tt.mnu");
        Press(f.OK);
    }));
    EXPECT_EQ(Crudini("Configuration", "LanguageIni"), "qvrn_tt.lng");
    EXPECT_EQ(Crudini("Configuration", "Mainmenu"), "qvrn_tt.mnu");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.KeyButtons[0]->text() == "Schau"; }, 30000));

    ASSERT_TRUE(RunNotebook(PageLanguage, [&](TDLGCONFIGALL &f) {
        EXPECT_EQ(f.id_langlist->currentRow(), 1);
        f.id_langlist->setFocus();
        QTest::keyClick(f.id_langlist, Qt::Key_Home);
        EXPECT_EQ(f.id_main_name->text(), "");
        Press(f.OK);
    }));
    EXPECT_EQ(FileBytes(Ini()).find("LanguageIni"), std::string::npos);
    EXPECT_EQ(Crudini("Configuration", "Mainmenu"), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.KeyButtons[0]->text() != "Schau"; }, 30000));
}

TEST_F(ConfigNotebook, BrowseButtonsPutTheChosenFileIntoTheirField) {
    Show();
    QueueDialogAnswer(IDOK, "/usr/bin/lha");
    QueueDialogAnswer(IDCANCEL);
    ASSERT_TRUE(RunNotebook(PagePacker, [&](TDLGCONFIGALL &f) {
        Press(Control<QPushButton>(f, "lha_packer_find"));
        EXPECT_EQ(f.lha_packer->text(), "/usr/bin/lha");
        // A cancelled choice leaves the field alone.
        Press(Control<QPushButton>(f, "rar_packer_find"));
        EXPECT_EQ(f.rar_packer->text(), "unrar-free");
        Press(f.OK);
    }));
    ClearDialogAnswers();
    EXPECT_EQ(Crudini("Packer", "LHA"), "/usr/bin/lha");
    EXPECT_EQ(Crudini("Packer", "RAR"), "");
}

} // namespace

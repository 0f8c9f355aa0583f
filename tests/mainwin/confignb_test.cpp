// The configuration notebook over the running main window: every page's
// controls write their keys (read back with crudini), only changed keys are
// written, Cancel writes nothing, refused values and unwritable files leave
// the files as they were, and changes take effect in the window at once.
#include "archive/packersettings.h"
#include "config/confignb.h"
#include "config/zipnt.h"
#include "mainwin/editors/assocdlg.h"
#include "mainwin/editors/editors.h"
#include "mainwin/mainsettings.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/winsettings.h"
#include "platform/core/locations.h"
#include "shared/startenv.h"
#include "shared/texts.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/mypanel.h"
#include "shared/widgets/stdtreed.h"
#include "shared/widgets/testutil.h"
#include "testutil/recorder.h"
#include "viewer/ui/lstcnf.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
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
    // Which window takes the keys now, for a key that was not taken.
    static std::string WhoHasTheKeys() {
        auto name = [](QWidget *w) {
            return w == nullptr ? std::string("none")
                                : std::string(w->metaObject()->className()) + " \"" +
                                      w->windowTitle().toStdString() + "\"";
        };
        return "modal: " + name(QApplication::activeModalWidget()) +
               ", popup: " + name(QApplication::activePopupWidget()) +
               ", active: " + name(QApplication::activeWindow()) +
               ", focus: " + name(QApplication::focusWidget());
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
            for (int tries = 0; tries < 1000 && box->currentIndex() == before; ++tries) {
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
        {PagePacker, "arj_useinternal", Act::Click, "", "Packer", "InternalUnarj", "0"},
        {PagePacker, "lzh_useinternal", Act::Click, "", "Packer", "InternalUnlzh", "0"},
        {PageZipPacker, "zip_internalpack", Act::Click, "", "Packer", "InternalZip", "0"},
        {PageZipPacker, "zip_useinternal", Act::Click, "", "Packer", "InternalUnzip", "0"},
        {PageZipPacker, "zip_83name", Act::Click, "", "Packer", "Zip83Name", "1"},
        {PageZipPacker, "internalzip_max", Act::Click, "", "Packer", "InternalZipRate", "9"},
        {PageZipPacker, "zip_packer", Act::Type, "zip -q", "Packer", "ZIP", "zip -q"},
        {PageZipPacker, "zip_setdate", Act::Click, "", "Packer", "ZipSetDateToNewest", "1"},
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
                        EXPECT_TRUE(PickByKeys(b, c.input))
                            << WhoHasTheKeys() << ", box: " << b->count() << " entries, at "
                            << b->currentIndex() << ", enabled " << b->isEnabled() << ", visible "
                            << b->isVisible();
                    else
                        for (int start = b->currentIndex(), i = 0;
                             i < 1000 && b->currentIndex() == start; ++i) {
                            if (i > 0)
                                QTest::qWait(10);
                            QTest::keyClick(b, Qt::Key_Down);
                        }
                }
                break;
            }
            EXPECT_TRUE(f.Apply->isEnabled()) << WhoHasTheKeys();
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
        // Passing "Automatic" on the way to another mode asks for the text
        // masks (answered with Cancel here).
        if (std::string_view(c.control) == "FtpTransferModeBox")
            std::erase_if(dialogs_.asked,
                          [](const DialogRequest &r) { return r.caption == "ftp"; });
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

// Contents of `length` bytes whose ZIP-NT block sum is `sum`: the heaviest
// places filled first.
std::string ZipNtLikeFile(uint32_t sum, size_t length) {
    std::string data(length, '\0');
    std::vector<size_t> order(length);
    for (size_t i = 0; i < length; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [](size_t a, size_t b) { return a % 1024 > b % 1024; });
    uint64_t left = sum;
    for (size_t i : order) {
        const uint64_t weight = i % 1024 + 1;
        const uint64_t byte = std::min<uint64_t>(255, left / weight);
        data[i] = char(byte);
        left -= byte * weight;
        if (left == 0)
            break;
    }
    return data;
}

TEST_F(ConfigNotebook, ZipNtBuildsAreKnownByTheirContents) {
    // The weights restart at 1 in each block of 1024 bytes.
    EXPECT_EQ(ZipNtChecksum(std::string("\x01\x02", 2)), 5u);
    EXPECT_EQ(ZipNtChecksum(std::string(1025, '\x01')), 524800u + 1u);
    EXPECT_EQ(ZipNtChecksum(std::string(20000, '\xff')),
              uint32_t(255ull * (19 * 524800ull + 544ull * 545 / 2)));
    struct Case {
        uint32_t sum;
        size_t length;
        ZipNtKind kind;
        int variant;
    } cases[] = {
        {0x03AF15B8, 91136, ZipNtKind::Usable, 3},
        {0x32C6FA71, 112128, ZipNtKind::Usable, 1},
        {0x233272DD, 104448, ZipNtKind::Later, 2},
        {0x2CFE1F8D, 108032, ZipNtKind::Later, 2},
        {0x03AF2BE4, 91136, ZipNtKind::NeedsPatch, 3},
        {0x32C70847, 112128, ZipNtKind::NeedsPatch, 1},
        {0x32C6FA71, 112127, ZipNtKind::Unknown, 0},
        {0x32C6FA70, 112128, ZipNtKind::Unknown, 0},
    };
    for (const Case &c : cases) {
        const std::string path =
            (root_ / ("zipnt-" + std::to_string(c.sum) + "-" + std::to_string(c.length) + ".exe"))
                .string();
        std::ofstream(path, std::ios::binary) << ZipNtLikeFile(c.sum, c.length);
        ASSERT_EQ(ZipNtChecksum(ZipNtLikeFile(c.sum, c.length)), c.sum);
        const ZipNtBuild b = IdentifyZipNt(path);
        EXPECT_EQ(b.kind, c.kind) << path;
        EXPECT_EQ(b.variant, c.variant) << path;
    }
    EXPECT_EQ(IdentifyZipNt((root_ / "missing.exe").string()).kind, ZipNtKind::Unreadable);
    EXPECT_EQ(IdentifyZipNt(root_.string()).kind, ZipNtKind::Unreadable); // a folder
    EXPECT_EQ(IdentifyZipNt("/usr/bin/zip").kind, ZipNtKind::Unknown);
}

// The ZIP-NT box on the Zip packer page checks the packer's program: a known
// build is taken as it is, an unknown one only when the user says yes in the
// question box, a missing one is reported and the box stays; the chosen
// variant is what "zipnt" gets.
TEST_F(ConfigNotebook, TheZipNtBoxChecksThePackersProgram) {
    const std::string usable = (root_ / "zipnt201.exe").string();
    std::ofstream(usable, std::ios::binary) << ZipNtLikeFile(0x03AF15B8, 91136);
    Show();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    struct Case {
        std::string packer;
        Qt::Key answer; // the key pressed in the question box (none: no box)
        bool checked;
        const char *value;
    } cases[] = {
        {usable + " -r", Qt::Key_unknown, true, "3"},
        {"zip", Qt::Key_Y, true, "2"},
        {"zip", Qt::Key_N, false, ""}, // unchecked as it was: nothing written
        {"/nonexistent/zipnt.exe", Qt::Key_Return, true, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.packer);
        WriteConfig("QORVAN.INI", "[left]\npath=" + leftProg_ + "\n[right]\npath=" + rightProg_ +
                                      "\n[Packer]\nZIP=" + c.packer + "\n");
        LoadSettings();
        std::vector<std::string> texts;
        ASSERT_TRUE(RunNotebook(PageZipPacker, [&](TDLGCONFIGALL &f) {
            EXPECT_FALSE(f.zip_zipnt->isChecked());
            if (c.answer != Qt::Key_unknown)
                AnswerRealBox(texts, c.answer);
            Press(f.zip_zipnt);
            EXPECT_EQ(f.zip_zipnt->isChecked(), c.checked);
            Press(f.OK);
        }));
        EXPECT_EQ(texts.size(), c.answer == Qt::Key_unknown ? 0u : 1u);
        if (!texts.empty())
            EXPECT_NE(texts[0].find("ZIP-NT 2.0.1"), std::string::npos) << texts[0];
        EXPECT_EQ(CrudiniIn(Ini(), "Packer", "zipnt"), c.value);
    }
    // A program chosen with ">>" is checked at once: a known build ticks
    // the box without a question.
    WriteConfig("QORVAN.INI", "[left]\npath=" + leftProg_ + "\n[right]\npath=" + rightProg_ + "\n");
    LoadSettings();
    QueueDialogAnswer(IDOK, usable);
    ASSERT_TRUE(RunNotebook(PageZipPacker, [&](TDLGCONFIGALL &f) {
        Press(Control<QPushButton>(f, "zip_packer_find"));
        EXPECT_EQ(f.zip_packer->text().toStdString(), usable);
        EXPECT_TRUE(f.zip_zipnt->isChecked());
        Press(f.OK);
    }));
    ClearDialogAnswers();
    EXPECT_EQ(CrudiniIn(Ini(), "Packer", "zipnt"), "3");
    EXPECT_EQ(CrudiniIn(Ini(), "Packer", "ZIP"), usable);
    SetDialogProvider(&dialogs_);
}

// The internal packer's temporary folder: another folder must exist (the
// refusal names it and writes nothing, the notebook stays), an existing
// one is kept in the program's form, and the default removes the key.
// Without the internal packer its settings are disabled.
TEST_F(ConfigNotebook, TheInternalPackersFolderMustExist) {
    Show();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    const std::string missing = (root_ / "no such folder").string();
    const std::string before = FileBytes(Ini());
    std::vector<std::string> texts;
    ASSERT_TRUE(RunNotebook(PageZipPacker, [&](TDLGCONFIGALL &f) {
        EXPECT_TRUE(f.internalzip_settemp->isChecked());
        Press(f.zip_setdate);
        Press(f.internalzip_otherdir);
        TypeInto(f.internalzip_tempdir, QString::fromStdString(missing));
        AnswerRealBox(texts, Qt::Key_Return);
        Press(f.OK);
        EXPECT_TRUE(f.isVisible());
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Invalid path: " + missing + "!");
        TypeInto(f.internalzip_tempdir, QString::fromStdString(temp_));
        Press(f.OK);
    }));
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_NE(FileBytes(Ini()), before);
    EXPECT_EQ(CrudiniIn(Ini(), "Packer", "InternalzipTemp"), LinuxToProgram(temp_));
    EXPECT_EQ(CrudiniIn(Ini(), "Packer", "ZipSetDateToNewest"), "1");
    ASSERT_TRUE(RunNotebook(PageZipPacker, [&](TDLGCONFIGALL &f) {
        EXPECT_TRUE(f.internalzip_otherdir->isChecked());
        EXPECT_EQ(f.internalzip_tempdir->text().toStdString(), temp_);
        for (QWidget *w : std::initializer_list<QWidget *>{f.CompressionGroup, f.TempDirGroup,
                                                           f.zip_83name, f.zip_setdate})
            EXPECT_TRUE(w->isEnabled());
        Press(f.zip_internalpack);
        for (QWidget *w : std::initializer_list<QWidget *>{f.CompressionGroup, f.TempDirGroup,
                                                           f.zip_83name, f.zip_setdate})
            EXPECT_FALSE(w->isEnabled());
        Press(f.zip_internalpack);
        Press(f.internalzip_settemp);
        Press(f.OK);
    }));
    EXPECT_EQ(FileBytes(Ini()).find("InternalzipTemp"), std::string::npos);
    EXPECT_EQ(texts.size(), 1u);
    SetDialogProvider(&dialogs_);
}

// A character set stored with a font is shown with it and kept when the
// font changes (fonts here take none of their own).
TEST_F(ConfigNotebook, AStoredCharacterSetIsShownAndKept) {
    Show();
    const std::string screen = FormatScreenKey();
    WriteConfig("QORVAN.INI", FileBytes(Ini()) + "[" + screen +
                                  "]\r\nFontName=DejaVu Sans\r\nFontCharset=238\r\n");
    LoadSettings();
    TDLGCONFIGALL::PickFont = [](QWidget *, QFont &f) {
        f.setPointSize(15);
        return true;
    };
    ASSERT_TRUE(RunNotebook(PageFont, [&](TDLGCONFIGALL &f) {
        EXPECT_TRUE(f.IdFontFace[0]->text().endsWith(",238"))
            << f.IdFontFace[0]->text().toStdString();
        EXPECT_FALSE(f.IdFontFace[1]->text().endsWith(",1"));
        Press(f.ChangeFont[0]);
        EXPECT_TRUE(f.IdFontFace[0]->text().endsWith(",238"));
        Press(f.OK);
    }));
    EXPECT_EQ(CrudiniIn(Ini(), screen, "FontSize"), "15");
    EXPECT_EQ(CrudiniIn(Ini(), screen, "FontCharset"), "238");
    EXPECT_EQ(FileBytes(Ini()).find("FontCharsetWindow"), std::string::npos);
}

// The tab positions preview in the panels as they are typed or stepped;
// Cancel puts the old ones back, OK keeps them where the window keeps its
// columns; a text that is no number stands for its column's fallback;
// "Directly after the name" shows -1 and brings the last position back
// when aligned again; Default centres the standard stops.
TEST_F(ConfigNotebook, TabPositionsPreviewInThePanelsAndCancelPutsThemBack) {
    TQORVANMAIN &w = Show();
    const std::string screen = FormatScreenKey();
    const TabStopSet before = TabStops;
    const auto units = ColumnStopUnits(w.width());
    ASSERT_TRUE(RunNotebook(PageTabstops, [&](TDLGCONFIGALL &f) {
        EXPECT_EQ(f.id_tabSize->text().toInt(), units[0]);
        EXPECT_EQ(f.id_TabDate->text().toInt(), units[1]);
        EXPECT_EQ(f.id_TabAttr->text().toInt(), units[2]);
        TypeInto(f.id_tabSize, "120");
        EXPECT_EQ(TabStops.b0, CharUnitsToPixels(120));
        // The up arrow adds one, the down arrow takes one away.
        f.id_TabDateScroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(f.id_TabDate->text().toInt(), units[1] + 1);
        EXPECT_EQ(TabStops.b1, CharUnitsToPixels(units[1] + 1));
        f.id_TabAttrScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(f.id_TabAttr->text().toInt(), units[2] - 1);
        EXPECT_TRUE(f.Apply->isEnabled());
        QTest::keyClick(&f, Qt::Key_Escape);
    }));
    EXPECT_EQ(TabStops.b0, before.b0);
    EXPECT_EQ(TabStops.b1, before.b1);
    EXPECT_EQ(TabStops.b2, before.b2);
    EXPECT_EQ(Crudini("Tabstops", "0"), "");

    ASSERT_TRUE(RunNotebook(PageTabstops, [&](TDLGCONFIGALL &f) {
        TypeInto(f.id_tabSize, "120");
        TypeInto(f.id_TabDate, "x"); // no number: the date column's fallback
        Press(f.id_confExtAfterName);
        EXPECT_EQ(f.id_tabExt->text(), "-1");
        EXPECT_FALSE(f.id_tabExt->isEnabled());
        EXPECT_EQ(TabStops.e, -1);
        f.id_tabExtScroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(f.id_tabExt->text(), "-1");
        Press(f.id_confExtAligned);
        EXPECT_EQ(f.id_tabExt->text().toInt(), units[3]);
        Press(f.id_confExtAfterName);
        Press(f.OK);
    }));
    EXPECT_EQ(Crudini("Tabstops", "0"), "120");
    EXPECT_EQ(Crudini("Tabstops", "1"), "90");
    EXPECT_EQ(Crudini("Tabstops", "4"), "-1");
    EXPECT_EQ(Crudini("Configuration", "Aligned extension"), "0");
    EXPECT_EQ(Crudini(screen, "Tabstops"),
              "120,90," + std::to_string(units[2]) + ",-1," + std::to_string(w.width()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return TabStops.b0 == CharUnitsToPixels(120) && TabStops.e == -1; }, 30000));
    EXPECT_EQ(TabStops.b1, CharUnitsToPixels(90));

    ASSERT_TRUE(RunNotebook(PageTabstops, [&](TDLGCONFIGALL &f) {
        EXPECT_EQ(f.id_tabSize->text(), "120");
        EXPECT_TRUE(f.id_confExtAfterName->isChecked());
        Press(f.id_AdjustWidth);
        Press(f.id_TabDefaults);
        const int shift = PixelsToCharUnits((w.width() - 632) / 2);
        EXPECT_EQ(f.id_tabSize->text().toInt(), 90 + shift);
        EXPECT_EQ(f.id_TabDate->text().toInt(), 93 + shift);
        EXPECT_EQ(f.id_TabAttr->text().toInt(), 152 + shift);
        EXPECT_EQ(f.id_tabExt->text().toInt(), 42 + shift);
        EXPECT_TRUE(f.id_confExtAligned->isChecked());
        EXPECT_TRUE(f.id_AdjustWidth->isChecked());
        EXPECT_EQ(TabStops.b0, CharUnitsToPixels(90 + shift));
        Press(f.OK);
    }));
    EXPECT_EQ(Crudini("Configuration", "Aligned extension"), "1");
    EXPECT_TRUE(AdjustTabWidth);
}

// The colour example draws the panel in the colours chosen: the background
// fills it, the text and the inverted cursor's bar show in theirs.
TEST_F(ConfigNotebook, TheColourExampleShowsTheChosenColours) {
    Show();
    // Pixels near `c` (text is drawn smoothed).
    auto count = [](QWidget *w, const QColor &c) {
        const QImage img = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p(img.pixel(x, y));
                n += std::abs(p.red() - c.red()) < 60 && std::abs(p.green() - c.green()) < 60 &&
                     std::abs(p.blue() - c.blue()) < 60;
            }
        return n;
    };
    ASSERT_TRUE(RunNotebook(PageColor, [&](TDLGCONFIGALL &f) {
        QWidget *example = f.id_colorexample;
        ASSERT_NE(example, nullptr);
        ASSERT_TRUE(example->isVisible());
        const int area = example->width() * example->height();
        // Entry 5 red as the background, 9 blue as the text, 7 green as
        // the cursor.
        auto pick = [](QComboBox *box, int entry) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Home);
            for (int i = 0; i < entry; ++i)
                QTest::keyClick(box, Qt::Key_Down);
            EXPECT_EQ(box->currentIndex(), entry);
        };
        pick(f.id_BackColor, 5);
        EXPECT_GT(count(example, QColor(255, 0, 0)), area / 2);
        pick(f.id_ForeColor, 9);
        const int blue = count(example, QColor(0, 0, 255));
        EXPECT_GT(blue, 10);
        pick(f.id_CursorColor, 7);
        const int framed = count(example, QColor(0, 255, 0));
        EXPECT_GT(framed, 10); // the caret's frame
        Press(f.id_CursorInverted);
        EXPECT_GT(count(example, QColor(0, 255, 0)), framed * 2); // now a bar
        EXPECT_LT(count(example, QColor(0, 0, 255)), blue); // "Cursor" no longer in text colour
        Press(f.Cancel);
    }));
}

// The symbol size previews the program's symbol at the size the panels
// will draw it.
TEST_F(ConfigNotebook, TheSymbolSizeIsPreviewed) {
    Show();
    ASSERT_TRUE(RunNotebook(PageFont, [&](TDLGCONFIGALL &f) {
        const int dpi = f.id_iconexample->logicalDpiY();
        for (const char *size : {"20", "6"}) {
            EXPECT_TRUE(PickByKeys(f.idiconsize, size));
            const int want = QString(size).toInt() * dpi / 72 * 4 / 3;
            EXPECT_EQ(f.id_iconexample->pixmap().width(), want) << size;
            EXPECT_EQ(f.id_iconexample->pixmap().height(), want) << size;
        }
        Press(f.Cancel);
    }));
}

// "&Edit" opens the main menu file in the user's editor (a bare name is
// one of the menu files beside the program), and OK has the window read
// the menu again.
TEST_F(ConfigNotebook, TheMenuFileOpensInTheEditorAndIsReadAgain) {
    const std::string recorder = (root_ / "editor").string();
    const std::string record = (root_ / "editor.out").string();
    qvtest::MakeRecorder(recorder, record);
    extraIni_ = "[Configuration]\r\nEditor=" + recorder + "\r\n";
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n" + extraIni_);
    Show();
    int reread = 0;
    const std::function<void()> saved = ConfigNotebookHooks().menuFileChanged;
    ConfigNotebookHooks().menuFileChanged = [&reread, saved] {
        ++reread;
        saved();
    };
    ASSERT_TRUE(RunNotebook(PageLanguage, [&](TDLGCONFIGALL &f) {
        EXPECT_FALSE(f.Apply->isEnabled());
        TypeInto(f.id_main_name, "");
        Press(f.id_main_edit); // no name: nothing to open
        EXPECT_FALSE(qvtest::ReadRecording(record, 300).ran);
        TypeInto(f.id_main_name, "mine.mnu");
        Press(f.id_main_edit);
        const qvtest::Recorded r = qvtest::ReadRecording(record);
        ASSERT_TRUE(r.ran);
        ASSERT_EQ(r.args.size(), 1u);
        EXPECT_EQ(r.args[0], FindBesideProgram("language\\mine.mnu"));
        Press(f.OK);
    }));
    EXPECT_EQ(reread, 1);
    EXPECT_EQ(Crudini("Configuration", "Mainmenu"), "mine.mnu");
    ConfigNotebookHooks().menuFileChanged = saved;
}

// "&Associations..." opens the association dialog on the program's own
// list ([Extensions] of the main settings file), over the notebook.
TEST_F(ConfigNotebook, AssociationsEditTheProgramsOwnList) {
    Show();
    InstallEditorHooks(); // as the program's start does
    const std::string cat = qvtest::Shell("command -v cat");
    bool shown = false;
    ASSERT_TRUE(RunNotebook(PageEditView, [&](TDLGCONFIGALL &f) {
        WhenShown<TASSOCIATEDLG>([&](TASSOCIATEDLG *d) {
            shown = true;
            d->id_as_extension->setEditText("qvx");
            d->id_as_assotiations->setEditText("cat");
            QTest::mouseClick(d->Ok, Qt::LeftButton);
        });
        Press(f.IdConfAssociateViewer);
        EXPECT_TRUE(f.isVisible());
        Press(f.Cancel);
    }));
    EXPECT_TRUE(shown);
    EXPECT_EQ(Crudini("Extensions", "qvx"), cat + " ^.qvx");
    RemoveEditorHooks();
}

// "Configure internal viewer..." opens the viewer's own settings over the
// notebook; Esc there leaves the viewer's keys alone.
TEST_F(ConfigNotebook, TheViewerSettingsOpenFromTheEditViewPage) {
    Show();
    bool shown = false;
    ASSERT_TRUE(RunNotebook(PageEditView, [&](TDLGCONFIGALL &f) {
        WhenActive<TLISTCONF>([&](TLISTCONF *d) {
            shown = true;
            QTest::keyClick(d, Qt::Key_Escape);
        });
        Press(f.IdConfigViewer);
        EXPECT_TRUE(f.isVisible());
        Press(f.Cancel);
    }));
    EXPECT_TRUE(shown);
    EXPECT_EQ(Crudini("Lister", ""), ""); // no key of the section written
}

// Choosing "Automatic" asks at once, in the input box, which files go as
// text; OK keeps the masks in the FTP settings.
TEST_F(ConfigNotebook, AutomaticTransferModeAsksForTheTextMasks) {
    Show();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    std::string prefilled;
    ASSERT_TRUE(RunNotebook(PageMisc, [&](TDLGCONFIGALL &f) {
        WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *in) {
            prefilled = in->InputLine->text().toStdString();
            in->InputLine->setText("*.txt *.md");
            QTest::keyClick(in->InputLine, Qt::Key_Return);
        });
        f.FtpTransferModeBox->setFocus();
        QTest::keyClick(f.FtpTransferModeBox, Qt::Key_Home);
        EXPECT_EQ(f.FtpTransferModeBox->currentIndex(), 0);
        Press(f.OK);
    }));
    EXPECT_EQ(prefilled, "*.txt *.htm *.html *.pas *.c *.cpp *.h *.bas *.tex");
    EXPECT_EQ(CrudiniIn(FtpIni(), "General", "ASCII"), "*.txt *.md");
    EXPECT_EQ(CrudiniIn(FtpIni(), "General", "transfermode"), "X");
    SetDialogProvider(&dialogs_);
}

// Unchecking "Save old command lines" removes the history kept so far.
TEST_F(ConfigNotebook, NotSavingCommandLinesRemovesTheirHistory) {
    extraIni_ = "[Command line history]\r\n0=ls -l\r\n1=make\r\n[Other]\r\nkept=1\r\n";
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n" + extraIni_);
    Show();
    ASSERT_TRUE(RunNotebook(PageOperation, [&](TDLGCONFIGALL &f) {
        EXPECT_TRUE(f.IdConfCommandLines->isChecked());
        Press(f.IdConfCommandLines);
        Press(f.OK);
    }));
    EXPECT_EQ(Crudini("Configuration", "SaveCommands"), "0");
    EXPECT_EQ(FileBytes(Ini()).find("Command line history"), std::string::npos) << FileBytes(Ini());
    EXPECT_EQ(Crudini("Other", "kept"), "1");
}

} // namespace

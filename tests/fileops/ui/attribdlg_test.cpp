// The attributes dialog on screen (offscreen platform), answered with the
// keys a user presses: mnemonics toggle the boxes, Enter is OK, Esc cancels.
// The files are checked afterwards with stat and getfattr.
#include "fileops/ui/attribdlg.h"

#include "fileops/opshelpers.h"
#include "fileops/ui/copymovedlg.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/startenv.h"
#include "shared/widgets/testutil.h"
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Stands in for the window that owns the dialog and counts the refresh requests it gets, which
// tells whether a run reported changes.
class Owner : public MessageTarget {
  public:
    int refreshes = 0;
    LRESULT HandleMessage(unsigned msg, WPARAM, LPARAM) override {
        refreshes += msg == UM_REFRESH;
        return 0;
    }
};

// Panels, hooks, remembered dialog texts and TZ are process-wide, so SetUp and TearDown reset them
// around each test.
class AttribDialogTest : public ::testing::Test {
  protected:
    std::string dir;
    Owner owner;
    HWND ownerWnd = 0;
    // Empty stands for "not set", and TearDown then removes the variable.
    std::string oldTz;
    void SetUp() override {
        const char *tz = std::getenv("TZ");
        // Copied at once, because the setenv that follows may invalidate the pointer from getenv.
        oldTz = tz ? tz : "";
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        dir = StartWindowTest("qv-attrdlg");
        ASSERT_FALSE(dir.empty());
        ::mkdir((dir + "/d").c_str(), 0755);
        ResetPanels();
        // Otherwise texts typed in an earlier test would appear in the date and time fields.
        ForgetAttributeDialogTexts();
        ownerWnd = RegisterWindow(&owner);
        InstallFileOpsUiHooks();
    }
    void TearDown() override {
        // The window table refers to the `owner` member, so the handle must go before the fixture
        // is destroyed.
        UnregisterWindow(ownerWnd);
        FileOpsHooksRef() = FileOpsHooks{};
        qvtest::RemoveTree(dir);
        if (oldTz.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", oldTz.c_str(), 1);
        ::tzset();
    }
    std::string L(const std::string &n) const { return dir + "/d/" + n; }
    std::string Sh(const std::string &cmd) { return qvtest::Shell(cmd); }
    std::string Mode(const std::string &n) { return Sh("stat -c %a '" + L(n) + "'"); }
    std::string MTime(const std::string &n) { return Sh("stat -c %y '" + L(n) + "'"); }
    // Gives an empty string when the attribute is missing, since the error output is thrown away.
    std::string DosAttrib(const std::string &n) {
        return Sh("getfattr --only-values -n user.DOSATTRIB '" + L(n) + "' 2>/dev/null");
    }
    // The panel shows the files; all of them selected unless `single`.
    void Panel(const std::vector<std::string> &names, bool single, uint32_t stamp = 0,
               uint8_t attr = 0x20) {
        auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
        int n = 0;
        for (const std::string &name : names) {
            // The content is the name itself, so the size given to the item matches the file on
            // disk.
            qvtest::WriteFile(L(name), name);
            // `stamp` and `attr` go into the panel item and not onto the file, so the two can
            // differ on purpose. The default 0x20 is the DOS archive bit.
            list->Insert(new tfileitem(name, "", uint32_t(name.size()), 0, stamp, ++n, attr, 0, 0));
        }
        Panels[LeftSide].path = LinuxToProgram(dir + "/d");
        Panels[LeftSide].InstallCollection(std::move(list));
        Panels[RightSide].path = LinuxToProgram(dir);
        SourceSide = LeftSide;
        // With `single` nothing is selected, and the request is for one file of the panel.
        if (!single)
            for (int i = 0; i < int(names.size()); ++i)
                SelectPanelItem(LeftSide, true, i);
    }
    static void Key(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        PressKey(w, key, mods);
    }
    static void Type(QWidget *w, const QString &text) { TypeText(w, text); }
    // Returns after the dialog has closed, so the answer must be set up with WhenShown beforehand.
    void Run() { ChangeAttributes(RequestForPanel(ownerWnd, LeftSide), ShowAttributesDialog); }
};

TEST_F(AttribDialogTest, SeveralFilesStartGrayAndAltRTwiceSetsReadOnly) {
    Panel({"a.txt", "b.txt"}, false);
    // The inner double quotes make setfattr store the text 0x2; without them it would read a
    // hexadecimal value. The hidden bit set here must survive the run.
    Sh("setfattr -n user.DOSATTRIB -v '\"0x2\"' '" + L("b.txt") + "'");
    // Filled inside the callback and checked after Run, when the dialog no longer exists.
    Qt::CheckState before[4] = {};
    WhenShown<TATTRIBDLG>([&](TATTRIBDLG *d) {
        QCheckBox *boxes[] = {d->aArchive, d->rReadonly, d->hHidden, d->sSystem};
        for (int i = 0; i < 4; ++i)
            before[i] = boxes[i]->checkState();
        // From gray: cleared, then set.
        Key(d, Qt::Key_R, Qt::AltModifier);
        Key(d, Qt::Key_R, Qt::AltModifier);
        Key(d, Qt::Key_Return);
    });
    Run();
    for (Qt::CheckState s : before)
        EXPECT_EQ(s, Qt::PartiallyChecked);
    // Read-only takes the write bits away, 644 to 444. The hidden box stayed gray, so b.txt keeps
    // its 0x2.
    EXPECT_EQ(Mode("a.txt"), "444");
    EXPECT_EQ(Mode("b.txt"), "444");
    EXPECT_EQ(DosAttrib("b.txt"), "0x2");
    // One refresh for the whole run, not one for each file.
    EXPECT_EQ(owner.refreshes, 1);
}

TEST_F(AttribDialogTest, EscChangesNothing) {
    Panel({"a.txt"}, false);
    WhenShown<TATTRIBDLG>([&](TATTRIBDLG *d) {
        // Two boxes are changed before Esc, so there is something to discard.
        Key(d, Qt::Key_R, Qt::AltModifier);
        Key(d, Qt::Key_H, Qt::AltModifier);
        Key(d, Qt::Key_Escape);
    });
    Run();
    EXPECT_EQ(Mode("a.txt"), "644");
    EXPECT_EQ(DosAttrib("a.txt"), "");
    EXPECT_EQ(owner.refreshes, 0);
}

// One file: its date shows, the boxes are two-state and show its bits; a
// typed date and time (Alt+D moves into the date and ticks the switch) go
// onto the file with Enter, and the hidden bit goes on with Alt+H.
TEST_F(AttribDialogTest, OneFileTypedDateAndHidden) {
    TDosTimeParts was{2021, 6, 7, 8, 9, 10};
    Panel({"one.txt"}, true, PackDosDateTime(was));
    // The seconds are even because a DOS time counts in steps of two; an odd value would not come
    // back the same.
    const uint32_t wanted = PackDosDateTime({2030, 12, 24, 18, 30, 44});
    QString shownDate;
    bool twoState = false, archiveChecked = false;
    WhenShown<TATTRIBDLG>([&](TATTRIBDLG *d) {
        shownDate = d->AttrDate->text();
        twoState = !d->rReadonly->isTristate();
        archiveChecked = d->aArchive->checkState() == Qt::Checked;
        Key(d, Qt::Key_D, Qt::AltModifier);
        // The typed text replaces the selection; without it the text would mix with the date
        // already shown.
        d->AttrDate->selectAll();
        Type(d, QString::fromStdString(FormatDosDate(wanted, true)));
        Key(d, Qt::Key_T, Qt::AltModifier);
        d->AttrTime->selectAll();
        Type(d, QString::fromStdString(FormatDosTime(wanted, true)));
        Key(d, Qt::Key_H, Qt::AltModifier);
        EXPECT_EQ(d->hHidden->checkState(), Qt::Checked);
        EXPECT_TRUE(d->AttrChangeDate->isChecked());
        Key(d, Qt::Key_Return);
    });
    Run();
    // The date comes from the panel item: the file on disk was written just now and has another
    // time.
    EXPECT_EQ(shownDate.toStdString(), FormatDosDate(PackDosDateTime(was), true));
    EXPECT_TRUE(twoState);
    EXPECT_TRUE(archiveChecked);
    EXPECT_EQ(MTime("one.txt"), "2030-12-24 18:30:44.000000000 +0000");
    // Archive 0x20, already set on the item, plus hidden 0x02.
    EXPECT_EQ(DosAttrib("one.txt"), "0x22");
    EXPECT_EQ(Mode("one.txt"), "644");
}

// A date that cannot be read with a readable time changes only the times;
// the texts are remembered for the next run of the dialog.
TEST_F(AttribDialogTest, UnreadableDateChangesOnlyTheTime) {
    Panel({"a.txt", "b.txt"}, false);
    // Both files start from a known day, so the checks can tell a kept date from a replaced one.
    qvtest::Shell("TZ=UTC touch -d '2020-01-02 03:04:05' '" + L("a.txt") + "' '" + L("b.txt") +
                  "'");
    WhenShown<TATTRIBDLG>([&](TATTRIBDLG *d) {
        d->AttrDate->setFocus();
        d->AttrDate->selectAll();
        Type(d, "no date");
        d->AttrTime->setFocus();
        d->AttrTime->selectAll();
        // Only the time part of this value is formatted and typed; the year 1990 must not reach
        // the files.
        Type(d,
             QString::fromStdString(FormatDosTime(PackDosDateTime({1990, 1, 1, 23, 58, 0}), true)));
        Key(d, Qt::Key_Return);
    });
    Run();
    EXPECT_EQ(MTime("a.txt"), "2020-01-02 23:58:00.000000000 +0000");
    EXPECT_EQ(MTime("b.txt"), "2020-01-02 23:58:00.000000000 +0000");
    QString remembered;
    // The second dialog just reads the field and leaves with Esc.
    WhenShown<TATTRIBDLG>([&](TATTRIBDLG *d) {
        remembered = d->AttrDate->text();
        Key(d, Qt::Key_Escape);
    });
    Run();
    EXPECT_EQ(remembered, "no date");
}

// The date field's hint is the order the typed date is read in, from the
// locale (C: month first) or the user's [intl] settings (day first here):
// "01.02.03" typed under a day-first hint is the 1st of February.
TEST_F(AttribDialogTest, DateHintIsTheOrderTheDateIsReadIn) {
    // The three rows spell the same day, 1 February 2003, so one expected file time serves them
    // all.
    struct Case {
        const char *intl; // win.ini [intl] lines, null: none
        const char *hint, *typed;
    } cases[] = {
        {nullptr, "MM/dd/yyyy", "02/01/2003"},
        {"idate=1\nsdate=.\n", "dd.MM.yyyy", "01.02.03"},
        {"idate=2\nsdate=-\n", "yyyy-MM-dd", "2003-02-01"},
    };
    for (const Case &c : cases) {
        const std::string winIni = dir + "/config/win.ini";
        // Without the file the order comes from the locale.
        if (c.intl != nullptr)
            qvtest::WriteFile(winIni, std::string("[intl]\n") + c.intl);
        else
            ::unlink(winIni.c_str());
        // The [intl] settings are cached, so a changed win.ini has no effect until the cache is
        // dropped.
        ResetIntlCache();
        // A date remembered from the previous round would take the place of the hint.
        ForgetAttributeDialogTexts();
        // Two selected files have no common date to show, so the field holds the hint.
        Panel({"a.txt", "b.txt"}, false);
        QString hint;
        bool noteShown = false;
        WhenShown<TATTRIBDLG>([&](TATTRIBDLG *d) {
            hint = d->AttrDate->text();
            noteShown =
                d->ReadOnlyNote->isVisible() && d->ReadOnlyNote->text().contains("files only");
            Key(d, Qt::Key_D, Qt::AltModifier);
            d->AttrDate->selectAll();
            Type(d, c.typed);
            Key(d, Qt::Key_T, Qt::AltModifier);
            d->AttrTime->selectAll();
            Type(d, "10:20:30");
            Key(d, Qt::Key_Return);
        });
        Run();
        EXPECT_EQ(hint.toStdString(), c.hint) << c.hint;
        EXPECT_TRUE(noteShown);
        EXPECT_EQ(MTime("a.txt"), "2003-02-01 10:20:30.000000000 +0000") << c.hint;
        EXPECT_EQ(MTime("b.txt"), "2003-02-01 10:20:30.000000000 +0000") << c.hint;
    }
    ::unlink((dir + "/config/win.ini").c_str());
    // Dropped again after the file is removed, so that later tests do not format dates in the last
    // row's order.
    ResetIntlCache();
}

// Current fills today's date and time and ticks the switch.
TEST_F(AttribDialogTest, CurrentButton) {
    Panel({"a.txt"}, false);
    // An old date, so a file left untouched would fail the check by years.
    qvtest::Shell("touch -d '2001-01-01' '" + L("a.txt") + "'");
    WhenShown<TATTRIBDLG>([&](TATTRIBDLG *d) {
        Key(d, Qt::Key_U, Qt::AltModifier);
        EXPECT_TRUE(d->AttrChangeDate->isChecked());
        Key(d, Qt::Key_Return);
    });
    const time_t start = ::time(nullptr);
    Run();
    const long long set = std::stoll(qvtest::Shell("stat -c %Y '" + L("a.txt") + "'"));
    // The five seconds leave room for the time the dialog takes and for the two-second steps of a
    // DOS time.
    EXPECT_LE(std::llabs(set - (long long)start), 5);
}

} // namespace

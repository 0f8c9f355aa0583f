// Properties of the caret entry: Alt+Enter, command 510 and command 1003
// reach the properties helper qvprop32 (started beside the program), which
// hands the entry to the desktop's file manager; without the helper a file
// gets the version information dialog and a folder its occupied space; a
// selection of several entries still counts the occupied space.
#include "windowfixture.h"

#include "mainwin/commands/propscmd.h"
#include "mainwin/dispatch.h"
#include "platform/core/locations.h"
#include "platform/core/registry.h"
#include "shared/numdate.h"
#include "shared/shellsvc.h"
#include "shared/startenv.h"
#include "shared/widgets/dialogprovider.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QThread>
#include <QUrl>

#include "testutil/sandbox.h"
#include "testutil/waits.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace {

class Properties : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // No bus answers: the address names nothing.
        const char *bus = getenv("DBUS_SESSION_BUS_ADDRESS");
        savedBus_ = bus ? std::optional<std::string>(bus) : std::nullopt;
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
        const char *tz = getenv("TZ");
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
        // The desktop's properties sheet is there to ask for.
        savedNewShell_ = IsNewShell;
        IsNewShell = true;
    }
    void TearDown() override {
        if (savedBus_)
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        SetPropertiesHelperForTests("");
        IsNewShell = savedNewShell_;
        MainWindowTest::TearDown();
    }

    // Runs `act`, which opens the window of class `className` (a modal form
    // or dialog); notes its title and the texts of its named labels, then
    // closes it with `key` once it is the active window.
    std::map<std::string, std::string>
    Modal(const char *className, const std::function<void()> &act, Qt::Key key = Qt::Key_Escape) {
        std::map<std::string, std::string> seen;
        bool shown = false;
        EveryPass([&] {
            QWidget *dlg = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && std::string(w->metaObject()->className()) == className)
                    dlg = w;
            if (dlg == nullptr)
                return false;
            if (!dlg->isActiveWindow()) {
                dlg->activateWindow();
                return false;
            }
            shown = true;
            seen["title"] = dlg->windowTitle().toStdString();
            for (QLabel *l : dlg->findChildren<QLabel *>())
                if (!l->objectName().isEmpty())
                    seen[l->objectName().toStdString()] = l->text().toStdString();
            QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, key);
            return true;
        });
        act();
        QApplication::processEvents();
        EXPECT_TRUE(shown);
        return seen;
    }

    void CaretOn(int side, const std::string &name) {
        const int row = IndexOf(side, name);
        ASSERT_LT(row, GetPanelItemCount(side)) << name;
        SetPanelCaret(side, row);
    }

    std::optional<std::string> savedBus_, savedTz_;
    bool savedNewShell_ = false;
};

TEST_F(Properties, WithoutTheHelperAFileGetsItsVersionInformation) {
    SetPropertiesHelperForTests((root_ / "no-qvprop32").string());
    TQORVANMAIN &w = ShowLeft();
    CaretOn(LeftSide, "a.txt");
    // Alt+Enter in the list: the missing helper is named, then the version
    // information dialog comes up and Enter closes it.
    auto seen = Modal(
        "TVERSIONINFODLG", [&] { Key(Qt::Key_Return, Qt::AltModifier); }, Qt::Key_Return);
    EXPECT_NE(seen["id_verFilename"].find("a.txt"), std::string::npos) << seen["id_verFilename"];
    ASSERT_FALSE(dialogs_.asked.empty());
    EXPECT_EQ(dialogs_.asked[0].text, "Program QVPROP32.EXE not found!");
    EXPECT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(Properties, WithoutTheHelperAFolderGetsItsOccupiedSpace) {
    SetPropertiesHelperForTests((root_ / "no-qvprop32").string());
    TQORVANMAIN &w = ShowLeft();
    CaretOn(LeftSide, "sub");
    w.ExecuteCommand(cm_PropertiesOrSpace, 0);
    ASSERT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(dialogs_.asked[0].text, "Program QVPROP32.EXE not found!");
    // The caret folder alone is measured.
    EXPECT_NE(dialogs_.asked[1].text.find("in 1 directories"), std::string::npos)
        << dialogs_.asked[1].text;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Properties, SeveralEntriesSelectedCountTheirOccupiedSpace) {
    TQORVANMAIN &w = ShowLeft();
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "a.txt"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "b.bin"));
    w.ExecuteCommand(cm_PropertiesOrSpace, 0);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text.find("QVPROP32"), std::string::npos);
    EXPECT_FALSE(FindWindowRemote(kPropertiesHelperClass, kPropertiesHelperTitle));
}

TEST_F(Properties, AnEntryThatWentAwayIsNamedInABox) {
    TQORVANMAIN &w = ShowLeft();
    CaretOn(LeftSide, "a.txt");
    std::filesystem::remove(leftDir_ / "a.txt");
    w.ExecuteCommand(cm_Properties, 0);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_NE(dialogs_.asked[0].text.find("Cannot read the properties of"), std::string::npos);
    EXPECT_NE(dialogs_.asked[0].text.find((leftDir_ / "a.txt").string()), std::string::npos);
}

// The reason in the box is the system's words for what went wrong, shown in
// the real box and closed with Enter: with the whole folder gone the entry
// is not found (never the words of an unrelated system error that shares
// the program's error number).
TEST_F(Properties, AnEntryWhoseFolderWentAwayGivesItsReasonInTheRealBox) {
    TQORVANMAIN &w = ShowLeft();
    CaretOn(LeftSide, "a.txt");
    std::filesystem::remove_all(leftDir_);
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    std::vector<std::string> texts;
    AnswerRealBox(texts, Qt::Key_Return);
    w.ExecuteCommand(cm_Properties, 0);
    QApplication::processEvents();
    SetDialogProvider(&dialogs_);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Cannot read the properties of"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find((leftDir_ / "a.txt").string()), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(std::strerror(ENOENT)), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find(std::strerror(ESRCH)), std::string::npos) << texts[0];
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

// ---- The helper and a file manager on a private session bus ----

namespace {

// The file manager's properties call, answered from a thread of its own
// (the program waits for the answer on the main thread).
class StandInFileManager : public QDBusVirtualObject {
  public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() != "ShowItemProperties")
            return false;
        const QList<QVariant> args = message.arguments();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!args.isEmpty())
                uris = args[0].toStringList();
        }
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
    std::mutex mutex;
    QStringList uris;
};

TEST_F(Properties, AltEnterReachesTheFileManagerThroughTheHelper) {
    const std::string out = qvtest::Shell("dbus-daemon --session --fork --print-address=1 "
                                          "--print-pid=1 2>/dev/null");
    const size_t nl = out.find('\n');
    if (out.empty() || nl == std::string::npos)
        GTEST_SKIP() << "no dbus-daemon";
    const std::string address = out.substr(0, nl), pid = out.substr(nl + 1);
    QThread thread;
    thread.start();
    auto *manager = new StandInFileManager;
    manager->moveToThread(&thread);
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromStdString(address), "stand-in-file-manager");
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
        ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", manager));
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    TQORVANMAIN &w = ShowLeft();
    std::ofstream(leftDir_ / "with blank #1.txt") << "x";
    w.RefreshPanels(3, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return IndexOf(LeftSide, "with blank #1.txt") < GetPanelItemCount(LeftSide); }));
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "with blank #1.txt"));
    // The helper beside the test program is started, asks the file manager
    // and answers that the sheet is shown: no box, no dialog of the program.
    Key(Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        EXPECT_EQ(manager->uris,
                  QStringList{QUrl::fromLocalFile(
                                  QString::fromStdString((leftDir_ / "with blank #1.txt").string()))
                                  .toString(QUrl::FullyEncoded)});
    }
    // Closing time: the helper is told to quit and goes.
    QuitPropertiesHelper(w.Handle());
    EXPECT_TRUE(qvtest::WaitUntil(
        [] { return !FindWindowRemote(kPropertiesHelperClass, kPropertiesHelperTitle); }, 60000));
    QDBusConnection::disconnectFromBus("stand-in-file-manager");
    thread.quit();
    thread.wait();
    delete manager;
    qvtest::Shell("kill " + pid);
}

} // namespace

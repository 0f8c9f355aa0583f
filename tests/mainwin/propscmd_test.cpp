// Properties of the caret entry: with no file manager on the session bus the
// program's own sheet shows the name, the folder, the 64-bit size, the
// occupied space and the times; Alt+Enter and command 1003 open it, a
// selection of several entries still counts the occupied space.
#include "windowfixture.h"

#include "mainwin/commands/propscmd.h"
#include "mainwin/dispatch.h"
#include "shared/numdate.h"
#include "shared/widgets/dialogprovider.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QThread>
#include <QUrl>

#include "testutil/sandbox.h"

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
        MainWindowTest::TearDown();
    }

    // Runs `act`, which opens the own sheet; notes its title and the texts of
    // its named labels, then closes it with `key`.
    std::map<std::string, std::string> Sheet(const std::function<void()> &act,
                                             Qt::Key key = Qt::Key_Escape) {
        std::map<std::string, std::string> seen;
        bool shown = false;
        EveryPass([&] {
            QWidget *dlg = QApplication::activeModalWidget();
            if (dlg == nullptr || !dlg->isVisible() || dlg->objectName() != "TPropertiesDlg")
                return false;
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

    static std::string Digits(const std::string &s) {
        std::string d;
        for (char c : s)
            if (c >= '0' && c <= '9')
                d += c;
        return d;
    }

    void CaretOn(int side, const std::string &name) {
        const int row = IndexOf(side, name);
        ASSERT_LT(row, GetPanelItemCount(side)) << name;
        SetPanelCaret(side, row);
    }

    std::optional<std::string> savedBus_, savedTz_;
};

// 2021-03-04 05:06:07 UTC and 2022-01-02 03:04:05 UTC.
constexpr time_t kModified = 1614834367;
constexpr time_t kAccessed = 1641092645;

TEST_F(Properties, OwnSheetShowsNameSizeAndTimesOfASparseFileOfFiveGiB) {
    const std::filesystem::path big = leftDir_ / "big sparse \"5G\".img";
    std::ofstream(big).close();
    std::filesystem::resize_file(big, 5ull << 30);
    const struct timespec times[2] = {{kAccessed, 0}, {kModified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, big.c_str(), times, 0), 0);
    TQORVANMAIN &w = ShowLeft();
    CaretOn(LeftSide, big.filename().string());
    // Alt+Enter in the list.
    auto seen = Sheet([&] { Key(Qt::Key_Return, Qt::AltModifier); });
    EXPECT_EQ(seen["name"], big.filename().string());
    EXPECT_EQ(seen["folder"], leftDir_.string());
    EXPECT_EQ(Digits(seen["size"]), "5368709120");
    EXPECT_EQ(seen["size"], FormatInt64Grouped(5368709120) + " bytes");
    // Sparse: far less occupied than its size.
    EXPECT_LT(std::stoull(Digits(seen["occupied"]) + "0") / 10, 1ull << 20);
    EXPECT_NE(seen["modified"].find("2021"), std::string::npos) << seen["modified"];
    EXPECT_NE(seen["modified"].find("05:06:07"), std::string::npos) << seen["modified"];
    EXPECT_NE(seen["accessed"].find("2022"), std::string::npos) << seen["accessed"];
    EXPECT_NE(seen["accessed"].find("03:04:05"), std::string::npos) << seen["accessed"];
    EXPECT_EQ(seen["title"], "Properties of " + big.filename().string());
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(Properties, CommandsOfOneEntryAndOfASelection) {
    TQORVANMAIN &w = ShowLeft();
    ::chmod((leftDir_ / "a.txt").c_str(), 04751);
    // 1003 with the caret on a folder: the folder's sheet, closed with Enter.
    CaretOn(LeftSide, "sub");
    auto seen = Sheet([&] { w.ExecuteCommand(cm_PropertiesOrSpace, 0); }, Qt::Key_Return);
    EXPECT_EQ(seen["name"], "sub");
    EXPECT_EQ(seen["type"], "Folder");
    EXPECT_EQ(seen.count("size"), 0u);
    // The menu item of command 510 on a file.
    CaretOn(LeftSide, "a.txt");
    seen = Sheet([&] { w.MenuItem(cm_Properties)->trigger(); });
    EXPECT_EQ(seen["type"], "File");
    EXPECT_EQ(seen["size"], "5 bytes");
    EXPECT_EQ(seen["permissions"], "rwsr-x--x");
    EXPECT_TRUE(dialogs_.asked.empty());
    // Several entries selected: 1003 counts their occupied space instead.
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "a.txt"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "b.bin"));
    w.ExecuteCommand(cm_PropertiesOrSpace, 0);
    ASSERT_FALSE(dialogs_.asked.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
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

TEST(PropertiesText, PermissionLetters) {
    struct Case {
        unsigned mode;
        const char *text;
    } cases[] = {{0644, "rw-r--r--"},  {0755, "rwxr-xr-x"},  {04755, "rwsr-xr-x"},
                 {04644, "rwSr--r--"}, {02750, "rwxr-s---"}, {01777, "rwxrwxrwt"},
                 {01776, "rwxrwxrwT"}, {0, "---------"}};
    for (const Case &c : cases)
        EXPECT_EQ(PermissionText(c.mode), c.text) << std::oct << c.mode;
}

} // namespace

// ---- A file manager on a private session bus ----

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

TEST_F(Properties, AFileManagerOnTheBusShowsItsOwnSheet) {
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
    auto ownSheet = std::make_shared<bool>(false);
    EveryPass([ownSheet] {
        QWidget *dlg = QApplication::activeModalWidget();
        if (dlg != nullptr && dlg->objectName() == "TPropertiesDlg") {
            *ownSheet = true;
            QTest::keyClick(dlg, Qt::Key_Escape);
        }
        return false;
    });
    Key(Qt::Key_Return, Qt::AltModifier);
    // No own sheet came up; the file manager got the file's address.
    EXPECT_FALSE(*ownSheet);
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        EXPECT_EQ(manager->uris,
                  QStringList{QUrl::fromLocalFile(
                                  QString::fromStdString((leftDir_ / "with blank #1.txt").string()))
                                  .toString(QUrl::FullyEncoded)});
    }
    QDBusConnection::disconnectFromBus("stand-in-file-manager");
    thread.quit();
    thread.wait();
    delete manager;
    qvtest::Shell("kill " + pid);
}

} // namespace

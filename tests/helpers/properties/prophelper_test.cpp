// The properties helper qvprop32: its request blocks and their bounds, its
// own sheet (driven in this process through its window, closed with the real
// keys), and the program itself reached through the channel the main program
// uses: with a stand-in file manager on a private session bus and with no
// bus at all, an over-long request, a quit request.
#include "helpers/properties/prophelper.h"
#include "helpers/properties/propsheet.h"
#include "platform/core/locations.h"
#include "platform/core/registry.h"
#include "shared/numdate.h"

#include "testutil/sandbox.h"
#include "testutil/scopedtz.h"
#include "testutil/waits.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace prophelper_test {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The object is made on the first call and never deleted, so every later call gets the
// same one.
QApplication &HelperTestApp() {
    static int argc = 1;
    static char name[] = "prophelper_test";
    static char *argv[] = {name, nullptr};
    static auto *app = new QApplication(argc, argv);
    return *app;
}

// Builds the request's wire form: each name followed by its own zero byte, so the size is both
// lengths plus 2. Block("/", "") is the three bytes '/', 0, 0.
std::string Block(const std::string &folder, const std::string &item) {
    return folder + '\0' + item + '\0';
}

TEST(PropertiesRequest, BlocksAreSplitWithinTheirBounds) {
    const std::string longest(kMaxPropertiesName, 'a');
    // One byte past the bound. Together with the name above it pins the limit as inclusive:
    // exactly kMaxPropertiesName bytes pass, one more is refused.
    const std::string tooLong(kMaxPropertiesName + 1, 'a');
    // The raw strings are given with a length because they hold zero bytes: "/home\0item" counts 5
    // + 1 + 4 = 10, which leaves out the literal's own closing zero, so the item really ends
    // unterminated.
    struct Case {
        std::string block;
        bool ok;
        std::string folder, item;
    } cases[] = {
        {Block("/home/u", "a b.txt"), true, "/home/u", "a b.txt"},
        {Block("/", ""), true, "/", ""},
        {Block(longest, longest), true, longest, longest},
        {Block(tooLong, "x"), false, "", ""},
        {Block("/", tooLong), false, "", ""},
        {std::string("/home\0item", 10), false, "", ""}, // the item lacks its zero byte
        {std::string("/home", 5), false, "", ""},        // so does the folder
        {Block("/home", "x") + "more", false, "", ""},   // bytes after the item
        {Block("/home", "x") + std::string(1, '\0'), false, "", ""},
        {std::string(), false, "", ""},
    };
    for (const Case &c : cases) {
        // Both start with a value that no case expects, so an accepted block has to overwrite
        // them, even with an empty item.
        std::string folder = "old", item = "old";
        EXPECT_EQ(ParsePropertiesRequest(c.block.data(), c.block.size(), folder, item), c.ok)
            << c.block.size();
        if (c.ok) {
            EXPECT_EQ(folder, c.folder);
            EXPECT_EQ(item, c.item);
        }
    }
}

// An empty target means refused. An empty item stands for the folder itself, and a folder with a
// closing slash must not give a doubled one: "/home/u/" with "a" is "/home/u/a".
TEST(PropertiesRequest, TargetsStayOneNameInsideAnAbsoluteFolder) {
    struct Case {
        const char *folder, *item, *target;
    } cases[] = {{"/home/u", "a.txt", "/home/u/a.txt"},
                 {"/", "etc", "/etc"},
                 {"/media/usb", "", "/media/usb"},
                 {"/home/u/", "a", "/home/u/a"},
                 {"home/u", "a", ""},
                 {"", "a", ""},
                 {"/home/u", "..", ""},
                 {"/home/u", ".", ""},
                 {"/home/u", "../../etc/passwd", ""},
                 {"/home/u", "sub/a", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(PropertiesRequestTarget(c.folder, c.item), c.target)
            << c.folder << " | " << c.item;
}

// Setuid, setgid and sticky share the column of the execute bit: lower case when execute is set
// too, upper case when it is not. So 04755 begins "rws" and 04644 begins "rwS".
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

// 2021-03-04 05:06:07 UTC and 2022-01-02 03:04:05 UTC.
constexpr time_t kModified = 1614834367;
// The two stamps differ in year and in clock time, so a sheet that mixed up the rows would fail
// the checks.
constexpr time_t kAccessed = 1641092645;

class PropertiesHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt needs the application object before any widget exists, so this comes before a test
        // can create its helper.
        HelperTestApp();
        dir_ = qvtest::MakeTempDir("qv-prophelper");
        ASSERT_FALSE(dir_.empty());
        qvtest::UsePrivateFolders(dir_);
        const char *bus = getenv("DBUS_SESSION_BUS_ADDRESS");
        // An unset variable is kept apart from an empty one, so that TearDown can unset it again
        // instead of leaving it empty.
        savedBus_ = bus ? std::optional<std::string>(bus) : std::nullopt;
        // No bus answers: the address names nothing.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/no-bus").c_str(), 1);
        ::mkdir((dir_ + "/files").c_str(), 0755);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave its sheet open; it is deleted here so
        // that ShownSheet() in the next test does not find it. topLevelWidgets() returns a list of
        // its own, so deleting inside the loop does not disturb the iteration.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "TPropertiesDlg")
                delete w;
        if (savedBus_)
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        qvtest::RemoveTree(dir_);
        ResetLocationsForTests();
    }

    // Delivers the request as WM_COPYDATA and returns the window's answer. The struct is on the
    // stack and points into `data`, which is enough because SendMessage returns only after the
    // message has been handled.
    static LRESULT Request(HWND wnd, uintptr_t dwData, const std::string &data) {
        COPYDATASTRUCT cds;
        cds.dwData = dwData;
        cds.cbData = uint32_t(data.size());
        cds.lpData = data.data();
        return SendMessage(wnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }

    // The own sheet that is shown now, or null.
    static QDialog *ShownSheet() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == "TPropertiesDlg")
                return qobject_cast<QDialog *>(w);
        return nullptr;
    }
    // Gathers the sheet's texts by object name, with the window title under "title". Labels
    // without an object name are skipped, and a row the sheet lacks has no key, which is how the
    // folder test sees that there is no size.
    static std::map<std::string, std::string> Labels(QDialog *dlg) {
        std::map<std::string, std::string> seen;
        seen["title"] = dlg->windowTitle().toStdString();
        for (QLabel *l : dlg->findChildren<QLabel *>())
            if (!l->objectName().isEmpty())
                seen[l->objectName().toStdString()] = l->text().toStdString();
        return seen;
    }
    // Keeps only the decimal digits, so that a size can be compared whatever separators and words
    // surround it.
    static std::string Digits(const std::string &s) {
        std::string d;
        for (char c : s)
            if (c >= '0' && c <= '9')
                d += c;
        return d;
    }

    std::string dir_;
    std::optional<std::string> savedBus_;
};

TEST_F(PropertiesHelperTest, WithoutAFileManagerItsOwnSheetShowsASparseFileOfFiveGiB) {
    // The sheet's clock times are compared as text, so the zone has to be fixed.
    qvtest::ScopedTz tz("UTC");
    // Quotes, a "%s" and a line break in the name must reach the title and the labels unchanged.
    const std::string name = "big sparse \"5G\" %s\n.img";
    const std::string path = dir_ + "/files/" + name;
    std::ofstream(path).close();
    // Growing an empty file leaves a hole: the length becomes 5 * 2^30 = 5368709120, beyond 32
    // bits, while almost no disk blocks are used.
    std::filesystem::resize_file(path, 5ull << 30);
    // utimensat takes the access time first and the modification time second.
    const struct timespec times[2] = {{kAccessed, 0}, {kModified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    TPropertiesHelper helper;
    // The answer comes at once: the sheet does not wait for the user.
    EXPECT_EQ(Request(helper.Handle(), 1, Block(dir_ + "/files", name)), PropertiesShown);
    QDialog *dlg = nullptr;
    // The request was answered before the sheet was up, so the wait has to run the event loop
    // until it appears. The lambda also stores the dialog in `dlg`.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dlg = ShownSheet()) != nullptr; }, 30000));
    auto seen = Labels(dlg);
    EXPECT_EQ(seen["title"], "Properties of " + name);
    EXPECT_EQ(seen["name"], name);
    EXPECT_EQ(seen["folder"], dir_ + "/files");
    EXPECT_EQ(seen["type"], "File");
    EXPECT_EQ(Digits(seen["size"]), "5368709120");
    EXPECT_EQ(seen["size"], FormatInt64Grouped(5368709120) + " bytes");
    // The appended "0" is divided away again: "4096" becomes 40960 and then 4096. It keeps
    // std::stoull from throwing when the text has no digits, which then counts as 0.
    EXPECT_LT(std::stoull(Digits(seen["occupied"]) + "0") / 10, 1ull << 20); // sparse
    EXPECT_NE(seen["modified"].find("2021"), std::string::npos) << seen["modified"];
    EXPECT_NE(seen["modified"].find("05:06:07"), std::string::npos) << seen["modified"];
    EXPECT_NE(seen["accessed"].find("2022"), std::string::npos) << seen["accessed"];
    EXPECT_NE(seen["accessed"].find("03:04:05"), std::string::npos) << seen["accessed"];
    // Esc closes it.
    QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownSheet() == nullptr; }, 30000));
}

TEST_F(PropertiesHelperTest, AFolderAndALinkGetTheirSheetsClosedWithEnter) {
    // The link's target does not exist, so the sheet can only be filled from the link itself,
    // whose mode Linux gives as rwxrwxrwx.
    ASSERT_EQ(::symlink("nowhere", (dir_ + "/files/dangling").c_str()), 0);
    ::chmod((dir_ + "/files").c_str(), 01775);
    TPropertiesHelper helper;
    // The first two rows reach the same folder in two ways, as an item of its parent and as a
    // folder with an empty item, and must give the same sheet. Mode 01775 has execute for others,
    // hence the small "t".
    struct Case {
        std::string folder, item, name, type, permissions;
    } cases[] = {{dir_, "files", "files", "Folder", "rwxrwxr-t"},
                 {dir_ + "/files", "", "files", "Folder", "rwxrwxr-t"},
                 {dir_ + "/files", "dangling", "dangling", "Link to nowhere", "rwxrwxrwx"}};
    for (const Case &c : cases) {
        EXPECT_EQ(Request(helper.Handle(), 1, Block(c.folder, c.item)), PropertiesShown);
        QDialog *dlg = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dlg = ShownSheet()) != nullptr; }, 30000));
        auto seen = Labels(dlg);
        EXPECT_EQ(seen["name"], c.name) << c.item;
        EXPECT_EQ(seen["type"], c.type) << c.item;
        EXPECT_EQ(seen["permissions"], c.permissions) << c.item;
        EXPECT_EQ(seen.count("size"), c.type == "Folder" ? 0u : 1u);
        QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_Return);
        // The sheet must be gone before the next case, or ShownSheet() could return this one
        // again.
        ASSERT_TRUE(QTest::qWaitFor([] { return ShownSheet() == nullptr; }, 30000));
    }
}

TEST_F(PropertiesHelperTest, WhatCannotBeShownIsAnsweredNotShown) {
    TPropertiesHelper helper;
    const std::string files = dir_ + "/files";
    std::ofstream(files + "/a.txt") << "x";
    // Two kinds of refusal are told apart: a request of this helper that is malformed or names
    // nothing showable gets PropertiesNotShown, while an empty one or a foreign dwData gets plain
    // 0.
    struct Case {
        uintptr_t dwData;
        std::string data;
        LRESULT answer;
    } cases[] = {
        {1, Block(files, "missing.txt"), PropertiesNotShown},
        {1, Block(dir_ + "/gone", "a.txt"), PropertiesNotShown},
        {1, Block("files", "a.txt"), PropertiesNotShown},           // relative folder
        {1, Block(files + "/sub", "../a.txt"), PropertiesNotShown}, // not one name
        {1, Block(files, std::string(kMaxPropertiesName + 1, 'a')), PropertiesNotShown},
        {1, std::string(files), PropertiesNotShown}, // no zero bytes
        {1, std::string(), 0},                       // empty: nothing to do
        {7, Block(files, "a.txt"), 0},               // not a request of this helper
    };
    for (const Case &c : cases)
        EXPECT_EQ(Request(helper.Handle(), c.dwData, c.data), c.answer) << c.data.size();
    // Sheets appear after the answer, through the event loop, so pending events are run first;
    // otherwise a sheet wrongly on its way would be missed.
    QApplication::processEvents();
    EXPECT_EQ(ShownSheet(), nullptr);
}

// ---- The program, through the channel the main program uses ----

// The file manager's properties call on the bus, answered from a thread of
// its own.
class StandInFileManager : public QDBusVirtualObject {
  public:
    // Runs in the thread the object was moved to, while the test thread is busy sending. Returning
    // false leaves other calls unhandled, and QtDBus then answers them with an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() != "ShowItemProperties")
            return false;
        const QList<QVariant> args = message.arguments();
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The URIs of successive calls are appended, so the list keeps the order of the
            // requests.
            if (!args.isEmpty())
                uris += args[0].toStringList();
        }
        // The reply leaves after the URIs are stored, so a caller that has received it can rely on
        // the list holding them.
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
    std::mutex mutex;
    QStringList uris;
};

class PropertiesHelperProgram : public PropertiesHelperTest {
  protected:
    void TearDown() override {
        // A helper still running after a failed test is ended before the base class removes the
        // folder tree it works in.
        if (helper_.state() != QProcess::NotRunning) {
            helper_.kill();
            helper_.waitForFinished(30000);
        }
        PropertiesHelperTest::TearDown();
    }
    // Starts qvprop32 from beside this test program and waits for its window.
    void StartHelper() {
        // The environment is copied at this moment, so a bus address must be set before
        // StartHelper() to reach the helper.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        helper_.setProcessEnvironment(env);
        helper_.setProcessChannelMode(QProcess::ForwardedChannels);
        helper_.start(QString::fromStdString(ExecutableDir() + "/qvprop32"), {});
        ASSERT_TRUE(helper_.waitForStarted(30000));
        // A started process does not have its window yet, so the window is polled for; a request
        // sent earlier would find no receiver.
        ASSERT_TRUE(qvtest::WaitUntil([] { return FindWindowRemote(kClass, kTitle); }, 60000))
            << "qvprop32 never published its window";
    }
    // Returns the helper's answer, or -1 when none came. `answered` reports the delivery itself,
    // apart from the value.
    static LRESULT Send(uintptr_t dwData, const std::string &data, bool *answered = nullptr) {
        LRESULT result = -1;
        bool ok = SendCopyDataRemote(kClass, kTitle, dwData, data, &result);
        if (answered != nullptr)
            *answered = ok;
        return ok ? result : -1;
    }
    // Sends the quit request and waits for the program to end by itself.
    void Quit() {
        // Zero as dwData with no data is the quit request. It is answered first, and the process
        // ends afterwards.
        EXPECT_EQ(Send(0, std::string()), 0);
        ASSERT_TRUE(helper_.waitForFinished(30000));
        EXPECT_EQ(helper_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper_.exitCode(), 0);
        EXPECT_FALSE(FindWindowRemote(kClass, kTitle));
    }

    static constexpr const char *kClass = "QVPROP32_CLASS";
    static constexpr const char *kTitle = "QVPROP32_WINDOW";
    QProcess helper_;
};

TEST_F(PropertiesHelperProgram, WithoutABusItShowsItsOwnSheetAndBoundsItsRequests) {
    std::ofstream(dir_ + "/files/a.txt") << "x";
    StartHelper();
    EXPECT_EQ(Send(1, Block(dir_ + "/files", "a.txt")), PropertiesShown);
    EXPECT_EQ(Send(1, Block(dir_ + "/files", "missing")), PropertiesNotShown);
    EXPECT_EQ(Send(1, std::string()), 0);
    // Longer than the bound: dropped unread, no answer, and the helper
    // serves the next request as before.
    bool answered = true;
    // The item alone is three times the request bound. `answered` starts as true, so the false
    // checked below must come from this call.
    Send(1, Block(dir_ + "/files", std::string(3 * kMaxPropertiesRequest, 'a')), &answered);
    EXPECT_FALSE(answered);
    EXPECT_EQ(helper_.state(), QProcess::Running);
    EXPECT_EQ(Send(1, Block(dir_ + "/files", "a.txt")), PropertiesShown);
    // The test closes none of the sheets it opened, so quitting must also work while they are up.
    Quit();
}

TEST_F(PropertiesHelperProgram, AFileManagerOnAPrivateBusGetsTheRequest) {
    const std::string out = qvtest::Shell("dbus-daemon --session --fork --print-address=1 "
                                          "--print-pid=1 2>/dev/null");
    // The daemon prints its address on the first line and its process id on the second; the id is
    // needed at the end because --fork detaches it from the shell.
    const size_t nl = out.find('\n');
    if (out.empty() || nl == std::string::npos)
        GTEST_SKIP() << "no dbus-daemon";
    const std::string address = out.substr(0, nl), pid = out.substr(nl + 1);
    QThread thread;
    thread.start();
    auto *manager = new StandInFileManager;
    // Calls are handled in the object's thread. The test thread blocks inside Send() and could not
    // answer the helper's call meanwhile.
    manager->moveToThread(&thread);
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromStdString(address), "stand-in-fm");
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
        ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", manager));
    }
    // Replaces the dead address from SetUp, before StartHelper() copies the environment.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // Each special character needs escaping in a URI: the blank becomes %20, '#' becomes %23, and
    // the literal "%20" becomes %2520, so a name encoded twice or not at all would differ.
    const std::string name = "with blank #1 %20.txt";
    std::ofstream(dir_ + "/files/" + name) << "x";
    StartHelper();
    EXPECT_EQ(Send(1, Block(dir_ + "/files", name)), PropertiesShown);
    EXPECT_EQ(Send(1, Block(dir_, "files")), PropertiesShown);
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        const QString file = QString::fromStdString(dir_ + "/files/" + name);
        EXPECT_EQ(manager->uris,
                  (QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded),
                               QUrl::fromLocalFile(QString::fromStdString(dir_ + "/files"))
                                   .toString(QUrl::FullyEncoded)}));
    }
    Quit();
    // The order matters: the connection goes first so that no new call arrives, then the thread
    // ends, and only then can the object living in it be deleted from here.
    QDBusConnection::disconnectFromBus("stand-in-fm");
    thread.quit();
    thread.wait();
    delete manager;
    qvtest::Shell("kill " + pid);
}

} // namespace prophelper_test

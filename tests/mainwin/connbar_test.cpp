// The connection bar and the connection log list: one bar however many
// connections are open, Disconnect closing the panel's connection (or all),
// the transfer-mode box, and the log list's limits. Then real connections to
// a pyftpdlib server on 127.0.0.1: a URL typed on the command line, a wrong
// password, a connection the server dropped, Disconnect.
#include "windowfixture.h"

#include "mainwin/bars/buttonbar.h"
#include "mainwin/cmdnumbers.h"
#include "popupanswer.h"

#include "panel/panelconnections.h"
#include "panel/panelread.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/connections.h"
#include "remote/ftppeers.h"
#include "remote/ftpsessions.h"
#include "remote/ftpsettings.h"
#include "remote/remotedir.h"
#include "remote/transfers.h"
#include "remote/ui/logwindow.h"
#include "remote/ui/remotekeys.h"
#include "remote/ui/servertypedlg.h"
#include "remote/ui/sessiondlgs.h"
#include "shared/barfile.h"
#include "shared/fileitem.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/filedlgs.h"
#include "shared/widgets/stdtreed.h"
#include "shared/widgets/testutil.h"
#include "testutil/faketransport.h"
#include "viewer/ui/lister.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

using qvtest::FakeTransport;
using qvtest::RemoteEntry;

class ConnectionBar : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        InstallConnectionDrives();
    }
    void TearDown() override {
        SetPanelConnections(nullptr);
        CloseAllConnections();
        ResetConnectionLogFile();
        TransferMode = TRANSFER_BINARY;
        MainWindowTest::TearDown();
    }
    // A fake connection in `slot` listing one file.
    FakeTransport *Fake(int slot) {
        auto t = std::make_unique<FakeTransport>();
        t->hostname = "host" + std::to_string(slot);
        t->username = "joe";
        t->dirs["/"] = {RemoteEntry("remote.txt", 0x20, 5)};
        FakeTransport *raw = t.get();
        EXPECT_TRUE(InstallSlotTransport(slot, std::move(t)));
        return raw;
    }
    // The bars the window holds (there must never be two).
    int BarCount() {
        return int(window_->findChildren<QFrame *>(QStringLiteral("ConnectionBar")).size());
    }
    void Log(const std::string &line) {
        SendMessage(window_->Handle(), UM_FTPLOG, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    // Answers the next modal box of the real dialogs (message or button box)
    // with `key` and keeps the texts of its labels in `texts`.
    void AnswerAnyBox(std::vector<std::string> &texts, Qt::Key key) {
        EveryPass([this, &texts, key, last = QPointer<QWidget>()]() mutable {
            // The program's own button box runs its own modal loop.
            QWidget *box = QApplication::activeModalWidget();
            for (QWidget *t : QApplication::topLevelWidgets())
                if (box == nullptr && t->isVisible() && t != window_.get() &&
                    t->inherits("TExtMsgForm"))
                    box = t;
            if (box == nullptr || !box->isVisible() || box == last)
                return false;
            last = box;
            std::string text;
            for (QLabel *l : box->findChildren<QLabel *>())
                text += l->text().toStdString() + "\n";
            texts.push_back(text);
            QTest::keyClick(box, key);
            return true;
        });
    }
};

TEST_F(ConnectionBar, OneBarForAllConnectionsUntilTheLastCloses) {
    ShowLeft();
    Fake(3);
    Fake(4);
    window_->BuildConnectionBar();
    ASSERT_NE(window_->ConnBar, nullptr);
    ConnectionBarWidgets *bar = window_->ConnBar;
    window_->BuildConnectionBar(); // a second connection: the same bar
    EXPECT_EQ(window_->ConnBar, bar);
    EXPECT_EQ(BarCount(), 1);
    EXPECT_EQ(window_->ConnBar->modeLabel->text().toStdString(), "Transfer mode");
    EXPECT_EQ(window_->ConnBar->disconnect->text().toStdString(), "Disconnect");
    // A full-width bar at the top.
    EXPECT_EQ(bar->panel->height(), ConnectionBarHeight);
    EXPECT_EQ(bar->panel->width(), bar->panel->parentWidget()->width());

    // Disconnect on a connection panel closes that connection only.
    ASSERT_TRUE(ReadPanelDirectory("3:/", "*.*", LeftSide, false));
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "remote.txt"}));
    window_->ExecuteCommand(552, 0);
    EXPECT_EQ(GetSlotTransport(3), nullptr);
    EXPECT_NE(GetSlotTransport(4), nullptr);
    EXPECT_FALSE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(window_->ConnBar, bar);
    EXPECT_EQ(BarCount(), 1);

    // With no connection panel, Disconnect closes every connection, and the
    // bar goes with the last.
    window_->ExecuteCommand(552, 0);
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    EXPECT_EQ(window_->ConnBar, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return BarCount() == 0; }, 30000));
    EXPECT_EQ(window_->FtpLogList, nullptr);
}

TEST_F(ConnectionBar, AConnectionOpenedBelowTheWindowShowsTheBarAfterTheRefresh) {
    ShowLeft();
    Fake(5); // as a step back in a panel's history opens it
    SendMessage(window_->Handle(), UM_REFRESH, 4, 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window_->ConnBar != nullptr; }, 30000));
    EXPECT_EQ(BarCount(), 1);
}

TEST_F(ConnectionBar, DisconnectWhileTheModeBoxHasTheFocusOnlyMovesTheFocus) {
    ShowLeft();
    Fake(2);
    ASSERT_TRUE(ReadPanelDirectory("2:/", "*.*", LeftSide, false));
    window_->BuildConnectionBar();
    window_->ExecuteCommand(556, 0); // focus the transfer-mode box
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->ConnBar->modeBox->hasFocus(); }, 30000));
    window_->ExecuteCommand(552, 0);
    QApplication::processEvents();
    EXPECT_EQ(Focus(), window_->P[LeftSide].list);
    EXPECT_TRUE(IsSlotConnected(2));
    EXPECT_TRUE(IsConnectionPanel(LeftSide));
    EXPECT_NE(window_->ConnBar, nullptr);
    // From the list it closes the connection.
    window_->ExecuteCommand(552, 0);
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    EXPECT_EQ(window_->ConnBar, nullptr);
}

TEST_F(ConnectionBar, TheModeBoxWritesTheTransferMode) {
    ShowLeft();
    Fake(0);
    TransferMode = TRANSFER_TEXT;
    window_->BuildConnectionBar();
    QComboBox *box = window_->ConnBar->modeBox;
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0).toStdString(), "Automatic");
    EXPECT_EQ(box->itemText(1).toStdString(), "Binary (archives, doc etc.)");
    EXPECT_EQ(box->itemText(2).toStdString(), "Text (plain text, html, etc.)");
    EXPECT_EQ(box->currentIndex(), 2);
    box->setFocus();
    QApplication::processEvents();
    struct Step {
        Qt::Key key;
        char mode;
    };
    for (const Step &s : {Step{Qt::Key_Up, TRANSFER_BINARY}, Step{Qt::Key_Up, TRANSFER_AUTO},
                          Step{Qt::Key_Down, TRANSFER_BINARY}, Step{Qt::Key_Down, TRANSFER_TEXT}}) {
        QTest::keyClick(box, s.key);
        EXPECT_EQ(TransferMode.Value(), s.mode) << int(s.key);
    }
    // Enter hands the focus back to the source list.
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Focus(), window_->P[LeftSide].list);
    // A new bar shows the mode as it is.
    TransferMode = TRANSFER_AUTO;
    window_->BuildConnectionBar();
    EXPECT_EQ(window_->ConnBar->modeBox->currentIndex(), 0);
}

TEST_F(ConnectionBar, TheLogKeepsTheLast1000LinesAndOneLinePerTransfer) {
    const std::filesystem::path logFile = root_ / "ftp.log";
    WriteConfig("qvx_ftp.ini", "[General]\r\nLogFile=" + LinuxToProgram(logFile.string()) + "\r\n");
    Show();
    SendMessage(window_->Handle(), UM_FTPLOG, 0, 0); // no text: ignored
    for (int i = 1; i <= 1001; ++i)
        Log("line " + std::to_string(i));
    std::vector<std::string> lines = window_->FtpLogLines();
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.front(), "line 2");
    // The list waits hidden until a bar shows it.
    ASSERT_NE(window_->FtpLogList, nullptr);
    EXPECT_FALSE(window_->FtpLogList->isVisible());
    // Progress lines of one transfer share a line; uploads too; a download
    // line after an upload line is a line of its own.
    for (const char *l : {"Download a 10%", "Download a 20%", "Download a 30%", "Upload b 50%",
                          "Upload b 100%", "Download c 1%"})
        Log(l);
    lines = window_->FtpLogLines();
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines[996], "line 1001");
    EXPECT_EQ(lines[997], "Download a 30%");
    EXPECT_EQ(lines[998], "Upload b 100%");
    EXPECT_EQ(lines[999], "Download c 1%");
    // A line keeps at most 255 characters, and a server's control
    // characters are shown, never acted on.
    Log(std::string(300, 'x'));
    EXPECT_EQ(window_->FtpLogLines().back(), std::string(255, 'x'));
    Log("230 ok\r\n226 forged\x1b[2J");
    EXPECT_EQ(window_->FtpLogLines().back(), "230 ok??226 forged?[2J");
    EXPECT_EQ(window_->FtpLogList->item(999)->text().toStdString(), "230 ok??226 forged?[2J");

    // The log file holds every line that was not replaced, one per line.
    std::ifstream in(logFile);
    std::vector<std::string> fileLines;
    for (std::string l; std::getline(in, l);)
        fileLines.push_back(l.substr(0, l.size() - (!l.empty() && l.back() == '\r')));
    ASSERT_EQ(fileLines.size(), 1001u + 3 + 2);
    EXPECT_EQ(fileLines[1001], "Download a 10%");
    EXPECT_EQ(fileLines[1002], "Upload b 50%");
    EXPECT_EQ(fileLines[1003], "Download c 1%");
    EXPECT_EQ(fileLines.back(), "230 ok??226 forged?[2J");
}

TEST_F(ConnectionBar, ADoubleClickOnTheLogShowsItInTheViewer) {
    ShowLeft();
    Fake(1);
    window_->BuildConnectionBar();
    for (const char *l : {"220 welcome", "USER joe", "PASS ***", "230 in"})
        Log(l);
    QListWidget *list = window_->FtpLogList;
    ASSERT_TRUE(list->isVisible());
    const QRect row = list->visualItemRect(list->item(3));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    std::vector<TLister *> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *l = dynamic_cast<TLister *>(w); l != nullptr && l->isVisible())
                    shown.push_back(l);
            return !shown.empty();
        },
        30000));
    const QStringList rows = shown[0]->VisibleRows();
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows.mid(0, 4).join(QLatin1Char('|')).toStdString(),
              "220 welcome|USER joe|PASS ***|230 in");
    delete shown[0];
}

// ---- against a real server ----

class ConnectionBarServer : public ConnectionBar {
  protected:
    void SetUp() override {
        ConnectionBar::SetUp();
        srv_ = root_ / "srv";
        std::filesystem::create_directories(srv_ / "docs");
        std::ofstream(srv_ / "one.txt") << "one";
        std::ofstream(srv_ / "two.bin") << "two";
        // No retries and no waiting between tries.
        WriteConfig("qvx_ftp.ini", "[General]\r\nConnectRetries=0\r\nWaitDelay=0\r\nLogFile=" +
                                       LinuxToProgram((root_ / "ftp.log").string()) + "\r\n");
        real_ = std::make_unique<WidgetsDialogProvider>();
    }
    void TearDown() override {
        CloseAllConnections();
        SetDialogProvider(&dialogs_);
        ConnectionBar::TearDown();
    }
    std::unique_ptr<qvtest::PyFtpServer> Server(int port = 0) {
        std::vector<std::string> options;
        if (port != 0)
            options = {"--port", std::to_string(port)};
        auto s = std::make_unique<qvtest::PyFtpServer>(srv_.string(), root_.string(), options);
        EXPECT_GT(s->Port(), 0);
        return s;
    }
    // Types a command line and runs it.
    void Type(const std::string &text) {
        window_->CmdLine->setEditText(QString::fromStdString(text));
        window_->CmdLine->setFocus();
        QTest::keyClick(window_->CmdLine, Qt::Key_Return);
        QApplication::processEvents();
    }
    std::string FileText(const std::filesystem::path &p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path srv_;
    std::unique_ptr<WidgetsDialogProvider> real_;
};

TEST_F(ConnectionBarServer, AUrlOnTheCommandLineListsTheServerAndDisconnectEndsIt) {
    auto server = Server();
    ShowLeft();
    const std::string url = "ftp://alice:secret@" + server->Host() + "/";
    Type("cd " + url);
    ASSERT_TRUE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "0:/");
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            const auto n = Names(LeftSide);
            return std::find(n.begin(), n.end(), "one.txt") != n.end();
        },
        30000));
    const auto names = Names(LeftSide);
    for (const char *n : {"docs", "one.txt", "two.bin"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    ASSERT_NE(window_->ConnBar, nullptr);
    EXPECT_TRUE(window_->ConnBar->panel->isVisible());
    EXPECT_TRUE(window_->FtpLogList->isVisible());

    // The password stays with the connection: not in the session name, the
    // log list, the log file, the command history, the panel or the title.
    EXPECT_EQ(GetConnectionCaption(0), "ftp://alice@" + server->Host() + "/");
    std::string all;
    for (const std::string &l : window_->FtpLogLines())
        all += l + "\n";
    EXPECT_NE(all.find("PASS"), std::string::npos) << all;
    EXPECT_EQ(all.find("secret"), std::string::npos) << all;
    EXPECT_EQ(FileText(root_ / "ftp.log").find("secret"), std::string::npos);
    for (int i = 0; i < window_->CmdLine->count(); ++i)
        EXPECT_EQ(window_->CmdLine->itemText(i).toStdString().find("secret"), std::string::npos);
    EXPECT_EQ(window_->windowTitle().toStdString().find("secret"), std::string::npos);
    EXPECT_EQ(GetPanelPath(LeftSide).find("secret"), std::string::npos);

    // Disconnect closes it, the panel goes back and the bar goes.
    QTest::mouseClick(window_->ConnBar->disconnect, Qt::LeftButton);
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    EXPECT_FALSE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(window_->ConnBar, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return IndexOf(LeftSide, "a.txt") < 100; }, 30000));
}

// The lines the connection log window shows.
QStringList ConnectLogLines(const TProgressDialog *log) {
    QStringList lines;
    for (int i = 0; i < log->ListBox1->count(); ++i)
        lines << log->ListBox1->item(i)->text();
    return lines;
}

// A server that takes the connection and never greets: the connect runs in
// the connection log window "Connect", which shows the dialogue from its
// first moment, and its Abort (Esc, Enter, a click, the close box) ends the
// whole connect at once, without a message, with the panel where it was
// and no connection slot left open.
TEST_F(ConnectionBarServer, AbortInTheConnectLogWindowEndsAConnectToASilentServer) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char *how;
        std::function<void(TProgressDialog *)> press;
    };
    const Case cases[] = {
        {"Esc", [](TProgressDialog *w) { QTest::keyClick(w->Button1, Qt::Key_Escape); }},
        {"Enter", [](TProgressDialog *w) { QTest::keyClick(w->Button1, Qt::Key_Return); }},
        {"click", [](TProgressDialog *w) { QTest::mouseClick(w->Button1, Qt::LeftButton); }},
        {"close box", [](TProgressDialog *w) { w->close(); }},
    };
    ShowLeft();
    const std::string before = Panels[LeftSide].path;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // It takes the connection and never says a word.
        const std::vector<qvtest::FakeStep> silent = {qvtest::FakeStep{"", "<silent>"}};
        qvtest::FakeFtpServer server(std::vector<std::vector<qvtest::FakeStep>>{silent});
        dialogs_.asked.clear();
        QStringList lines;
        std::string title, button;
        bool active = false, connectingMeanwhile = false, ownerDisabled = false;
        Clock::time_point pressed{};
        WhenShown<TProgressDialog>([&](TProgressDialog *w) {
            title = w->windowTitle().toStdString();
            button = w->Button1->text().toStdString();
            lines = ConnectLogLines(w);
            // The keys reach it without a click first.
            active = QTest::qWaitForWindowActive(w);
            connectingMeanwhile = GetOpenConnectionMask() != 0 && !IsConnectionPanel(LeftSide);
            ownerDisabled = !window_->isEnabled();
            pressed = Clock::now();
            c.press(w);
        });
        Type("cd ftp://alice:secret@" + server.Host() + "/docs");
        const Clock::time_point ended = Clock::now();
        ASSERT_NE(pressed, Clock::time_point{}) << "no log window";
        // Without the Abort the silent server holds the connect for a minute.
        EXPECT_LT(std::chrono::duration<double>(ended - pressed).count(), 5.0);
        EXPECT_EQ(title, "Connect");
        EXPECT_EQ(button, "Abort");
        EXPECT_TRUE(lines.contains(QString::fromStdString("hostname=" + server.Host())))
            << lines.join("|").toStdString();
        EXPECT_TRUE(lines.contains("username=alice")) << lines.join("|").toStdString();
        EXPECT_FALSE(lines.join("|").contains("secret"));
        EXPECT_TRUE(active);
        EXPECT_TRUE(connectingMeanwhile);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_EQ(server.Connections(), 1);
        EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
        EXPECT_EQ(GetOpenConnectionMask(), 0);
        EXPECT_FALSE(IsConnectionPanel(LeftSide));
        EXPECT_EQ(Panels[LeftSide].path, before);
        EXPECT_EQ(window_->ConnBar, nullptr);
        EXPECT_TRUE(window_->isEnabled());
        EXPECT_EQ(LogWindowForm(), nullptr);
    }
}

// A reconnect runs in the same window: when the server now takes the
// connection and never greets, Esc ends the reconnect at once, and it fails
// without a message of its own.
TEST_F(ConnectionBarServer, AbortInTheConnectLogWindowEndsAReconnect) {
    using Clock = std::chrono::steady_clock;
    auto server = Server();
    ShowLeft();
    ASSERT_TRUE(OpenConnectionUrl(window_->Handle(),
                                  "ftp://alice:secret@" + server->Host() + "/docs", LeftSide));
    server.reset();
    EXPECT_FALSE(ChangeSlotDir(0, "/"));
    ASSERT_FALSE(IsSlotConnected(0));
    // The connection's address now leads to a server that never says a word.
    const std::vector<qvtest::FakeStep> silent = {qvtest::FakeStep{"", "<silent>"}};
    qvtest::FakeFtpServer stalled(std::vector<std::vector<qvtest::FakeStep>>{silent});
    GetSlotTransport(0)->hostname = stalled.Host();
    SetDialogProvider(real_.get());
    std::vector<std::string> texts;
    AnswerAnyBox(texts, Qt::Key_Y);
    std::string title;
    QStringList lines;
    Clock::time_point pressed{};
    WhenShown<TProgressDialog>([&](TProgressDialog *w) {
        title = w->windowTitle().toStdString();
        lines = ConnectLogLines(w);
        pressed = Clock::now();
        QTest::keyClick(w->Button1, Qt::Key_Escape);
    });
    EXPECT_EQ(EnsureConnected(window_->Handle(), 0), -1);
    const Clock::time_point ended = Clock::now();
    ASSERT_NE(pressed, Clock::time_point{}) << "no log window";
    EXPECT_LT(std::chrono::duration<double>(ended - pressed).count(), 5.0);
    EXPECT_EQ(title, "Connect");
    EXPECT_TRUE(lines.contains(QString::fromStdString("hostname=" + stalled.Host())))
        << lines.join("|").toStdString();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Connection lost, reconnect?"), std::string::npos) << texts[0];
    EXPECT_FALSE(IsSlotConnected(0));
    EXPECT_EQ(stalled.Connections(), 1);
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_EQ(LogWindowForm(), nullptr);
}

// A password the address does not hold is asked for while logging on: the
// box stands over the log window, which shows the dialogue so far, and
// takes the keys although the main window waits; then the panel lists the
// folder and the log window is gone.
TEST_F(ConnectionBarServer, ThePasswordIsAskedOverTheConnectLogWindow) {
    auto server = Server();
    ShowLeft();
    SetDialogProvider(real_.get());
    QStringList lines;
    std::string logTitle, prompt;
    bool boxEnabled = false;
    WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *d) {
        if (TProgressDialog *log = LogWindowForm()) {
            logTitle = log->windowTitle().toStdString();
            lines = ConnectLogLines(log);
        }
        prompt = d->TextField->text().toStdString();
        boxEnabled = d->isEnabled() && d->InputLine->isEnabled();
        QTest::keyClicks(d->InputLine, "secret");
        QTest::keyClick(d->InputLine, Qt::Key_Return);
    });
    Type("cd ftp://alice@" + server->Host() + "/docs");
    EXPECT_EQ(logTitle, "Connect");
    EXPECT_TRUE(lines.contains("USER alice")) << lines.join("|").toStdString();
    EXPECT_EQ(prompt, "Password:");
    EXPECT_TRUE(boxEnabled);
    ASSERT_TRUE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "0:/docs");
    EXPECT_EQ(LogWindowForm(), nullptr);
    EXPECT_TRUE(window_->isEnabled());
    std::string all;
    for (const std::string &l : window_->FtpLogLines())
        all += l + "\n";
    EXPECT_NE(all.find("PASS"), std::string::npos) << all;
    EXPECT_EQ(all.find("secret"), std::string::npos) << all;
}

// A server whose listing none of the parsers understands: the question
// "This server type was not recognized!..." comes in its real box. No (its
// letter) shows the listing as it came and asks no more until the next
// connect to an address; Yes opens the server-type dialog on the server's
// raw lines, and the type defined there reads the listing.
TEST_F(ConnectionBarServer, AListingNoParserKnowsOffersToDefineTheServerType) {
    std::ofstream(srv_ / "docs" / "inner.txt") << "inner";
    qvtest::PyFtpServer server(srv_.string(), root_.string(), {"--odd-listing"});
    ASSERT_GT(server.Port(), 0);
    OfferServerTypes(true);
    ShowLeft();
    SetDialogProvider(real_.get());
    const std::string url = "ftp://alice:secret@" + server.Host() + "/";
    const std::string question =
        "This server type was not recognized! Do you want to define it as a new server type?";

    std::vector<std::string> texts;
    AnswerRealBox(texts, Qt::Key_N);
    Type("cd " + url);
    ASSERT_TRUE(IsConnectionPanel(LeftSide));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], question);
    EXPECT_EQ(Names(LeftSide), std::vector<std::string>{".."});
    // Read again: no question now.
    SetDialogProvider(&dialogs_);
    dialogs_.asked.clear();
    SendMessage(window_->Handle(), UM_REFRESH, 1, 0);
    EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
    EXPECT_EQ(Names(LeftSide), std::vector<std::string>{".."});
    QTest::mouseClick(window_->ConnBar->disconnect, Qt::LeftButton);
    ASSERT_EQ(GetOpenConnectionMask(), 0);

    // A new connect asks again; Yes shows the raw lines in the server-type
    // dialog, whose template (and the name asked at OK) reads them.
    SetDialogProvider(real_.get());
    texts.clear();
    AnswerRealBox(texts, Qt::Key_Y);
    QStringList raw;
    std::string asked;
    WhenShown<Thostdefinedlg>([&](Thostdefinedlg *d) {
        for (int i = 0; i < d->id_RawList->count(); ++i)
            raw << d->id_RawList->item(i)->text();
        d->id_defstring1->setFocus();
        d->id_defstring1->selectAll();
        QTest::keyClicks(d->id_defstring1, "-d$S*$YYYY MM DD n*");
        d->id_defstring2->clear();
        WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *input) {
            asked = input->windowTitle().toStdString();
            input->InputLine->setText("Odd server");
            PressKeyInWindow(input, Qt::Key_Return);
        });
        PressKeyInWindow(d, Qt::Key_Return);
    });
    Type("cd " + url);
    ASSERT_TRUE(IsConnectionPanel(LeftSide));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], question);
    ASSERT_GE(raw.size(), 5) << raw.join("|").toStdString();
    EXPECT_EQ(raw[0], "Volume listing");
    EXPECT_TRUE(raw.join("|").contains(" one.txt")) << raw.join("|").toStdString();
    EXPECT_EQ(asked, "Define server type");
    std::vector<std::string> names = Names(LeftSide);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"..", "docs", "one.txt", "two.bin"}));
    const tfileitem *docs = Panels[LeftSide].collection->At(IndexOf(LeftSide, "docs"));
    EXPECT_TRUE(docs->IsDirectory());
    EXPECT_EQ(GetSlotTransport(0)->GetServerTypeName(), "Odd server");
    ServerTypeDef type;
    ASSERT_TRUE(ReadServerType("Odd server", type));
    EXPECT_EQ(type.template1, "-d$S*$YYYY MM DD n*");
    // The folder below reads the same way, without a question.
    SetDialogProvider(&dialogs_);
    dialogs_.asked.clear();
    ASSERT_TRUE(ReadPanelDirectory("0:/docs", "*.*", LeftSide, false));
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "inner.txt"}));
    EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
}

// The password of an address stays with its connection: not in the panel's
// path or history, the window's title, the log list or the log file.
void ExpectNoPassword(TQORVANMAIN &w, const std::string &password, const std::string &logFile) {
    std::string all;
    for (const std::string &l : w.FtpLogLines())
        all += l + "\n";
    EXPECT_EQ(all.find(password), std::string::npos) << all;
    std::ifstream in(logFile);
    const std::string logged{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(logged.find(password), std::string::npos);
    for (int side : {LeftSide, RightSide}) {
        EXPECT_EQ(GetPanelPath(side).find(password), std::string::npos);
        for (const std::string &e : Panels[side].history.entries)
            EXPECT_EQ(e.find(password), std::string::npos) << e;
    }
    EXPECT_EQ(w.windowTitle().toStdString().find(password), std::string::npos);
}

// A hotlist entry "cd ftp://..." opens the address in the source panel,
// and chosen again while it is open, takes the same connection.
TEST_F(ConnectionBarServer, AHotlistEntryOpensAnAddressInThePanel) {
    std::ofstream(srv_ / "docs" / "inner.txt") << "inner";
    auto server = Server();
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[DirMenu]\r\nmenu1=Docs\r\ncmd1=cd ftp://alice:" +
                                  "secret@" + server->Host() + "/docs\r\n");
    ShowLeft();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dialogs_.asked.clear();
        AnswerPopup([&] { window_->ExecuteCommand(cm_DirectoryHotlist, 0); },
                    {Qt::Key_Down, Qt::Key_Return});
        EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
        ASSERT_TRUE(IsConnectionPanel(LeftSide));
        EXPECT_EQ(Panels[LeftSide].path, "0:/docs");
        EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "inner.txt"}));
        EXPECT_EQ(GetOpenConnectionMask(), 1u);
        ASSERT_NE(window_->ConnBar, nullptr);
        EXPECT_EQ(GetConnectionCaption(0), "ftp://alice@" + server->Host() + "/docs");
        // Back to the root before the entry is chosen again.
        ASSERT_TRUE(ReadPanelDirectory("0:/", "*.*", LeftSide, false));
    }
    ExpectNoPassword(*window_, "secret", (root_ / "ftp.log").string());
}

// Bar buttons: "FTPOPEN docs" connects the stored session into the source
// panel (its password, stored nowhere, asked while logging on) and shows
// its local folder in the other panel; "cd ftp://..." opens an address;
// "FTPOPEN" with a session that does not exist opens nothing and says
// nothing.
TEST_F(ConnectionBarServer, BarButtonsOpenAStoredSessionAndAnAddress) {
    std::ofstream(srv_ / "docs" / "inner.txt") << "inner";
    auto server = Server();
    StoredSession s;
    s.name = "docs";
    s.host = server->Host();
    s.user = "alice";
    s.directory = "/docs";
    s.localDir = leftProg_ + "\\sub";
    ASSERT_TRUE(WriteSession(s));
    ASSERT_GT(AddSessionName("docs"), 0);
    ASSERT_TRUE(WriteBarFile(
        (root_ / "config" / "default.bar").string(),
        {{"x.ico", "FTPOPEN docs", "", "", "Docs", ""},
         {"x.ico", "cd ftp://alice:secret@" + server->Host() + "/", "", "", "Root", ""},
         {"x.ico", "FTPOPEN", "\"no such\"", "", "Nothing", ""}}));
    TQORVANMAIN &w = ShowLeft();
    ASSERT_NE(w.ButtonBar, nullptr);
    SetDialogProvider(real_.get());
    std::string prompt;
    WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *d) {
        prompt = d->TextField->text().toStdString();
        QTest::keyClicks(d->InputLine, "secret");
        QTest::keyClick(d->InputLine, Qt::Key_Return);
    });
    QTest::mouseClick(w.ButtonBar, Qt::LeftButton, Qt::NoModifier,
                      w.ButtonBar->ButtonRect(1).center());
    EXPECT_EQ(prompt, "Password:");
    ASSERT_TRUE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "0:/docs");
    EXPECT_EQ(GetSlotSessionName(0), "docs");
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "inner.txt"}));
    EXPECT_EQ(GetPanelPath(RightSide), leftProg_ + "\\sub\\");
    EXPECT_NE(w.ConnBar, nullptr);

    // The address button, on the right panel: the open connection to the
    // same host and user takes it.
    w.ActivatePanel(RightSide);
    SetDialogProvider(&dialogs_);
    dialogs_.asked.clear();
    QTest::mouseClick(w.ButtonBar, Qt::LeftButton, Qt::NoModifier,
                      w.ButtonBar->ButtonRect(2).center());
    EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
    ASSERT_TRUE(IsConnectionPanel(RightSide));
    EXPECT_EQ(Panels[RightSide].path, "0:/");
    EXPECT_TRUE(QTest::qWaitFor([&] { return IndexOf(RightSide, "one.txt") < 100; }, 30000));
    EXPECT_EQ(GetOpenConnectionMask(), 1u);
    ExpectNoPassword(w, "secret", (root_ / "ftp.log").string());

    // A session that is not there.
    w.ActivatePanel(LeftSide);
    QTest::mouseClick(w.ButtonBar, Qt::LeftButton, Qt::NoModifier,
                      w.ButtonBar->ButtonRect(3).center());
    EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
    EXPECT_EQ(GetOpenConnectionMask(), 1u);
    EXPECT_EQ(Panels[LeftSide].path, "0:/docs");
}

TEST_F(ConnectionBarServer, APanelThatWasOnAServerConnectsAtStart) {
    auto server = Server();
    WriteConfig("QORVAN.INI", "[left]\r\npath=ftp://alice:secret@" + server->Host() +
                                  "/docs\r\n[right]\r\npath=" + rightProg_ + "\r\n");
    window_ = std::make_unique<TQORVANMAIN>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->ConnBar != nullptr; }, 30000));
    EXPECT_EQ(Panels[LeftSide].path, "0:/docs");
    EXPECT_EQ(GetConnectionCaption(0), "ftp://alice@" + server->Host() + "/docs");
}

// A raw command typed on a connection panel shows the dialogue in the log
// window: what was sent and what the server said; afterwards its button
// reads Close and Esc closes it.
TEST_F(ConnectionBarServer, ARawCommandShowsTheDialogueInTheLogWindow) {
    auto server = Server();
    ShowLeft();
    Type("cd ftp://alice:secret@" + server->Host() + "/");
    ASSERT_TRUE(IsConnectionPanel(LeftSide));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            const auto n = Names(LeftSide);
            return std::find(n.begin(), n.end(), "one.txt") != n.end();
        },
        5000));
    // The connect window is gone: the user is back in the main window.
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Type("SYST");
    TProgressDialog *log = LogWindowForm();
    std::string all;
    for (const std::string &l : window_->FtpLogLines())
        all += l + "|";
    ASSERT_NE(log, nullptr) << all;
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), "Send command");
    EXPECT_EQ(log->Button1->text(), "Close");
    QStringList lines;
    for (int i = 0; i < log->ListBox1->count(); ++i)
        lines << log->ListBox1->item(i)->text();
    EXPECT_TRUE(lines.contains("SYST")) << lines.join("|").toStdString();
    EXPECT_TRUE(lines.contains("215 UNIX Type: L8")) << lines.join("|").toStdString();
    EXPECT_FALSE(lines.join("|").contains("secret"));
    // The main window waits for it.
    EXPECT_FALSE(window_->isEnabled());
    QTest::keyClick(log->focusWidget() != nullptr ? log->focusWidget() : log, Qt::Key_Escape);
    EXPECT_EQ(LogWindowForm(), nullptr);
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_TRUE(IsConnectionPanel(LeftSide));
}

// A connection opened from the quick-connect box (Ctrl+N) is no stored
// session: Disconnect asks to store it, and Yes shows the session details
// filled from the connection, which store it under the name typed.
TEST_F(ConnectionBarServer, AQuickConnectionIsOfferedForStoringWhenClosed) {
    auto server = Server();
    ShowLeft();
    SetDialogProvider(real_.get());
    WhenShown<TNewConnDlg>([&](TNewConnDlg *d) {
        d->Edit1->setEditText(
            QString::fromStdString("ftp://alice:secret@" + server->Host() + "/docs"));
        QTest::keyClick(d->Edit1->lineEdit(), Qt::Key_Return);
    });
    window_->ExecuteCommand(551, 0);
    ASSERT_TRUE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "0:/docs");
    std::vector<std::string> texts;
    std::string host, user, dir;
    AnswerAnyBox(texts, Qt::Key_Return); // Yes
    WhenShown<TDETAILS>([&](TDETAILS *d) {
        host = d->Host->text().toStdString();
        user = d->User->text().toStdString();
        dir = d->Directory->text().toStdString();
        d->Session->setText("docs here");
        QTest::keyClick(d->Session, Qt::Key_Return);
    });
    QTest::mouseClick(window_->ConnBar->disconnect, Qt::LeftButton);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Current session not saved, save?"), std::string::npos) << texts[0];
    EXPECT_EQ(host, server->Host());
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(dir, "/docs");
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    EXPECT_FALSE(IsConnectionPanel(LeftSide));
    StoredSession stored;
    ASSERT_TRUE(ReadSession("docs here", stored));
    EXPECT_EQ(stored.host, server->Host());
    EXPECT_EQ(stored.directory, "/docs");
}

TEST_F(ConnectionBarServer, AWrongPasswordFailsWithTheServersMessageAndLeavesNoSlot) {
    auto server = Server();
    ShowLeft();
    SetDialogProvider(real_.get());
    std::vector<std::string> texts;
    AnswerAnyBox(texts, Qt::Key_Escape); // log on again? no
    EveryPass([&] {
        if (texts.size() != 1)
            return false;
        AnswerAnyBox(texts, Qt::Key_Return); // "Connect failed!"
        return true;
    });
    EXPECT_FALSE(OpenConnectionUrl(window_->Handle(), "ftp://alice:wrong@" + server->Host() + "/",
                                   LeftSide));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("530"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("Connect failed!"), std::string::npos) << texts[1];
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    EXPECT_FALSE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(window_->ConnBar, nullptr);
}

TEST_F(ConnectionBarServer, AConnectionTheServerDroppedIsOfferedForReconnecting) {
    auto server = Server();
    const int port = server->Port();
    ShowLeft();
    ASSERT_TRUE(OpenConnectionUrl(window_->Handle(),
                                  "ftp://alice:secret@" + server->Host() + "/docs", LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "0:/docs");
    EXPECT_EQ(EnsureConnected(window_->Handle(), 0), 0);

    // The server goes away; the next command finds the connection lost.
    server.reset();
    EXPECT_FALSE(ChangeSlotDir(0, "/"));
    ASSERT_FALSE(IsSlotConnected(0));
    server = Server(port);
    SetDialogProvider(real_.get());
    struct Case {
        Qt::Key key;
        int result;
    };
    for (const Case &c : {Case{Qt::Key_N, -2}, Case{Qt::Key_Y, 1}}) {
        std::vector<std::string> texts;
        AnswerAnyBox(texts, c.key);
        EXPECT_EQ(EnsureConnected(window_->Handle(), 0), c.result);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("Connection lost, reconnect?"), std::string::npos) << texts[0];
    }
    EXPECT_TRUE(IsSlotConnected(0));
    EXPECT_TRUE(ChangeSlotDir(0, "/docs"));
    EXPECT_EQ(EnsureConnected(window_->Handle(), 0), 0);

    // Rereading the panel of a connection found lost asks the same: Yes
    // lists the folder again over the new connection.
    server.reset();
    EXPECT_FALSE(ChangeSlotDir(0, "/"));
    ASSERT_FALSE(IsSlotConnected(0));
    server = Server(port);
    std::vector<std::string> texts;
    AnswerAnyBox(texts, Qt::Key_Y);
    std::ofstream(srv_ / "docs" / "new.txt") << "new";
    SendMessage(window_->Handle(), UM_REFRESH, 1, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Connection lost, reconnect?"), std::string::npos) << texts[0];
    EXPECT_EQ(Panels[LeftSide].path, "0:/docs");
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "new.txt"}));
    EXPECT_TRUE(IsSlotConnected(0));
    // The reconnect used the password the connection kept.
    EXPECT_EQ(GetConnectionCaption(0), "ftp://alice@" + server->Host() + "/docs");
}

// A download onto a file that is there asks in the transfer box: each
// button by its letter, Esc cancels.
TEST_F(ConnectionBarServer, AnExistingTargetIsAskedAboutInTheTransferBox) {
    auto server = Server();
    ShowLeft();
    ASSERT_TRUE(OpenConnectionUrl(window_->Handle(), "ftp://alice:secret@" + server->Host() + "/",
                                  LeftSide));
    const std::filesystem::path local = root_ / "one.txt";
    const std::string prog = LinuxToProgram(local.string());
    // 15 June 2020, 12:30
    const uint32_t stamp =
        uint32_t(((2020 - 1980) << 9 | 6 << 5 | 15) << 16 | (12 << 11 | 30 << 5));
    std::ofstream(local) << "older";
    SetDialogProvider(real_.get());
    std::vector<std::string> texts;
    struct Case {
        Qt::Key key;
        bool result;
        const char *content;
        uint16_t flagsAfter;
    } cases[] = {
        {Qt::Key_S, true, "older", AF_ASK},             // Skip
        {Qt::Key_K, true, "older", AF_SKIP_ALL},        // Skip all
        {Qt::Key_Escape, false, "older", AF_CANCELLED}, // Esc
        {Qt::Key_O, true, "one", AF_ASK},               // Overwrite
    };
    for (const Case &c : cases) {
        texts.clear();
        AnswerAnyBox(texts, c.key);
        uint16_t flags = AF_ASK;
        EXPECT_EQ(DownloadFileKeepDate(0, 0, "one.txt", prog, 3, 'I', stamp, flags), c.result)
            << c.key;
        EXPECT_EQ(flags, c.flagsAfter) << c.key;
        EXPECT_EQ(FileText(local), c.content) << c.key;
        ASSERT_EQ(texts.size(), 1u) << c.key;
        EXPECT_NE(texts[0].find("Target already exists"), std::string::npos) << texts[0];
        // The local file as the user reads its path.
        EXPECT_NE(texts[0].find(local.string()), std::string::npos) << texts[0];
        EXPECT_EQ(texts[0].find(prog), std::string::npos) << texts[0];
    }
}

} // namespace

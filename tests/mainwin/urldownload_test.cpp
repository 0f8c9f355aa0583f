// An http:// address typed on the command line, with the program's real
// dialogs and lighttpd on 127.0.0.1: the local name confirmed with Enter,
// the question about an existing file answered by its letters and Esc, and
// Cancel in the download window, which leaves the old file as it was.
#include "windowfixture.h"

#include "panel/panelconnections.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/connections.h"
#include "remote/ftpfixture.h"
#include "remote/httppeers.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/filedlgs.h"
#include "shared/widgets/testutil.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <fstream>
#include <sstream>

namespace {

class UrlDownloadWindow : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        InstallConnectionDrives();
        ResetConnectionLogFile();
        std::filesystem::create_directories(root_ / "www");
        std::filesystem::permissions(
            root_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                       std::filesystem::perms::others_exec);
        WriteConfig("qvx_ftp.ini", "[General]\r\nLogFile=" +
                                       LinuxToProgram((root_ / "ftp.log").string()) + "\r\n");
        real_ = std::make_unique<WidgetsDialogProvider>();
    }
    void TearDown() override {
        SetDialogProvider(&dialogs_);
        SetPanelConnections(nullptr);
        CloseAllConnections();
        ResetConnectionLogFile();
        MainWindowTest::TearDown();
    }
    void Type(const std::string &text) {
        window_->CmdLine->setEditText(QString::fromStdString(text));
        window_->CmdLine->setFocus();
        QTest::keyClick(window_->CmdLine, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Answers the next boxes of the real dialogs (input lines, message and
    // button boxes, not the download window) with `keys`, one run of keys
    // per box (each to the box's focus), and keeps the texts of each box's
    // labels and line.
    void AnswerBoxes(std::vector<std::string> &texts, std::vector<std::vector<Qt::Key>> keys) {
        EveryPass([this, &texts, keys, i = size_t(0), last = QPointer<QWidget>()]() mutable {
            QWidget *box = QApplication::activeModalWidget();
            if (box != nullptr && dynamic_cast<TDLG2FILEACTIONMIN *>(box) != nullptr)
                box = nullptr;
            // The program's own forms run modal loops of their own.
            for (QWidget *t : QApplication::topLevelWidgets())
                if (box == nullptr && t->isVisible() && t != window_.get() &&
                    dynamic_cast<TDLG2FILEACTIONMIN *>(t) == nullptr &&
                    (t->inherits("TExtMsgForm") || t->inherits("tMorvaForm")))
                    box = t;
            if (box == nullptr || !box->isVisible() || box == last)
                return false;
            last = box;
            std::string text;
            for (QLabel *l : box->findChildren<QLabel *>())
                text += l->text().toStdString() + "\n";
            for (QLineEdit *e : box->findChildren<QLineEdit *>())
                text += e->text().toStdString() + "\n";
            texts.push_back(text);
            QPointer<QWidget> guard = box;
            for (Qt::Key k : keys[i])
                if (guard)
                    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, k);
            ++i;
            return i == keys.size();
        });
    }
    std::string FileText(const std::filesystem::path &p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::unique_ptr<WidgetsDialogProvider> real_;
};

TEST_F(UrlDownloadWindow, ATypedAddressIsDownloadedAskedAboutAndResumed) {
    const std::string content = qvtest::RandomBytes(300'000, 21);
    std::ofstream(root_ / "www" / "data.bin", std::ios::binary) << content;
    qvtest::LighttpdServer web((root_ / "www").string(), root_.string());
    ASSERT_NE(web.Port(), 0);
    ShowLeft();
    SetDialogProvider(real_.get());
    const std::string url = "http://" + web.Host() + "/data.bin";
    std::vector<std::string> texts;
    AnswerBoxes(texts, {{Qt::Key_Return}});
    Type("cd " + url);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Local filename:"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(leftProg_ + "\\data.bin"), std::string::npos) << texts[0];
    EXPECT_TRUE(FileText(leftDir_ / "data.bin") == content);
    EXPECT_FALSE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(GetOpenConnectionMask(), 0);

    // A cut file: Enter at the name; in the box, whose Enter would abort,
    // up to Overwrite, right to Resume, Enter.
    std::ofstream(leftDir_ / "data.bin", std::ios::binary | std::ios::trunc)
        << content.substr(0, 100'000);
    texts.clear();
    AnswerBoxes(texts, {{Qt::Key_Return}, {Qt::Key_Up, Qt::Key_Right, Qt::Key_Return}});
    Type("cd " + url);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("Local file already exists!"), std::string::npos) << texts[1];
    EXPECT_TRUE(FileText(leftDir_ / "data.bin") == content);
    EXPECT_NE(FileText(root_ / "ftp.log").find("Range:bytes="), std::string::npos);

    // Esc in the box: nothing happens to the file, nothing else is asked.
    std::ofstream(leftDir_ / "data.bin", std::ios::binary | std::ios::trunc) << "mine";
    texts.clear();
    AnswerBoxes(texts, {{Qt::Key_Return}, {Qt::Key_Escape}});
    Type("cd " + url);
    QTest::qWait(200);
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(FileText(leftDir_ / "data.bin"), "mine");

    // Credentials in the address: the download uses them, the command
    // history, the log and the screen never show the password.
    std::filesystem::create_directories(root_ / "www" / "private");
    std::ofstream(root_ / "www" / "private" / "p.txt") << "private\n";
    texts.clear();
    AnswerBoxes(texts, {{Qt::Key_Return}});
    Type("cd http://alice:secret@" + web.Host() + "/private/p.txt");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(FileText(leftDir_ / "p.txt"), "private\n");
    for (int i = 0; i < window_->CmdLine->count(); ++i)
        EXPECT_EQ(window_->CmdLine->itemText(i).toStdString().find("secret"), std::string::npos);
    for (const std::string &l : window_->FtpLogLines())
        EXPECT_EQ(l.find("secret"), std::string::npos) << l;
    EXPECT_EQ(FileText(root_ / "ftp.log").find("secret"), std::string::npos);
    EXPECT_EQ(window_->windowTitle().toStdString().find("secret"), std::string::npos);
}

TEST_F(UrlDownloadWindow, CancelInTheDownloadWindowKeepsTheOldFile) {
    const std::string content = qvtest::RandomBytes(3'000'000, 22);
    std::ofstream(root_ / "www" / "big.bin", std::ios::binary) << content;
    qvtest::LighttpdServer web((root_ / "www").string(), root_.string(), 1,
                               "connection.kbytes-per-second = 256\n");
    ASSERT_NE(web.Port(), 0);
    std::ofstream(leftDir_ / "big.bin", std::ios::binary) << "old";
    ShowLeft();
    SetDialogProvider(real_.get());
    std::vector<std::string> texts;
    // Enter at the name, Overwrite (up from Abort, Enter), then Enter at the message.
    AnswerBoxes(texts, {{Qt::Key_Return}, {Qt::Key_Up, Qt::Key_Return}, {Qt::Key_Return}});
    bool shown = false;
    WhenShown<TDLG2FILEACTIONMIN>([&](TDLG2FILEACTIONMIN *w) {
        shown = true;
        QTest::qWait(500);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    const auto t0 = std::chrono::steady_clock::now();
    Type("cd http://" + web.Host() + "/big.bin");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
    EXPECT_TRUE(shown);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[2].find("Download aborted!"), std::string::npos) << texts[2];
    EXPECT_EQ(FileText(leftDir_ / "big.bin"), "old");
    EXPECT_NE(FileText(root_ / "ftp.log").find("Download aborted!"), std::string::npos);
}

} // namespace

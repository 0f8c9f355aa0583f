// The product's web site and the about box: only http and https addresses
// reach the desktop's opener (a stand-in xdg-open on PATH records them, as
// one argument); anything else, or no opener, is said in the real box. The
// about box names the product with " 16 bit" and the version.
#include "windowfixture.h"

#include "mainwin/commands/urlabout.h"
#include "mainwin/dispatch.h"
#include "shared/widgets/dialogprovider.h"
#include "testutil/recorder.h"

#include <QMessageBox>

namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
    struct Case {
        const char *address;
        bool web;
    } cases[] = {{"https://example.org/x", true},
                 {"HTTP://example.org", true},
                 {"http://", false},
                 {"https:///etc/passwd", false},
                 {"file:///etc/passwd", false},
                 {"ftp://example.org", false},
                 {"javascript:alert(1)", false},
                 {"-https://example.org", false},
                 {"https://example.org/a b", false},
                 {"https://example.org/\n--x", false},
                 {"", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

class WebSiteAndAbout : public MainWindowTest {
  protected:
    void SetUp() override {
        const char *path = getenv("PATH");
        savedPath_ = path ? path : "";
        MainWindowTest::SetUp();
        const std::string bin = (root_ / "bin").string();
        std::filesystem::create_directories(bin);
        out_ = (root_ / "open.out").string();
        qvtest::MakeRecorder(bin + "/xdg-open", out_);
        // The recorder's folder comes first, so it is found before any installed xdg-open.
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        // Must follow the base SetUp, which installs the recording provider and would replace this
        // one.
        SetDialogProvider(&real_);
    }
    void TearDown() override {
        // The recording provider goes back in before the base class destroys the window, and
        // before real_ dies with the fixture.
        SetDialogProvider(&dialogs_);
        setenv("PATH", savedPath_.c_str(), 1);
        MainWindowTest::TearDown();
    }
    void Homepage(const std::string &address) {
        WritePrivateProfileString("Configuration", "Homepage", address.c_str(), Ini());
    }
    // Runs the command; the real box's icon and text ("" when none came).
    std::string Box(int command) {
        // Shared, because a poll that met no box keeps running on the window's timer after this
        // call returns and still holds the string.
        auto seen = std::make_shared<std::string>();
        EveryPass([seen] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return false;
            *seen = std::to_string(int(box->icon())) + "|" + box->windowTitle().toStdString() +
                    "|" + box->text().toStdString();
            // Enter is sent from a later pass, so the poll returns and stops before the box
            // closes. With the box as context, the click is dropped if the box is gone by then.
            QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_Return); });
            return true;
        });
        // The poll has to be in place already: a modal box keeps this call from returning until
        // Enter closes it.
        window_->ExecuteCommand(command, 0);
        QApplication::processEvents();
        return *seen;
    }

    WidgetsDialogProvider real_;
    std::string savedPath_, out_;
};

TEST_F(WebSiteAndAbout, OnlyWebAddressesAreOpened) {
    Show();
    Homepage("https://example.org/quorvane?a=1&b=2");
    EXPECT_EQ(Box(cm_VisitHomepage), "");
    const qvtest::Recorded r = qvtest::ReadRecording(out_);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.args, (std::vector<std::string>{"https://example.org/quorvane?a=1&b=2"}));
    // With the first recording gone, the last check of this test proves that no later step ran the
    // opener.
    std::filesystem::remove(out_);
    for (const char *bad : {"file:///etc/passwd", "", "javascript:alert(1)"}) {
        Homepage(bad);
        const std::string box = Box(cm_VisitHomepage);
        EXPECT_NE(box.find("No web address (http or https) is set"), std::string::npos) << box;
        // Box() puts the icon number first, so a warning, 2, gives text starting with "2"; rfind
        // from position 0 tests just that prefix.
        EXPECT_EQ(box.rfind(std::to_string(int(QMessageBox::Warning)), 0), 0u) << box;
    }
    // No opener at all.
    Homepage("http://example.org");
    // The address is valid here and PATH names a folder the fixture never creates, so only the
    // search for the opener can fail. TearDown restores PATH.
    setenv("PATH", (root_ / "empty").c_str(), 1);
    EXPECT_NE(Box(cm_VisitHomepage).find("xdg-open was not found"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(WebSiteAndAbout, AboutBoxNamesProductAndVersion) {
    Show();
    const std::string box = Box(cm_About);
    EXPECT_EQ(box.rfind(std::to_string(int(QMessageBox::Information)) +
                            "|About Quorvane|Quorvane 16 bit\nVersion ",
                        0),
              0u)
        << box;
    // Ties the test to major version 0; a version 1.0 would fail here.
    EXPECT_NE(box.find("Version 0."), std::string::npos) << box;
}

} // namespace

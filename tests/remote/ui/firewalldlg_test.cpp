// The firewall dialog through its real box: what each view writes to the
// FTP settings file (checked with crudini), and the dialog reached from the
// session details and the quick-connect box.
#include "remote/ui/firewalldlg.h"

#include "remote/ui/remotekeys.h"
#include "remote/ui/sessiondlgs.h"
#include "shared/settingfiles.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/testutil.h"
#include "testutil/sandbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

class FirewallDialogTest : public FtpDialogTest {
  protected:
    std::string Get(const std::string &key) { return FtpDialogTest::Get("firewall", key); }
    // Reaches the field by its letter and types into it.
    static void TypeAt(TFireWallDlg *d, Qt::Key letter, QLineEdit *edit, const QString &text) {
        Key(d, letter, Qt::AltModifier);
        EXPECT_TRUE(edit->hasFocus()) << edit->objectName().toStdString();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
};

TEST_F(FirewallDialogTest, EachViewWritesItsOwnKeys) {
    struct Case {
        const char *what;
        int n;
        bool http;
        int method; // the method clicked; -1 none
        const char *host, *user;
        std::vector<std::pair<const char *, const char *>> keys; // key, value ("" absent)
    } cases[] = {
        {"USER user@host",
         1,
         false,
         0,
         "proxy.example:2121",
         "fw",
         {{"Method", "0"}, {"host", "proxy.example:2121"}, {"username", "fw"}}},
        {"SITE, definition 2",
         2,
         false,
         1,
         "gate",
         "",
         {{"Method2", "1"}, {"host2", "gate"}, {"username2", ""}}},
        // An HTTP proxy of definition 3: the keys carry the 3.
        {"HTTP proxy 3",
         3,
         true,
         -1,
         "web:3128",
         "pu",
         {{"httphost3", "web:3128"}, {"httpuser3", "pu"}, {"Method3", ""}}},
        // Emptied: gone with its method and user.
        {"emptied", 2, false, 1, "", "fw", {{"Method2", ""}, {"host2", ""}, {"username2", ""}}},
        // Transparent needs no host.
        {"transparent", 4, false, 4, "", "tu", {{"Method4", "4"}, {"username4", "tu"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool methodsEnabled = true;
        WhenShown<TFireWallDlg>([&](TFireWallDlg *d) {
            methodsEnabled = d->Methods[0]->isEnabled();
            if (c.method >= 0)
                QTest::mouseClick(d->Methods[c.method], Qt::LeftButton, {}, QPoint(5, 5));
            TypeAt(d, Qt::Key_H, d->Host, c.host);
            TypeAt(d, Qt::Key_S, d->User, c.user);
            TypeAt(d, Qt::Key_P, d->Password, "pw");
            Key(d, Qt::Key_Return);
        });
        EXPECT_TRUE(ShowFirewallDialog(0, c.n, c.http));
        EXPECT_EQ(methodsEnabled, !c.http);
        for (const auto &[key, value] : c.keys)
            EXPECT_EQ(Get(key), value) << key;
    }
    // No password in the file: without a password store it is not kept.
    EXPECT_EQ(qvtest::ReadFile(ini).find("pw"), std::string::npos);

    // What was written comes back into the box; Esc writes nothing.
    std::string host, user;
    bool http = false, first = false;
    WhenShown<TFireWallDlg>([&](TFireWallDlg *d) {
        host = d->Host->text().toStdString();
        user = d->User->text().toStdString();
        first = d->Methods[0]->isChecked();
        d->Host->setText("changed");
        Key(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowFirewallDialog(0, 1, false));
    EXPECT_EQ(host, "proxy.example:2121");
    EXPECT_EQ(user, "fw");
    EXPECT_TRUE(first);
    EXPECT_EQ(Get("host"), "proxy.example:2121");
    // Definition 1's HTTP proxy falls back to the firewall host with port 8080.
    WhenShown<TFireWallDlg>([&](TFireWallDlg *d) {
        host = d->Host->text().toStdString();
        http = d->Methods[5]->isChecked();
        Key(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowFirewallDialog(0, 1, true));
    EXPECT_EQ(host, "proxy.example:8080");
    EXPECT_TRUE(http);
}

// "Define new" in the session details opens the dialog for the next
// number; the list then shows the new definition, selected, and the
// session keeps it.
TEST_F(FirewallDialogTest, DefineNewFromTheSessionDetails) {
    qvtest::WriteFile(ini, "[firewall]\nMethod=0\nhost=first.example\n");
    QStringList items;
    WhenShown<TDETAILS>([&](TDETAILS *d) {
        d->Session->setText("s");
        d->Host->setText("h");
        QTest::mouseClick(d->UseFirewall, Qt::LeftButton, {}, QPoint(5, 5));
        d->FirewallCombo->setCurrentIndex(d->FirewallCombo->count() - 1);
        // OK with "Define new" chosen defines it instead of closing.
        WhenShown<TFireWallDlg>([&](TFireWallDlg *f) {
            QTest::mouseClick(f->Methods[2], Qt::LeftButton, {}, QPoint(5, 5));
            TypeAt(f, Qt::Key_H, f->Host, "second.example");
            QTest::mouseClick(f->OK, Qt::LeftButton);
        });
        // Back in the details, which stayed open, with the list refilled.
        WhenReady([d] { return d->FirewallCombo->count() == 3; },
                  [&, d] {
                      for (int i = 0; i < d->FirewallCombo->count(); ++i)
                          items << d->FirewallCombo->itemText(i);
                      Key(d, Qt::Key_Return);
                  });
        QTest::mouseClick(d->OK, Qt::LeftButton);
    });
    EXPECT_EQ(ShowSessionDetails(0, StoredSession{}, {}), 1);
    EXPECT_EQ(items, (QStringList{"1 (first.example)", "2 (second.example)", "Define new"}));
    EXPECT_EQ(Get("Method2"), "2");
    EXPECT_EQ(qvtest::Shell("crudini --get '" + ini + "' s firewall"), "2");
}

// OK in the quick-connect box with "Define new" chosen opens the dialog
// instead of closing; the next OK connects with the new definition.
TEST_F(FirewallDialogTest, DefineNewFromQuickConnect) {
    bool stayed = false;
    WhenShown<TNewConnDlg>([&](TNewConnDlg *d) {
        d->Edit1->setEditText("ftp://joe@host.example/");
        QTest::mouseClick(d->CheckUseFirewall, Qt::LeftButton, {}, QPoint(5, 5));
        WhenShown<TFireWallDlg>([&](TFireWallDlg *f) {
            TypeAt(f, Qt::Key_H, f->Host, "gate.example");
            Key(f, Qt::Key_Return);
        });
        WhenReady([d] { return d->FirewallCombo->count() == 2; },
                  [&, d] {
                      stayed = d->isVisible();
                      Key(d, Qt::Key_Return);
                  });
        Key(d, Qt::Key_Return);
    });
    bool anonymous = false;
    int firewall = 0;
    std::string text;
    EXPECT_EQ(ShowQuickConnectDialog(0, anonymous, firewall, text), 1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(firewall, 1);
    EXPECT_EQ(Get("host"), "gate.example");
    EXPECT_EQ(Get("Method"), "0");
}

} // namespace

// The session dialogs through their real boxes: clicks, mnemonic letters,
// Enter and Esc; what they wrote checked with crudini.
#include "remote/ui/sessiondlgs.h"

#include "remote/ui/remotekeys.h"
#include "shared/settingfiles.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/stdtreed.h"
#include "shared/widgets/testutil.h"
#include "testutil/sandbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

class SessionDialogsTest : public FtpDialogTest {
  protected:
    static void Type(QLineEdit *edit, const QString &text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Answers the next message box by pressing `key` (a mnemonic letter
    // with Alt, or Enter) and keeps its text.
    void AnswerBox(Qt::Key key, std::string *text = nullptr) {
        WhenShown<QMessageBox>([=](QMessageBox *box) {
            if (text != nullptr)
                *text = box->text().toStdString();
            Key(box, key, key == Qt::Key_Return ? Qt::NoModifier : Qt::AltModifier);
        });
    }
    static QStringList Items(QListWidget *list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

TEST_F(SessionDialogsTest, NewEditAndDeleteThroughTheSessionList) {
    std::string name, deleteText;
    QStringList afterNew, afterDelete;
    WhenShown<TCONNECT>([&](TCONNECT *list) {
        // New, filled by typing, closed with Enter.
        WhenShown<TDETAILS>([&](TDETAILS *d) {
            Type(d->Session, "work");
            Type(d->Host, "ftp://ftp.example.org:2121");
            Type(d->User, "joe");
            Type(d->Directory, "/pub");
            d->PassiveMode->setChecked(true);
            Key(d, Qt::Key_Return);
        });
        QTest::mouseClick(list->New, Qt::LeftButton);
        WhenShown<TDETAILS>([&](TDETAILS *d) {
            Type(d->Session, "second");
            Type(d->Host, "two.example");
            QTest::mouseClick(d->OK, Qt::LeftButton);
        });
        QTest::mouseClick(list->New, Qt::LeftButton);
        afterNew = Items(list->ConnectList);
        // Edit: the first one.
        list->ConnectList->setCurrentRow(0);
        WhenShown<TDETAILS>([&](TDETAILS *d) {
            EXPECT_EQ(d->Host->text(), "ftp.example.org:2121");
            EXPECT_TRUE(d->PassiveMode->isChecked());
            Type(d->Directory, "/incoming");
            Key(d, Qt::Key_Return);
        });
        QTest::mouseClick(list->Edit, Qt::LeftButton);
        // Delete asks with the name; Yes.
        list->ConnectList->setCurrentRow(0);
        WhenShown<QMessageBox>([&](QMessageBox *box) {
            deleteText = box->text().toStdString();
            for (QPushButton *b : box->findChildren<QPushButton *>())
                if (b->text() == "&Yes")
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        QTest::mouseClick(list->Delete, Qt::LeftButton);
        afterDelete = Items(list->ConnectList);
        Key(list, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowSessionList(0, name));
    EXPECT_EQ(afterNew, (QStringList{"work", "second"}));
    EXPECT_EQ(deleteText, "work");
    EXPECT_EQ(afterDelete, (QStringList{"second"}));
    EXPECT_EQ(Get("connections", "1"), "second");
    EXPECT_EQ(Get("connections", "2"), "");
    EXPECT_EQ(Get("second", "host"), "two.example");
    EXPECT_EQ(Get("work", "host"), "");
    // Cancel with an entry selected still makes it the default.
    EXPECT_EQ(name, "second");
    EXPECT_EQ(Get("connections", "default"), "second");
}

TEST_F(SessionDialogsTest, EditedSessionKeepsItsKeysAndConnectReturnsIt) {
    qvtest::WriteFile(ini, "[connections]\n1=a\n2=b\ndefault=b\n[a]\nhost=ha\n"
                           "[b]\nhost=hb\nusername=joe\ndirectory=/x\npasvmode=1\n");
    std::string name;
    WhenShown<TCONNECT>([&](TCONNECT *list) {
        EXPECT_EQ(list->ConnectList->currentRow(), 1); // [connections] default
        WhenShown<TDETAILS>([&](TDETAILS *d) {
            Type(d->Directory, "/incoming");
            Key(d, Qt::Key_Return);
        });
        QTest::mouseClick(list->Edit, Qt::LeftButton);
        Key(list, Qt::Key_Return); // Connect is the default button
    });
    EXPECT_TRUE(ShowSessionList(0, name));
    EXPECT_EQ(name, "b");
    EXPECT_EQ(Get("b", "directory"), "/incoming");
    EXPECT_EQ(Get("b", "username"), "joe");
    EXPECT_EQ(Get("b", "pasvmode"), "1");
    EXPECT_EQ(Get("connections", "2"), "b");
}

TEST_F(SessionDialogsTest, DetailsRefuseWhatCannotBeStored) {
    qvtest::WriteFile(ini, "[connections]\n1=taken\n[taken]\nhost=h\n");
    struct {
        const char *name, *host;
        const char *message; // the box's text, or "" when it closes
    } rows[] = {
        {"", "h2", "You MUST at least specify a session and host name!"},
        {"s", "", "You MUST at least specify a session and host name!"},
        {"TAKEN", "h2", "The session name is already used, use another one!"},
        {"general", "h2", "The session name is already used, use another one!"},
        {"new[1]", "h2", ""},
    };
    for (const auto &r : rows) {
        std::string said;
        bool stayed = false;
        WhenShown<TDETAILS>([&](TDETAILS *d) {
            Type(d->Session, r.name);
            Type(d->Host, r.host);
            if (*r.message != '\0')
                WhenShown<QMessageBox>([&, d](QMessageBox *box) {
                    said = box->text().toStdString();
                    Key(box, Qt::Key_Return);
                    // Back in the details, which stay open; Esc leaves.
                    QTimer::singleShot(0, d, [&, d] {
                        stayed = d->isVisible();
                        Key(d, Qt::Key_Escape);
                    });
                });
            Key(d, Qt::Key_Return);
        });
        const int key = ShowSessionDetails(0, StoredSession{}, {});
        EXPECT_EQ(said, r.message) << r.name;
        if (*r.message != '\0') {
            EXPECT_TRUE(stayed) << r.name;
            EXPECT_EQ(key, -1) << r.name;
        } else {
            EXPECT_EQ(key, 2) << r.name;
        }
    }
    EXPECT_EQ(Get("new(1)", "host"), "h2");
    EXPECT_EQ(Get("connections", "2"), "new(1)");
    EXPECT_EQ(Get("General", "host"), "");
}

// The buttons' letters with Alt: a button pressed by its letter clicks a
// moment later (it shows itself pressed first), so each step waits for
// what the click brings.
TEST_F(SessionDialogsTest, MnemonicLettersWorkTheSessionList) {
    qvtest::WriteFile(ini, "[connections]\n1=a\n2=b\n[a]\nhost=ha\n[b]\nhost=hb\n");
    std::string name, deleteText;
    bool edited = false, created = false;
    QStringList afterNew, afterDelete;
    WhenShown<TCONNECT>([&](TCONNECT *list) {
        // Alt+N: a new session, its fields reached by their letters too.
        WhenShown<TDETAILS>([&](TDETAILS *d) {
            Key(d, Qt::Key_S, Qt::AltModifier);
            EXPECT_TRUE(d->Session->hasFocus());
            QTest::keyClicks(d->Session, "c");
            Key(d, Qt::Key_H, Qt::AltModifier);
            EXPECT_TRUE(d->Host->hasFocus());
            QTest::keyClicks(d->Host, "hc");
            Key(d, Qt::Key_Return);
            created = true;
        });
        Key(list, Qt::Key_N, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return created; }, 20000));
        afterNew = Items(list->ConnectList);
        // Alt+E edits the selected one.
        list->ConnectList->setCurrentRow(0);
        WhenShown<TDETAILS>([&](TDETAILS *d) {
            EXPECT_EQ(d->Host->text(), "ha");
            Key(d, Qt::Key_D, Qt::AltModifier);
            EXPECT_TRUE(d->Directory->hasFocus());
            QTest::keyClicks(d->Directory, "/pub");
            Key(d, Qt::Key_Return);
            edited = true;
        });
        Key(list, Qt::Key_E, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return edited; }, 20000));
        // Alt+D deletes, Alt+Y answers the question.
        list->ConnectList->setCurrentRow(1);
        AnswerBox(Qt::Key_Y, &deleteText);
        Key(list, Qt::Key_D, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->ConnectList->count() == 2; }, 20000));
        afterDelete = Items(list->ConnectList);
        // Alt+C connects with the selected one.
        list->ConnectList->setCurrentRow(0);
        Key(list, Qt::Key_C, Qt::AltModifier);
    });
    EXPECT_TRUE(ShowSessionList(0, name));
    EXPECT_EQ(afterNew, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(deleteText, "b");
    EXPECT_EQ(afterDelete, (QStringList{"a", "c"}));
    EXPECT_EQ(name, "a");
    EXPECT_EQ(Get("a", "directory"), "/pub");
    EXPECT_EQ(Get("c", "host"), "hc");
    EXPECT_EQ(Get("connections", "2"), "c");
}

TEST_F(SessionDialogsTest, ConnectWithoutASelectionSaysSo) {
    std::string said;
    WhenShown<TCONNECT>([&](TCONNECT *list) {
        AnswerBox(Qt::Key_Return, &said);
        QTest::mouseClick(list->Connect, Qt::LeftButton);
        EXPECT_TRUE(list->isVisible());
        QTest::mouseClick(list->Cancel, Qt::LeftButton);
    });
    std::string name;
    EXPECT_FALSE(ShowSessionList(0, name));
    EXPECT_EQ(said, "No host selected!");
}

TEST_F(SessionDialogsTest, QuickConnectKeepsHistoryWithoutPasswords) {
    qvtest::WriteFile(ini, "[OldConnections]\n0=ftp://old.example/pub\n");
    bool followedAt = true, stayedAfterClick = false;
    QStringList history;
    WhenShown<TNewConnDlg>([&](TNewConnDlg *d) {
        for (int i = 0; i < d->Edit1->count(); ++i)
            history << d->Edit1->itemText(i);
        QLineEdit *edit = d->Edit1->lineEdit();
        Type(edit, "joe@host");
        followedAt = d->CheckBox1->isChecked();
        // A click on the box ends its following the text.
        QTest::mouseClick(d->CheckBox1, Qt::LeftButton);
        Type(edit, "plainhost");
        stayedAfterClick = d->CheckBox1->isChecked();
        Type(edit, "ftp://joe:s%2Fcret@host.example/pub");
        Key(d, Qt::Key_Return);
    });
    bool anonymous = true;
    int firewall = 0;
    std::string text;
    EXPECT_EQ(ShowQuickConnectDialog(0, anonymous, firewall, text), 1);
    EXPECT_EQ(history, (QStringList{"ftp://old.example/pub"}));
    EXPECT_FALSE(followedAt);
    EXPECT_TRUE(stayedAfterClick);
    EXPECT_EQ(text, "ftp://joe:s%2Fcret@host.example/pub");
    EXPECT_EQ(Get("OldConnections", "0"), "ftp://joe@host.example/pub");
    EXPECT_EQ(Get("OldConnections", "1"), "ftp://old.example/pub");
    EXPECT_EQ(qvtest::ReadFile(ini).find("cret"), std::string::npos);

    // Esc: nothing returned, the switches still are.
    WhenShown<TNewConnDlg>([&](TNewConnDlg *d) {
        QTest::mouseClick(d->CheckBox1, Qt::LeftButton);
        Key(d, Qt::Key_Escape);
    });
    text = "kept";
    anonymous = true;
    EXPECT_EQ(ShowQuickConnectDialog(0, anonymous, firewall, text), 2);
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(anonymous);
}

// A raw "/" in the password of a typed address is refused with a message;
// the box stays for mending, nothing reaches the history, and the escaped
// form is taken.
TEST_F(SessionDialogsTest, QuickConnectRefusesARawSlashInAPassword) {
    std::string said;
    bool stayed = false;
    WhenShown<TNewConnDlg>([&](TNewConnDlg *d) {
        Type(d->Edit1->lineEdit(), "ftp://joe:se/cret@host.example/pub");
        WhenShown<QMessageBox>([&, d](QMessageBox *box) {
            said = box->text().toStdString();
            Key(box, Qt::Key_Return);
            QTimer::singleShot(0, d, [&, d] {
                stayed = d->isVisible();
                Type(d->Edit1->lineEdit(), "ftp://joe:se%2Fcret@host.example/pub");
                Key(d, Qt::Key_Return);
            });
        });
        Key(d, Qt::Key_Return);
    });
    bool anonymous = false;
    int firewall = 0;
    std::string text;
    EXPECT_EQ(ShowQuickConnectDialog(0, anonymous, firewall, text), 1);
    EXPECT_NE(said.find("%2F"), std::string::npos) << said;
    EXPECT_TRUE(stayed);
    EXPECT_EQ(text, "ftp://joe:se%2Fcret@host.example/pub");
    EXPECT_EQ(Get("OldConnections", "0"), "ftp://joe@host.example/pub");
    EXPECT_EQ(qvtest::ReadFile(ini).find("cret"), std::string::npos);
}

TEST_F(SessionDialogsTest, NewUrlStoresASessionFromTheAddress) {
    qvtest::WriteFile(ini, "[default]\npasvmode=1\n[connections]\n1=used\n[used]\nhost=h\n");
    std::string said;
    WhenShown<TCONNECT>([&](TCONNECT *list) {
        WhenShown<TNewConnDlg>([&](TNewConnDlg *d) {
            Type(d->Edit1->lineEdit(), "ftp://joe@files.example:2121/pub/a%20b");
            Key(d, Qt::Key_Return);
            // The name asked for: a used one first.
            WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *input) {
                Type(input->InputLine, "used");
                AnswerBox(Qt::Key_Return, &said);
                Key(input, Qt::Key_Return);
                WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *again) {
                    Type(again->InputLine, "files [eu]");
                    Key(again, Qt::Key_Return);
                });
            });
        });
        QTest::mouseClick(list->NewUrl, Qt::LeftButton);
        EXPECT_EQ(Items(list->ConnectList), (QStringList{"used", "files (eu)"}));
        Key(list, Qt::Key_Escape);
    });
    std::string name;
    ShowSessionList(0, name);
    EXPECT_EQ(said, "The session name is already used, use another one!");
    EXPECT_EQ(Get("connections", "2"), "files (eu)");
    EXPECT_EQ(Get("files (eu)", "host"), "files.example:2121");
    EXPECT_EQ(Get("files (eu)", "username"), "joe");
    EXPECT_EQ(Get("files (eu)", "directory"), "/pub/a b");
    EXPECT_EQ(Get("files (eu)", "pasvmode"), "1");
}

} // namespace

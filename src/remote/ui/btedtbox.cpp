// The copy-to-server box (see btedtbox.h).
#include "remote/ui/btedtbox.h"

#include "platform/core/dialogs.h"
#include "remote/ftpsessions.h"
#include "remote/ui/sessiondlgs.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/translat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds and runs a small modal box that asks for a target path on a server and lets the user
// switch to another stored session. `ShowCopyToServerBox` fills the widgets from the caller's
// strings, runs the form and reads the same widgets back. In between, `Button3Click` may replace
// both the session label and the path, so the widgets themselves hold the state.
TButtonEditBox::TButtonEditBox(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TButtonEditBox");
    Translate1->Tag = 6050;
    InfoText = new QLabel(this);
    InfoText->setObjectName("InfoText");
    Input1 = new QLineEdit(this);
    Input1->setObjectName("Input1");
    InfoText->setBuddy(Input1);
    Button3 = new QPushButton("&Copy to server:", this);
    Button3->setObjectName("Button3");
    // In a Qt dialog a focused auto-default button takes Enter; with this off, Enter stays with
    // OK.
    Button3->setAutoDefault(false);
    SessionName = new QLabel(this);
    SessionName->setObjectName("SessionName");
    OK = new QPushButton("&OK", this);
    OK->setObjectName("OK");
    OK->setDefault(true);
    OK->setAutoDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setAutoDefault(false);
    auto *server = new QHBoxLayout;
    server->addWidget(Button3);
    server->addWidget(SessionName, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(InfoText);
    all->addWidget(Input1);
    all->addLayout(server);
    all->addLayout(buttons);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    SetButtonResult(OK, mrOk);
    SetButtonResult(Cancel, mrCancel);
    Translate1->Loaded();
}

void TButtonEditBox::Button3Click() {
    std::string name;
    // Dismissing the list leaves both the label and the typed path as they were.
    if (ShowSessionList(Handle(), name)) {
        SessionName->setText(QString::fromStdString(name));
        StoredSession s;
        // A session that cannot be read still becomes the one shown, but the line keeps its text.
        if (ReadSession(name, s))
            Input1->setText(QString::fromStdString(s.directory));
    }
    Input1->setFocus();
}

int ShowCopyToServerBox(HWND owner, const std::string &prompt, const std::string &caption,
                        std::string &session, std::string &text) {
    TButtonEditBox form;
    form.setWindowTitle(QString::fromStdString(caption));
    form.InfoText->setText(QString::fromStdString(prompt));
    form.SessionName->setText(QString::fromStdString(session));
    form.Input1->setText(QString::fromStdString(text));
    form.Input1->selectAll();
    form.Input1->setFocus();
    const int result = form.ShowModalOver(owner);
    // Read back whatever the result: picking another session and then pressing Cancel still
    // changes the caller's `session`, so the return value must be checked first.
    session = StdStr(form.SessionName->text());
    text = StdStr(form.Input1->text());
    return result == mrOk ? IDOK : IDCANCEL;
}

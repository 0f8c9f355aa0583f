// The connection bar and the connection log list (see connbar.h).
#include "mainwin/bars/connbar.h"

#include "mainwin/dispatch.h"
#include "mainwin/mainwin.h"
#include "platform/core/dialogs.h"
#include "remote/commands/connect.h"
#include "remote/connections.h"
#include "remote/ftpproto.h"
#include "remote/ftpsettings.h"
#include "shared/filesys.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/ui/lister.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

namespace {

// Enter in the transfer-mode box hands the focus back to the source list.
class ModeBoxKeys : public QObject {
  public:
    ModeBoxKeys(QObject *parent, std::function<void()> enter)
        : QObject(parent), enter_(std::move(enter)) {}
    // Only Enter and keypad Enter are handled. Returning true stops the event there, so the box
    // does not act on the key as well; all other events go on to the box unchanged.
    bool eventFilter(QObject *obj, QEvent *e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                enter_();
                return true;
            }
        }
        return QObject::eventFilter(obj, e);
    }

  private:
    std::function<void()> enter_;
};

int ModeLineOf(char mode) {
    return mode == TRANSFER_AUTO ? 0 : mode == TRANSFER_TEXT ? 2 : 1;
}

} // namespace

std::string PlainLogLine(const std::string &text) {
    std::string line = text.substr(0, 255);
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return line;
}

// The list can exist before the bar does, because log lines may arrive first. It then lives hidden
// in client_ and collects them until BuildConnectionBar moves it into the panel.
void TQORVANMAIN::EnsureFtpLogList() {
    if (FtpLogList != nullptr)
        return;
    FtpLogList = new QListWidget(ConnBar != nullptr ? ConnBar->panel : client_);
    FtpLogList->setObjectName(QStringLiteral("FtpLogList"));
    FtpLogList->setFocusPolicy(Qt::NoFocus);
    FtpLogList->setVisible(ConnBar != nullptr);
    QFont f = FtpLogList->font();
    // A smaller point size on dense screens keeps the text about equally tall in pixels: 8 points
    // at 96 dpi are about 11 pixels, 6 points at 120 dpi are 10.
    f.setPointSize(logicalDpiY() >= 100 ? 6 : 8);
    FtpLogList->setFont(f);
    connect(FtpLogList, &QListWidget::itemDoubleClicked, this, [this] { ShowFtpLog(); });
    ArrangeConnectionBar();
}

void TQORVANMAIN::AddFtpLogLine(const std::string &text) {
    EnsureFtpLogList();
    const std::string line = PlainLogLine(text);
    const QString shown = QString::fromUtf8(line.data(), qsizetype(line.size()));
    bool replaced = false;
    if (const int count = FtpLogList->count(); count > 0) {
        // The comparison uses the exact bytes kept under Qt::UserRole, not the displayed string,
        // which went through a UTF-8 conversion.
        const std::string last =
            FtpLogList->item(count - 1)->data(Qt::UserRole).toByteArray().toStdString();
        // Progress lines of one transfer (download or upload) share one line.
        for (int id : {texts::kDownload, texts::kUpload}) {
            // Both the new and the last line must begin with the same word, so an upload line does
            // not replace a download line. An empty text is skipped because it would match every
            // line.
            const std::string word = TextById(id);
            if (!word.empty() && line.compare(0, word.size(), word) == 0 &&
                last.compare(0, word.size(), word) == 0)
                replaced = true;
        }
    }
    // A replacement leaves the count as it was. Otherwise the oldest lines go until one place is
    // free, so the list is within FtpLogMaxLines again after the add.
    if (replaced)
        delete FtpLogList->takeItem(FtpLogList->count() - 1);
    else
        while (size_t(FtpLogList->count()) >= FtpLogMaxLines)
            delete FtpLogList->takeItem(0);
    auto *item = new QListWidgetItem(shown);
    item->setData(Qt::UserRole, QByteArray(line.data(), qsizetype(line.size())));
    FtpLogList->addItem(item);
    FtpLogList->scrollToBottom();
    // Of a run of progress lines only the first reaches LogConnectionLine; the later ones merely
    // update the list.
    if (!replaced)
        LogConnectionLine(line);
}

std::vector<std::string> TQORVANMAIN::FtpLogLines() const {
    std::vector<std::string> lines;
    if (FtpLogList != nullptr)
        for (int i = 0; i < FtpLogList->count(); ++i)
            lines.push_back(FtpLogList->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    return lines;
}

// Writes the listed lines, oldest first, to a temporary file and opens that in the viewer. The
// file is erased here if the write comes up short or the viewer does not open.
void TQORVANMAIN::ShowFtpLog() {
    const std::vector<std::string> lines = FtpLogLines();
    std::string name;
    if (MakeTempFileName(0, "QVF", 0, name) == 0)
        return;
    const FileHandle f = OpenFileHandle(name, 1);
    if (f == INVALID_FILE_HANDLE)
        return;
    std::string text;
    for (const std::string &l : lines)
        text += l + "\r\n";
    const bool written =
        WriteFileBlockLong(f, text.data(), int64_t(text.size())) == int64_t(text.size());
    CloseFileHandle(f);
    if (!written) {
        EraseFile(name, false);
        return;
    }
    ListerFileList files;
    const size_t slash = name.rfind('\\');
    // The directory keeps its backslash: "C:\T\QVF1.TMP" splits into "C:\T\" and "QVF1.TMP".
    files.directory = name.substr(0, slash + 1);
    files.names.push_back(name.substr(slash + 1));
    files.tempCopies = true;
    if (OpenLister(Handle(), files) == 0)
        EraseFile(name, false);
}

// May be called again while the bar exists: the controls are made once, but the texts, the mode
// lines and the layout are renewed on each call. Without an open connection only the refresh
// message is handled.
void TQORVANMAIN::BuildConnectionBar() {
    HandleMessage(UM_REFRESH, 4, 0);
    if (GetOpenConnectionMask() == 0)
        return;
    if (ConnBar == nullptr) {
        EnableConnectionCommands(menuBar(), true);
        ConnBar = new ConnectionBarWidgets;
        auto *panel = new QFrame(client_);
        panel->setObjectName(QStringLiteral("ConnectionBar"));
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        ConnBar->panel = panel;
        ConnBar->ftpLabel = new QLabel(QStringLiteral("FTP"), panel);
        ConnBar->modeLabel = new QLabel(panel);
        auto *box = new QComboBox(panel);
        box->setObjectName(QStringLiteral("FtpTransferModeBox"));
        box->setFocusPolicy(Qt::ClickFocus);
        box->setGeometry(136, 4, 177, 21);
        ConnBar->modeBox = box;
        // The activated signal comes only from a choice by the user. Refilling the box further
        // down therefore neither changes TransferMode nor opens the mask question.
        connect(box, &QComboBox::activated, this, [this](int line) {
            TransferMode = line == 0 ? TRANSFER_AUTO : line == 2 ? TRANSFER_TEXT : TRANSFER_BINARY;
            // The automatic line: which files go as text.
            if (line == 0)
                AskTextModeMasks(Handle());
        });
        box->installEventFilter(new ModeBoxKeys(box, [this] { FocusSourceList(); }));
        auto *button = new QPushButton(panel);
        button->setObjectName(QStringLiteral("DisconnectButton"));
        button->setGeometry(316, 4, 97, 21);
        ConnBar->disconnect = button;
        connect(button, &QPushButton::clicked, this, [this] { DisconnectButtonClick(); });
        // Must follow the creation of the labels, box and button, since a newly made list calls
        // ArrangeConnectionBar, which uses them all.
        EnsureFtpLogList();
        // A list made before the bar still belongs to client_. Changing a widget's parent hides
        // it, hence the show() after it.
        FtpLogList->setParent(panel);
        FtpLogList->setGeometry(416, 0, 300, 30);
        FtpLogList->show();
        panel->show();
        LogState("connection bar shown");
    }
    ConnBar->modeLabel->setText(QString::fromStdString(TextById(texts::kTransferMode)));
    ConnBar->disconnect->setText(QString::fromStdString(TextById(texts::kDisconnect)));
    ConnBar->modeBox->clear();
    for (const QString &line :
         QString::fromStdString(TextById(texts::kTransferModes)).split(QLatin1Char('\n')))
        ConnBar->modeBox->addItem(line);
    ConnBar->modeBox->setCurrentIndex(ModeLineOf(TransferMode));
    ArrangeMainWindow();
    FormResize();
    // Reads the panel's current width and height, so it comes after the window's own layout calls.
    ArrangeConnectionBar();
}

// Does nothing while any connection is still open, so callers may call it after closing just one.
void TQORVANMAIN::RemoveConnectionBar() {
    if (ConnBar == nullptr || GetOpenConnectionMask() != 0)
        return;
    EnableConnectionCommands(menuBar(), false);
    if (FtpLogList != nullptr) {
        FtpLogList->hide();
        // Clearing the pointer at once lets the next log line start a fresh list instead of using
        // one that is about to go.
        FtpLogList->deleteLater();
        FtpLogList = nullptr;
    }
    ConnBar->panel->hide();
    // Deferred because this can run inside the Disconnect button's own click handler; deleting the
    // panel now would destroy the button while its signal is still being delivered. The delete
    // below frees only the struct, as the controls belong to the panel.
    ConnBar->panel->deleteLater();
    delete ConnBar;
    ConnBar = nullptr;
    ArrangeMainWindow();
    FormResize();
    PostMessage(Handle(), UM_REFRESH, 4, 0);
    LogState("connection bar removed");
}

void TQORVANMAIN::ArrangeConnectionBar() {
    if (ConnBar == nullptr)
        return;
    const int h = ConnBar->panel->height();
    // Gives the widget its preferred size, centred vertically, and returns its right edge, from
    // which the next control is placed. In a panel 29 high, a label 15 high starts at 7.
    auto centre = [h](QWidget *w, int x) {
        const QSize s = w->sizeHint();
        w->setGeometry(x, (h - s.height()) / 2, s.width(), s.height());
        return x + s.width();
    };
    int x = centre(ConnBar->ftpLabel, 6) + 12;
    x = centre(ConnBar->modeLabel, x) + 3;
    QComboBox *box = ConnBar->modeBox;
    const int boxH = box->sizeHint().height();
    box->setGeometry(x, (h - boxH) / 2, box->width(), boxH);
    x += box->width() + 3;
    const QFontMetrics fm(ConnBar->disconnect->font());
    // The width follows the translated caption: a text 60 pixels wide gives 60 * 7 / 6 + 8 = 78.
    const int buttonW = fm.horizontalAdvance(ConnBar->disconnect->text()) * 7 / 6 + 8;
    ConnBar->disconnect->setGeometry(x, box->y(), buttonW, boxH);
    x += buttonW + 3;
    if (FtpLogList != nullptr)
        FtpLogList->setGeometry(x, 0, std::max(ConnBar->panel->width() - 1 - x, 0), h);
}

// Closes the source panel's connection if it has one, else the target panel's, else all of them.
// DisconnectRunning turns away a second click that arrives while closing is in progress, and stays
// set until the refresh is done.
void TQORVANMAIN::DisconnectButtonClick() {
    if (DisconnectRunning)
        return;
    if (ConnBar != nullptr && ConnBar->modeBox->hasFocus()) {
        FocusSourceList();
        Beep(0);
        return;
    }
    DisconnectRunning = true;
    bool closed = false;
    if (IsConnectionPanel(SourceSide))
        closed = ClosePanelConnection(Handle(), SourceSide);
    else if (IsConnectionPanel(TargetSide()))
        closed = ClosePanelConnection(Handle(), TargetSide());
    else
        closed = DisconnectAll(Handle());
    if (closed)
        RemoveConnectionBar();
    HandleMessage(UM_REFRESH, 4, 0);
    DisconnectRunning = false;
}

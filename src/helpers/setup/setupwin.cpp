// The installer's windows and its flow (see setupwin.h).
#include "helpers/setup/setupwin.h"

#include "helpers/setup/setupinstall.h"
#include "helpers/setup/setuptexts.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "platform/core/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Runs one installation from the setup information file to the closing message, with RunSetup as
// the way in. SetupFlow carries the shared state through two stages: ReadSetupInfo asks for
// language, version and target, and RunInstallation backs up, copies and tidies up. The language
// comes first because the later texts are looked up by run_.inf.language, and a refusal in the
// first stage ends the run with nothing installed. The copying runs on the calling thread, so the
// progress callback pumps events to keep the progress window drawn and returns its abort flag to
// the installing code.
QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// A message box over `parent` with the caption, the icon and the buttons;
// the button pressed.
QMessageBox::StandardButton Ask(QWidget *parent, const std::string &caption,
                                const std::string &text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons) {
    // Esc presses the button Qt takes as the way out, Cancel or No in the pairs used here. Callers
    // compare the answer with Ok or Yes, so leaving the box counts as a refusal.
    QMessageBox box(icon, Q(caption), Q(text), buttons, parent);
    box.setObjectName("SetupBox");
    return QMessageBox::StandardButton(box.exec());
}

// Drops the answer, as Ok is the sole button. The closing success message comes through here too
// and so carries the warning icon.
void Tell(QWidget *parent, const std::string &caption, const std::string &text) {
    Ask(parent, caption, text, QMessageBox::Warning, QMessageBox::Ok);
}

std::string EnvOr(const char *name, const std::string &fallback) {
    const char *v = std::getenv(name);
    // A value that is unset, empty or relative gives the fallback: XDG_DATA_HOME set to "share" is
    // ignored, "/srv/share" is taken.
    return v != nullptr && *v == '/' ? std::string(v) : fallback;
}

// "~/x" names x in the home folder.
std::string ExpandHome(const std::string &path) {
    if (path == "~")
        return HomeDir();
    // Keeps the slash when it cuts the tilde: with the home folder /home/u, "~/quorvane" becomes
    // "/home/u/quorvane". A form such as "~other/x" comes back unchanged, and ChooseTarget then
    // refuses it because it does not start with a slash.
    if (path.rfind("~/", 0) == 0)
        return HomeDir() + path.substr(1);
    return path;
}

// A failed lookup also reads as "not a folder", so callers go on to try to create it.
bool IsFolder(const std::string &path) {
    FsStat st;
    return FsStatPath(path, st) == 0 && st.exists && st.isDir;
}

// Creates the missing parents first by calling itself on the part before the last slash, and
// returns the first error met, or 0. With only /a present, "/a/b/c" makes /a/b and then /a/b/c.
int MakeFolders(const std::string &dir) {
    if (IsFolder(dir))
        return 0;
    const size_t slash = dir.rfind('/');
    // A slash at position 0 ends the recursion: the parent of "/a" is the root, which is not
    // created.
    if (slash != std::string::npos && slash > 0)
        if (int e = MakeFolders(dir.substr(0, slash)); e != 0)
            return e;
    const int e = FsMakeDir(dir, 0755);
    // The name may have appeared since the check at the top, so "exists already" is no error.
    return e == FS_FILE_EXISTS ? 0 : e;
}

// Keeps the windows alive for `ms` milliseconds.
void PumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    // Handles events in turns of up to 20 ms and sleeps 5 ms between them, so waiting does not
    // load the processor. The wait can overrun `ms` by about one turn.
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// One installation's state.
class SetupFlow {
  public:
    explicit SetupFlow(const SetupPlaces &places) : places_(places) {}
    int Run();

  private:
    // Follows the language held in run_ at the moment of the call, so a text fetched before
    // ChooseLanguage has stored its choice does not reflect that choice.
    std::string T(SetupText id) const { return SetupTextOf(run_.inf.language, id); }
    bool ChooseLanguage();
    bool ChooseVersion();
    bool ChooseTarget();
    bool CloseRunningPrograms();
    bool ReadSetupInfo();
    int RunInstallation();
    void ShowInstallWarning(QWidget *owner, char kind, const std::string &name);

    SetupPlaces places_;
    // Filled step by step: ReadSetupInfo sets the folders and the file, the Choose methods add
    // language, version and target, and RunInstallation lends it the callbacks for the time of the
    // work.
    SetupRun run_;
    std::string caption_;
    // Parent of the dialogs and of most message boxes, so it has to be created before the first
    // question is asked.
    std::unique_ptr<TSetupWindow> window_;
};

// Settles the language number, its letter and the language filter. With fewer than two languages
// nothing is asked, the default is taken and langFilter stays as it was. False ends the
// installation.
bool SetupFlow::ChooseLanguage() {
    const int count = SetupInt(run_.inf, "Languages", "Count", 1);
    const int def = SetupInt(run_.inf, "Languages", "Default", 1);
    int chosen = def;
    if (count >= 2) {
        QStringList names;
        // Maps list rows back to language numbers, since empty entries are left out of the list:
        // with entries 1 and 3 filled it holds {1, 3}, and row 1 means language 3.
        std::vector<int> numbers;
        for (int n = 1; n <= count; ++n) {
            const std::string entry = SetupValue(run_.inf, "Languages", std::to_string(n), "");
            if (entry.empty())
                continue;
            names << Q(SetupFields(entry)[0]);
            numbers.push_back(n);
        }
        TLanguageDlg dlg(window_.get(), names, def - 1);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        const int row = dlg.list->currentRow();
        // currentRow() is -1 when nothing is selected. Ok without a selection therefore beeps and
        // ends the run instead of indexing out of range.
        if (row < 0 || row >= int(numbers.size())) {
            QApplication::beep();
            return false;
        }
        chosen = numbers[size_t(row)];
    }
    // Stored before the next question, so that the question already appears in the chosen
    // language.
    run_.inf.language = chosen;
    const auto fields = SetupFields(SetupValue(run_.inf, "Languages", std::to_string(chosen), ""));
    // The letter is the first character of the entry's second field: "DE" gives "D", and a missing
    // or empty field gives an empty letter.
    run_.inf.letter = fields.size() > 1 && !fields[1].empty() ? fields[1].substr(0, 1) : "";
    if (count >= 2) {
        const auto all = Ask(window_.get(), "Install", T(SetupText::AllLanguages),
                             QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        // Yes leaves the filter empty. Any other answer takes the value listed under the
        // language's letter in "LangName", or under "0" when the language has no letter.
        run_.langFilter = all == QMessageBox::Yes
                              ? std::string()
                              : SetupValue(run_.inf, "LangName",
                                           run_.inf.letter.empty() ? "0" : run_.inf.letter, "");
    }
    return true;
}

bool SetupFlow::ChooseVersion() {
    const int vernum = SetupInt(run_.inf, "VersionCheck", "Vernum", 0);
    // 4 is the value that asks the user; any other number is taken as the version bits without a
    // dialog.
    if (vernum != 4) {
        run_.versionBits = vernum;
        return true;
    }
    QDialog dlg(window_.get());
    dlg.setObjectName("VERSIONDIALOG");
    dlg.setWindowTitle("Install version");
    // The layout belongs to dlg, which becomes the parent of the widgets added to it. They are
    // deleted with dlg when the method returns, so the plain `new` needs no delete.
    auto *box = new QVBoxLayout(&dlg);
    box->addWidget(new QLabel(Q(T(SetupText::VersionLine))));
    auto *b16 = new QCheckBox("&16 bit (Windows 3.1)");
    auto *b32 = new QCheckBox("&32 bit (Windows 95, Windows NT)");
    b32->setChecked(true);
    box->addWidget(b16);
    box->addWidget(b32);
    auto *note = new QLabel(Q(T(SetupText::VersionNote)));
    note->setWordWrap(true);
    box->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    box->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Bit 0 stands for 16 bit and bit 1 for 32 bit: both boxes give 3, the preset alone gives 2,
    // no box gives 0.
    run_.versionBits = (b16->isChecked() ? 1 : 0) | (b32->isChecked() ? 2 : 0);
    return true;
}

// Proposes a folder, lets the user edit it and stores the result in run_.target as an absolute
// path without a trailing slash. False on Cancel or when the text is no absolute path.
bool SetupFlow::ChooseTarget() {
    const std::string dir = SetupValue(run_.inf, "Destination", "Dir", "~/quorvane");
    const size_t slash = dir.rfind('/');
    // The last part of the configured folder, "quorvane" for "~/quorvane", is put into the title
    // of the browse window.
    const std::string last = slash == std::string::npos ? dir : dir.substr(slash + 1);
    // The folder of an earlier installation, where the settings name one.
    EarlierTarget earlier;
    const bool remembered = EarlierTargetPlace(run_.inf, run_.configDir, earlier);
    std::string proposed = ExpandHome(dir);
    if (remembered) {
        // A remembered folder takes precedence over the configured one, but an empty answer leaves
        // the configured proposal in place.
        const std::string before = ReadEarlierTarget(earlier);
        if (!before.empty())
            proposed = before;
    }
    TTargetDlg dlg(window_.get(), Q(T(SetupText::TargetPrompt)), Q(proposed),
                   Q(FormatTextV(T(SetupText::BrowseTitle), last.c_str())));
    dlg.setWindowTitle(Q(caption_));
    const bool ok = dlg.exec() == QDialog::Accepted;
    run_.target = ExpandHome(dlg.edit->text().trimmed().toStdString());
    // "/home/u/quorvane/" loses its slash, while a lone "/" stays because of the size check.
    while (run_.target.size() > 1 && run_.target.back() == '/')
        run_.target.pop_back();
    if (!ok || run_.target.empty() || run_.target[0] != '/')
        return false;
    // Written only after the target has been accepted, so a cancelled dialog leaves the remembered
    // folder alone. If the settings folder cannot be made, this step is skipped and the
    // installation goes on.
    if (remembered && MakeFolders(run_.configDir) == 0)
        WriteEarlierTarget(earlier, run_.target);
    return true;
}

// Goes through the entries 1, 2, 3 and so on of "Not running" and gets each program found running
// to close. The first missing number ends the list, so a gap hides the entries behind it. False
// when the user declines or a program stays open.
bool SetupFlow::CloseRunningPrograms() {
    for (int n = 1;; ++n) {
        const std::string entry = SetupValue(run_.inf, "Not running", std::to_string(n), "");
        if (entry.empty())
            return true;
        const auto f = SetupFields(entry);
        const std::string cls = f[0];
        // The name shown to the user falls back to the window class when the second field is
        // missing or empty.
        const std::string name = f.size() > 1 && !f[1].empty() ? f[1] : cls;
        const std::string title = f.size() > 2 ? f[2] : std::string();
        if (!FindWindowRemote(cls, title))
            continue;
        QApplication::beep();
        if (Ask(window_.get(), "install", FormatTextV(T(SetupText::Running), name.c_str()),
                QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return false;
        // Asked to quit through its own channel, as its window's close
        // button would; never killed.
        PostMessageRemote(cls, title, WM_SYSCOMMAND, SC_CLOSE, 0);
        QElapsedTimer t;
        t.start();
        bool closed = false;
        // `closed` is refreshed before the time is checked, so after the loop it holds the latest
        // lookup. The program gets about five seconds, looked at every 50 ms.
        while (!(closed = !FindWindowRemote(cls, title)) && t.elapsed() < 5000)
            PumpFor(50);
        if (!closed) {
            Tell(window_.get(), "install", FormatTextV(T(SetupText::CouldNotClose), name.c_str()));
            return false;
        }
        // Time for it to write what it keeps at its end.
        PumpFor(2000);
    }
}

void SetupFlow::ShowInstallWarning(QWidget *owner, char /*kind*/, const std::string &name) {
    // Files of both kinds go into the settings folder here: one text.
    Tell(owner, caption_, FormatTextV(T(SetupText::WindowsDirWarning), name.c_str()));
}

// Does the work once the questions are answered and turns the result into the exit code. The order
// matters: the target folder exists and the listed programs are closed before the first file is
// backed up.
int SetupFlow::RunInstallation() {
    if (IsFolder(run_.target)) {
        // Installing into the folder that holds the distribution itself needs no confirmation; any
        // other existing folder does.
        if (!FsSameFile(run_.target, run_.installerDir) &&
            Ask(window_.get(), caption_, T(SetupText::DirectoryExists), QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return 1;
    } else if (MakeFolders(run_.target) != 0) {
        Tell(window_.get(), caption_, FormatTextV(T(SetupText::WriteError), run_.target.c_str()));
        return 1;
    }
    if (!CloseRunningPrograms())
        return 1;
    std::unique_ptr<TSetupProgressDlg> dlg = OpenProgressDialog(window_.get());
    TSetupProgressDlg &progress = *dlg;
    // Called by the installing code as it proceeds; false asks it to stop. An empty name keeps the
    // one on display. The percentages are set before the events are handled, so they are drawn in
    // the same call.
    run_.progress = [&](const std::string &name, int itemPercent, int totalPercent) {
        if (!name.empty())
            progress.SetName(Q(name));
        progress.SetItemPercent(itemPercent);
        progress.SetTotalPercent(totalPercent);
        // Cancel clicks and key presses are delivered here; without this call the abort flag read
        // in the next line could not change during the work.
        QCoreApplication::processEvents();
        return !progress.Aborted();
    };
    run_.showInstallWarning = [&](char kind, const std::string &name) {
        ShowInstallWarning(&progress, kind, name);
    };
    progress.SetAction(Q(T(SetupText::BackupLine)));
    int result = BackupDataFiles(run_);
    std::string failed;
    std::vector<std::string> refused;
    // A backup that did not finish skips the copying, and its result goes on to the failure texts
    // below.
    if (result == InstallDone) {
        progress.SetAction(Q(T(SetupText::InstallLine)));
        result = InstallEntries(run_, failed, refused);
    }
    progress.SetTotalPercent(100);
    // Relies on the order of the result values: what lies below InstallSameFile is a failure, the
    // rest a success. A new value has to go on the matching side.
    if (result < InstallSameFile) {
        std::string text;
        switch (result) {
        case InstallReadError:
            text = FormatTextV(T(SetupText::ReadError), failed.c_str());
            break;
        case InstallWriteError:
            text = FormatTextV(T(SetupText::WriteError), failed.c_str());
            break;
        case InstallAborted:
            text = T(SetupText::Aborted);
            break;
        default:
            text = T(SetupText::DiskFull);
            break;
        }
        Tell(&progress, caption_, text);
    } else {
        // Backups are tidied and the ini entries written after a success only; a failed or aborted
        // run leaves both steps out.
        DeleteIdenticalBackups(run_);
        WriteIniEntries(run_.inf, run_.configDir);
        // Refused entries are listed for the user but do not change the result, so the run still
        // ends as a success.
        if (!refused.empty()) {
            std::string names;
            for (const std::string &r : refused)
                names += r + "\n";
            Tell(&progress, caption_, FormatTextV(T(SetupText::Refused), names.c_str()));
        }
        const std::string group = LookupSetupValue(run_.inf, "Group?", "Groupname", "none");
        // "none", which is also the fallback for a missing entry, suppresses the question about
        // the group.
        if (group != "none" &&
            Ask(&progress, caption_, T(SetupText::GroupQuestion), QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            progress.SetName(Q(T(SetupText::GroupLine)));
            // An empty return value means that the group was not made. This is reported, yet the
            // installation still counts as successful.
            if (CreateProgramGroup(run_, group, places_.appsDir, places_.directoriesDir).empty())
                Tell(&progress, T(SetupText::ErrorCaption), T(SetupText::GroupFailed));
        }
    }
    // Both callbacks refer to the progress dialog and to locals of this method, while run_ lives
    // on in the object. They are cleared before the dialog is destroyed so that nothing can call
    // into it afterwards.
    run_.progress = nullptr;
    run_.showInstallWarning = nullptr;
    CloseProgressDialog(std::move(dlg));
    const bool ok = result >= InstallSameFile;
    // The progress window is gone by now, so the closing message belongs to the main window.
    Tell(window_.get(), caption_, T(ok ? SetupText::Success : SetupText::Failure));
    return ok ? 0 : 1;
}

// Reads the captions, creates the main window and asks the questions. False when the file is
// missing or a question was refused.
bool SetupFlow::ReadSetupInfo() {
    run_.installerDir = places_.installerDir;
    run_.configDir = places_.configDir;
    run_.inf.file = places_.installerDir + "/qvsetup.inf";
    FsStat st;
    // Checked first but acted on further down, because the message about a missing file uses
    // caption_, which then lacks the program's name.
    const bool found = FsStatPath(run_.inf.file, st) == 0 && st.exists && st.isRegular;
    const std::string program = SetupValue(run_.inf, "Installation", "Program", "");
    caption_ = "Installation " + program;
    window_ = std::make_unique<TSetupWindow>(program,
                                             SetupValue(run_.inf, "Installation", "Copyright", ""));
    window_->setWindowTitle(Q(caption_));
    if (!found) {
        // No language has been chosen yet, so the text is taken in English. The main window is not
        // shown yet, so the box has no parent.
        Tell(nullptr, caption_, SetupTextOf(1, SetupText::InfMissing));
        return false;
    }
    window_->showMaximized();
    // The questions run from left to right and stop at the first refusal.
    return ChooseLanguage() && ChooseVersion() && ChooseTarget();
}

int SetupFlow::Run() {
    if (!ReadSetupInfo())
        return 1;
    return RunInstallation();
}

} // namespace

TSetupWindow::TSetupWindow(const std::string &title, const std::string &copyright)
    : title_(Q(title)), copyright_(Q(copyright)) {
    setObjectName("tzinstallclass");
    // Qt fills the window with the palette's Window colour before paintEvent runs, so the painting
    // code draws just the texts.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 128));
    setPalette(p);
    resize(400, 200);
}

void TSetupWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    PaintInstallerWindow(painter);
}

void TSetupWindow::PaintInstallerWindow(QPainter &painter) {
    const int w = screen() != nullptr ? screen()->geometry().width() : width();
    // The font sizes follow the screen's width, not the window's: 800 pixels give 80 and 25, 1920
    // give 100 and 30.
    const int big = w < 600 ? 60 : w <= 900 ? 80 : 100, small = w < 600 ? 20 : w <= 900 ? 25 : 30;
    const QRect r = rect().adjusted(15, 15, -10, -10);
    QFont f("Arial");
    f.setBold(true);
    f.setPixelSize(big);
    painter.setFont(f);
    painter.setPen(Qt::black);
    // The black shadow has to be drawn first, as the white text goes over it five pixels up and to
    // the left. The margin of 15 leaves that shifted copy 10 pixels from the edge.
    painter.drawText(r, Qt::TextWordWrap, title_);
    painter.setPen(Qt::white);
    painter.drawText(r.translated(-5, -5), Qt::TextWordWrap, title_);
    f.setPixelSize(small);
    painter.setFont(f);
    painter.setPen(Qt::black);
    painter.drawText(r.translated(3, 0), Qt::AlignBottom | Qt::AlignLeft, copyright_);
    painter.setPen(Qt::white);
    painter.drawText(r.translated(0, -3), Qt::AlignBottom | Qt::AlignLeft, copyright_);
}

TLanguageDlg::TLanguageDlg(QWidget *parent, const QStringList &names, int selected)
    : QDialog(parent) {
    setObjectName("LANGUAGEDIALOG");
    setWindowTitle("Quorvane");
    auto *box = new QVBoxLayout(this);
    // In English, because this dialog is the one that chooses the language.
    auto *prompt = new QLabel(Q(SetupTextOf(1, SetupText::LanguagePrompt)));
    prompt->setWordWrap(true);
    box->addWidget(prompt);
    list = new QListWidget;
    list->addItems(names);
    // A default outside the list preselects nothing.
    if (selected >= 0 && selected < names.size())
        list->setCurrentRow(selected);
    box->addWidget(list);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton("Ok", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    box->addWidget(buttons);
    list->setFocus();
}

TTargetDlg::TTargetDlg(QWidget *parent, const QString &prompt, const QString &folder,
                       const QString &browseTitle)
    : QDialog(parent) {
    setObjectName("MYINPUTDIALOG");
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(prompt));
    auto *row = new QHBoxLayout;
    edit = new QLineEdit(folder);
    edit->setMaxLength(4095);
    browse = new QPushButton("...");
    // Otherwise Enter in the folder field could press the browse button instead of Ok.
    browse->setAutoDefault(false);
    row->addWidget(edit);
    row->addWidget(browse);
    box->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    // The chosen folder gets the product's own folder below it, unless it
    // is that folder already.
    const QString last = folder.section('/', -1);
    // The title and the folder name are captured by value, since the constructor's arguments are
    // gone by the time the button is clicked.
    connect(browse, &QPushButton::clicked, this, [this, browseTitle, last] {
        QString chosen = QFileDialog::getExistingDirectory(this, browseTitle, edit->text());
        if (chosen.isEmpty())
            return;
        // With "quorvane" as the last part, "/opt" becomes "/opt/quorvane" and "/" becomes
        // "/quorvane". "/opt/quorvane2" stays as it is, because the same beginning is enough.
        if (!chosen.section('/', -1).startsWith(last)) {
            if (!chosen.endsWith('/'))
                chosen += '/';
            chosen += last;
        }
        edit->setText(chosen);
    });
    edit->setFocus();
}

TSetupProgressDlg::TSetupProgressDlg(QWidget *parent) : QDialog(parent) {
    setObjectName("DLG2FILEACTIONMIN");
    auto *box = new QVBoxLayout(this);
    action = new QLabel("Copy:");
    action->setAlignment(Qt::AlignCenter);
    name = new QLabel;
    // File names are shown literally, even if they contain characters that look like markup.
    name->setTextFormat(Qt::PlainText);
    name->setMinimumWidth(360);
    itemBar = new QProgressBar;
    totalBar = new QProgressBar;
    for (QProgressBar *b : {itemBar, totalBar}) {
        b->setRange(0, 100);
        b->setValue(0);
        b->setFormat("%p %");
    }
    cancel = new QPushButton("&Cancel");
    cancel->setDefault(true);
    // Sets the flag without closing anything; the work notices it at its next progress call.
    connect(cancel, &QPushButton::clicked, this, [this] { aborted_ = true; });
    box->addWidget(action);
    box->addWidget(name);
    box->addWidget(itemBar);
    box->addWidget(totalBar);
    box->addWidget(cancel, 0, Qt::AlignCenter);
}

std::unique_ptr<TSetupProgressDlg> OpenProgressDialog(QWidget *owner) {
    auto dlg = std::make_unique<TSetupProgressDlg>(owner);
    dlg->setWindowTitle(owner->windowTitle());
    // Fixes the size first, because the position below is worked out from it.
    dlg->adjustSize();
    // Centred across the owner, its lower edge at the owner's middle.
    const QRect o = owner->frameGeometry();
    // For an owner of 1000 by 800 at the origin and a dialog of 400 by 200, this gives x = 300 and
    // y = 200. The maximum keeps a tall dialog from starting above the owner.
    dlg->move(o.left() + (o.width() - dlg->width()) / 2,
              std::max(o.top(), o.top() + o.height() / 2 - dlg->height()));
    // show() returns at once, unlike exec(), so the caller can do its work while the window is up.
    dlg->show();
    return dlg;
}

void CloseProgressDialog(std::unique_ptr<TSetupProgressDlg> dlg) {
    // Fetched before the dialog is destroyed, as it is needed for the check afterwards.
    QWidget *owner = dlg->parentWidget();
    dlg->close();
    // Destroying the dialog is what takes it off the screen: closing a visible QDialog goes
    // through reject(), which is overridden here to keep the window.
    dlg.reset();
    // The work has ended while the user was elsewhere: tell them.
    if (owner != nullptr && (!owner->isActiveWindow() || owner->isMinimized())) {
        QApplication::beep();
        QApplication::beep();
    }
}

void TSetupProgressDlg::SetAction(const QString &text) {
    action->setText(text);
}
void TSetupProgressDlg::SetName(const QString &text) {
    name->setText(text);
}
void TSetupProgressDlg::SetItemPercent(int percent) {
    // QProgressBar ignores values outside its range, so 130 is brought down to 100 instead of
    // leaving the bar at its old position.
    itemBar->setValue(std::clamp(percent, 0, 100));
}
void TSetupProgressDlg::SetTotalPercent(int percent) {
    totalBar->setValue(std::clamp(percent, 0, 100));
}

void TSetupProgressDlg::keyPressEvent(QKeyEvent *e) {
    // These keys are not passed on to QDialog, which would close the window or press the default
    // button.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        aborted_ = true;
        return;
    }
    QDialog::keyPressEvent(e);
}

void TSetupProgressDlg::reject() {
    aborted_ = true; // the window stays until the work has stopped
}

SetupPlaces DefaultSetupPlaces(const std::string &installerDir) {
    SetupPlaces p;
    p.installerDir = installerDir;
    p.configDir = ConfigDir();
    // With the variable unset and the home folder /home/u, the entries go to
    // /home/u/.local/share/applications and /home/u/.local/share/desktop-directories.
    const std::string data = EnvOr("XDG_DATA_HOME", HomeDir() + "/.local/share");
    p.appsDir = data + "/applications";
    p.directoriesDir = data + "/desktop-directories";
    return p;
}

// Needs an existing QApplication, as the flow creates widgets straight away.
int RunSetup(const SetupPlaces &places) {
    SetupFlow flow(places);
    return flow.Run();
}

int InstallerMain(int argc, char **argv) {
    // Has to come before any widget. There is no app.exec(): the dialogs run their own event
    // loops, and the copying pumps events itself.
    QApplication app(argc, argv);
    return RunSetup(DefaultSetupPlaces(ExecutableDir()));
}

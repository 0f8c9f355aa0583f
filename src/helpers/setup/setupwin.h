// The installer's windows and its flow: the main window with the product's
// title, the language, version and target dialogs, the questions, the
// progress window, and the run that ties them to the installing code
// (setupinstall.h). Every dialog is modal and answers to its buttons, their
// mnemonics, Enter and Esc.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QPainter;
class QListWidget;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The main window: the product's title painted large on dark blue, the
// copyright line at its bottom.
class TSetupWindow : public QWidget {
  public:
    TSetupWindow(const std::string &title, const std::string &copyright);

    // The title in large letters, shadowed, and the copyright line at the
    // bottom, both in white on the dark blue.
    void PaintInstallerWindow(QPainter &painter);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    QString title_, copyright_;
};

// The language list ("LANGUAGEDIALOG").
class TLanguageDlg : public QDialog {
  public:
    TLanguageDlg(QWidget *parent, const QStringList &names, int selected);
    QListWidget *list = nullptr;
};

// The target folder ("MYINPUTDIALOG"): a prompt, the folder, and "..." to
// browse for it.
class TTargetDlg : public QDialog {
  public:
    TTargetDlg(QWidget *parent, const QString &prompt, const QString &folder,
               const QString &browseTitle);
    QLineEdit *edit = nullptr;
    QPushButton *browse = nullptr;
};

// The progress window ("DLG2FILEACTIONMIN"): the action line, the name
// line, the bar of the current file and the bar of the whole job, and
// Cancel. Cancel, Esc and Enter set the abort flag, which stays set.
class TSetupProgressDlg : public QDialog {
  public:
    explicit TSetupProgressDlg(QWidget *parent);
    void SetAction(const QString &text);
    void SetName(const QString &text);
    void SetItemPercent(int percent);
    void SetTotalPercent(int percent);
    bool Aborted() const { return aborted_; }

    QLabel *action = nullptr, *name = nullptr;
    QProgressBar *itemBar = nullptr, *totalBar = nullptr;
    QPushButton *cancel = nullptr;

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

  private:
    bool aborted_ = false;
};

// Opens the progress window over `owner` (its caption, centred across it
// with its lower edge at the owner's middle) and shows it.
std::unique_ptr<TSetupProgressDlg> OpenProgressDialog(QWidget *owner);
// Closes it; two beeps when the owner is not the active window.
void CloseProgressDialog(std::unique_ptr<TSetupProgressDlg> dlg);

// Where an installation puts what it writes outside its target.
struct SetupPlaces {
    std::string installerDir;   // the distribution (holds qvsetup.inf)
    std::string configDir;      // the program's settings folder
    std::string appsDir;        // desktop entries of applications
    std::string directoriesDir; // menu directory entries
};
// The places of this user (XDG_DATA_HOME, the program's settings folder)
// for a distribution in `installerDir`.
SetupPlaces DefaultSetupPlaces(const std::string &installerDir);

// One installation, from the setup information file to the result
// message. 0 after a successful installation, 1 when it failed or was
// refused or cancelled on the way.
int RunSetup(const SetupPlaces &places);

// The program's entry: the places of this user, the distribution beside
// the program.
int InstallerMain(int argc, char **argv);

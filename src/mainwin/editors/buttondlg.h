// The button-bar editors. "Change button bar" (TBUTTONCHANGEDLG) edits a
// whole bar file: its buttons (command, parameters, start folder, tooltip,
// picture, run mode), their order, sub-bars (a button whose command is
// another bar file, edited by a nested editor), and the bar's look (button
// size, flat and small icons) in the main settings file. "Change single
// button" (TONEBUTTONCHANGEDLG) edits one button of a bar file in place.
//
// Every change reaches the bar file through shared/barfile.h as one
// replacement; programs named here are started later as argument lists by
// the bar (launch.h), never as a shell line.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/barfile.h"
#include "shared/widgets/morvform.h"

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// One button as the editors hold it.
struct ButtonEntry {
    std::string command, iconFile, params, path, tooltip;
    int16_t iconIndex = 0;
    int16_t runMode = 0; // 1 minimised, -1 maximised, 0 normal
    bool operator==(const ButtonEntry &) const = default;
};

// The entry of a bar file's keys and back (the icon source split at its
// last ",", "iconic" read as its sign).
ButtonEntry EntryOfBarItem(const BarItemValues &v);
BarItemValues BarItemOfEntry(const ButtonEntry &e);

// A check value that tells whether the table changed: over the buttons i
// (from 1) the sum of TextChecksum of the five texts weighted with i, plus
// i x the icon index, plus i x (run mode + 1) x 256. TextChecksum(text,
// weight) is the sum over the characters k = 1, 2, ... of weight x k x the
// character's code.
uint32_t TextChecksum(const std::string &text, uint32_t weight);
uint32_t BarChecksum(const std::vector<ButtonEntry> &buttons);

// The stored button height for the size the user typed: 29 for a text
// that is no number, else the number held to 5..64, plus 5.
int ButtonHeightOfSize(const std::string &sizeText);

// How many pictures a picture source holds (an image file's frames, one for
// a theme icon or a file whose type has one; 0 for none).
int IconCountOf(const std::string &file);

// The editing controls both editors share: command, parameters, start
// folder, tooltip, the picture file with its pictures, the run mode.
class ButtonFields : public QWidget {
    Q_OBJECT
  public:
    explicit ButtonFields(QWidget *parent);
    QComboBox *id_btn_command;
    QPushButton *id_btn_find1;
    QLineEdit *id_btn_param;
    QLineEdit *id_btn_startpath;
    QLineEdit *id_btn_ToolTip;
    QLineEdit *id_btn_iconfilename;
    QPushButton *id_btn_iconfile;
    QListWidget *id_btn_icon;
    QLabel *id_btn_iconindex;
    QCheckBox *id_btn_assymbol;
    QCheckBox *id_btn_maximized;

    // Shows an entry (null: everything emptied and disabled).
    void Show(const ButtonEntry *e);
    // The icon list for a picture file, `index` selected.
    void FillIcons(const std::string &file, int index);
    const std::string &ShownIconFile() const { return shownIconFile_; }

  signals:
    // A field was edited by the user: the entry must take it.
    void Edited();
    // The picture changed (file or index).
    void PictureChanged();

  public:
    // Copies the fields into `e` (the command cut before the first blank when
    // it was picked from the internal-command list).
    void Store(ButtonEntry &e) const;
    bool Loading() const { return loading_; }
    void ApplyIconFile();
    void BrowseCommand();
    void BrowseIconFile();

  private:
    std::string shownIconFile_;
    std::vector<std::string> internal_;
    bool loading_ = false;
};

class TBUTTONCHANGEDLG : public tMorvaForm {
    Q_OBJECT
  public:
    TBUTTONCHANGEDLG(QWidget *owner, const std::string &barFile, bool subBar,
                     const std::string &parentBar);

    QListWidget *id_btn_bar;
    QLineEdit *id_btn_barfile;
    QPushButton *id_btn_barfilesearch;
    ButtonFields *fields;
    QPushButton *id_btn_add;
    QPushButton *id_btn_delete;
    QPushButton *id_btn_findbar;
    QLineEdit *id_btn_size;
    QCheckBox *id_btn_flat;
    QCheckBox *id_btn_small;
    QPushButton *Ok;
    QPushButton *Cancel;
    QPushButton *id_globalhelp;

    void FormShow();
    void ReadBarForEditing();
    void id_btn_barClick();
    void id_btn_addClick();
    void id_btn_deleteClick();
    void id_btn_findbarClick();
    void id_btn_barfilesearchClick();
    void OkClick();
    // Moves the selected button one place (-1 left, 1 right).
    void MoveSelected(int delta);
    // Button `from` to place `to` (dragged with the mouse).
    void MoveButton(int from, int to);
    bool SaveBarFile();

    const std::vector<ButtonEntry> &Buttons() const { return buttons_; }
    const std::string &BarFile() const { return barFile_; }
    int Selected() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void RefreshBarList(int select);
    void DrawButton(int i);
    void FieldsEdited();

    std::string barFile_, parentBar_;
    bool subBar_, otherLoaded_ = false;
    std::vector<ButtonEntry> buttons_;
    uint32_t checksum_ = 0;
};

class TONEBUTTONCHANGEDLG : public tMorvaForm {
    Q_OBJECT
  public:
    TONEBUTTONCHANGEDLG(QWidget *owner, const std::string &barFile, int button);
    ButtonFields *fields;
    QPushButton *id_btn_findbar;
    QPushButton *Ok;
    QPushButton *Cancel;
    QPushButton *id_globalhelp;
    void FormShow();
    void OkClick();
    void id_btn_findbarClick();
    const ButtonEntry &Entry() const { return entry_; }

  private:
    std::string barFile_;
    int button_;
    ButtonEntry entry_;
};

// The editors as the rest of the program calls them (viewer/viewerapi.h).
bool RunEditButtonBar(HWND owner, const std::string &barFile, int subBar, int parentBar);
bool RunEditOneButton(HWND owner, const std::string &barFile, int button);
// The same with the sub-bar's parent by name; `barFile` receives the bar
// edited last.
bool EditButtonBarFile(HWND owner, std::string &barFile, bool subBar, const std::string &parentBar);

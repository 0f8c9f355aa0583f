// "Edit file type" and "Edit action": a file type of the association table
// (its description, picture, open command and further actions) and one
// action (verb) of it. Everything is read from and written to the table at
// once; the DDE fields of an action are kept there as data only (nothing on
// this system sends DDE messages). Commands are stored in the program's word
// notation, so that every start made from them is an argument list.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TEditTypeForm : public tMorvaForm {
    Q_OBJECT
  public:
    TEditTypeForm(QWidget *owner, const std::string &typeName);

    QLineEdit *edt_typename;
    QLineEdit *edt_Type;
    QLabel *Image1;
    QPushButton *btn_ChangeIcon;
    QLabel *lbl_open;
    QLineEdit *edt_open;
    QPushButton *btn_open;
    QCheckBox *chk_DDE;
    // One line per action but "open": description and command; the verb is
    // the line's data (Qt::UserRole).
    QTreeWidget *lst_actions;
    QPushButton *btn_new;
    QPushButton *btn_edit;
    QPushButton *btn_remove;
    QPushButton *BtnSetDefault;
    QPushButton *btn_OK;
    QPushButton *btn_cancel;

    void FormShow();
    void BtnSetDefaultClick();
    void btn_removeClick();
    void btn_newClick();
    void btn_editClick();
    void btn_openClick();
    void chk_DDEClick();
    void btn_OKClick();
    void btn_ChangeIconClick();
    // The verb whose line is drawn bold ("open": the Open label is bold).
    const std::string &DefaultVerb() const { return defaultVerb_; }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void AddVerb(const std::string &verb);
    void RefreshVerb(const std::string &verb) { AddVerb(verb); }
    void SaveOpenCommand();
    void ShowDefault();
    void ShowIcon();
    std::string ShellKey() const { return type_ + "\\shell"; }

    std::string type_;
    std::string defaultVerb_ = "open";
    std::string iconFile_, shownIconFile_;
    int iconIndex_ = 0, shownIconIndex_ = 0;
    bool openChanged_ = false, typeChanged_ = false;
};

class TEdActionForm : public tMorvaForm {
    Q_OBJECT
  public:
    // `verb` empty: a new action. `dde`: the DDE part is asked for.
    TEdActionForm(QWidget *owner, const std::string &typeName, const std::string &verb, bool dde);

    QLineEdit *edt_verb;
    QLineEdit *edt_descript;
    QLineEdit *edt_program;
    QPushButton *btm_ProgramSearch;
    QCheckBox *Check_Use_DDE;
    QGroupBox *DdeGroup;
    QLineEdit *edt_DDE_Message;
    QLineEdit *edt_DDE_App;
    QLineEdit *edt_DDE_App_NotRunning;
    QLineEdit *edt_DDE_Topic;
    QPushButton *btn_OK;
    QPushButton *btn_cancel;

    void FormShow();
    void Check_Use_DDEClick();
    void btm_ProgramSearchClick();
    void btn_OKClick();
    // The verb the form ended with.
    std::string Verb() const;

  private:
    void ShowDdeGroup(bool show);

    std::string type_, verb_;
    bool dde_;
};

// Runs "Edit file type" for a type of the association table.
void EditFileType(HWND owner, const std::string &typeName);
// Runs "Edit action" for `verb` of the type (empty: a new action); true on
// OK, with `verb` set to the action's verb.
bool EditAction(HWND owner, const std::string &typeName, std::string &verb, bool dde);
// Removes the DDE part of an action key ("type\shell\verb").
void DeleteDdeExec(const std::string &verbKey);

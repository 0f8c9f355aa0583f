// "Associate": which program opens the files of an extension. The choice is
// kept three times over, so that every road to a document agrees: the
// [Extensions] entry of the settings file ("program params ^.ext", what
// Enter in a panel starts), in registry mode the association table's file
// type (".ext" -> type, type\shell\open\command, what the shell verbs
// read), and the desktop's default for the extension's MIME type (a desktop
// entry and mimeapps.list, what xdg-open and `xdg-mime query default`
// answer). Programs are named by absolute path and reach every table as an
// argument list; no shell line is ever made of them.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <string>
#include <vector>

class QComboBox;
class QPushButton;

class TASSOCIATEDLG : public tMorvaForm {
    Q_OBJECT
  public:
    // `registryMode`: the association table and the desktop are written too;
    // `refusePrograms`: program extensions cannot be associated; `mainIni`:
    // the [Extensions] of the main settings file instead of win.ini's.
    TASSOCIATEDLG(QWidget *owner, const std::string &extension, bool registryMode,
                  bool refusePrograms, bool mainIni);

    QComboBox *id_as_extension;
    QComboBox *id_as_assotiations;
    QPushButton *id_as_search;
    QPushButton *id_as_edit;
    QPushButton *Ok;
    QPushButton *Cancel;
    QPushButton *id_globalhelp;

    void FormShow();
    void id_as_extensionChange();
    void OkClick();
    void CancelClick();
    void id_as_searchClick();
    // "Edit type...": the file type of the chosen association entry.
    void id_change_click();
    // Stores the association text for `extension`; false (with the message
    // the user saw) when it could not be stored.
    bool SaveAssociation(const std::string &extension);
    // True once an association was stored during this dialog.
    bool Saved() const { return saved_; }

  protected:
    void keyPressEvent(QKeyEvent *e) override;

  private:
    void FillLists();
    bool AssignExistingType(const std::string &subKey, const std::string &text);
    std::string ReadExtensions(const std::string &ext) const;
    bool WriteExtensions(const std::string &ext, const std::string &value) const;
    int EntryStartingWith(const std::string &text) const;
    std::string SubKeyOf(const std::string &extension) const;

    std::string startExt_;
    bool registry_, refuse_, mainIni_;
    bool changed_ = false, saved_ = false, filling_ = false;
    std::string subKey_;
    std::vector<std::string> typeNames_; // per association entry (sorted order)
};

// The dialog over `owner`; true when it ended with OK or stored an
// association (what ShowAssociateDialog answers).
bool RunAssociateDialog(HWND owner, const std::string &extension, const std::string &iniFile);

// After the open command of `type` changed: every extension of the table
// that names the type gets it as what Enter (win.ini's [Extensions]) and
// the desktop start.
void FollowTypeCommand(const std::string &type);

// The program's own form of a command line: the program found (the longest
// blank-separated prefix of `text` that names an executable file, after
// expanding environment variables; a leading quoted word is the program as
// it stands) as an absolute Linux path, and the words after it. False when
// no prefix names a program.
bool FindAssociationProgram(const std::string &text, std::string &program,
                            std::vector<std::string> &params);

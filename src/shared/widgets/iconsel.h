// "Change icon" (TChooseIcon): picks one picture out of a file that holds
// pictures. All pictures of the file stand in one row; OK hands the file
// name (as typed) and the chosen picture's index back to the caller.
// Sources: a picture file (every image of a multi-image .ico, one of a
// .png), or a name of the icon theme (one picture). Environment variables
// in the name are expanded for loading only.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

class TChooseIcon : public tMorvaForm {
    Q_OBJECT
  public:
    TChooseIcon(QWidget *owner, const std::string &file, int index);
    QLineEdit *edt_IconFileName;
    QPushButton *btn_IconFileBrowse;
    QListWidget *lbx_iconlist;
    QPushButton *OK;
    QPushButton *Button2;

    void FormShow();
    // Loads the pictures of `file`, `index` selected.
    void LoadIconFile(const std::string &file, int index);
    void btn_IconFileBrowseClick();
    void edt_IconFileNameExit();
    void OKClick();
    const std::string &FileName() const { return fileName_; }
    int Index() const { return index_; }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    std::string loaded_, fileName_;
    int startIndex_, index_ = 0;
};

// How many pictures `file` holds, and picture `index` of it at `size`
// pixels (null when there is none).
int IconFileCount(const std::string &file);
QImage IconFileImage(const std::string &file, int index, int size);

// Runs the chooser; on OK `file` and `index` take the choice.
bool ShowChooseIcon(HWND owner, std::string &file, int &index);

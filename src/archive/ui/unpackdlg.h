// The two unpack dialogs: TDLGUNZIP asks where the selection of an archive
// panel goes, TDLGUNZIPALL where whole archives go and which of their files
// (a mask). Both offer the directory tree (the Tree button or F10 in any
// control) and the two switches: path names and overwriting.
#pragma once

#include "shared/widgets/morvform.h"

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TDLGUNZIP : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TDLGUNZIP(QWidget *ownerComponent = nullptr);

    QLabel *Prompt;
    QLineEdit *UnzipText;
    QCheckBox *PathExtract, *Overwrite;
    QPushButton *Ok, *id_calltree, *Cancel;

  protected:
    TDLGUNZIP(QWidget *ownerComponent, bool withMask);
    bool eventFilter(QObject *obj, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void id_calltreeClick();

  public:
    // Only in TDLGUNZIPALL: the mask and the archives it unpacks.
    QLabel *Filestounpack = nullptr;
    QLineEdit *FileList = nullptr;
    QListWidget *ArchiveList = nullptr;
};

class TDLGUNZIPALL : public TDLGUNZIP {
    Q_OBJECT
  public:
    explicit TDLGUNZIPALL(QWidget *ownerComponent = nullptr);
    // Shows the names of the archives to unpack (only when there are several).
    void ShowArchives(const std::vector<std::string> &names);
};

// The dialog for a selection of an archive panel. 1 OK (target, at most
// `maxLength` bytes, and the switches copied back), 2 Cancel (all unchanged).
int ShowUnzipDialog(HWND owner, const std::string &caption, const std::string &prompt,
                    std::string &target, int maxLength, bool &pathNames, bool &overwrite);
// The dialog for whole archives, run over the main window; `archives` are
// listed when there are several. 1 OK (target, mask and switches copied
// back), 2 Cancel (all unchanged).
int ShowUnpackDialog(const std::string &caption, const std::string &prompt, std::string &target,
                     int maxLength, std::string &mask, bool &pathNames, bool &overwrite,
                     const std::vector<std::string> &archives = {});

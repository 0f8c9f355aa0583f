// The version information dialog: description, product name, company, file
// and product version and copyright from the version resource of one
// program or library file (fileops/peversion).
#pragma once

#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <string>

class QLabel;
class QPushButton;

class TVERSIONINFODLG : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TVERSIONINFODLG(QWidget *ownerComponent = nullptr);

    QLabel *id_verFilename = nullptr;
    QLabel *id_verFileDescription = nullptr;
    QLabel *id_verProductName = nullptr;
    QLabel *id_verCompany = nullptr;
    QLabel *id_verFileVersion = nullptr;
    QLabel *id_verProductVersion = nullptr;
    QLabel *id_verCopyright = nullptr;
    QPushButton *Ok = nullptr;

    std::string FileName; // program form
    // Fills the labels from the file's version resource.
    void FormShow();
};

// Shows the dialog for `fileName` (program form) over `ownerWnd`.
void ShowVersionInfo(HWND ownerWnd, const std::string &fileName);

// The "Select drives" box of Find Files: every drive letter in use that the
// configuration allows, as "[-c-]" rows of a multi-select list; the rows of
// the drives the search-in text names start selected. "&local harddisks"
// selects exactly the fixed disks; Ok writes the chosen drives back as
// "c:\;d:\".
#pragma once

#include "shared/widgets/morvform.h"

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TDriveSelBox : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TDriveSelBox(QWidget *ownerComponent = nullptr);

    QLabel *Prompt = nullptr;
    QListWidget *DriveList = nullptr;
    QPushButton *LocalDisks = nullptr, *OK = nullptr, *Cancel = nullptr;
    // The drive (0 = A:) of each row.
    std::vector<int> RowDrives;

    // Fills the list; rows of drives named in `searchIn` are selected.
    void Fill(const std::string &searchIn);
    // The selected drives as the search-in text ("c:\;d:\").
    std::string ChosenText() const;
};

// Shows the box over `owner`; true with `searchIn` replaced after Ok.
bool SelectSearchDrives(QWidget *owner, std::string &searchIn);

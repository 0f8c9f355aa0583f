// The helper's own properties sheet, shown when no file manager on the
// session bus takes the request: name, folder, type, 64-bit size, occupied
// space, times, permissions and owner of one entry, read without following
// a link.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

// What the sheet shows, read without any window.
struct ItemProperties {
    std::string name;   // last component
    std::string folder; // Linux path of the folder that holds it
    bool isDir = false, isLink = false, brokenLink = false;
    std::string linkTarget;
    uint64_t size = 0;     // bytes of a file (a folder's own entry size is not shown)
    uint64_t occupied = 0; // bytes allocated on the disk
    int64_t mtimeNs = 0, atimeNs = 0, ctimeNs = 0;
    unsigned mode = 0;
    std::string owner, group;
};

// Reads the properties of `linuxPath`; false (with `err` the error number)
// when the entry cannot be looked at.
bool ReadItemProperties(const std::string &linuxPath, ItemProperties &out, int &err);

// "rwxr-x---" and the like, with the set-id and sticky letters.
std::string PermissionText(unsigned mode);

// The sheet (object name "TPropertiesDlg"; each value label carries a name:
// name, folder, type, size, occupied, modified, accessed, permissions, owner).
class TPropertiesDlg : public QDialog {
  public:
    TPropertiesDlg(QWidget *parent, const ItemProperties &p);
};

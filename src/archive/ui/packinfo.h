// The properties of one packed file (TDLGPACKERINFO): name, packer, sizes,
// compression ratio, method, date, time, attributes and CRC of an archive
// entry, with the buttons that unpack and start it.
#pragma once

#include "shared/archiveentry.h"
#include "shared/widgets/morvform.h"

#include <string>

class QLabel;
class QPushButton;
class QTabWidget;

class TDLGPACKERINFO : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TDLGPACKERINFO(QWidget *ownerComponent = nullptr);
    void Fill(const ArchiveEntry &entry);

    QTabWidget *Notebook;
    QLabel *packed_file, *packed_packer, *packed_orgsize, *packed_packedsize, *packed_compression,
        *packed_method, *packed_date, *packed_time, *packed_attr, *packed_crc;
    QPushButton *Close, *id_Unpackandstart, *Button1;
};

// The texts the dialog shows for an entry.
std::string PackerNameOfType(int type);
std::string MethodText(int type, int method);
// "?" when the packed size is unknown; 0% for an empty file.
std::string RatioText(const ArchiveEntry &entry);
std::string AttributeText(uint8_t attributes);

// 1 "Unpack and execute", 2 "Unpack all and execute", 0 Close.
int ShowPackedFileInfo(HWND owner, const ArchiveEntry &entry);

// The encode command of the main window (cm_EncodeFile) and its options
// dialog: the file under the source panel's caret becomes MIME base64, UUE
// or XXE text in the chosen folder (fileops/encode), over a progress window.
#pragma once

#include "fileops/encode.h"
#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TEncodeEditBox : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TEncodeEditBox(QWidget *ownerComponent = nullptr);

    QLabel *InfoText = nullptr;
    QLineEdit *Edit1 = nullptr;
    QRadioButton *EncodeAs[3] = {}; // MIME, UUE, XXE
    QLineEdit *LinesPerFile = nullptr;
    QLineEdit *BytesPerFile = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnTree = nullptr;
    QPushButton *BtnCancel = nullptr;

    int EncodingIndex() const;
    // Lines per file as typed; 2147483647 when the field holds no number.
    int32_t Lines() const;

    // Each field follows the other: bytes = lines x the bytes of a line.
    void LinesEdited();
    void BytesEdited();

  private:
    int LineBytes() const;
    bool updating_ = false;
};

// The encode options: target folder, lines per file (in and out) and the
// encoding (0 MIME, 1 UUE, 2 XXE; in and out). 1 for OK, 2 for Cancel.
int ShowEncodeOptions(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                      std::string &target, int32_t &linesPerFile, int16_t &encoding);

void RunEncodeFile(HWND mainWnd);

// The name question of encoding and decoding: "File exists, overwrite or
// rename:" or "Cannot create file, change name:".
RequestOutNameEvent AskOutputName(HWND owner);

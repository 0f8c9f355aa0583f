// The pack dialog TDLGZIP: the archive's name behind a packer prefix
// ("zip:", "arj:", "lha:", "rar:", "uc2:", "ace:"), the packer, and the
// switches (path names, recursion, multiple disks, move, self-extracting,
// encryption). It hands back a plain PackOptions; the packing is the
// caller's. A typed password lives only in PackOptions::password, which
// wipes its bytes when it goes; it is never shown or stored.
#pragma once

#include "shared/widgets/morvform.h"

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A secret text whose bytes are overwritten when it is cleared or goes.
class SecretText {
  public:
    SecretText() = default;
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;
    ~SecretText() { Wipe(); }
    // Takes the text over; `text` is wiped.
    void Take(std::string &text);
    void Wipe();
    const std::string &Text() const { return text_; }
    bool Empty() const { return text_.empty(); }

  private:
    std::string text_;
};
// Overwrites the bytes of `text` and empties it.
void WipeText(std::string &text);

struct PackOptions {
    // In and out: 1 pack (copy), 3 move into the archive.
    int mode = 1;
    // In: the packer offered first (negative: the only one that may be
    // chosen). Out: the PackerType of the prefix, 0 without one (then the
    // files are to be copied or moved to `name` instead).
    int packerType = 1;
    // In: the name without prefix. Out: the text after the prefix, followed
    // by the switches the choices add (" -je", " -sfx", " -&v", " -v...").
    std::string name;
    int maxNameLength = 511;
    bool keepPaths = true;
    bool recurse = true;
    // Out: the choices as switches of their own.
    bool multiVolume = false;
    bool selfExtracting = false;
    bool encrypt = false;
    std::string volumeSize; // asked for multiple-disk ARJ, RAR or ACE on a fixed disk
    // In: whether encryption is offered. Out: the password when encrypting.
    bool offerPassword = true;
    SecretText password;
};

class TDLGZIP : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TDLGZIP(QWidget *ownerComponent = nullptr);

    QLabel *Prompt;
    QLineEdit *ZipText;
    QCheckBox *Storedir, *Recurse, *Multivolume, *MoveToArchive, *CreateSFX, *DoEncrypt;
    QGroupBox *Packer1;
    QRadioButton *zip_ZIP, *zip_ARJ, *zip_LHA, *zip_RAR, *zip_UC2, *zip_ACE;
    QPushButton *ConfigNow;
    QPushButton *Ok, *id_calltree, *Cancel;
    int FileCount = 1;

    void Present(const PackOptions &opts);

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

  private:
    void PackerClick(QRadioButton *button);
    void CreateSFXClick();
    void MultivolumeClick();
    void DoEncryptClick();
    void ZipTextChange();
    void UpdateActionLine();
    void id_calltreeClick();
    void ConfigNowClick();
    QRadioButton *ButtonOfType(int type) const;
    int ChosenType() const;
    bool updating_ = false;
};

// Opens the configuration notebook on a page (ConfigPage of
// viewer/viewerapi.h) over `owner`. The notebook lives in a layer above this
// one: the main window installs the opener at start, and until then the
// pack dialog's "&Configure" button is hidden.
void SetPackerSettingsOpener(void (*open)(HWND owner, int page));

// The archive extension of a packer type ("lzh" for LHA), nullptr for types
// that cannot be packed into.
const char *ArchiveExtensionOf(int type);
// The packer type of a "prefix:" text (0 without a prefix).
int PackerTypeOfPrefix(const std::string &text);

// Runs the dialog over `owner` with the caption `title` for `fileCount`
// files. 1 OK (`opts` filled), 2 Cancel (or a refused multiple-disk ZIP, a
// cancelled size or password; `opts` unchanged but for the password).
int ShowPackDialog(HWND owner, const std::string &title, int fileCount, PackOptions &opts);

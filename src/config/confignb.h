// The configuration notebook: one tabbed dialog with a page per group of
// options (ConfigPage, viewer/viewerapi.h). A page reads its settings when it
// is first shown; OK and Apply write the keys whose controls changed, after
// checking every value against its declaration, in one go (WriteSettings):
// a value a setting does not take names its field and nothing is written,
// and a settings file that cannot be written is reported with nothing
// changed. The owners of the settings apply the changes as they are
// announced (fonts, colours, layout, keys); afterwards the owner window is
// asked to reread both panels.
#pragma once

#include "platform/core/settings.h"
#include "shared/widgets/morvform.h"
#include "viewer/viewerapi.h" // ConfigPage

#include <QFont>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;

// The panels' column stops in the units the settings keep them in (quarter
// letter widths of the file-list font): where the size column ends, where
// the date and the attributes start, where an aligned extension starts (-1:
// extensions follow their names); the window width they are for, and
// whether they follow that width.
struct TabStopUnits {
    int size = 90, date = 93, attr = 152, ext = 42;
    int width = 0;
    bool adjust = true;
    bool operator==(const TabStopUnits &) const = default;
};

// What the notebook needs of the main window, filled by it at start.
struct ConfigHooks {
    // The command-name file's lines as "name (comment)", for the hot keys.
    std::function<std::vector<std::string>()> commandNames;
    // Rebuilds the shortcut table after [Shortcuts] changed.
    std::function<void()> shortcutsChanged;
    // The section of the fonts of this screen layout.
    std::function<std::string()> screenSection;
    // The language file or the main menu file was changed: the window
    // reads it again.
    std::function<void()> languageChanged;
    std::function<void()> menuFileChanged;
    // The column stops the panels show now, the stops the Default button
    // sets for the window's width, and showing `stops` in the panels at once
    // (the Tabstops page previews its changes); the window keeps the stops
    // it had before the first preview until the preview ends: kept as
    // shown (written by OK or Apply) or put back exactly (Cancel).
    std::function<TabStopUnits()> tabStops;
    std::function<TabStopUnits()> defaultTabStops;
    std::function<void(const TabStopUnits &)> previewTabStops;
    std::function<void(bool keep)> endTabPreview;
    // Opens a file (Linux path) in the user's editor; false, with the reason
    // shown, when the editor did not start.
    std::function<bool(const std::string &)> editFile;
    // Opens the internal viewer's settings dialog over `owner`.
    std::function<void(HWND owner)> configureViewer;
};
ConfigHooks &ConfigNotebookHooks();

class TDLGCONFIGALL : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TDLGCONFIGALL(QWidget *ownerComponent = nullptr);

    HWND OwnerWindow = 0;
    QTabWidget *Notebook;
    QPushButton *OK, *Cancel, *Help, *Apply;

    // Shows `page`, reading its settings the first time.
    void SelectPage(int page);
    // Writes what changed on the pages shown so far; false (with the
    // reason shown) when nothing could be written.
    bool ApplyConfiguration();
    // The column stops the Tabstops page gives now.
    TabStopUnits TabStopsShown() const;
    // Puts back the column stops of the last OK or Apply (or of the page's
    // loading) when the page previewed others.
    void RestoreTabStops();
    // The colours the example panel draws: text, background, mark, cursor
    // and cursor text, each resolved against the defaults.
    struct ExampleColors {
        QColor text, back, mark, cursor, cursorText;
        bool cursorDefault = true, markInverted = false, cursorInverted = false;
    };
    ExampleColors ExampleColorsShown() const;
    bool Loaded(int page) const { return loaded_[static_cast<size_t>(page)]; }
    bool ShortcutsChanged = false;

    // Layout
    QCheckBox *idShowButtonBar, *idShowDriveButtons, *idTwoDriveBars, *idFlatDriveBar,
        *idFlatInterface, *idShowDriveCombo, *idShowCurDir, *idShowTabheader, *idShowStatusbar,
        *idShowCmdLine, *idShowKeyButtons;
    // Operation
    QRadioButton *IdConfrightbutton, *IdConfleftbutton, *IdConfFilesOnly, *IdConfAlsoDirs;
    QRadioButton *IdConfAltForMenu, *IdConfAltForQuickSearch, *IdConfLetterQuickSearch,
        *IdConfLetterDlgQuickSearch;
    QCheckBox *IdConfsavedirs, *IdConfsavepanels, *IdConfCommandLines, *IdConf_Longnames,
        *IdConf_trashcan, *IdConf_Countfiles;
    // Display
    QCheckBox *IdConf_oneinstanceonly, *Id_ConfMoveToTray, *IdConfshowhidsys, *IdConfLower83Names,
        *IdConfOldStyleTree, *NotOnFloppy, *IdConf_tooltips, *IdConf_drivetips;
    QRadioButton *IdConfShowAllIcons, *IdConfshowStandardIcons, *IdConfShowNoIcons,
        *IdConfAllAndEXE, *IdConfDirsByName, *IdConfDirsLikeFiles;
    // Language
    QListWidget *id_langlist;
    QLineEdit *id_main_name;
    QPushButton *id_main_edit;
    // Edit/View
    QRadioButton *IdConfonefile, *IdConfmultiple, *IdConfexternalview;
    QLabel *KeyLabels[3];
    QLineEdit *IdConfview, *IdConfed;
    QPushButton *IdConfAssociateViewer, *IdConfigViewer;
    // Font
    QLabel *IdFontFace[3], *FontExample[3];
    QPushButton *ChangeFont[3];
    QComboBox *idiconsize;
    // Color
    QComboBox *id_ForeColor, *id_BackColor, *id_MarkColor, *id_CursorColor, *id_CursorFontColor;
    QCheckBox *id_CursorInverted, *id_MarkInverted, *id_ColorTypesEnabled;
    QPushButton *Button3;
    // Misc.
    QCheckBox *confirm_overwrite, *confirm_readonly, *confirm_hidsys, *confirm_mouse, *confirm_dirs;
    QLineEdit *FTP_Retry, *FTP_retry_delay;
    QComboBox *FtpTransferModeBox;
    QCheckBox *HOT_Control, *HOT_Alt, *HOT_Shift;
    QComboBox *HOT_Keys, *HOT_Commands;
    QPushButton *HOT_OKBTN;
    // Packer
    QCheckBox *zip_likedirs, *arj_useinternal, *lzh_useinternal;
    QLineEdit *arj_packer, *lha_packer, *rar_packer, *uc2_packer, *ace_packer;
    // Zip packer
    QLineEdit *zip_packer, *zip_extract, *internalzip_value;
    QRadioButton *internalzip_default, *internalzip_max, *internalzip_min, *internalzip_other;
    QCheckBox *zip_setdate, *zip_internalpack, *zip_zipnt, *zip_useinternal, *zip_83name;
    QRadioButton *internalzip_settemp, *internalzip_otherdir;
    QLineEdit *internalzip_tempdir;
    QGroupBox *CompressionGroup, *TempDirGroup;
    // Tabstops
    QRadioButton *id_confExtAfterName, *id_confExtAligned;
    QLineEdit *id_tabExt, *id_tabSize, *id_TabDate, *id_TabAttr;
    QScrollBar *id_tabExtScroll, *id_tabSizeScroll, *id_TabDateScroll, *id_TabAttrScroll;
    QPushButton *id_TabDefaults;
    QCheckBox *id_ShowCentury, *id_UseAMPMFormat, *id_AdjustWidth;
    QComboBox *id_sizeDisplay;
    // The colour page's example of the panel colours and the font page's
    // symbol at the chosen size.
    QWidget *id_colorexample = nullptr;
    QLabel *id_iconexample;

    // A font of the Font page: the face, the size in points, the weight and
    // the stored character set (kept as it is: the font dialog offers none).
    struct FontChoice {
        std::string name;
        int size = 0;
        int weight = 400;
        int charset = 1;
    };
    FontChoice Fonts[3];
    // The ShortcutKeyName of the hot key chosen ("CS+F5"), empty when none.
    std::string ShortcutKeyName() const;

    // How a font is chosen (the system's font dialog unless replaced).
    static std::function<bool(QWidget *, QFont &)> PickFont;
    // The kind of ZIP-NT the ZIP packer's program is (zipnt): 0 none, 1 and 3
    // ZIP-NT 2.0.1, 2 a later or an accepted unknown version.
    int ZipNtVariant = 0;

    // How a colour is chosen for a ">>" button.
    static std::function<bool(QWidget *, uint32_t &)> PickColor;

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

  private:
    // One key a page writes: the declaration, its part, the field named in
    // messages, and the text the controls give now (none: the key is
    // removed). `shown` is the text the controls gave when the page was
    // read; only a differing text is written.
    struct Field {
        int page;
        std::string label;
        const Setting *setting;
        std::string part;
        std::function<std::optional<std::string>()> text;
        std::optional<std::string> shown;
        std::function<std::string(const std::string &)> check;
    };
    // Declares a field of `page` for the key of the main settings file (or
    // `file`); the key must be declared.
    void Bind(int page, const char *label, const std::string &section, const char *key,
              std::function<std::optional<std::string>()> text, const std::string *file = nullptr);
    void BindCheck(int page, QCheckBox *box, const std::string &section, const char *key);
    void BindEdit(int page, QLineEdit *edit, const std::string &section, const char *key,
                  const std::string *file = nullptr);
    // A check of its own for the field declared last: the message that
    // refuses the text, or "" to take it.
    void CheckWith(std::function<std::string(const std::string &)> check);
    bool CheckField(const Field &f, const std::string &text) const;
    void Changed();

    QWidget *BuildLayout();
    QWidget *BuildOperation();
    QWidget *BuildDisplay();
    QWidget *BuildLanguage();
    QWidget *BuildEditView();
    QWidget *BuildFont();
    QWidget *BuildColor();
    QWidget *BuildMisc();
    QWidget *BuildPacker();
    QWidget *BuildZipPacker();
    QWidget *BuildTabstops();

    void LoadPage(int page);
    void LoadLayout();
    void LoadOperation();
    void LoadDisplay();
    void LoadLanguage();
    void LoadEditView();
    void LoadFont();
    void LoadColor();
    void LoadMisc();
    void LoadPacker();
    void LoadZipPacker();
    void LoadTabstops();

    void UpdateKeyLabels();
    void ShowFont(int which);
    void ChooseFont(int which);
    void HotKeyChosen();
    void StoreHotKey();
    void InternalPackChanged();
    void TabsEdited();
    void ShowTabStops(const TabStopUnits &t);
    void ShowIconExample();
    void ZipNtChecked();

    std::array<bool, 11> loaded_{};
    bool loading_ = false;
    std::vector<Field> fields_;
    // Hot keys stored with their OK button: key name and command ("" none).
    std::vector<std::pair<std::string, std::string>> hotKeys_;
    std::array<uint32_t, 5> custom_{};
    // The stops found when the Tabstops page was read (or last written),
    // the last aligned extension stop, and whether the panels preview others.
    TabStopUnits tabsSaved_;
    int lastExtension_ = 42;
    bool tabsPreviewed_ = false;
    // The main menu file was opened in the editor: the window reads it
    // again on OK.
    bool menuEdited_ = false;
};

// Runs the notebook over `owner` on `page`.
void ShowConfigDialog(HWND owner, int page);

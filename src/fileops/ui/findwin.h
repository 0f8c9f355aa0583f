// The Find Files window: the search template on three pages (General,
// Advanced, Load/Save), Start search / Stop, the result list with its status
// line, and View (F3), New search, Go to file and Feed to listbox. The search
// runs inside the Start click and lets the window's events be served between
// entries, so Stop, Cancel and Esc end it, also in the middle of a big file.
#pragma once

#include "fileops/findfiles.h"
#include "shared/widgets/morvform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QTabWidget;
class DupeFinder;

// Shows one result in the viewer (a file inside an archive is the caller's
// to unpack); false when no viewer window could be made.
using ViewFoundFileFunc = std::function<bool(const FoundFile &file)>;

class TFindFile : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TFindFile(QWidget *ownerComponent = nullptr);
    ~TFindFile() override;

    QTabWidget *Pages;
    // General
    QComboBox *SearchName, *SearchIn, *TextToFind;
    QPushButton *DrivesBtn;
    QCheckBox *SearchSelected, *SearchPackers, *DoFindText, *WholeWords, *CaseBox, *DosBox,
        *NotContained, *HexBox;
    // Advanced
    QCheckBox *SearchDate, *SearchSize, *DupeFinderBox, *SameNames, *SameSize, *SameContents;
    QLineEdit *DateFrom, *DateTo, *SizeEdit;
    QComboBox *LargerSmaller, *SizeUnit;
    // "Not older than": the number, its spin buttons and the unit.
    QCheckBox *SearchDelay;
    QLineEdit *DelayEdit;
    QScrollBar *DelaySpin;
    QComboBox *DelayUnit;
    // The attribute condition: three-state boxes (grey = either).
    QCheckBox *SearchAttribs, *ArchiveAttr, *ReadOnlyAttr, *HiddenAttr, *SystemAttr, *DirectoryAttr;
    // Load/Save
    QListWidget *PreviousList;
    QLabel *SearchContents;
    QPushButton *LoadBtn, *SaveBtn, *DeleteBtn;
    // Buttons and results
    QPushButton *StartBtn, *CancelBtn;
    QLabel *ResultLabel, *StatusPanel;
    QListWidget *ResultBox;
    QPushButton *ViewBtn, *NewSearchBtn, *GoToBtn, *FeedBtn;

    // What the window hands back: a path ("&Go to file"), "#" or "##" with
    // the results ("Feed to &listbox"), or empty.
    std::string ResultText;
    std::vector<FoundFile> Results;
    // The active panel's folder (relative search-in texts start there) and
    // its selected entries (full paths) for "Only search in selected".
    std::string PanelPath;
    std::vector<std::string> PanelSelection;
    ViewFoundFileFunc ViewFile;

    bool Searching() const { return searching_; }
    // The running engine (null between searches): what it counted so far.
    const FileFinder *Engine() const { return finder_; }

    void StartSearchClick();
    void CancelClick();
    void ViewClick();
    void GoToClick();
    void FeedClick();
    void NewSearchClick();
    void LoadClick();
    // True when the template was saved.
    bool SaveClick();
    void DeleteClick();
    // Definition mode: the window edits the template `name` (loaded when it
    // exists); the start button saves it and closes the window.
    void EnterDefinitionMode(const std::string &name);
    bool TemplatesChanged() const { return templatesChanged_; }

    // The template the dialog describes, and its flags field for [searches].
    TMatchFile BuildTemplate() const;
    std::string FlagsText() const;
    // Fills the dialog from a flags field.
    void ApplyFlags(const std::string &flags);

    bool CloseQuery() override;
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The date, age, size and attribute controls follow their boxes.
    void EnableConditions();
    std::vector<QCheckBox *> AttributeBoxes() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void RunSearch();
    void ShowResults(bool show);
    void EnableResultButtons(bool on);
    void AddRow(const FoundFile &f);
    void FillTemplateList();
    void ShowTemplateSummary();
    void SaveHistories();
    int SelectedResult() const; // index into Results, -1 for none

    FileFinder *finder_ = nullptr;
    DupeFinder *dupes_ = nullptr;
    bool searching_ = false;
    bool cancel_ = false;
    bool pathMissing_ = false;
    bool dupeSearch_ = false;
    bool archivesSearched_ = false;
    uint32_t lastStart_ = 0;
    bool definitionMode_ = false;
    bool templatesChanged_ = false;
    std::string definitionName_;
};

// Opens the window in definition mode for the template `name`: true when
// it was saved, or when templates were saved or deleted before Cancel.
bool DefineSearchTemplate(QWidget *owner, const std::string &name);

// Opens the window modally over `owner`, the search starting in
// `searchIn`. Returns the result text as TFindFile::ResultText; `results` gets
// the list for "#" and "##".
std::string ShowFindFiles(HWND owner, const std::string &searchIn, const std::string &panelPath,
                          const std::vector<std::string> &panelSelection,
                          std::vector<FoundFile> &results, ViewFoundFileFunc view);

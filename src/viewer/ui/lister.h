// The viewer window (Lister): a top-level window on one or more files, or a
// child window without a frame for the quick-view panel. It draws the rows
// the viewer engine (viewer/listercore.h) lays out as text, fixed rows or hex
// rows, switches modes, fonts and wrap from its menu and keys, searches
// (viewer/listersearch.h), copies and saves, walks the file list with N and
// P, and deletes temporary copies it was given when it closes, telling the
// window that opened it with UM_JOBDONE. The commands live in
// listercommands.cpp.
#pragma once

#include "platform/ui/formhandle.h"
#include "viewer/htmltotext.h"
#include "viewer/listercore.h"
#include "viewer/listerfiles.h"
#include "viewer/ui/listerfonts.h"

#include <QImage>
#include <QMainWindow>
#include <QMenu>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QAction;
class QLabel;
class ListerMediaWindow;
class ListerPane;
struct ListerNeedle;

// The search text and options all viewers of a run share.
struct ListerSearchState {
    std::string text;
    bool wholeWords = false;
    bool caseSensitive = false;
    int running = 0; // searches running now, in any viewer
};
extern ListerSearchState ListerSearchShared;
// The wrap switch all viewers of a run share: read from [Lister] Wrap by the
// first viewer, changed by W in any.
extern std::optional<bool> ListerSharedWrap;

// What the quick-view viewer asks of the window it lies in, filled by that
// window; while a hook is empty the viewer does without:
// - N and P move the caret of the list the quick view follows one row down
//   or up (`down`), so the view follows; without the hook they walk the
//   viewer's own list.
// - The space summary of a folder (program form, ending in "\"): the lines
//   that follow its name; false when it cannot be summed ("?" is shown).
struct ListerQuickViewHooks {
    std::function<void(HWND viewer, bool down)> step;
    std::function<bool(const std::string &folder, std::string &lines)> folderSummary;
};
extern ListerQuickViewHooks ListerQuickView;

constexpr unsigned UM_LISTERJOBDONE = WM_USER + 10;
constexpr unsigned UM_LISTERDIRSUMMARY = WM_USER + 211;
constexpr unsigned WM_LISTERVSCROLL = 0x0115;

class TLister : public QMainWindow, public FormHandle {
    Q_OBJECT
  public:
    // `parentWindow` 0 makes a top-level viewer, else a child of that window.
    TLister(HWND owner, HWND parentWindow, ListerFileList files);
    ~TLister() override;

    // Prepares the fonts and the end table and loads the first name; a
    // top-level viewer is shown. False when nothing could be loaded (the
    // viewer then closes itself).
    bool FormShow();

    // The next or previous name of the list (wrapping around).
    void FileNextFileClick();
    void FilePreviousClick();
    // Another list for an existing viewer (the quick-view panel).
    void LoadFiles(const ListerFileList &files);
    // Deletes the temporary copies and frees the list.
    void UnloadFiles();

    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

    // What the window shows, for the tests and the quick-view panel.
    ListerMode Mode() const { return core_.mode; }
    ListerFontKind FontKind() const { return fontKind_; }
    const ListerCore &Core() const { return core_; }
    std::string CurrentName() const;
    int64_t TopPos() const { return topPos_; }
    int64_t MaxTopPos() const { return maxTopPos_; }
    bool FileOk() const { return fileOk_; }
    int LineWidth() const { return core_.lineWidth; }
    // Scroll-bar thumb (0..1000) and line steps, as the scroll bar does.
    void ThumbPosition(int thumb);
    void ScrollLines(int count);
    // The rows drawn at the top position now, as text.
    QStringList VisibleRows();
    // The file position under a point of the client area (row, x in
    // pixels); -1 beyond a row's end unless `forSelection`.
    int64_t HitTestPosition(int row, int x, bool forSelection);
    int64_t SelStart() const { return selStart_; }
    int64_t SelEnd() const { return selEnd_; }
    int64_t HighlightPos() const { return highlightPos_; }
    bool Wrap() const { return wrap_; }
    bool Searching() const { return searching_; }
    // Media in mode 4: whether a media window plays the file, its length
    // ("m:ss", empty while unknown) and the position text it shows.
    bool MediaShown() const;
    bool MediaPlaying() const;
    const std::string &MediaLengthText() const { return mediaLengthText_; }
    QString MediaPositionText() const;
    // The outside image viewer shows the current picture, and its name.
    bool InOutsideViewer() const { return inOutsideViewer_; }
    const std::string &ImageViewerName() const { return imageViewerName_; }
    // The picture shown in mode 4 (null outside it) and the size it is drawn at.
    const QImage &Picture() const { return picture_; }
    QSize PictureShownSize() const;
    // The menu's action for a command name ("OptionsHex", "EditFind", ...).
    QAction *MenuAction(const QString &name) const;

    // The commands of the menu and keys.
    void SetMode(ListerMode mode);
    void SetFontKind(ListerFontKind kind);
    void WraponoffClick();
    void EditFindClick(bool backwardsBox = false);
    void EditFindnextClick(bool backwards = false);
    void EditCopyastextClick();
    void Selectall1Click();
    void Saveas1Click();
    void MenuPercentClick();
    void Reread();
    void OptionsSavepositionClick();
    // The settings dialog; on OK the current file is shown again as the
    // new settings say.
    void OptionsConfigureClick();
    void FileOpenClick();
    // Fit the picture to the window, or show it at its size (mode 4 only).
    void ShrinkBitmapiftoolarge1Click();
    // The links and anchors of the page shown in HTML mode.
    const HtmlLinks &Links() const { return links_; }
    // Follows a link of the page as a click on it does: an anchor of this
    // page scrolls, a local page opens in this viewer behind the current
    // entry of the list, an http, https or ftp address or a mailto goes to
    // the desktop's opener; any other address is only offered for copying.
    void FollowLink(const std::string &target);
    // Scrolls to the named anchor of the page; false when there is none.
    bool GoToAnchor(const std::string &name);
    // Copies the target of the link at `pos` to the clipboard.
    void CopyURL1Click(int64_t pos);
    // Handles a key as the viewer's key table says; false for keys it leaves alone.
    bool HandleKey(QKeyEvent *event);
    // Ctrl+P: prints the file, or its selection, through the print dialog.
    void Print1Click();

  protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    friend class ListerPane;
    bool ListerLoad(bool advance);
    void AllocateLineTable();
    bool OpenCurrent();
    void ShowPlaceholder();
    bool ConvertHtml();
    void ApplyFont();
    void OnSize();
    void Paint(class QPainter &p);
    void MouseDown(QMouseEvent *e);
    void MouseMove(const QPoint &at);
    void MouseUp(const QPoint &at);
    void MouseHover(const QPoint &at);
    int LinkUnder(const QPoint &at);
    void ContextMenu(const QPoint &at, const QPoint &global);
    QString ToolTipAt(const QPoint &at);
    void DoubleClick(const QPoint &at);
    int RowPixels(std::string_view bytes, size_t count) const;
    void UpdatePercent(int64_t endOfLastRow);
    void SetCaption();
    void DropTempCopies();
    int VisibleRowCount() const;
    int RowsPerPage() const;
    QString RowText(std::string_view bytes) const;
    QString HexRowText(const std::string &bytes, int64_t pos) const;
    bool Marked(int64_t pos) const;
    void PaintHexRow(QPainter &p, const ListerCore::Row &row, int y, int origin);
    QAbstractScrollArea *Area() const;
    bool LoadPicture();
    bool IsMediaFile() const;
    bool StartMedia();
    void PlaceMedia();
    void CloseMedia();
    void MediaFailed();
    bool ShowInOutsideViewer(std::string_view head);
    void ShowDirectorySummary();
    void PaintPicture(QPainter &p);
    void SetPictureRanges();
    void BuildMenu();
    void UpdateMarks();
    void ApplyWidth();
    void ApplyModeChange();
    bool ReattachFile();
    void ListerSearch();
    void ShowAfterSearch(int64_t hit);
    void ShowTopPos();
    int64_t RowStartOf(int64_t pos);
    void ResetSearchState();
    int64_t BottomPos();

    ListerCore core_;
    ListerFileList files_;
    HWND owner_ = 0;
    bool isChild_ = false;
    size_t current_ = 0; // index of the name shown
    size_t cursor_ = 0;  // index of the name to load next
    bool firstLoad_ = true;
    bool fileOk_ = false;
    bool autoMode_ = false, autoFont_ = false;
    bool wrap_ = true;
    ListerMode savedMode_ = ListerMode(0);
    ListerFontKind fontKind_ = FontAnsi;
    ListerFont font_;
    int tabWidth_ = 8;
    int64_t topPos_ = 0, maxTopPos_ = 0;
    int64_t selStart_ = 0, selEnd_ = 0;
    int hScrollPos_ = 0;
    int percentShown_ = -1;
    bool settingBars_ = false;
    bool selecting_ = false;
    int64_t selAnchor_ = 0;
    qint64 lastDoubleClick_ = 0;
    QPoint lastMouse_;
    class QTimer *autoScroll_ = nullptr;
    std::string fileName_;
    std::string fullName_;
    std::string lastFailedName_;
    ListerPane *pane_ = nullptr;
    QLabel *percent_ = nullptr;
    bool detectedSwap_ = false;
    // Search: the last hit (or where the next forward search starts after),
    // the hit drawn inverted and its length (-1000: none).
    bool hexSearch_ = false, backwards_ = false, searching_ = false, stopSearch_ = false;
    bool saving_ = false, stopSave_ = false; // a save as runs; Esc stops it
    int64_t foundPos_ = -1, highlightPos_ = -1000, highlightLen_ = 0;
    QMenu *optionsMenu_ = nullptr;
    QImage picture_;
    bool pictureWanted_ = false; // the next load tries the picture first
    HtmlLinks links_;
    ListerMediaWindow *mediaWindow_ = nullptr;
    std::string mediaLengthText_;
    bool mediaOff_ = false; // the next load plays no media
    bool inOutsideViewer_ = false;
    std::string imageViewerName_;
    bool converting_ = false, stopConvert_ = false; // an HTML page is converted; Esc stops it
    QPoint pressAt_;                                // where the left button went down
    bool moved_ = false;                            // the mouse moved while the button was down
};

// Opens a top-level viewer on the files; its handle, 0 when none was made.
HWND OpenLister(HWND owner, const ListerFileList &files);
// A viewer for the quick-view panel inside `parentWindow`, not shown; 0
// when none could be made. An empty name makes an empty viewer.
HWND CreateQuickViewLister(HWND parentWindow, const std::string &directory,
                           const std::string &name);
// Shows another file in an existing viewer.
void ListerLoadFile(const ListerFileList &files, HWND viewer);
// Deletes the viewer's temporary copies and empties it.
void ListerUnloadFile(HWND viewer);
// Name of the outside image viewer ("" while none is used).
void GetImageViewerName(std::string &name, HWND viewer);
// The viewer window behind a handle, or nullptr.
TLister *ListerOfHandle(HWND viewer);

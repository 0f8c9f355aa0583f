// The viewer window (Lister): a top-level window on one or more files, or a
// child window without a frame for the quick-view panel. It draws the rows
// the viewer engine (viewer/listercore.h) lays out, walks the file list with
// N and P, and deletes temporary copies it was given when it closes,
// telling the window that opened it with UM_JOBDONE.
#pragma once

#include "platform/ui/formhandle.h"
#include "viewer/listercore.h"
#include "viewer/listerfiles.h"
#include "viewer/ui/listerfonts.h"

#include <QMainWindow>

class QAbstractScrollArea;
class QLabel;
class ListerPane;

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
    // Ctrl+P: prints the file, or its selection, through the print dialog.
    void Print1Click();

  protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    friend class ListerPane;
    bool ListerLoad(bool advance);
    bool OpenCurrent();
    void ShowPlaceholder();
    bool ConvertHtml();
    void ApplyFont();
    void OnSize();
    void Paint(class QPainter &p);
    void MouseDown(QMouseEvent *e);
    void MouseMove(const QPoint &at);
    void MouseUp();
    void DoubleClick(const QPoint &at);
    int RowPixels(std::string_view bytes, size_t count) const;
    void UpdatePercent(int64_t endOfLastRow);
    void SetCaption();
    void DropTempCopies();
    int VisibleRowCount() const;
    int RowsPerPage() const;
    QString RowText(std::string_view bytes) const;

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

// The viewer window (see lister.h).
#include "viewer/ui/lister.h"

#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/fsposix.h"
#include "platform/ui/formhandle.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/viewerapi.h"
#include "viewer/viewersettings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <optional>

// Empty until the first window is built, whose constructor fills it from the settings. Windows
// built later start with the value held here and do not read the setting again.
std::optional<bool> ListerSharedWrap;
// folderSummary may be unset; ShowDirectorySummary tests it before the call and shows "?" without
// it.
ListerQuickViewHooks ListerQuickView;

namespace {

// Rounds to the nearest whole number, halves away from zero, so 2 / 3 gives 1. A zero divisor
// gives 0, which spares callers a test for an empty file.
int64_t RoundDiv(int64_t a, int64_t b) {
    return b == 0 ? 0 : int64_t(std::llround(double(a) / double(b)));
}

} // namespace

// The client area: draws through the viewer and turns the scroll bars'
// steps into row steps.
class ListerPane : public QAbstractScrollArea {
  public:
    explicit ListerPane(TLister *lister) : QAbstractScrollArea(lister), lister_(lister) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewport()->setAutoFillBackground(false);
        viewport()->setMouseTracking(true); // the cursor shows where links are
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(viewport());
        lister_->Paint(p);
    }
    void resizeEvent(QResizeEvent *) override { lister_->OnSize(); }
    void wheelEvent(QWheelEvent *e) override {
        // A usual wheel notch is 120 units, and 120 / 40 = 3. Turning the wheel away from the user
        // gives a positive delta, while ScrollLines counts downwards, hence the minus sign below.
        const int steps = e->angleDelta().y() / 40; // three rows a notch
        if (steps != 0)
            lister_->ScrollLines(-steps);
        e->accept();
    }
    // Left empty because the handlers that TLister connects to the bars move the view and ask for
    // the repaint themselves.
    void scrollContentsBy(int, int) override {}
    void mousePressEvent(QMouseEvent *e) override { lister_->MouseDown(e); }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (e->buttons() & Qt::LeftButton)
            lister_->MouseMove(e->position().toPoint());
        else
            lister_->MouseHover(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            lister_->MouseUp(e->position().toPoint());
    }
    void contextMenuEvent(QContextMenuEvent *e) override {
        lister_->ContextMenu(e->pos(), e->globalPos());
    }
    bool viewportEvent(QEvent *e) override {
        if (e->type() == QEvent::ToolTip) {
            // A link's target shows while the mouse rests on it.
            auto *help = static_cast<QHelpEvent *>(e);
            const QString tip = lister_->ToolTipAt(help->pos());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos() + QPoint(16, 16), tip, viewport());
            return true;
        }
        return QAbstractScrollArea::viewportEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            lister_->DoubleClick(e->position().toPoint());
    }
    // The viewer sees every key first, as its key table wants.
    void keyPressEvent(QKeyEvent *e) override {
        if (!lister_->HandleKey(e))
            QAbstractScrollArea::keyPressEvent(e);
    }
    // Returning false tells Qt that the focus did not move, so Tab arrives in keyPressEvent like
    // other keys.
    bool focusNextPrevChild(bool) override { return false; }

  private:
    TLister *lister_;
};

// A parentWindow other than 0 makes the viewer a child inside that widget: no menu, no percent
// label and no saved position. The owner is kept apart from the parent, as it is the window that
// gets UM_LISTERJOBDONE when temporary copies are gone.
TLister::TLister(HWND owner, HWND parentWindow, ListerFileList files)
    : QMainWindow(parentWindow != 0 ? WidgetOfHandle(parentWindow) : nullptr,
                  parentWindow != 0 ? Qt::Widget : Qt::Window),
      FormHandle(this), files_(std::move(files)), owner_(owner), isChild_(parentWindow != 0) {
    // The window frees itself once it is closed. Outside callers therefore hold a handle and look
    // the object up again through ListerOfHandle instead of keeping a pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    pane_ = new ListerPane(this);
    setCentralWidget(pane_);
    if (isChild_) {
        setWindowFlags(Qt::Widget); // a main window is made a window of its own
        menuBar()->hide();
        setGeometry(0, 0, 1, 1);
    } else {
        percent_ = new QLabel(this);
        percent_->setContentsMargins(4, 0, 8, 0);
        menuBar()->setCornerWidget(percent_, Qt::TopRightCorner);
        menuBar()->setNativeMenuBar(false);
        BuildMenu();
        menuBar()->show();
    }
    QScrollBar *v = pane_->verticalScrollBar();
    v->setTracking(false); // the thumb moves the view when it is released
    // Steps move the view by rows; the thumb follows where the view went
    // (which need not be where the step would put it in a large file).
    connect(v, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (core_.mode == ModePicture)
            return; // pixels: the bar's own steps
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            ScrollLines(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            ScrollLines(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            ScrollLines(RowsPerPage());
            break;
        case QAbstractSlider::SliderPageStepSub:
            ScrollLines(-RowsPerPage());
            break;
        default:
            return;
        }
        // Puts the slider back on the value ScrollLines chose, which cancels the step Qt was about
        // to apply. settingBars_ is set so that a change of value made by the viewer is not taken
        // for a drag and sent to ThumbPosition.
        settingBars_ = true;
        pane_->verticalScrollBar()->setSliderPosition(pane_->verticalScrollBar()->value());
        settingBars_ = false;
    });
    connect(v, &QAbstractSlider::valueChanged, this, [this](int value) {
        if (!settingBars_)
            ThumbPosition(value);
    });
    autoScroll_ = new QTimer(this);
    autoScroll_->setInterval(50);
    connect(autoScroll_, &QTimer::timeout, this, [this] {
        // Selecting on while the mouse is held above or below the text.
        const int h = pane_->viewport()->height();
        // Three things end the repeat: the selection is over, the left button is up, or the mouse
        // is back at a height within the text. Otherwise the last point is played again, and
        // MouseMove scrolls two more rows and extends the selection.
        if (!selecting_ || !(QApplication::mouseButtons() & Qt::LeftButton) ||
            (lastMouse_.y() >= 0 && lastMouse_.y() < h))
            autoScroll_->stop();
        else
            MouseMove(lastMouse_);
    });
    connect(pane_->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int value) {
        if (settingBars_)
            return;
        if (core_.mode == ModePicture) {
            pane_->viewport()->update();
            return;
        }
        hScrollPos_ = value;
        pane_->viewport()->update();
    });

    if (!ListerSharedWrap)
        ListerSharedWrap = ListerWrap.Read();
    wrap_ = *ListerSharedWrap;
    core_.wordWrap = ListerWordWrap.Read();
    tabWidth_ = ListerTabWidth.Read();
    if (!isChild_) {
        // The saved normal position.
        resize(720, 520);
        const int x = ListerX.Read(), y = ListerY.Read(), dx = ListerDx.Read(),
                  dy = ListerDy.Read();
        QRect r = geometry();
        if (x != kListerNoPosition)
            r.moveLeft(x);
        if (y != kListerNoPosition)
            r.moveTop(y);
        // The right and bottom edges are worked out from the left and top ones, so the rectangle
        // has to be moved to its saved place before its size is set.
        if (dx != kListerNoPosition)
            r.setRight(r.left() + dx);
        if (dy != kListerNoPosition)
            r.setBottom(r.top() + dy);
        // Without a saved place the window manager places the window, so its
        // title bar never lands above the screen's top edge.
        if (x != kListerNoPosition || y != kListerNoPosition)
            setGeometry(r);
        else
            resize(r.size());
    }
}

TLister::~TLister() = default;

QAbstractScrollArea *TLister::Area() const {
    return pane_;
}

std::string TLister::CurrentName() const {
    return fullName_;
}

// At least 1, so that a page step moves the view even when the window is lower than one row.
// VisibleRowCount does the same division but can return 0.
int TLister::RowsPerPage() const {
    return std::max(1, pane_->viewport()->height() / std::max(1, font_.lineHeight));
}

int TLister::VisibleRowCount() const {
    return pane_->viewport()->height() / std::max(1, font_.lineHeight);
}

// Sets the start mode and font, loads the first file and then shows the window, so a window of its
// own first appears with its content in place. False means that no file could be loaded; a child
// without names counts as success, since LoadFiles can fill it later.
bool TLister::FormShow() {
    topPos_ = 0;
    hScrollPos_ = 0;
    AllocateLineTable();

    // The low four bits choose the mode and the next four the font; a 0 in either part turns on
    // detection for that part. 0x32, for example, gives mode 2 (binary) and font 3 (variable),
    // both fixed.
    const int startup = ListerStartup.Read();
    const int modeNibble = startup & 0x0F, fontNibble = (startup >> 4) & 0x0F;
    autoMode_ = modeNibble == 0;
    autoFont_ = fontNibble == 0;
    core_.mode = modeNibble == 2 ? ModeBinary : modeNibble == 3 ? ModeHex : ModeText;
    fontKind_ = fontNibble == 2 ? FontAscii : fontNibble == 3 ? FontVariable : FontAnsi;
    // The hex view lines its columns up by character, so a start value of 0x33 falls back to
    // FontAnsi.
    if (core_.mode == ModeHex && fontKind_ == FontVariable)
        fontKind_ = FontAnsi;
    font_ = CreateListerFont(fontKind_);

    if (files_.names.empty()) {
        if (isChild_)
            return true; // an empty quick view waits for its first file
        QApplication::beep();
        fileOk_ = false;
        // The close is posted and comes back through HandleMessage, so the window is not closed
        // from inside its own FormShow.
        PostMessage(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return false;
    }
    fileOk_ = true;
    cursor_ = 0;
    if (!ListerLoad(true) || !fileOk_)
        return false;
    if (!isChild_) {
        if (ListerMaximized.Read() == 1)
            showMaximized();
        else
            show();
        pane_->setFocus();
    }
    return true;
}

// The end table covers a window as tall as the screen in the smallest font.
void TLister::AllocateLineTable() {
    int minHeight = INT_MAX;
    for (ListerFontKind k : {FontAscii, FontVariable, FontAnsi})
        minHeight = std::min(minHeight, CreateListerFont(k).lineHeight);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 1080;
    // The added 1 covers the part of a row the division drops: 1080 pixels at 16 a row give 67 + 1
    // = 68. The smallest line height of the three fonts is used so that a later change of font
    // needs no larger table.
    core_.AllocateEndTable(screenHeight / std::max(1, minHeight) + 1);
}

// Works in a fixed order: open, try picture, try media, detect the text mode, convert HTML, then
// lay out rows and bars. A picture or media file returns early and skips the row layout. False
// means that the list is empty or the file could not be opened.
bool TLister::ListerLoad(bool advance) {
    if (files_.names.empty())
        return false;
    selStart_ = selEnd_ = 0;
    // cursor_ is the entry to take next and current_ the one shown. With three names and cursor_
    // at 2, current_ becomes 2 and cursor_ wraps to 0. Without advance the current entry is loaded
    // again.
    if (advance) {
        current_ = cursor_ % files_.names.size();
        cursor_ = (current_ + 1) % files_.names.size();
    }
    fileName_ = files_.names[current_];
    fullName_ = files_.FullName(current_);
    fileOk_ = true;
    if (core_.mode == ModeHtml || core_.mode == ModePicture)
        core_.mode = ModeText; // detected anew for each file
    ResetSearchState();
    picture_ = QImage();
    links_.Clear();
    mediaLengthText_.clear();
    inOutsideViewer_ = false;
    if (!OpenCurrent()) {
        CloseMedia();
        return false;
    }
    detectedSwap_ = false;
    const bool pictures = core_.FileSize() > 0 && (ListerBmpStartup.Read() || pictureWanted_);
    const bool media =
        core_.FileSize() > 0 && !mediaOff_ && (ListerMultimedia.Read() || pictureWanted_);
    // Pictures are tried before media. CloseMedia runs on each path where no media starts, so a
    // player left from the file before does not go on behind the new one.
    if (pictures && LoadPicture())
        CloseMedia();
    else if (!(media && IsMediaFile() && StartMedia()))
        CloseMedia();
    if (!picture_.isNull() || MediaShown()) {
        // A picture Qt's image readers open is shown as one, sound and
        // video play in the media window.
        core_.mode = ModePicture;
        topPos_ = 0;
        UpdateMarks();
        SetCaption();
        SetPictureRanges();
        pane_->viewport()->update();
        firstLoad_ = false;
        return true;
    }
    if (pictures)
        ShowInOutsideViewer(core_.Window().substr(0, 512));

    if (autoMode_) {
        const ListerDetection d = DetectListerMode(core_.Window(), fileName_);
        switch (d.mode) {
        case ModeUnicode:
            core_.mode = ModeUnicode;
            core_.byteSwapped = detectedSwap_ = d.byteSwapped;
            // OpenCurrent read the first block with byteSwapped false, so that block is read again
            // now that the flag is set.
            if (d.byteSwapped)
                core_.ReadBlock(0);
            break;
        case ModeUtf8:
            core_.mode = ModeUtf8;
            break;
        case ModeBinary:
            // A binary finding replaces only plain text; another mode that is already set stays.
            if (core_.mode == ModeText)
                core_.mode = ModeBinary;
            break;
        default:
            if (core_.mode != ModeHtml)
                core_.mode = ModeText;
            break;
        }
    }
    // The test needs the window of the original page. After ConvertHtml succeeds, core_ is
    // attached to the converted text, and positions and FileSize refer to that text from then on.
    if (ListerHtmlAsText.Read() && LooksLikeHtml(core_.Window(), fileName_) && ConvertHtml())
        core_.mode = ModeHtml;
    if (core_.mode != ModeUnicode)
        core_.byteSwapped = false;
    ApplyWidth();
    // The font is detected in text mode alone; the other modes get FontAnsi.
    if (autoFont_)
        fontKind_ = core_.mode == ModeText ? DetectListerFont(core_.Window(), fontKind_) : FontAnsi;
    core_.BuildEndTable();
    // Takes the mark and drops it, because the end table was built just now. Left set, it would
    // make the first paint queue the same work again.
    core_.TakeSizeChanged();
    ApplyFont();
    UpdateMarks();
    SetCaption();
    OnSize();
    firstLoad_ = false;
    return true;
}

// The row width of the mode: [Lister] textwidth for text (256 without wrap;
// at most 256 in the Unicode and UTF-8 modes), binwidth for fixed rows, 16
// for hex.
void TLister::ApplyWidth() {
    switch (core_.mode) {
    case ModeBinary:
        core_.lineWidth = ListerBinWidth.Read();
        break;
    case ModeHex:
        core_.lineWidth = 16;
        break;
    default:
        core_.lineWidth = wrap_ ? ListerTextWidth.Read() : 256;
        if (core_.mode == ModeUnicode || core_.mode == ModeUtf8)
            core_.lineWidth = std::min(core_.lineWidth, 256);
        break;
    }
}

// Opens the current name and reads its first block; false (with the
// placeholder shown) when it cannot be opened.
bool TLister::OpenCurrent() {
    int err = 0;
    std::unique_ptr<ListerSource> source = OpenListerFile(fullName_, err);
    if (!source) {
        // ShowPlaceholder switches to text, so the mode in use before is kept for LoadFiles to
        // restore. Only the first of several failures in a row is recorded; a later one would
        // store the placeholder's mode.
        if (savedMode_ == 0)
            savedMode_ = core_.mode;
        const bool first = firstLoad_;
        firstLoad_ = false;
        if (!isChild_) {
            ShowPlaceholder();
            // While the message box is open, events still reach the window. With fileOk_ false,
            // Paint draws just the background, and scrolling and mouse presses do nothing until
            // the box is closed.
            fileOk_ = false;
            MessageBox(first ? owner_ : Handle(), ShownPath(fullName_),
                       TextById(texts::kFileNotFound), MB_OK | MB_ICONEXCLAMATION);
            if (first) {
                PostMessage(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
                return false;
            }
            fileOk_ = true;
        } else if (fullName_ != lastFailedName_) {
            ShowPlaceholder();
            lastFailedName_ = fullName_;
            // Mostly a folder: its summary comes in its place.
            PostMessage(Handle(), UM_LISTERDIRSUMMARY, 0, 0);
            if (fontKind_ == FontAscii)
                fontKind_ = FontAnsi;
        }
        ApplyFont();
        SetCaption();
        OnSize();
        pane_->viewport()->update();
        return false;
    }
    lastFailedName_.clear();
    core_.byteSwapped = false;
    core_.Attach(std::move(source));
    // A read error is reported, but the file counts as opened and the result stays true. fileOk_
    // is false only for as long as the box is shown.
    if (core_.ReadBlock(0) == ListerRead::ReadError) {
        fileOk_ = false;
        MessageBox(Handle(), fullName_, TextById(texts::kDiskReadError),
                   MB_OK | MB_ICONEXCLAMATION);
        fileOk_ = true;
    }
    return true;
}

// Shows the text the HTML conversion makes of the current file, with its
// links. The text lives in a file of the private temporary folder that is
// unlinked as soon as it is made: the viewer reads it through its
// descriptor, and no run, however it ends, leaves it behind. A long page
// converts with the window alive; Esc stops it with the text made so far.
// False (the file stays as it was shown) when the page cannot be read or no
// temporary file can be made.
bool TLister::ConvertHtml() {
    int err = 0;
    std::unique_ptr<ListerSource> page = OpenListerFile(fullName_, err);
    if (!page)
        return false;
    std::string path;
    const int fd = CreateListerTempFile("HTM", path);
    if (fd < 0)
        return false;
    std::unique_ptr<ListerSource> text = ListerSourceOfFd(fd);
    FsRemoveFile(path);
    const bool braces = ListerLinkBraces.Read();
    // The stop callback runs the event loop, so clicks, a new file or a close can arrive in the
    // middle of HtmlToText. converting_ makes MouseDown ignore them and LoadFiles and closeEvent
    // set stopConvert_ and try again later. Without it they could replace the file or free the
    // window under the running conversion.
    converting_ = true;
    stopConvert_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto stop = [this] {
        QApplication::processEvents();
        return stopConvert_;
    };
    int64_t size = HtmlToText(*page, fd, 0, braces, links_, stop);
    if (size == -1 || size == -2) {
        // No body: once more from the end of the head, or from the start.
        FsTruncateFd(fd, 0);
        FsSeek(fd, 0, FsSeekFrom::Start, err);
        size = HtmlToText(*page, fd, size == -1 ? 2 : 1, braces, links_, stop);
    }
    QApplication::restoreOverrideCursor();
    converting_ = false;
    // core_ still holds the original page here, since Attach comes only after success. The links
    // have to go, as their positions belong to a text that is being dropped.
    if (size < 0) {
        links_.Clear();
        return false;
    }
    core_.Attach(std::move(text));
    core_.ReadBlock(0);
    return true;
}

// The space summary of the current name in place of the file: the folder's
// name, an empty row and the summary's lines; "?" for a name that is no
// folder or cannot be summed. The name "..\" stands for the folder itself,
// ".\." for nothing.
void TLister::ShowDirectorySummary() {
    // Only while the name that could not be opened is still the one shown.
    if (!fileOk_ || files_.names.empty() || fullName_ != lastFailedName_)
        return;
    std::string name = fileName_;
    if (name == ".\\.")
        return;
    // For "..\" the folder of the list is used and gets a closing backslash if it has none,
    // because the test below accepts only names that end in one.
    std::string full = name == "..\\" ? files_.directory : fullName_;
    if (!full.empty() && full.back() != '\\' && name == "..\\")
        full += '\\';
    std::string text = "?";
    std::string linux, lines;
    FsStat st;
    // The conditions run from left to right: the hook is asked only when the path converts,
    // exists, is a folder and the hook is set. If one fails, text keeps its "?".
    if (!full.empty() && full.back() == '\\' && FsToLinux(full, linux) &&
        FsStatPath(linux, st) == 0 && st.isDir && ListerQuickView.folderSummary &&
        ListerQuickView.folderSummary(full, lines)) {
        std::string shown = ShownPath(full);
        text = shown + "\r\r" + lines;
    }
    // The text is cut to the viewer's window capacity before ShowText gets it.
    if (text.size() > size_t(kListerCapacity))
        text.resize(size_t(kListerCapacity));
    core_.mode = ModeText;
    core_.ShowText(text);
    core_.BuildEndTable();
    topPos_ = 0;
    UpdateMarks();
    OnSize();
    pane_->viewport()->update();
}

void TLister::ShowPlaceholder() {
    core_.mode = ModeText;
    core_.ShowText("...");
    core_.BuildEndTable();
    topPos_ = 0;
}

// Row height and character width decide the ranges of the bars, so a change of font has to go
// through OnSize as well.
void TLister::ApplyFont() {
    font_ = CreateListerFont(fontKind_);
    pane_->setFont(font_.font);
    OnSize();
    pane_->viewport()->update();
}

void TLister::SetCaption() {
    QString caption = "Lister - [" + QString::fromStdString(ShownPath(fullName_)) + "]";
    if (!mediaLengthText_.empty())
        caption += " - " + QString::fromStdString(mediaLengthText_);
    setWindowTitle(caption);
}

// Works out the last top position and both bar ranges again from the window, the font and the row
// width. It has to run after a change to any of these, and after the file's size changes. Pictures
// use pixel ranges and leave early.
void TLister::OnSize() {
    if (core_.mode == ModePicture) {
        SetPictureRanges();
        PlaceMedia();
        return;
    }
    const int lineHeight = std::max(1, font_.lineHeight);
    maxTopPos_ = core_.MaxTopPosFor(pane_->viewport()->height() / lineHeight);
    settingBars_ = true;
    QScrollBar *v = pane_->verticalScrollBar();
    // The bar runs from 0 to 1000 whatever the file's size, because a 64-bit position need not fit
    // into a bar's int. Position 500 of a last top of 2000 is shown as 250. A range of 0 means the
    // file fits into the window.
    v->setRange(0, maxTopPos_ != 0 ? 1000 : 0);
    v->setSingleStep(1);
    // This sets the length of the thumb; page actions on text are carried out by ScrollLines. 30
    // rows give 300.
    v->setPageStep(std::max(1, 1000 * RowsPerPage() / 100));
    const int widthChars =
        core_.mode == ModeHex ? (fontKind_ == FontVariable ? 106 : 76) : core_.lineWidth;
    // Counted in characters, with 2 to spare past the row's end: 80 characters in a view of 400
    // pixels at 8 each give 80 - 50 + 2 = 32.
    const int hMax =
        font_.charWidth == 0
            ? 0
            : std::max(0, widthChars - pane_->viewport()->width() / font_.charWidth + 2);
    QScrollBar *h = pane_->horizontalScrollBar();
    h->setRange(0, hMax);
    h->setPageStep(20);
    const int newH = std::min(hScrollPos_, hMax);
    const bool hChanged = newH != hScrollPos_;
    hScrollPos_ = newH;
    h->setValue(hScrollPos_);
    v->setValue(maxTopPos_ != 0 ? int(RoundDiv(topPos_ * 1000, maxTopPos_)) : 0);
    settingBars_ = false;
    // The top can lie past the last page after the window grew or the file shrank. The move waits
    // for the event loop, so ThumbPosition does not run in the middle of the resizing.
    if (topPos_ > maxTopPos_)
        QTimer::singleShot(0, this, [this] { ThumbPosition(1000); });
    if (hChanged)
        pane_->viewport()->update();
}

// Turns a thumb place of 0 to 1000 into a file position. settingBars_ is set around the final
// setValue because this method is itself called by the valueChanged handler.
void TLister::ThumbPosition(int thumb) {
    if (!fileOk_)
        return;
    if (core_.mode == ModePicture) {
        pane_->viewport()->update(); // the bars move the picture by pixels
        return;
    }
    thumb = std::clamp(thumb, 0, 1000);
    // The end of the bar maps to the last page exactly. Other places are taken in proportion and
    // handed to PrevLineStart, so the view begins at the start of a row: 250 with a last top of
    // 2000 gives offset 500.
    const int64_t top = thumb == 1000 ? maxTopPos_ : core_.PrevLineStart(thumb * maxTopPos_ / 1000);
    if (top != topPos_) {
        topPos_ = top;
        foundPos_ = topPos_ - 1; // Find next goes on from the top of the view
        pane_->viewport()->update();
    }
    settingBars_ = true;
    pane_->verticalScrollBar()->setValue(thumb);
    settingBars_ = false;
}

// Positive counts go down and negative ones up. The view stays between 0 and maxTopPos_, so a
// count that is too large just stops at the end.
void TLister::ScrollLines(int count) {
    if (!fileOk_)
        return;
    if (core_.mode == ModePicture) {
        QScrollBar *v = pane_->verticalScrollBar();
        // settingBars_ is left alone here on purpose: the valueChanged handler has to run, as it
        // repaints the picture. One row counts as 20 pixels.
        v->setValue(v->value() + count * 20);
        return;
    }
    for (; count > 0 && topPos_ < maxTopPos_; --count) {
        const int64_t next = std::min(core_.NextLineStart(topPos_), maxTopPos_);
        // No progress ends the loop, so a failed read cannot leave the view stepping on the spot.
        if (next <= topPos_)
            break;
        topPos_ = next;
    }
    for (; count < 0 && topPos_ > 0; ++count) {
        const int64_t prev = core_.PrevLineStart(topPos_);
        if (prev >= topPos_)
            break;
        topPos_ = prev;
    }
    foundPos_ = topPos_ - 1; // Find next goes on from the top of the view
    settingBars_ = true;
    pane_->verticalScrollBar()->setValue(maxTopPos_ != 0 ? int(RoundDiv(topPos_ * 1000, maxTopPos_))
                                                         : 0);
    settingBars_ = false;
    pane_->viewport()->update();
}

QString TLister::RowText(std::string_view bytes) const {
    switch (core_.mode) {
    case ModeUtf8:
    case ModeHtml: // the converted text is UTF-8
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    case ModeUnicode:
        // Two bytes make one unit, and an odd last byte is left out: 7 bytes give 3 units.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data()),
                                  qsizetype(bytes.size() / 2));
    default:
        return QString::fromStdString(BytesToUtf8(bytes, font_.Table(), core_.mode != ModeBinary));
    }
}

QString TLister::HexRowText(const std::string &bytes, int64_t pos) const {
    // Offsets and digits are ASCII; the character column goes through the
    // font's table, one character a byte.
    return QString::fromStdString(
        BytesToUtf8(HexRow(bytes, pos, core_.HexDigits()), font_.Table(), false));
}

QStringList TLister::VisibleRows() {
    QStringList out;
    for (const ListerCore::Row &row : core_.RowsFrom(topPos_, std::max(1, VisibleRowCount())))
        out << (core_.mode == ModeHex ? HexRowText(row.bytes, row.pos) : RowText(row.bytes));
    return out;
}

// Drawn inverted: the selection and the last search hit.
bool TLister::Marked(int64_t pos) const {
    // Both ranges leave out their end, so an empty selection or a hit of length 0 marks nothing.
    return (pos >= selStart_ && pos < selEnd_) ||
           (pos >= highlightPos_ && pos < highlightPos_ + highlightLen_);
}

// The whole row is drawn plain first. Each marked byte is then drawn again inverted in two places,
// its two digits and its character. The x of a cell is measured from the text before it, so it
// matches the row underneath.
void TLister::PaintHexRow(QPainter &p, const ListerCore::Row &row, int y, int origin) {
    const QPalette &pal = pane_->palette();
    const QFontMetrics m(font_.font);
    const QString line = HexRowText(row.bytes, row.pos);
    p.setPen(pal.color(QPalette::Text));
    p.drawText(origin, y + m.ascent(), line);
    const int digits = core_.HexDigits();
    for (int i = 0; i < int(row.bytes.size()); ++i) {
        if (!Marked(row.pos + i))
            continue;
        for (auto [col, len] :
             {std::pair{HexDigitColumn(digits, i), 2}, std::pair{HexCharColumn(digits, i), 1}}) {
            const int x = origin + m.horizontalAdvance(line.left(col));
            const QString cell = line.mid(col, len);
            p.fillRect(QRect(x, y, m.horizontalAdvance(cell), font_.lineHeight),
                       pal.color(QPalette::Text));
            p.setPen(pal.color(QPalette::Base));
            p.drawText(x, y + m.ascent(), cell);
            p.setPen(pal.color(QPalette::Text));
        }
    }
}

void TLister::Paint(QPainter &p) {
    const QPalette &pal = pane_->palette();
    const QRect area = pane_->viewport()->rect();
    p.fillRect(area, pal.color(QPalette::Base));
    if (!fileOk_)
        return;
    if (core_.mode == ModePicture) {
        PaintPicture(p);
        return;
    }
    p.setFont(font_.font);
    const QFontMetrics m(font_.font);
    const int lineHeight = std::max(1, font_.lineHeight);
    const int rows = area.height() / lineHeight + 1;
    // At scroll position 0 the text starts one character in from the edge: with a width of 8,
    // position 0 gives 8 and position 3 gives -16. HitTestPosition uses the same formula, and the
    // two must agree or clicks land on the wrong byte.
    const int origin = -(font_.charWidth * (hScrollPos_ - 1));
    const int tabPixels = std::max(1, tabWidth_ * font_.charWidth);
    const bool tabs = core_.mode != ModeBinary && core_.mode != ModeHex;
    int64_t endOfLast = topPos_;
    int r = 0;
    for (const ListerCore::Row &row : core_.RowsFrom(topPos_, rows + 1)) {
        const int y = r * lineHeight;
        if (core_.mode == ModeHex) {
            PaintHexRow(p, row, y, origin);
            endOfLast = row.pos + int64_t(row.bytes.size());
            ++r;
            continue;
        }
        int x = origin;
        // Pieces of one colour kind: selected bytes and the search hit
        // inverted, links of a page in the link colour, the rest plain.
        size_t link = core_.mode == ModeHtml ? links_.FirstLinkAtOrAfter(row.pos) : 0;
        // Returns 1 for inverted, 2 for plain and 3 for a link; a mark wins over a link. link only
        // moves forward, so positions must be asked for in rising order, as the loop below does.
        auto kind = [&](int64_t pos) {
            if (Marked(pos))
                return 1;
            if (core_.mode != ModeHtml)
                return 2;
            while (link < links_.links.size() &&
                   links_.links[link].start + links_.links[link].length <= pos)
                ++link;
            return link < links_.links.size() && links_.links[link].start <= pos ? 3 : 2;
        };
        size_t i = 0;
        const std::string &b = row.bytes;
        while (i < b.size()) {
            if (tabs && b[i] == '\t') {
                // Tab stops are counted from origin, not from the window's edge, so they scroll
                // with the text. With stops of 64 pixels, a tab at offset 70 goes to 128, and so
                // does one exactly at 64.
                x = origin + ((x - origin) / tabPixels + 1) * tabPixels;
                ++i;
                continue;
            }
            const int pieceKind = kind(row.pos + int64_t(i));
            // The byte at i has pieceKind itself, so a piece holds at least one byte and the outer
            // loop moves on.
            size_t j = i;
            while (j < b.size() && !(tabs && b[j] == '\t') &&
                   kind(row.pos + int64_t(j)) == pieceKind)
                ++j;
            const QString text = RowText(std::string_view(b).substr(i, j - i));
            const int w = m.horizontalAdvance(text);
            if (pieceKind == 1) {
                p.fillRect(QRect(x, y, w, lineHeight), pal.color(QPalette::Text));
                p.setPen(pal.color(QPalette::Base));
            } else if (pieceKind == 3) {
                p.setPen(QColor(0, 0, 128));
            } else {
                p.setPen(pal.color(QPalette::Text));
            }
            p.drawText(x, y + m.ascent(), text);
            x += w;
            i = j;
        }
        endOfLast = row.pos + int64_t(row.bytes.size());
        ++r;
    }
    UpdatePercent(endOfLast);
    if (core_.TakeSizeChanged()) {
        // The file grew or shrank while shown: a new end, a new last page.
        QTimer::singleShot(0, this, [this] {
            core_.BuildEndTable();
            // Building the table may find the size changed again; the mark is cleared so the next
            // paint does not queue this once more without need.
            core_.TakeSizeChanged();
            OnSize();
            pane_->viewport()->update();
        });
    }
}

// Width in pixels of the first `count` bytes of a row, tab stops counted
// as painting places them.
int TLister::RowPixels(std::string_view bytes, size_t count) const {
    const QFontMetrics m(font_.font);
    const int tabPixels = std::max(1, tabWidth_ * font_.charWidth);
    const bool tabs = core_.mode != ModeBinary && core_.mode != ModeHex;
    int x = 0;
    size_t i = 0;
    // A count past the row's end measures the whole row.
    count = std::min(count, bytes.size());
    while (i < count) {
        if (tabs && bytes[i] == '\t') {
            x = (x / tabPixels + 1) * tabPixels;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < count && !(tabs && bytes[j] == '\t'))
            ++j;
        x += m.horizontalAdvance(RowText(bytes.substr(i, j - i)));
        i = j;
    }
    return x;
}

// Gives the file position for a row of the view and an x in pixels. With forSelection a point past
// the end of the row gives the row's end; without it the result is -1, so that empty space is not
// taken for a character.
int64_t TLister::HitTestPosition(int row, int x, bool forSelection) {
    int64_t start = topPos_;
    // Rows differ in length, so the start of a row is found by stepping from the top. When there
    // is no further row the last one counts.
    for (int r = 0; r < row; ++r) {
        const int64_t next = core_.NextLineStart(start);
        if (next <= start)
            break;
        start = next;
    }
    const auto rows = core_.RowsFrom(start, 1);
    const std::string bytes = rows.empty() ? std::string() : rows[0].bytes;
    const int len = int(bytes.size());
    const int origin = -(font_.charWidth * (hScrollPos_ - 1));
    if (core_.mode == ModeHex) {
        // The byte under the digits or the character column.
        const QFontMetrics m(font_.font);
        const QString line = HexRowText(bytes, start);
        int col = int(line.size());
        // Finds the first column whose right edge lies beyond x; if none does, col stays behind
        // the last column.
        for (int c = 0; c < int(line.size()); ++c)
            if (origin + m.horizontalAdvance(line.left(c + 1)) > x) {
                col = c;
                break;
            }
        const int digits = core_.HexDigits();
        int i;
        if (col >= HexCharColumn(digits, 0))
            i = col - HexCharColumn(digits, 0);
        else if (col >= HexDigitColumn(digits, 0))
            i = (col - HexDigitColumn(digits, 0)) / 3;
        else
            i = 0;
        if (i >= len && !forSelection)
            return -1;
        return start + std::clamp(i, 0, len);
    }
    // The character boundary nearest to x, counted from 1.
    int count = len + 1;
    int before = 0;
    for (int i = 1; i <= len; ++i) {
        const int width = RowPixels(bytes, size_t(i));
        if (origin + width > x) {
            // The middle of a character decides between the boundary before it and the one after
            // it. With origin 0 and 8 pixels a character, x = 10 lies in the second one (8 to 16,
            // middle 12) and gives count 2, position start + 1; x = 13 gives count 3, position
            // start + 2.
            count = x > origin + (before + width) / 2 ? i + 1 : i;
            break;
        }
        before = width;
    }
    if (!forSelection && count > len)
        return -1;
    return std::min(start + count - 1, std::max<int64_t>(core_.FileSize(), start + len));
}

void TLister::MouseDown(QMouseEvent *e) {
    if (converting_)
        return;
    if (searching_) {
        stopSearch_ = true; // a click stops a running search
        return;
    }
    pane_->setFocus();
    // A press within 200 ms of a double click is ignored, since it would clear the word just
    // selected.
    if (QDateTime::currentMSecsSinceEpoch() - lastDoubleClick_ < 200 ||
        e->button() != Qt::LeftButton || !fileOk_ || core_.mode == ModePicture)
        return;
    selecting_ = true;
    const QPoint at = e->position().toPoint();
    lastMouse_ = at;
    pressAt_ = at;
    moved_ = false;
    // The anchor stays fixed for the whole drag; MouseMove spans the selection between it and the
    // mouse in either direction.
    selAnchor_ = HitTestPosition(at.y() / std::max(1, font_.lineHeight), at.x(), true);
    selStart_ = selEnd_ = selAnchor_;
    pane_->viewport()->update();
}

void TLister::MouseMove(const QPoint &at) {
    if (!selecting_ || QDateTime::currentMSecsSinceEpoch() - lastDoubleClick_ < 200)
        return;
    lastMouse_ = at;
    // Small movements below the system's drag distance still let MouseUp treat the press as a
    // click on a link.
    if ((at - pressAt_).manhattanLength() >= QApplication::startDragDistance())
        moved_ = true;
    const int h = pane_->viewport()->height();
    const int lineHeight = std::max(1, font_.lineHeight);
    const int y = std::min(at.y(), h + 1);
    if (y > h) {
        // Scrolling comes before the hit test below, so the selection reaches into the rows that
        // have just come into view. The timer repeats this while the mouse is held still.
        ScrollLines(2);
        if (!autoScroll_->isActive())
            autoScroll_->start();
    } else if (y < 0) {
        ScrollLines(-2);
        if (!autoScroll_->isActive())
            autoScroll_->start();
    }
    // A mouse outside the text counts as being on the first or last row: with a height of 400 and
    // rows of 16, a point below gives 399 / 16 = row 24.
    const int row = std::clamp(y, 0, std::max(0, h - 1)) / lineHeight;
    const int64_t cursor = HitTestPosition(row, at.x(), true);
    const int64_t from = std::min(selAnchor_, cursor), to = std::max(selAnchor_, cursor);
    if (from != selStart_ || to != selEnd_) {
        selStart_ = from;
        selEnd_ = to;
        pane_->viewport()->update();
    }
}

void TLister::MouseUp(const QPoint &at) {
    // Worked out before selecting_ is cleared, because the test needs it. A drag that selected
    // something does not count as a click.
    const bool click = selecting_ && !moved_ && selEnd_ <= selStart_;
    selecting_ = false;
    autoScroll_->stop();
    pane_->viewport()->update();
    // A click on a link of a page follows it (not the second click of a
    // double click).
    if (click && core_.mode == ModeHtml &&
        QDateTime::currentMSecsSinceEpoch() - lastDoubleClick_ >= 200) {
        const int link = LinkUnder(at);
        if (link >= 0)
            FollowLink(links_.links[size_t(link)].target);
    }
}

// The link under a point of the client area, or -1.
int TLister::LinkUnder(const QPoint &at) {
    if (core_.mode != ModeHtml || links_.links.empty() || !fileOk_ || at.y() < 0 ||
        !pane_->viewport()->rect().contains(at))
        return -1;
    // Passing false makes the space to the right of a row give -1, so a link at the end of a row
    // does not reach across the window.
    const int64_t pos = HitTestPosition(at.y() / std::max(1, font_.lineHeight), at.x(), false);
    return pos < 0 ? -1 : links_.LinkAt(pos);
}

// The cursor over a page: a hand over an address, the arrow over a link
// within the site, the I-beam over text.
void TLister::MouseHover(const QPoint &at) {
    if (core_.mode == ModePicture) {
        pane_->viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    const int link = LinkUnder(at);
    if (link < 0)
        pane_->viewport()->setCursor(Qt::IBeamCursor);
    else if (links_.links[size_t(link)].target.find(':') != std::string::npos)
        pane_->viewport()->setCursor(Qt::PointingHandCursor);
    else
        pane_->viewport()->setCursor(Qt::ArrowCursor);
}

QString TLister::ToolTipAt(const QPoint &at) {
    if (selecting_ || (QApplication::mouseButtons() & Qt::RightButton))
        return {};
    const int link = LinkUnder(at);
    return link < 0 ? QString() : QString::fromStdString(links_.links[size_t(link)].target);
}

void TLister::DoubleClick(const QPoint &at) {
    if (!fileOk_ || core_.mode == ModePicture)
        return;
    const int64_t pos = HitTestPosition(at.y() / std::max(1, font_.lineHeight), at.x(), false);
    // If the byte under the mouse is not in the loaded window, the block is read from 200 bytes
    // before it, so that the start of the word is loaded too.
    if (pos < 0 || core_.NeedsReload(pos, 1))
        core_.ReadBlock(std::max<int64_t>(0, pos - 200));
    const std::string_view w = core_.Window();
    const int64_t off = pos - core_.WindowStart();
    // Checked after the reload, since a read may return less than was asked for; w is indexed
    // without a bounds check further down.
    if (pos < 0 || off < 0 || off >= int64_t(w.size()))
        return;
    lastDoubleClick_ = QDateTime::currentMSecsSinceEpoch();
    const ListerCharTable &table = font_.Table();
    // Bytes from 0x80 up are looked up in the font's character table; ASCII is tested directly.
    auto wordByte = [&](int64_t i) {
        const auto b = uint8_t(w[size_t(i)]);
        return b >= 0x80 ? QChar::isLetterOrNumber(table[b])
                         : (IsAsciiLetter(char(b)) || IsAsciiDigit(char(b)));
    };
    int64_t from = off, to = off;
    // On a byte that belongs to no word, from and to stay equal and the selection becomes empty.
    // The word is followed only as far as the loaded window goes.
    if (wordByte(off)) {
        while (from > 0 && wordByte(from - 1))
            --from;
        while (to < int64_t(w.size()) && wordByte(to))
            ++to;
    }
    selStart_ = core_.WindowStart() + from;
    selEnd_ = core_.WindowStart() + to;
    pane_->viewport()->update();
}

// Called from each paint, so the label is set only when the number changes. An empty file is left
// out, and the clamp keeps the result within 0 to 100.
void TLister::UpdatePercent(int64_t endOfLastRow) {
    if (core_.FileSize() == 0 || isChild_ || percent_ == nullptr)
        return;
    const int percent =
        int(std::clamp<int64_t>(RoundDiv(endOfLastRow * 100, core_.FileSize()), 0, 100));
    if (percent != percentShown_) {
        percentShown_ = percent;
        percent_->setText(QString::number(percent) + " %");
    }
}

void TLister::FileNextFileClick() {
    // The bars go to 0 under the guard; without it, ThumbPosition would move the old file's view
    // just before the new one is loaded.
    settingBars_ = true;
    pane_->verticalScrollBar()->setValue(0);
    pane_->horizontalScrollBar()->setValue(0);
    settingBars_ = false;
    hScrollPos_ = 0;
    topPos_ = 0;
    if (ListerLoad(true) && core_.mode != ModePicture)
        OnSize();
    pane_->viewport()->update();
}

void TLister::FilePreviousClick() {
    if (files_.names.empty())
        return;
    // Points cursor_ at the entry before the current one, and the normal next-file path then loads
    // it. Adding the size first keeps the unsigned value from going below zero: with three names
    // and current_ at 0, (0 + 3 - 1) % 3 = 2.
    cursor_ = (current_ + files_.names.size() - 1) % files_.names.size();
    FileNextFileClick();
}

void TLister::LoadFiles(const ListerFileList &files) {
    if (converting_) {
        // A page is being converted: it stops, and the new file comes after.
        stopConvert_ = true;
        // The call repeats from the event loop until converting_ is false. The list is captured by
        // value because the caller's may be gone by then.
        QTimer::singleShot(0, this, [this, files] { LoadFiles(files); });
        return;
    }
    // Puts back the mode that was in use before a name failed to open; 0 means that nothing was
    // saved.
    if (savedMode_ != 0) {
        core_.mode = savedMode_;
        savedMode_ = ListerMode(0);
    }
    // Has to come before files_ is replaced, as DropTempCopies deletes the names that files_
    // holds.
    if (files_.tempCopies)
        DropTempCopies();
    files_ = files;
    cursor_ = 0;
    fileOk_ = true;
    FileNextFileClick();
}

void TLister::UnloadFiles() {
    // A running conversion sees this at its next stop call. The links are dropped with it, as
    // their positions refer to the text being let go.
    stopConvert_ = true;
    links_.Clear();
    if (files_.tempCopies)
        DropTempCopies();
    core_.Detach();
}

void TLister::DropTempCopies() {
    // Cleared first, so that closing after an unload or after UM_LISTERJOBDONE does not delete the
    // same names a second time. Callers test the flag; this method does not.
    files_.tempCopies = false;
    DeleteListerTempCopies(files_);
}

void TLister::closeEvent(QCloseEvent *event) {
    if (converting_) {
        stopConvert_ = true; // closing waits for the page, which stops now
        event->ignore();
        // The close is tried again from the event loop, as often as needed, until the conversion
        // has returned. Closing at once would free the window while ConvertHtml still runs in it.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (searching_) {
        // Closing waits for the search, which stops now.
        stopSearch_ = true;
        event->ignore();
        return;
    }
    ListerShrinkBitmap.Save();
    CloseMedia();
    if (files_.tempCopies) {
        DropTempCopies();
        // Sent after the copies are deleted, and only when this window still had some, so the
        // owner is told once the files are gone.
        if (owner_ != 0)
            PostMessage(owner_, UM_LISTERJOBDONE, Handle(), 0);
    }
    event->accept();
}

void TLister::Print1Click() {
    FilePrintRequest req;
    // Printing works on a path of the file system, so a name that has no such form is not printed.
    if (!fileOk_ || !FsToLinux(fullName_, req.path))
        return;
    req.title = fileName_;
    req.selectionOnly = selEnd_ > selStart_;
    req.selStart = selStart_;
    req.selEnd = selEnd_;
    req.variableFont = fontKind_ == FontVariable;
    req.tabWidth = tabWidth_;
    PrintFile(Handle(), req);
}

void TLister::keyPressEvent(QKeyEvent *event) {
    // The modifiers must be Control alone, so Ctrl+Shift+P goes on to HandleKey.
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_P) {
        Print1Click();
        return;
    }
    if (!HandleKey(event))
        QMainWindow::keyPressEvent(event);
}

LRESULT TLister::HandleMessage(unsigned msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case UM_LISTERJOBDONE:
        // The opener ends: copies go now, and the list with them.
        if (files_.tempCopies) {
            DropTempCopies();
            // The names are cleared so that next and previous cannot try to load copies that were
            // just deleted; ListerLoad returns false for an empty list.
            files_.names.clear();
            files_.directory.clear();
        }
        return 0;
    case UM_LISTERDIRSUMMARY:
        ShowDirectorySummary();
        return 0;
    case WM_SYSCOMMAND:
        // Windows keeps the low four bits of a WM_SYSCOMMAND value for its own use, so they are
        // masked off before the comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            close();
        return 0;
    case WM_CLOSE:
        close();
        return 0;
    default:
        return 0;
    }
}

// ---- What the rest of the program calls ----

TLister *ListerOfHandle(HWND viewer) {
    // Gives nullptr when the handle belongs to no viewer, for example after the window has closed.
    // The functions below test for that and then do nothing.
    return dynamic_cast<TLister *>(WidgetOfHandle(viewer));
}

HWND OpenLister(HWND owner, const ListerFileList &files) {
    auto *lister = new TLister(owner, 0, files);
    // Taken before FormShow, which can open a message box and so run other events; after that call
    // the pointer is not used again.
    const HWND handle = lister->Handle();
    lister->FormShow();
    return handle;
}

HWND CreateQuickViewLister(HWND parentWindow, const std::string &directory,
                           const std::string &name) {
    if (WidgetOfHandle(parentWindow) == nullptr)
        return 0;
    ListerFileList files;
    // A tab in front of the directory marks temporary copies and is cut off: a tab followed by
    // "C:\t" gives tempCopies true and the directory "C:\t". With an empty name the list stays
    // empty and the view waits for ListerLoadFile.
    files.tempCopies = !directory.empty() && directory[0] == '\t';
    files.directory = files.tempCopies ? directory.substr(1) : directory;
    if (!name.empty())
        files.names.push_back(name);
    auto *lister = new TLister(parentWindow, parentWindow, files);
    const HWND handle = lister->Handle();
    lister->FormShow();
    return handle;
}

void ListerLoadFile(const ListerFileList &files, HWND viewer) {
    if (TLister *lister = ListerOfHandle(viewer))
        lister->LoadFiles(files);
}

void ListerUnloadFile(HWND viewer) {
    if (TLister *lister = ListerOfHandle(viewer))
        lister->UnloadFiles();
}

void GetImageViewerName(std::string &name, HWND viewer) {
    // Cleared first, so name comes back empty when the handle is no viewer's or the file is not
    // shown in an outside viewer.
    name.clear();
    if (TLister *lister = ListerOfHandle(viewer); lister != nullptr && lister->InOutsideViewer())
        name = lister->ImageViewerName();
}

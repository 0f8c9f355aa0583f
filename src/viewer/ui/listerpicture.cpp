// The viewer's pictures (mode 4): any format Qt's image readers open,
// read from the viewer's own file, shown at its size with scroll bars or
// fitted to the window.
#include "viewer/ui/lister.h"
#include "viewer/viewersettings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QScrollBar>

namespace {

// Larger files are not read for a picture.
constexpr int64_t kPictureLimit = int64_t(256) << 20;

// Formats whose content names them beyond doubt; others (text-like ones such
// as XBM and XPM) count only under their own extension.
bool SureByContent(const QByteArray &format) {
    static const QList<QByteArray> sure = {"png",  "jpeg", "jpg", "gif", "bmp", "tiff", "tif",
                                           "webp", "ico",  "pbm", "pgm", "ppm", "icns", "tga"};
    return sure.contains(format.toLower());
}

} // namespace

bool TLister::LoadPicture() {
    ListerSource *source = core_.Source();
    const int64_t size = core_.FileSize();
    if (source == nullptr || size <= 0 || size > kPictureLimit)
        return false;
    const std::string name = fileName_;
    const size_t dot = name.rfind('.');
    const QByteArray ext = dot == std::string::npos
                               ? QByteArray()
                               : QByteArray::fromStdString(name.substr(dot + 1)).toLower();
    // A look at the head first: most files are no picture.
    QByteArray head(int(std::min<int64_t>(size, 4096)), '\0');
    if (source->ReadAt(0, reinterpret_cast<uint8_t *>(head.data()), head.size()) != head.size())
        return false;
    QBuffer headBuffer(&head);
    headBuffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&headBuffer);
    const bool known = !ext.isEmpty() && QImageReader::supportedImageFormats().contains(ext);
    if (format.isEmpty() ? !known : !(SureByContent(format) || known))
        return false;
    QByteArray data(int(size), '\0');
    if (source->ReadAt(0, reinterpret_cast<uint8_t *>(data.data()), size) != size)
        return false;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format.isEmpty() ? ext : format);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QImage image = reader.read();
    QApplication::restoreOverrideCursor();
    if (image.isNull())
        return false;
    picture_ = std::move(image);
    return true;
}

QSize TLister::PictureShownSize() const {
    if (picture_.isNull())
        return {};
    if (!ListerShrinkBitmap.Read())
        return picture_.size();
    // Fitted: the smaller factor, so small pictures grow too.
    const QSize area = Area()->viewport()->size();
    const double factor = std::min(double(area.height()) / picture_.height(),
                                   double(area.width()) / picture_.width());
    return {int(std::lround(picture_.width() * factor)),
            int(std::lround(picture_.height() * factor))};
}

void TLister::SetPictureRanges() {
    settingBars_ = true;
    const QSize shown = PictureShownSize();
    const QSize area = Area()->viewport()->size();
    QScrollBar *h = Area()->horizontalScrollBar(), *v = Area()->verticalScrollBar();
    const bool fit = ListerShrinkBitmap.Read();
    h->setRange(0, fit ? 0 : std::max(0, shown.width() - area.width()));
    v->setRange(0, fit ? 0 : std::max(0, shown.height() - area.height()));
    h->setSingleStep(20);
    v->setSingleStep(20);
    h->setPageStep(std::max(1, area.width()));
    v->setPageStep(std::max(1, area.height()));
    settingBars_ = false;
}

void TLister::PaintPicture(QPainter &p) {
    if (picture_.isNull())
        return;
    const QSize shown = PictureShownSize();
    const QPoint at(-Area()->horizontalScrollBar()->value(), -Area()->verticalScrollBar()->value());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(at, shown), picture_);
}

void TLister::ShrinkBitmapiftoolarge1Click() {
    if (core_.mode != ModePicture || MediaShown()) {
        QApplication::beep();
        return;
    }
    ListerShrinkBitmap.Write(!ListerShrinkBitmap.Read());
    UpdateMarks();
    SetPictureRanges();
    Area()->viewport()->update();
}

// Running print jobs (see printrun.h).
#include "print/printrun.h"

#include "platform/core/fsposix.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

// Runs a print job from a page range to the finished output. PageSequence lists the page numbers
// (1 to 5 with step 2 gives 1, 3, 5), and RenderPages draws them on any paged device whose painter
// is already active. WritePdfFile runs RenderPages on a PDF writer that fills memory, and stores
// the bytes in the file only after the job has ended.
std::vector<int> PageSequence(int from, int to, int count, int step) {
    std::vector<int> pages;
    from = std::max(1, from);
    if (to < 1 || to > count)
        to = count;
    step = std::max(1, step);
    for (int p = from; p <= to; p += step)
        pages.push_back(p);
    return pages;
}

PrintRunResult RenderPages(QPainter &painter, QPagedPaintDevice &device, const PrintDocument &doc,
                           const std::vector<int> &pages, const PageStartFunc &pageStart) {
    PrintRunResult result;
    for (int page : pages) {
        if (page < 1 || page > doc.PageCount())
            continue;
        if (pageStart && !pageStart(page)) {
            result.cancelled = true;
            break;
        }
        // A paged device starts with its first page open, so a new one is needed only between
        // pages. Counting printed pages rather than loop turns keeps skipped numbers from leaving
        // a blank sheet.
        if (result.printed > 0)
            device.newPage();
        // Restoring undoes the window, the viewport and whatever DrawPage changed, so each page
        // starts from the same painter state.
        painter.save();
        SetUpPagePainter(painter, doc.Geometry(), device.width(), device.height());
        doc.DrawPage(painter, page);
        painter.restore();
        ++result.printed;
    }
    return result;
}

PdfResult WritePdfFile(const std::string &linuxPath, const PrintDocument &doc,
                       const std::vector<int> &pages, const std::string &title,
                       const PageStartFunc &pageStart) {
    PdfResult result;
    QByteArray bytes;
    {
        // The bytes are declared outside this block so that they outlive the buffer, writer and
        // painter, which are gone before the content is read.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromStdString(title));
        writer.setCreator(QStringLiteral("Quorvane"));
        writer.setResolution(600);
        const PageGeometry &g = doc.Geometry();
        const QPageSize size(QSizeF(g.pageWidth / 10.0, g.pageHeight / 10.0),
                             QPageSize::Millimeter);
        // Zero margins make the writer's width and height cover the whole page, as the mapping in
        // RenderPages needs.
        writer.setPageLayout(
            QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
        QPainter painter(&writer);
        result.run = RenderPages(painter, writer, doc, pages, pageStart);
        painter.end();
    }
    if (result.run.cancelled || result.run.printed == 0)
        return result;
    result.error = FsReplaceContent(linuxPath, bytes.toStdString());
    return result;
}

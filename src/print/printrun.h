// Running a print job: the pages of a document, one after another, on a
// paged device (a printer or a PDF writer), with a call before each page
// that may cancel the job.
#pragma once

#include "print/pagelayout.h"

#include <functional>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;

// The pages `from` to `to` of a document of `count` pages, every `step`th
// one: a `to` below 1 or beyond the end means the last page; a range that
// starts beyond the end is empty.
std::vector<int> PageSequence(int from, int to, int count, int step = 1);

struct PrintRunResult {
    int printed = 0;
    bool cancelled = false;
};

// Asked before each page with the page number; false cancels the job.
using PageStartFunc = std::function<bool(int page)>;

// Draws `pages` of `doc` on `painter`, which is active on `device`; the
// device shows whole physical pages (no margins of its own).
PrintRunResult RenderPages(QPainter &painter, QPagedPaintDevice &device, const PrintDocument &doc,
                           const std::vector<int> &pages, const PageStartFunc &pageStart);

// A page layout of `paper`'s size without margins of its own, as the PDF
// writer and the preview use it.
struct PdfResult {
    PrintRunResult run;
    int error = 0; // the error number of writing the file; 0 when written or cancelled
};
// Writes the pages to a PDF file, which appears complete under its name or
// not at all (a cancelled job leaves an existing file as it was).
PdfResult WritePdfFile(const std::string &linuxPath, const PrintDocument &doc,
                       const std::vector<int> &pages, const std::string &title,
                       const PageStartFunc &pageStart = {});

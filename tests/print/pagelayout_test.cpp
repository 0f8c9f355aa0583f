// Page layout of printed text and lists, written to PDF files and read back
// with poppler's pdfinfo and pdftotext: page counts, page ranges, header
// lines, long lines, tabs and form feeds, and sizes or margins that leave
// no room at all.
#include "print/listpages.h"
#include "print/pagelayout.h"
#include "print/printrun.h"
#include "print/textpages.h"

#include "testutil/sandbox.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// Qt allows one application object per process, so the first call creates it and later calls
// return the same one. The application keeps references to argc and argv for as long as it lives,
// which is why these are static and not locals. It is never deleted.
QGuiApplication *PrintTestApp() {
    static int argc = 1;
    static char name[] = "print_test";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    return app;
}

// Yields -1 when pdfinfo prints no "Pages:" line, for instance because the file does not exist.
// The caller's comparison then fails with a readable number instead of std::stoi throwing on empty
// text.
int PdfPages(const std::string &pdf) {
    const std::string out = qvtest::Shell("pdfinfo '" + pdf + "' 2>&1 | sed -n 's/^Pages: *//p'");
    return out.empty() ? -1 : std::stoi(out);
}

// With first left at 0 the whole document is read and last is ignored. Messages on stderr are
// mixed into the result, so a failed read shows up in the text that the assertions print.
std::string PdfText(const std::string &pdf, int first = 0, int last = 0) {
    std::string range;
    if (first > 0)
        range = " -f " + std::to_string(first) + " -l " + std::to_string(last);
    return qvtest::Shell("pdftotext -layout" + range + " '" + pdf + "' - 2>&1");
}

class PrintLayout : public ::testing::Test {
  protected:
    // The application object has to exist before a test measures fonts. The assertion on the
    // folder ends the test before its body runs, so no path is built from an empty folder name.
    void SetUp() override {
        PrintTestApp();
        dir = qvtest::MakeTempDir("qv-print");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { qvtest::RemoveTree(dir); }

    static PageGeometry A4(PrintMargins m = {}) { return ComputePageGeometry(PaperFrame{}, m); }
    // The face is a monospaced one: line lengths are counted in characters, which only works when
    // every character has the same width.
    static TextPrintOptions TextOptions(int points = 10) {
        TextPrintOptions o;
        o.geometry = A4();
        o.font = PrintFontSpec{"DejaVu Sans Mono", points, false, false};
        return o;
    }
    // A function that returns a value cannot use the ASSERT macros, so an error is only recorded
    // and the path is returned all the same.
    std::string Write(const PrintDocument &doc, const std::vector<int> &pages,
                      const std::string &name = "out.pdf") {
        const std::string path = dir + "/" + name;
        const PdfResult r = WritePdfFile(path, doc, pages, "test");
        EXPECT_EQ(r.error, 0);
        return path;
    }
    std::string dir;
};

// The table holds the edge cases: an unknown code such as %x vanishes with its letter, a lone % at
// the end is dropped, and the page number is inserted unchecked, so page 12 of 1 twice gives
// "1212".
TEST(PrintHeader, Expansion) {
    struct Case {
        const char *templ, *title;
        int page, pages;
        std::string want;
    } cases[] = {
        {"%d - Page %p/%t", "c:\\", 1, 3, "c:\\ - Page 1/3"},
        {"100%% done", "", 1, 1, "100% done"},
        {"a%xb", "", 1, 1, "ab"},
        {"end%", "", 1, 1, "end"},
        {"", "title", 1, 1, ""},
        {"%p%p", "", 12, 1, "1212"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandHeaderText(c.templ, c.title, c.page, c.pages), c.want) << c.templ;
    // Overlong results are cut, not refused. A 400 character title ends at 259 characters, while
    // 300 literal characters followed by a page number end at 258.
    const std::string longTitle(400, 'x');
    EXPECT_EQ(ExpandHeaderText("%d", longTitle, 1, 1).size(), 259u);
    EXPECT_EQ(ExpandHeaderText(std::string(300, 'y') + "%p", "", 1, 1).size(), 258u);
}

TEST(PrintGeometry, MarginsAreRaisedToThePrintableAreaAndNeverLeaveNoRoom) {
    // Lengths are in tenths of a millimetre. The left margin of 10 is below the printable edge of
    // 50 and is raised to it; header and top, 20 and 30, both rise to 80. The width left is 2100 -
    // 50 - 200 = 1850, where 200 is the untouched right margin.
    PaperFrame paper;
    paper.minLeft = 50;
    paper.minTop = 80;
    PrintMargins m;
    m.left = 10;
    m.header = 20;
    m.top = 30;
    PageGeometry g = ComputePageGeometry(paper, m);
    EXPECT_EQ(g.left, 50);
    EXPECT_EQ(g.header, 80);
    EXPECT_EQ(g.top, 80);
    EXPECT_EQ(g.textWidth, 2100 - 50 - 200);

    // Margins larger than the sheet would give a negative area. Width and height are held at 1 at
    // least, so the layout always has a positive size to work with.
    m = PrintMargins{5000, 5000, 5000, 5000, 50};
    g = ComputePageGeometry(paper, m);
    EXPECT_EQ(g.textWidth, 1);
    EXPECT_EQ(g.textHeight, 1);
}

TEST(PrintFontText, ParsesTheSettingsForm) {
    const PrintFontSpec def;
    PrintFontSpec s = ParsePrintFont("Courier New,10,B,I", def);
    EXPECT_EQ(s.face, "Courier New");
    EXPECT_EQ(s.points, 10);
    EXPECT_TRUE(s.bold);
    EXPECT_TRUE(s.italic);
    EXPECT_EQ(PrintFontDescription(s), "Courier New,10,B,I");
    // Text that is no number leaves the default size in place, and an empty setting leaves the
    // default face.
    s = ParsePrintFont("Mono,x", def);
    EXPECT_EQ(s.points, def.points);
    EXPECT_EQ(ParsePrintFont("", def).face, def.face);
}

TEST_F(PrintLayout, HugeFontOrMarginsStillEndWithOneCharacterPerLine) {
    // At 1000 points a character is taller than the sheet. One character per line and one line per
    // page are still granted, so the six letters take six pages. The line break costs no page of
    // its own, and pages count from 1, so page 6 holds "f".
    TextPrintOptions o = TextOptions(1000);
    o.geometry = A4(PrintMargins{1000, 1000, 1400, 1400, 50});
    TextPages doc("abc\ndef", o);
    EXPECT_EQ(doc.CharsPerLine(), 1);
    EXPECT_EQ(doc.LinesPerPage(), 1);
    EXPECT_EQ(doc.PageCount(), 6);
    EXPECT_EQ(doc.PageLines(6).at(0), QString("f"));
}

TEST_F(PrintLayout, TabsStopAtTheTabWidthAndLongLinesWrap) {
    TextPrintOptions o = TextOptions();
    o.tabWidth = 4;
    TextPages doc("a\tb\t\tc\n" + std::string(300, 'L') + "\n", o);
    // The bounds protect the checks below: the first line, 13 columns wide, must not wrap, and the
    // run of 300 must.
    const int cpl = doc.CharsPerLine();
    ASSERT_GT(cpl, 20);
    ASSERT_LT(cpl, 300);
    const auto &lines = doc.PageLines(1);
    // With stops every 4 columns, "b" lands in column 4, the two tabs after it move on to 8 and
    // 12, and "c" lands in column 12.
    EXPECT_EQ(lines.at(0), QString("a   b       c"));
    // The long line is cut into full lines and a rest; nothing is lost.
    int total = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), cpl);
        total += int(lines[i].size());
    }
    EXPECT_EQ(total, 300);
    // The division rounds up: with 80 characters per line, (300 + 79) / 80 gives 4 lines, plus the
    // tab line. The final line break adds no empty line.
    EXPECT_EQ(int(lines.size()), 1 + (300 + cpl - 1) / cpl);

    const std::string pdf = Write(doc, PageSequence(1, 0, doc.PageCount()));
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("a   b       c"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(size_t(cpl), 'L')), std::string::npos) << text;
}

TEST_F(PrintLayout, FormFeedsStartPagesAndRangesPrintOnlyTheirPages) {
    std::string text;
    for (int p = 1; p <= 5; ++p)
        text += "page text " + std::to_string(p) + "\n\f";
    // The text ends in a form feed, yet there are five pages and not six: a form feed with nothing
    // after it opens no page.
    TextPages doc(text, TextOptions());
    ASSERT_EQ(doc.PageCount(), 5);

    std::string pdf = Write(doc, PageSequence(1, 0, doc.PageCount()), "all.pdf");
    EXPECT_EQ(PdfPages(pdf), 5);
    for (int p = 1; p <= 5; ++p)
        EXPECT_NE(PdfText(pdf, p, p).find("page text " + std::to_string(p)), std::string::npos);

    // The pages before and after the range are searched for too, so a range that is off by one at
    // either end is noticed.
    pdf = Write(doc, PageSequence(3, 4, doc.PageCount()), "range.pdf");
    EXPECT_EQ(PdfPages(pdf), 2);
    const std::string got = PdfText(pdf);
    EXPECT_EQ(got.find("page text 2"), std::string::npos);
    EXPECT_NE(got.find("page text 3"), std::string::npos);
    EXPECT_NE(got.find("page text 4"), std::string::npos);
    EXPECT_EQ(got.find("page text 5"), std::string::npos);
}

TEST(PrintPageSequence, RangesAndDuplexPasses) {
    // An end of 0 means up to the last page, an end beyond it is clipped, and a start beyond it
    // gives no pages. The fourth argument is the step: 2 from page 1 gives the odd pages, 2 from
    // page 2 the even ones.
    EXPECT_EQ(PageSequence(1, 0, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(PageSequence(2, 99, 3), (std::vector<int>{2, 3}));
    EXPECT_EQ(PageSequence(5, 6, 3), std::vector<int>{});
    EXPECT_EQ(PageSequence(1, 5, 5, 2), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(PageSequence(2, 5, 5, 2), (std::vector<int>{2, 4}));
}

std::vector<PrintRow> NamedRows(int count, const QString &prefix = "entry") {
    std::vector<PrintRow> rows;
    for (int i = 0; i < count; ++i) {
        PrintRow r;
        r.name = prefix + QString::number(i);
        r.size = QString::number(i * 1000);
        r.date = "01.02.2024 10:11";
        r.attrs = "-a--";
        rows.push_back(r);
    }
    return rows;
}

ListPrintOptions ListOptions(const std::string &header = "%d - Page %p/%t") {
    ListPrintOptions o;
    o.geometry = ComputePageGeometry(PaperFrame{}, PrintMargins{});
    o.font = PrintFontSpec{"DejaVu Sans", 12, false, false};
    o.headerText = header;
    o.title = "/home/user";
    return o;
}

// The capacity is taken from a list of one row, then tried at its boundary: exactly that many rows
// fill one page, and one more row starts a second.
TEST_F(PrintLayout, ListPagesHoldExactlyTheirLines) {
    const int perPage = ListPages(NamedRows(1), ListFull, ListOptions()).LinesPerPage();
    ASSERT_GT(perPage, 10);
    EXPECT_EQ(ListPages(NamedRows(perPage), ListFull, ListOptions()).ListPageCount(), 1);
    EXPECT_EQ(ListPages(NamedRows(perPage + 1), ListFull, ListOptions()).ListPageCount(), 2);
    // No header: the list may start higher and holds more lines.
    EXPECT_GE(ListPages(NamedRows(1), ListFull, ListOptions("")).LinesPerPage(), perPage);
}

TEST_F(PrintLayout, ListHeadersNumberThePrintedPagesAndEveryRowIsPrinted) {
    // More rows than a page cap of old would have held: every one is printed.
    ListPages doc(NamedRows(3000, "row"), ListFull, ListOptions());
    const int pages = doc.PageCount();
    ASSERT_GT(pages, 20);
    const std::string pdf = Write(doc, PageSequence(1, 0, pages));
    EXPECT_EQ(PdfPages(pdf), pages);
    const std::string last = PdfText(pdf, pages, pages);
    EXPECT_NE(last.find("/home/user - Page " + std::to_string(pages) + "/" + std::to_string(pages)),
              std::string::npos)
        << last;
    EXPECT_NE(last.find("row2999"), std::string::npos);
    const std::string first = PdfText(pdf, 1, 1);
    EXPECT_NE(first.find("/home/user - Page 1/" + std::to_string(pages)), std::string::npos);
    EXPECT_NE(first.find("row0"), std::string::npos);
    EXPECT_NE(first.find("01.02.2024 10:11"), std::string::npos);
}

TEST_F(PrintLayout, BriefListsPutListPagesSideBySide) {
    ListPages doc(NamedRows(500, "n"), ListBrief, ListOptions());
    EXPECT_GT(doc.Columns(), 1);
    // Several list pages share a sheet, so the sheets are the list pages divided by the columns,
    // rounded up: 7 list pages in 3 columns need (7 + 2) / 3 = 3 sheets.
    EXPECT_EQ(doc.PageCount(), (doc.ListPageCount() + doc.Columns() - 1) / doc.Columns());
    const std::string pdf = Write(doc, PageSequence(1, 0, doc.PageCount()));
    const std::string text = PdfText(pdf);
    for (int i : {0, 250, 499})
        EXPECT_NE(text.find("n" + std::to_string(i)), std::string::npos) << i;
}

TEST_F(PrintLayout, LongNamesTakeASecondLine) {
    std::vector<PrintRow> rows = NamedRows(2);
    rows[1].name = QString(400, u'W') + "END";
    ListPages doc(rows, ListFull, ListOptions());
    const std::string text = PdfText(Write(doc, {1}));
    EXPECT_NE(text.find("WWWWWWWWWW"), std::string::npos);
    EXPECT_NE(text.find(".."), std::string::npos) << text; // the rest was cut
}

TEST_F(PrintLayout, ACancelledJobLeavesTheOldFileAndAFailedWriteNoFile) {
    TextPages doc("one\ftwo\fthree", TextOptions());
    const std::string path = dir + "/kept.pdf";
    qvtest::WriteFile(path, "old");
    // The callback returns true for page 1 and false for page 2, which cancels the job midway. The
    // old content must survive that, so nothing may reach the target before the job is complete.
    PdfResult r = WritePdfFile(path, doc, {1, 2, 3}, "t", [](int page) { return page < 2; });
    EXPECT_TRUE(r.run.cancelled);
    EXPECT_EQ(qvtest::ReadFile(path), "old");

    r = WritePdfFile(dir + "/missing/out.pdf", doc, {1}, "t");
    EXPECT_NE(r.error, 0);
    // The -A option lists hidden files as well, so a temporary file left by either job would show
    // here.
    EXPECT_EQ(qvtest::Shell("ls -A '" + dir + "'"), "kept.pdf");
}

} // namespace

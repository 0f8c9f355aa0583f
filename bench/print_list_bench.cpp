// Lays out a file list (one entry a line: name, size, DOS stamp) as the
// print dialog does in its full mode and writes all its pages to a PDF file.
#include "print/listpages.h"
#include "print/printrun.h"
#include "shared/fileitem.h"

#include <QGuiApplication>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: print_list_bench LIST OUT.pdf\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    std::ifstream in(argv[1], std::ios::binary);
    tfilecollection list(50, 100, SortUnsorted, false, true, 0);
    std::string line;
    int32_t n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        uint64_t size = 0;
        uint32_t stamp = 0;
        fields >> name >> size >> stamp;
        list.InsertAt(list.Count(), new tfileitem(name, "", uint32_t(size), uint32_t(size >> 32),
                                                  stamp, ++n, 0x20, 0, 0));
    }
    ListPrintOptions o;
    o.geometry = ComputePageGeometry(PaperFrame{}, PrintMargins{});
    o.font = PrintFontSpec{"DejaVu Sans", 10, false, false};
    o.headerText = "%d - Page %p/%t";
    o.title = argv[1];
    ListPages doc(RowsOfList(list, ListFull, o.title), ListFull, o);
    const PdfResult r = WritePdfFile(argv[2], doc, PageSequence(1, 0, doc.PageCount()), o.title);
    std::printf("%d pages\n", r.run.printed);
    return r.error == 0 && r.run.printed == doc.PageCount() ? 0 : 1;
}

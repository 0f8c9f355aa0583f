// Commands of printing (see printcmds.h).
#include "print/ui/printcmds.h"

#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/dialogs.h"
#include "platform/core/fsposix.h"
#include "platform/ui/formhandle.h"
#include "print/printlist.h"
#include "print/printrun.h"
#include "print/printsettings.h"
#include "print/textpages.h"
#include "print/ui/infodl.h"
#include "print/ui/printcnf.h"
#include "print/ui/printdlg.h"
#include "print/ui/printjob.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/inpcombo.h"
#include "shared/widgets/morvform.h"

#include <QPrinter>

namespace {

// Connects the program's print hooks to their dialogs and decides what the print commands accept.
// InstallPrinting fills the Printing table, and callers then arrive through its function pointers.
// The list command collects panel entries and hands them to the print dialog; the file command
// reads a whole file, lays it out as TextPages, asks for printer and pages, and lays it out again
// before printing. The hook here adapts a window handle to the request for the source panel that
// PrintFileListOf takes.
void PrintFileListHook(HWND owner, bool withSubdirs) {
    PrintFileListOf(RequestForPanel(owner, SourceSide), withSubdirs);
}

} // namespace

void InstallPrinting() {
    // Functions whose parameters already match go in directly; the file list alone needs an
    // adapter.
    Printing.showPrintDialog = ShowPrintDialogNow;
    Printing.printFileList = PrintFileListHook;
    Printing.printFile = PrintFileAsText;
    Printing.showSystemInfo = ShowSystemInfoNow;
    Printing.showViewerPrintSettings = ShowViewerPrintSettingsNow;
}

void PrintFileListOf(const PanelRequest &request, bool withSubdirs) {
    if (!request.Valid())
        return;
    const PanelState &panel = *request.panel;
    const std::string title = panel.path;
    // A tree view or a list of duplicates prints as it stands.
    if (panel.viewMode == ViewTree || panel.resultListMark == 2) {
        // The panel's own collection is passed on, without a copy and without asking for
        // subfolders. A panel that has none ends the command quietly.
        if (panel.collection)
            ShowPrintDialogNow(request.owner, panel.collection.get(), title, panel.viewMode);
        return;
    }
    FileListPrintSpec listing;
    // On an archive or connection panel the wish for subfolders is dropped silently, so the
    // question below is skipped as well.
    listing.withSubdirs =
        withSubdirs && !IsArchivePanel(request.side) && !IsConnectionPanel(request.side);
    if (listing.withSubdirs) {
        std::string levels = "-1", types;
        uint16_t options = 0;
        if (ShowInputCombo(request.owner, TextById(texts::kPrintDirectoryPrompt),
                           TextById(texts::kOnlyFilesOfType), TextById(texts::kDirectoryLevels),
                           levels, types, options, false) != mrOk)
            return;
        // An empty file type means all files.
        listing.masks = types.empty() ? "*.*" : types;
        bool ok = false;
        // Negative numbers all become -1, so "-5" acts like the preset "-1", while "2" stays 2.
        // Text that is no number ends the command without a message.
        const int n = QString::fromStdString(levels).trimmed().toInt(&ok);
        if (!ok)
            return;
        listing.levels = n < 0 ? -1 : n;
    }
    // The list is owned here and the dialog gets a plain pointer to it, so it must live until the
    // dialog call returns. An empty list opens no dialog.
    std::unique_ptr<tfilecollection> list = BuildPrintFileList(request, listing);
    if (list && list->Count() > 0)
        ShowPrintDialogNow(request.owner, list.get(), title,
                           panel.viewMode == ViewBrief ? ListBrief : ListFull);
}

void PrintCaretFile(const PanelRequest &request) {
    if (!request.Valid())
        return;
    const PanelState &panel = *request.panel;
    if (IsArchivePanel(request.side)) {
        MessageBox(request.owner, TextById(texts::kNotForPackedFiles), "Quorvane",
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The caret may lie outside the collection or the collection may be absent; both give a null
    // entry, refused below.
    const tfileitem *entry =
        panel.collection && panel.caret >= 0 && panel.caret < panel.collection->Count()
            ? panel.collection->At(panel.caret)
            : nullptr;
    std::string linux;
    // The order matters: the null test guards the calls on entry, and FsToLinux comes last because
    // it fills `linux` for the request. The separator is added only where the path lacks one, so
    // "C:\" and "C:\docs" both join correctly with a name.
    if (IsConnectionPanel(request.side) || entry == nullptr || entry->IsDirectory() ||
        entry->GetNameText() == ".." ||
        !FsToLinux(panel.path + (panel.path.ends_with('\\') ? "" : "\\") + entry->GetNameText(),
                   linux)) {
        Host().Beep(MB_ICONASTERISK);
        MessageBox(request.owner, TextById(texts::kNoFilesSelected), "Quorvane",
                   MB_OK | MB_ICONASTERISK);
        return;
    }
    FilePrintRequest file;
    file.path = linux;
    file.title = entry->GetNameText();
    PrintFileAsText(request.owner, file);
}

void PrintFileAsText(HWND owner, const FilePrintRequest &request) {
    QWidget *ownerWidget = owner != 0 ? WidgetOfHandle(owner) : MainForm();
    std::string data;
    // The whole file is read before the dialog opens, so an unreadable file is reported at once.
    if (const int err = FsReadFile(request.path, data); err != 0) {
        MessageBox(owner, FsErrorText(err), "Quorvane", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::unique_ptr<QPrinter> printer = MakeCurrentPrinter();
    // Reads the paper from the printer at the time of the call, so a second call picks up what the
    // dialog changed. The text is a view into `data`, which outlives both calls.
    auto layout = [&](bool selectionOnly) {
        TextPrintOptions o;
        o.geometry = ComputePageGeometry(
            PaperOf(*printer), PrintMargins{ListerLeftMargin.Read(), ListerRightMargin.Read(),
                                            ListerTopMargin.Read(), ListerBottomMargin.Read(), 0});
        o.fixedPitch = !request.variableFont;
        o.font =
            request.variableFont
                ? ParsePrintFont(ListerPrintVariableFont.Read(), {"Arial", 10, false, false})
                : ParsePrintFont(ListerPrintFixedFont.Read(), {"Courier New", 10, false, false});
        o.tabWidth = request.tabWidth;
        std::string_view text = data;
        if (selectionOnly) {
            // The clamps keep 0 <= from <= to <= size, which substr and the subtraction rely on.
            // In a 10-byte file a selection from 4 to 50 gives 4 to 10, six bytes; an end of 2
            // becomes 4 and selects nothing.
            const size_t from =
                size_t(std::clamp<int64_t>(request.selStart, 0, int64_t(data.size())));
            const size_t to =
                size_t(std::clamp<int64_t>(request.selEnd, int64_t(from), int64_t(data.size())));
            text = text.substr(from, to - from);
        }
        return std::make_unique<TextPages>(text, o);
    };
    // This first layout covers the whole file and tells the dialog how many pages there are.
    std::unique_ptr<TextPages> doc = layout(false);
    PrintChoice choice;
    choice.pageCount = doc->PageCount();
    // The request must ask for the selection and its range must not be empty.
    choice.selectionAllowed = request.selectionOnly && request.selEnd > request.selStart;
    if (!RunPrintDialog(ownerWidget, *printer, choice))
        return;
    // Laid out again because another printer, another paper or the selection moves the page
    // breaks.
    doc = layout(choice.selectionOnly);
    // The pages chosen so far refer to the whole file; a selection has its own, so the sequence is
    // rebuilt from the new count.
    if (choice.selectionOnly)
        choice.pages = PageSequence(1, 0, doc->PageCount());
    const std::string title =
        request.title.empty() ? std::string(LeafOf(request.path)) : request.title;
    PrintDocumentPages(ownerWidget, *printer, *doc, choice.pages, "Lister - " + title);
}

// The list of the print command of the panels (see printlist.h).
#include "print/printlist.h"

#include "panel/panel.h"
#include "panel/selection.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/numdate.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <vector>

namespace {

// Gathers the rows of a printed file list in the order they are printed. BuildPrintFileList copies
// the selected entries, closes them with AppendTotalsLine and, when subfolders are wanted, passes
// each selected folder to ExpandFolder, which appends that folder's block and calls itself for the
// subfolders. Rows flagged kPrintSpanning are lines of text rather than files, so the totals pass
// over them. A single Walk is shared by the whole recursion and carries the output, the depth
// limit and the stop flag.
constexpr uint8_t kDirAttr = 0x10;

std::unique_ptr<tfilecollection> NewList() {
    return std::make_unique<tfilecollection>(50, 100, SortUnsorted, false, true, 0);
}

void Append(tfilecollection &list, std::string_view name, uint8_t attr, uint8_t flags,
            uint64_t size = 0, uint32_t time = 0) {
    list.InsertAt(list.Count(), new tfileitem(name, "", uint32_t(size), uint32_t(size >> 32), time,
                                              list.Count() + 1, attr, flags, 0));
}

bool IsLine(const tfileitem &e) {
    return (e.Flags & kPrintSpanning) != 0;
}

struct Walk {
    tfilecollection &out;
    const FileListPrintSpec &listing;
    HWND owner;
    int maxLevel;
    // Set by Esc and not cleared again. Callers further up still loop over their remaining
    // folders, but each of those calls returns at once.
    bool stopped = false;
};

// One folder's block and, while the levels allow, its subfolders' blocks.
void ExpandFolder(Walk &w, const std::string &dir, int level) {
    if (w.stopped)
        return;
    if (EscapePressed(w.owner)) {
        w.stopped = true;
        return;
    }
    std::vector<TFindEntry> files, dirs;
    TFindEntry e;
    int searchErr = FindFirstEntry(dir + "\\*.*", 0x37, e);
    if (searchErr != FS_OK) {
        FindCloseEntry(e);
        return; // a folder that cannot be read gives nothing
    }
    while (searchErr == FS_OK) {
        if (e.Name != "." && e.Name != "..") {
            // A link to a folder takes the mask test like a file. Not entering it also keeps a
            // link to a parent folder from sending the walk round in circles.
            if ((e.Attr & kDirAttr) && !e.IsLink)
                dirs.push_back(e);
            else if (MatchMaskList(w.listing.masks, e.Name))
                files.push_back(e);
        }
        searchErr = FindNextEntry(e);
    }

    // The search is closed before any subfolder is entered, so the depth of the walk does not add
    // open searches.
    FindCloseEntry(e);
    auto byName = [](const TFindEntry &a, const TFindEntry &b) { return a.Name < b.Name; };
    std::sort(files.begin(), files.end(), byName);
    std::sort(dirs.begin(), dirs.end(), byName);

    // With the mask "*.*" a folder without files still prints its heading; with other masks only
    // folders holding a match get a block.
    const bool allTypes = w.listing.masks == "*.*";
    if (!files.empty() || allTypes) {
        Append(w.out, "", 0, kPrintSpanning);
        Append(w.out, dir, kDirAttr, kPrintSpanning);
        // AppendTotalsLine sums a whole list, and w.out already holds the rows of earlier folders.
        // This second list holds just this folder's files, and only its totals text is copied
        // over.
        auto block = NewList();
        for (const TFindEntry &f : files) {
            Append(w.out, f.Name, f.Attr, 0, f.Size, f.Time);
            Append(*block, f.Name, f.Attr, 0, f.Size, f.Time);
        }
        if (!files.empty()) {
            AppendTotalsLine(*block);
            const tfileitem *totals = block->At(block->Count() - 1);
            Append(w.out, totals->GetNameText(), 0, kPrintSpanning);
        }
    }
    // The selected folders are level 1, so a limit of 1 prints their blocks alone and a limit of 2
    // adds their direct subfolders.
    if (level < w.maxLevel)
        for (const TFindEntry &d : dirs)
            ExpandFolder(w, dir + "\\" + d.Name, level + 1);
}

// A root such as "C:\" already ends in a backslash and must not get a second one.
std::string Joined(const std::string &dir, const std::string &name) {
    if (!dir.empty() && dir.back() == '\\')
        return dir + name;
    return dir + "\\" + name;
}

} // namespace

void AppendTotalsLine(tfilecollection &list) {
    int files = 0;
    int64_t total = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const tfileitem *e = list.At(i);
        if (e->IsDirectory() || IsLine(*e))
            continue;
        ++files;
        total += e->CountedSize();
    }
    if (files == 0)
        return;
    // Adding 512 rounds to the nearest k: 1500 bytes give 2012 / 1024 = 1, 1536 bytes give 2.
    const std::string text = FormatInt64Grouped((total + 512) / 1024) + TextById(texts::kKInFiles) +
                             FormatLongGrouped(files) + " " + TextById(texts::kFilesWord);
    Append(list, text, 0, kPrintSpanning);
}

std::unique_ptr<tfilecollection> BuildPrintFileList(const PanelRequest &request,
                                                    const FileListPrintSpec &listing) {
    auto out = NewList();
    if (!request.Valid())
        return out;
    const PanelState &panel = *request.panel;
    std::unique_ptr<tfilecollection> selection =
        CollectSelection(request.owner, request.side, 0, panel.sortColumn, panel.reverse);
    if (!selection)
        return out;
    // Without a walk, selected folders are printed as plain rows. The masks still filter the files
    // then, because that test below looks at withSubdirs and not at walk.
    const bool walk = listing.withSubdirs && !IsArchivePanel(request.side) &&
                      !IsConnectionPanel(request.side) && listing.levels != 0;
    std::vector<std::string> folders;
    for (int i = 0; i < selection->Count(); ++i) {
        const tfileitem *e = selection->At(i);
        if (walk && e->IsDirectory()) {
            if (!e->IsLink)
                folders.push_back(Joined(panel.path, e->GetNameText()));
            continue;
        }
        if (listing.withSubdirs && !e->IsDirectory() &&
            !MatchMaskList(listing.masks, e->GetNameText()))
            continue;
        Append(*out, e->GetNameText(), e->Attr, 0, e->Size(), e->DateTime);
    }
    // This must come before the walk: the totals cover everything in the list so far, which here
    // is the selected entries only.
    AppendTotalsLine(*out);
    if (!walk)
        return out;
    Walk w{*out, listing, request.owner, listing.levels < 0 ? 32000 : listing.levels};
    for (const std::string &dir : folders)
        ExpandFolder(w, dir, 1);
    // A list that starts with the blank line of a block starts at its heading.
    while (out->Count() > 0 && out->At(0)->GetNameText().empty())
        out->FreeAt(0);
    return out;
}

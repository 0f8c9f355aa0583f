// Find Files from the main window (see findstart.h).
#include "mainwin/commands/findstart.h"

#include "archive/archive.h"
#include "archive/tempdirs.h"
#include "fileops/findfiles.h"
#include "fileops/ui/findwin.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "panel/panelread.h"
#include "platform/core/ascii.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/listerfiles.h"
#include "viewer/ui/lister.h"

namespace {

// The viewer on one result; an entry inside an archive is unpacked first into
// the temporary folder, and the viewer deletes that copy when it closes.
bool ViewFound(HWND owner, const FoundFile &f) {
    ListerFileList files;
    if (!f.InArchive()) {
        // The whole path goes in as the name and the directory stays empty.
        files.names.push_back(f.path);
        return OpenLister(owner, files) != 0;
    }
    ArchivePath ap;
    const std::string temp = MakeTempDir();
    if (!ParseArchivePath(f.path, ap) || temp.empty())
        return false;
    // For the inner path "docs\a.txt" the copy is named "a.txt". It is joined without a separator,
    // so the folder from MakeTempDir has to end in one.
    const std::string dest = temp + std::string(LastComponentOf(ap.inner));
    uint16_t status = 0;
    if (ArchiveUnpackFile(f.packerType, ap.archive, ap.inner, dest, 0x20, f.headerOffset, status,
                          27) != UNPACK_OK)
        return false;
    files.names.push_back(dest);
    // Set only for the unpacked copy: on a file found on disk this flag would make the viewer
    // delete the user's own file.
    files.tempCopies = true;
    return OpenLister(owner, files) != 0;
}

// The caret on the entry `name` (its own spelling first, else any case).
void CaretOnName(int side, const std::string &name) {
    const PanelState &p = Panels[side];
    if (!p.collection)
        return;
    // Two names may differ in case alone, such as "Readme" and "README", so the exact spelling is
    // searched through the whole list first. `found < 0` in both conditions stops at the first hit
    // and skips the second pass; without a hit the caret stays put.
    int found = -1;
    for (int i = 0; i < p.collection->Count() && found < 0; ++i)
        if (p.collection->At(i)->GetNameText() == name)
            found = i;
    for (int i = 0; i < p.collection->Count() && found < 0; ++i)
        if (CompareNoCase(p.collection->At(i)->GetNameText(), name) == 0)
            found = i;
    if (found >= 0)
        SetPanelCaret(side, found);
}

} // namespace

void FeedResultList(TQORVANMAIN &w, int side, std::unique_ptr<tfilecollection> list, int mark) {
    PanelState &p = Panels[side];
    // Remembered so that GoToFoundFile can go back to it. A tree view is not stored, which leaves
    // the last list view in place.
    if (p.viewMode != ViewTree)
        p.savedViewMode = p.viewMode;
    p.viewMode = ViewFull;
    RefillPanelList(side, p.path, std::move(list), false, false, ViewFull, std::string(),
                    std::string(), 0);
    // A mark other than 0 tells GoToFoundFile that the panel holds a result list; FindFilesFrom
    // passes 2 for duplicates and 1 for other results.
    p.resultListMark = mark;
    SetInfoCaption(side, TextById(texts::kSearchResult));
    p.storedChecksum = 0;
    w.PanelResize(side);
    w.ListRefilled(side);
}

void GoToFoundFile(TQORVANMAIN &w, const std::string &path) {
    const int side = SourceSide;
    PanelState &p = Panels[side];
    if (p.resultListMark != 0 || p.viewMode == ViewTree) {
        // Only a saved brief view comes back as such; every other saved mode becomes the full
        // view.
        p.viewMode = p.savedViewMode == ViewBrief ? ViewBrief : ViewFull;
        p.resultListMark = 0;
        p.storedChecksum = 0;
    }
    ArchivePath ap;
    // A slash behind the last backslash marks an entry in an archive: in "c:\a.zip/b.txt" the
    // backslash is at 2 and the slash at 8. ParseArchivePath has to agree before the archive is
    // listed.
    const size_t lastBack = path.rfind('\\');
    if (path.find('/', lastBack == std::string::npos ? 0 : lastBack) != std::string::npos &&
        ParseArchivePath(path, ap)) {
        const std::string inner = ap.inner;
        const size_t cut = inner.rfind('\\');
        // For the inner path "docs\b.txt" the folder "docs" is listed and the caret goes to
        // "b.txt"; without a backslash the archive's root is listed.
        ListArchive(ap.archive, cut == std::string::npos ? std::string() : inner.substr(0, cut),
                    p.mask, side, false);
        CaretOnName(side, cut == std::string::npos ? inner : inner.substr(cut + 1));
    } else {
        std::string dir(DirPartOf(path));
        // Up to three characters it is a root such as "c:\", which must keep its backslash.
        if (dir.size() > 3)
            RemoveBackslash(dir);
        ReadPanelDirectory(dir, p.mask, side, false);
        // Only after the read, because the caret is searched in the list that the read has just
        // filled.
        CaretOnName(side, std::string(LeafOf(path)));
    }
    w.PanelResize(side);
    w.ActivatePanel(side);
}

void FindFilesFrom(TQORVANMAIN &w, bool underCaret, int where) {
    const int side = SourceSide;
    const PanelState &p = Panels[side];
    std::string start;
    switch (where) {
    case 0:
        start = GetPanelPath(side);
        // The folder under the caret becomes the start, except for "..", which would lead out of
        // the panel's folder.
        if (underCaret && p.collection && p.caret >= 0 && p.caret < p.collection->Count()) {
            const tfileitem *e = p.collection->At(p.caret);
            if (e->IsDirectory() && e->GetNameText() != "..")
                start = JoinPath(start, e->GetNameText());
        }
        break;
    case 1:
        start = GetPanelPath(RightSide);
        break;
    case 2:
        start = GetPanelPath(LeftSide);
        break;
    case '\\':
        start = GetPanelPath(side);
        break;
    default:
        // The range is checked before the narrowing to char, so a larger number cannot turn into a
        // letter by losing its upper bits. 'D' gives "d:\"; other values leave the start empty.
        if (where >= 0 && where < 0x80 && IsAsciiLetter(char(where)))
            start = std::string(1, LowerAsciiChar(char(where))) + ":\\";
        break;
    }
    // A connection in the source panel ends the command even if the start is a local drive.
    if (IsRemoteDrivePath(start) || IsConnectionPanel(side))
        return;
    std::vector<std::string> selection;
    // Bounded by the list and by the selection flags, as the two may differ in length.
    if (p.collection)
        for (int i = 0; i < p.collection->Count() && i < int(p.selected.size()); ++i)
            if (p.selected[size_t(i)] && p.collection->At(i)->GetNameText() != "..")
                selection.push_back(JoinPath(GetPanelPath(side), p.collection->At(i)->GetName()));
    std::vector<FoundFile> results;
    const HWND owner = w.Handle();
    const std::string answer =
        ShowFindFiles(owner, start, GetPanelPath(side), selection, results,
                      [owner](const FoundFile &f) { return ViewFound(owner, f); });
    // An empty answer means that there is no result to show or go to, so just the panel is made
    // active again.
    if (answer.empty()) {
        w.ActivatePanel(side);
        return;
    }
    // The first characters tell the kinds of answer apart: "##" feeds duplicates to the panel, "#"
    // other results, and anything else is the path of one file to go to.
    if (answer[0] == '#') {
        const bool dupes = answer.size() > 1 && answer[1] == '#';
        FeedResultList(w, side, FoundFilesToCollection(results, SortUnsorted, false),
                       dupes ? 2 : 1);
        return;
    }
    GoToFoundFile(w, answer);
}

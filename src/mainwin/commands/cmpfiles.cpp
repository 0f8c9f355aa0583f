// Comparing two files by content (see cmpfiles.h).
#include "mainwin/commands/cmpfiles.h"

#include "archive/commands/archiveextract.h"
#include "archive/tempcopies.h"
#include "fileops/compare.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "shared/strutil.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

#include <QApplication>

namespace {

// Indices of the selected entries of the side, in list order.
std::vector<int> SelectedRows(int side) {
    // Collecting in ascending row order matters: FilesToCompare takes the first element as the
    // first file and the second as its partner.
    std::vector<int> rows;
    for (int i = 0; i < GetPanelItemCount(side); ++i)
        if (IsPanelItemSelected(side, i))
            rows.push_back(i);
    return rows;
}

std::string EntryName(int side, int row) {
    const PanelState &p = Panels[side];
    // A caret of -1 or a row past the end gives an empty name, which EntryPath turns into an empty
    // path, so callers need no range check of their own.
    if (row < 0 || row >= p.collection->Count())
        return {};
    return p.collection->At(row)->GetNameText();
}

// The entry's whole path in the program's form (result lists hold whole
// paths); inside an archive the archive, "\" and the entry's inner path.
std::string EntryPath(int side, const std::string &name) {
    if (name.empty())
        return {};
    if (name.size() > 1 && name[1] == ':')
        return name;
    // Panel path "c:\docs" and name "a.txt" give "c:\docs\a.txt"; AppendBackslash supplies the
    // joint.
    std::string path = IsArchivePanel(side) ? GetPanelFullPath(side) : GetPanelPath(side);
    AppendBackslash(path);
    return path + name;
}

bool IsExistingFile(const std::string &programPath) {
    std::string linux;
    FsStat st;
    // A folder of the same name does not count, since only a regular file can be read and
    // compared.
    return ProgramToLinux(programPath, linux) && FsStatPath(linux, st) == 0 && st.isRegular;
}

std::string LeafName(const std::string &name) {
    // Names in result lists are whole paths, and the other panel has to be searched for the last
    // part only: "c:\a\b.txt" gives "b.txt".
    const size_t cut = name.rfind('\\');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

} // namespace

bool FilesToCompare(std::string &first, std::string &second, CompareOrigin *origin) {
    first.clear();
    second.clear();
    CompareOrigin o;
    // Both files are taken to come from the source panel until the branch for the other panel
    // changes the second side.
    o.sides[0] = o.sides[1] = SourceSide;
    const int src = SourceSide, dst = TargetSide();
    if (IsConnectionPanel(src))
        return false;
    const std::vector<int> chosen = SelectedRows(src);
    // With nothing selected the caret entry serves. Of a larger selection just the first two rows
    // count.
    const std::string firstName =
        EntryName(src, chosen.empty() ? Panels[src].caret : chosen.front());
    first = EntryPath(src, firstName);
    if (chosen.size() >= 2) {
        second = EntryPath(src, EntryName(src, chosen[1]));
    } else {
        // The other panel matters only from here on, so two files chosen in the source panel can
        // be compared while the other one shows a connection.
        o.sides[1] = dst;
        if (IsConnectionPanel(dst))
            return false;
        const std::vector<int> other = SelectedRows(dst);
        if (!other.empty()) {
            second = EntryPath(dst, EntryName(dst, other.front()));
        } else if (!firstName.empty()) {
            const std::string leaf = LeafName(firstName);
            // Entries of an archive are no files on disk, so the name is looked up in the panel's
            // listing; a folder found there leaves `second` empty.
            if (IsArchivePanel(dst)) {
                const int row = Panels[dst].collection->FindNameNoCase(-1, leaf);
                if (row >= 0 && !Panels[dst].collection->At(row)->IsDirectory())
                    second = EntryPath(dst, Panels[dst].collection->At(row)->GetNameText());
            } else if (IsExistingFile(EntryPath(dst, leaf))) {
                second = EntryPath(dst, leaf);
            }
        }
    }
    // Paths and sides must be swapped together, or Unpack would later cut a path by the wrong
    // panel's archive. After the swap `first` can be the empty one, which is why both are tested
    // below.
    if (src == RightSide) {
        std::swap(first, second);
        std::swap(o.sides[0], o.sides[1]);
    }
    o.packed[0] = !first.empty() && IsArchivePanel(o.sides[0]);
    o.packed[1] = !second.empty() && IsArchivePanel(o.sides[1]);
    if (origin != nullptr)
        *origin = o;
    return true;
}

namespace {

// A file of an archive panel as a copy in the work folder; the copy and its
// folder go again once the comparison ended.
class PackedCopyForCompare {
  public:
    ~PackedCopyForCompare() {
        // Without an unpacked copy the name is empty and nothing is queued for deletion.
        if (!name_.empty())
            QueueTempCopyDeletion(0, 0, name_, archive_, 0);
    }
    // `path`: the archive of the side's panel, "\" and the inner path;
    // becomes the copy's path.
    bool Unpack(int side, std::string &path, HWND owner) {
        const ArchivePath a = PanelArchivePath(side);
        archive_ = a.archive;
        // With archive "c:\a.zip" (8 characters) the path "c:\a.zip\d\x.txt" is cut at 9, giving
        // "d\x.txt". The min keeps substr from throwing on a shorter path.
        const std::string inner = path.substr(std::min(path.size(), a.archive.size() + 1));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        path = ExtractToTemp(a.archive, inner, name_, owner);
        // Override cursors are stacked, so each set needs exactly one restore; a return between
        // the two would leave the wait cursor on.
        QApplication::restoreOverrideCursor();
        return !path.empty();
    }

  private:
    std::string name_, archive_;
};

} // namespace

void CompareTwoFilesCommand(TQORVANMAIN &w) {
    std::string first, second;
    CompareOrigin origin;
    if (!FilesToCompare(first, second, &origin)) {
        w.Beep(MB_ICONHAND);
        return;
    }
    // One empty path alone does not stop the command; it goes on to CompareFilesReport.
    if (first.empty() && second.empty())
        return;
    // Declared outside the ifs so that the copies outlive the comparison. If the second Unpack
    // fails, the destructor still queues the first copy for deletion.
    PackedCopyForCompare firstCopy, secondCopy;
    if (origin.packed[0] && !firstCopy.Unpack(origin.sides[0], first, w.Handle()))
        return;
    if (origin.packed[1] && !secondCopy.Unpack(origin.sides[1], second, w.Handle()))
        return;
    CompareFilesReport(w.Handle(), first, second, 0);
    w.P[SourceSide].list->setFocus();
}

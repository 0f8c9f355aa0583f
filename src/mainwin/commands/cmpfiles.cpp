// Comparing two files by content (see cmpfiles.h).
#include "mainwin/commands/cmpfiles.h"

#include "fileops/compare.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "shared/strutil.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

namespace {

// Indices of the selected entries of the side, in list order.
std::vector<int> SelectedRows(int side) {
    std::vector<int> rows;
    for (int i = 0; i < GetPanelItemCount(side); ++i)
        if (IsPanelItemSelected(side, i))
            rows.push_back(i);
    return rows;
}

std::string EntryName(int side, int row) {
    const PanelState &p = Panels[side];
    if (row < 0 || row >= p.collection->Count())
        return {};
    return p.collection->At(row)->GetNameText();
}

// The entry's whole path in the program's form (result lists hold whole paths).
std::string EntryPath(int side, const std::string &name) {
    if (name.empty())
        return {};
    if (name.size() > 1 && name[1] == ':')
        return name;
    std::string path = GetPanelPath(side);
    AppendBackslash(path);
    return path + name;
}

bool IsExistingFile(const std::string &programPath) {
    std::string linux;
    FsStat st;
    return ProgramToLinux(programPath, linux) && FsStatPath(linux, st) == 0 && st.isRegular;
}

std::string LeafName(const std::string &name) {
    const size_t cut = name.rfind('\\');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

} // namespace

bool FilesToCompare(std::string &first, std::string &second) {
    first.clear();
    second.clear();
    const int src = SourceSide, dst = TargetSide();
    if (IsConnectionPanel(src))
        return false;
    const std::vector<int> chosen = SelectedRows(src);
    const std::string firstName =
        EntryName(src, chosen.empty() ? Panels[src].caret : chosen.front());
    first = EntryPath(src, firstName);
    if (chosen.size() >= 2) {
        second = EntryPath(src, EntryName(src, chosen[1]));
    } else {
        if (IsConnectionPanel(dst))
            return false;
        const std::vector<int> other = SelectedRows(dst);
        if (!other.empty()) {
            second = EntryPath(dst, EntryName(dst, other.front()));
        } else if (!firstName.empty()) {
            const std::string candidate = EntryPath(dst, LeafName(firstName));
            if (IsExistingFile(candidate))
                second = candidate;
        }
    }
    if (src == RightSide)
        std::swap(first, second);
    return true;
}

void CompareTwoFilesCommand(TQORVANMAIN &w) {
    if (IsArchivePanel(SourceSide) || IsArchivePanel(TargetSide())) {
        // Files inside archives are compared once they can be unpacked here.
        ShowNotImplemented(w.Handle());
        return;
    }
    std::string first, second;
    if (!FilesToCompare(first, second)) {
        w.Beep(MB_ICONHAND);
        return;
    }
    if (first.empty() && second.empty())
        return;
    CompareFilesReport(w.Handle(), first, second, 0);
    w.P[SourceSide].list->setFocus();
}

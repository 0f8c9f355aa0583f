// Selection lists.
#include "panel/selection.h"

#include "panel/panel.h"
#include "panel/panelhost.h"
#include "panel/panelsettings.h"
#include "platform/core/dialogs.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {
// Counts each name with its '\0', so "a.txt" takes 6; the block's closing '\0' comes on top.
constexpr size_t SavedSelectionLimit = 65000;
}

std::unique_ptr<tfilecollection> CollectSelection(HWND owner, int side, int skip, int sortMode,
                                                  bool reverse) {
    // Any negative sortMode means reading order, and `reverse` is then ignored.
    bool readingOrder = sortMode < 0;
    auto list =
        std::make_unique<tfilecollection>(50, 50, readingOrder ? SortUnsorted : sortMode,
                                          readingOrder ? false : reverse, SortDirsByName, 0);
    PanelState &p = Panels[side];
    tfilecollection &c = *p.collection;
    // An empty panel gives an empty list silently; the beep and message below are only for a panel
    // that has entries.
    if (c.Count() == 0)
        return list;
    std::vector<int> rows;
    for (int i = 0; i < c.Count(); ++i)
        if (IsPanelItemSelected(side, i))
            rows.push_back(i);
    // Nothing selected: the entry under the caret stands in for the
    // selection (never ".."), without changing what the panel shows.
    if (rows.empty()) {
        // The index check must come first, as the caret may not point at an entry.
        if (!IsValidItemIndex(p.caret, side) || c.At(p.caret)->GetNameText() == "..") {
            Host().Beep(0x40);
            MessageBox(owner, TextById(texts::kNoFilesSelected), "Quorvane",
                       MB_OK | MB_ICONASTERISK);
            return list;
        }
        rows.push_back(p.caret);
    }
    const bool archive = IsArchivePanel(side);
    for (int i : rows) {
        tfileitem *e = c.At(i);
        const std::string &name = e->GetNameText();
        // With skip 3, "abcdef" becomes "def", and a name of three or fewer characters becomes
        // empty.
        std::string cut = size_t(skip) < name.size() ? name.substr(size_t(skip)) : std::string();
        // The second name is kept only with whole names, since the cut does not apply to it.
        auto copy = std::make_unique<tfileitem>(cut, skip == 0 ? e->SecondName() : std::string(),
                                                e->SizeLow, e->SizeHigh, e->DateTime,
                                                archive ? e->Number : i, e->Attr, e->Flags, 0);
        copy->Permissions = e->Permissions;
        copy->ModTimeNs = e->ModTimeNs;
        copy->IsLink = e->IsLink;
        // A copy refused as a duplicate key is dropped (freed here).
        if (list->Insert(copy.get()))
            copy.release();
    }
    return list;
}

void SaveSelection(int side) {
    PanelState &p = Panels[side];
    p.savedSelection.clear();
    tfilecollection &c = *p.collection;
    size_t sum = 0;
    std::string block;
    for (int i = 0; i < c.Count(); ++i) {
        if (!IsPanelItemSelected(side, i))
            continue;
        const std::string &name = c.At(i)->GetNameText();
        // Stops at the first name that does not fit, so later ones are left out even if shorter.
        if (sum + name.size() + 1 > SavedSelectionLimit)
            break;
        sum += name.size() + 1;
        block += name;
        block += '\0';
    }
    // The old block was cleared above, so with nothing selected RestoreSelection returns early and
    // leaves the panel's marks alone.
    if (block.empty())
        return;
    block += '\0';
    p.savedSelection = std::move(block);
}

void RestoreSelection(int side) {
    PanelState &p = Panels[side];
    if (p.savedSelection.empty())
        return;
    tfilecollection &c = *p.collection;
    // Sized to the present list, which may have been read again since the save; marks set in the
    // meantime are lost.
    p.selected.assign(size_t(c.Count()), 0);
    size_t pos = 0;
    // "a.txt" and "b" are stored as "a.txt\0b\0\0": pos goes 0, 6, 8 and stops at the empty name.
    while (pos < p.savedSelection.size() && p.savedSelection[pos] != '\0') {
        size_t end = p.savedSelection.find('\0', pos);
        std::string name = p.savedSelection.substr(pos, end - pos);
        // The exact name first: case variants are different files.
        int i = c.FindNameExact(-1, name);
        if (i < 0)
            i = c.FindNameNoCase(-1, name);
        // A stored name no longer in the list is skipped.
        if (i >= 0)
            p.selected[size_t(i)] = 1;
        pos = end + 1;
    }
    Host().SelectionChanged(side);
}

std::unique_ptr<tfilecollection> SelectionToActOn(HWND owner, int side) {
    std::unique_ptr<tfilecollection> chosen = CollectSelection(owner, side, 0, -1, false);
    // An empty list becomes null, so callers need only test the pointer.
    if (chosen && chosen->Count() == 0)
        chosen.reset();
    return chosen;
}

// Selecting groups, swapping the panels' folders and copying names (see
// selcmds.h).
#include "mainwin/commands/selcmds.h"

#include "archive/archive.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panel.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "panel/selection.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/masks.h"
#include "shared/matchtpl.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/combodlg.h"
#include "shared/widgets/lbox.h"

#include <QApplication>
#include <QClipboard>

#include <memory>

// The mask offered when the user is next asked. SelectGroupCommand replaces it only with a mask
// that was asked for and matched something.
std::string LastSelectionMask = "*.*";

void InitSelectionMask() {
    LastSelectionMask = "*.*";
}

namespace {

int Count(int side) {
    return Panels[side].collection->Count();
}

bool IsParentRow(int side, int index) {
    return index == 0 && Count(side) > 0 && Panels[side].collection->At(0)->GetNameText() == "..";
}

// Brings the flags to one per row before handing them out, so that indexes below Count(side) are
// valid. Added rows start unselected and surplus flags are dropped. The reference is the panel's
// own vector, so writes change the selection directly.
std::vector<uint8_t> &Flags(int side) {
    std::vector<uint8_t> &s = Panels[side].selected;
    s.resize(size_t(Count(side)), 0);
    return s;
}

// The first row selecting and inverting start from: 0 with MarkDirectories,
// else the first entry that is no folder (folders stand first).
int FirstSelectableRow(int side) {
    // With rows "..", "bin", "a.txt" the result is 0 when folders may be marked, else 2. A list of
    // folders alone gives Count(side), so the callers' loops do nothing.
    if (MarkDirectories)
        return 0;
    int i = 0;
    while (i < Count(side) && Panels[side].collection->At(i)->IsDirectory())
        ++i;
    return i;
}

void Redraw(TQORVANMAIN &w, int side) {
    w.SelectionChanged(side);
    w.P[side].list->viewport()->update();
}

void NothingSelected(TQORVANMAIN &w) {
    QApplication::beep();
    MessageBox(w.Handle(), TextById(texts::kNoFilesSelected), "Quorvane", MB_OK | MB_ICONASTERISK);
}

} // namespace

// Returns the number of rows that matched; 0 makes the command report that nothing was found. A
// mask beginning with '>' names a stored search template. If that cannot be loaded, the whole
// text, '>' included, is matched as an ordinary mask list.
int SelectGroup(int side, const std::string &mask, bool select) {
    std::unique_ptr<TMatchFile> tpl;
    if (!mask.empty() && mask[0] == '>') {
        tpl = std::make_unique<TMatchFile>();
        if (!LoadSearchTemplate(*tpl, mask.substr(1)))
            tpl.reset();
        else if (IsArchivePanel(side))
            tpl->searchArchives = false;
    }
    std::vector<uint8_t> &flags = Flags(side);
    const std::string dir = GetPanelRawPath(side);
    int matched = 0;
    bool abort = false;
    for (int i = 0; i < Count(side) && !abort; ++i) {
        const tfileitem &e = *Panels[side].collection->At(i);
        // Folders are skipped only when selecting. Unselecting still reaches them, so a marked
        // folder can be cleared even with MarkDirectories off.
        if (e.IsDirectory() && select && !MarkDirectories)
            continue;
        if (select && IsParentRow(side, i))
            continue;
        // Once a template matched, entries already in the wanted state need
        // no (possibly slow) test.
        if (tpl && matched > 0 && (flags[size_t(i)] != 0) == select)
            continue;
        const std::string name(LeafOf(e.GetNameText()));
        const bool hit = tpl ? FileMatchesTemplate(dir, name, e.DateTime, e.Size(), e.GetAttr(),
                                                   false, nullptr, std::string(), abort, *tpl)
                             : MatchMaskList(mask, name);
        // When the test is aborted, the current row is left alone, but rows changed before it keep
        // their new state.
        if (hit && !abort) {
            flags[size_t(i)] = uint8_t(select);
            ++matched;
        }
    }
    return matched;
}

// "a.tar.gz" gives "*.gz" and a name without a dot gives "*.". Only a caret outside the list gives
// an empty mask, which the caller takes as nothing to do.
std::string CaretExtensionMask(int side) {
    const PanelState &p = Panels[side];
    if (p.caret < 0 || p.caret >= Count(side))
        return {};
    const std::string name(LeafOf(p.collection->At(p.caret)->GetNameText()));
    const size_t dot = name.rfind('.');
    return "*." + (dot == std::string::npos ? std::string() : name.substr(dot + 1));
}

void SelectAllEntries(int side) {
    std::vector<uint8_t> &flags = Flags(side);
    // Rows before the first selectable one keep the flag they had; they are not cleared.
    for (int i = FirstSelectableRow(side); i < Count(side); ++i)
        flags[size_t(i)] = 1;
    // With MarkDirectories the loop starts at row 0 and marks ".." too, so it is cleared
    // afterwards. IsParentRow is false for an empty list, which guards flags[0].
    if (IsParentRow(side, 0))
        flags[0] = 0;
}

void UnselectAllEntries(int side) {
    // SaveSelection has to come before the fill, while the flags still hold the selection. It is
    // skipped when nothing is selected.
    if (GetPanelSelCount(side) > 0)
        SaveSelection(side);
    std::vector<uint8_t> &flags = Flags(side);
    std::fill(flags.begin(), flags.end(), uint8_t(0));
}

void InvertSelection(int side) {
    std::vector<uint8_t> &flags = Flags(side);
    for (int i = FirstSelectableRow(side); i < Count(side); ++i)
        flags[size_t(i)] = flags[size_t(i)] != 0 ? 0 : 1;
    // The loop may have turned ".." from 0 to 1; it must never stay selected.
    if (IsParentRow(side, 0))
        flags[0] = 0;
}

// Removes the unselected rows from the panel's list only; no file is touched. The row ".." stays.
// With nothing selected, all other rows go.
void KeepOnlySelected(int side) {
    PanelState &p = Panels[side];
    std::vector<uint8_t> &flags = Flags(side);
    // Runs from the end because each removal shifts the rows behind it. With "..", a, b, c and
    // only b selected, c goes at 3, b stays at 2, a goes at 1, leaving ".." and b.
    for (int i = Count(side) - 1; i >= 0; --i) {
        if (flags[size_t(i)] != 0 || IsParentRow(side, i))
            continue;
        // The entry and its flag are removed together, so that row i of the collection still
        // belongs to flag i.
        p.collection->FreeAt(i);
        flags.erase(flags.begin() + i);
    }
    // The old caret and top row may lie beyond the shortened list.
    p.caret = 0;
    p.top = 0;
    // The next reread builds the list again.
    p.storedChecksum = uint32_t(-1);
}

std::string ClipboardNames(int side, bool withPath) {
    // The selected entries in list order, else the caret entry.
    std::vector<int> rows;
    for (int i = 0; i < Count(side); ++i)
        if (IsPanelItemSelected(side, i))
            rows.push_back(i);
    const int caret = Panels[side].caret;
    // The caret entry stands in only when nothing is selected, and never when it is "..".
    if (rows.empty() && caret >= 0 && caret < Count(side) && !IsParentRow(side, caret))
        rows.push_back(caret);
    if (rows.empty())
        return {};
    std::string prefix;
    bool linuxForm = false;
    if (withPath) {
        prefix = GetPanelFullPath(side);
        std::string linux;
        // Ordinary folders are written as Linux paths. Archive and connection panels, and paths
        // that cannot be converted, keep the program form with backslashes.
        if (!IsArchivePanel(side) && !IsConnectionPanel(side) && ProgramToLinux(prefix, linux)) {
            prefix = linux;
            // The root "/" already ends in a slash and must not get a second one.
            if (prefix.empty() || prefix.back() != '/')
                prefix += '/';
            linuxForm = true;
        } else {
            AppendBackslash(prefix);
        }
    }
    std::string text;
    for (int i : rows) {
        const tfileitem &e = *Panels[side].collection->At(i);
        // Without the path only the last component is kept, which matters in result lists, where
        // names are whole paths.
        std::string name = withPath ? e.GetNameText() : std::string(LeafOf(e.GetNameText()));
        if (linuxForm)
            for (char &c : name)
                if (c == '\\')
                    c = '/';
        // The line break goes between names, so a single name is copied without one at its end.
        if (!text.empty())
            text += "\r\n";
        text += prefix + name;
        // Folders are marked by a trailing separator: "/" for bare names and Linux paths, a
        // backslash for paths in program form.
        if (e.IsDirectory())
            text += linuxForm || !withPath ? "/" : "\\";
    }
    return text;
}

// ---- Command handlers ----

void SelectGroupCommand(TQORVANMAIN &w, bool ask, bool select) {
    const int side = SourceSide;
    std::string mask;
    if (ask) {
        mask = LastSelectionMask;
        // The mask goes in as the suggestion and comes back as the user's choice. Any result but 1
        // leaves the selection and the remembered mask as they were.
        const int r = ShowTemplateInput(
            w.Handle(),
            select ? TextById(texts::kExpandSelection) : TextById(texts::kShrinkSelection),
            TextById(texts::kSpecifyFileType), TextById(texts::kPredefinedTypes),
            TextById(texts::kDefineButton), mask, "Selection", "searches", MainSettingsFile());
        if (r != 1) {
            w.P[side].list->setFocus();
            return;
        }
    } else {
        mask = CaretExtensionMask(side);
        if (mask.empty())
            return;
    }
    // The scroll position and caret are noted before the selection changes and put back
    // afterwards, so the view does not move.
    const int top = Panels[side].top;
    const int caret = Panels[side].caret;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int matched = SelectGroup(side, mask, select);
    QApplication::restoreOverrideCursor();
    if (matched > 0) {
        // A mask taken from the caret's extension is not remembered, so it does not replace the
        // one the user typed.
        if (ask)
            LastSelectionMask = mask;
        Panels[side].top = top;
        Panels[side].caret = caret;
        Redraw(w, side);
    } else {
        QApplication::beep();
        MessageBox(w.Handle(), TextById(texts::kNoMatches), "Quorvane", MB_OK | MB_ICONASTERISK);
    }
    w.P[side].list->setFocus();
}

void SelectAllCommand(TQORVANMAIN &w) {
    SelectAllEntries(SourceSide);
    Redraw(w, SourceSide);
}

void UnselectAllCommand(TQORVANMAIN &w) {
    UnselectAllEntries(SourceSide);
    Redraw(w, SourceSide);
}

void InvertSelectionCommand(TQORVANMAIN &w) {
    InvertSelection(SourceSide);
    Redraw(w, SourceSide);
}

void KeepOnlySelectedCommand(TQORVANMAIN &w) {
    KeepOnlySelected(SourceSide);
    // Rows have been removed, so the window is told of the new list before the selection is
    // redrawn.
    w.ListRefilled(SourceSide);
    Redraw(w, SourceSide);
}

namespace {

// The number of leading characters of the panel's path that name the archive: 8 for
// "c:\a.zip\docs", as "c:\a.zip" has 8. An ordinary folder gives 0. ShowPanelPath needs it to tell
// where the archive ends and its inner folder begins.
int ArchiveLength(int side) {
    return IsArchivePanel(side) ? int(PanelArchivePath(side).archive.size()) : 0;
}

} // namespace

void SwapPanelDirsCommand(TQORVANMAIN &w) {
    const std::string left = GetPanelFullPath(LeftSide);
    const std::string right = GetPanelFullPath(RightSide);
    if (left.empty() || right.empty() || Panels[LeftSide].viewMode == ViewTree ||
        Panels[RightSide].viewMode == ViewTree) {
        QApplication::beep();
        return;
    }
    // Both paths and both lengths must be read before the first ShowPanelPath, which changes the
    // left panel. Read later, the left panel's values would already be those of the right one.
    const int leftArchive = ArchiveLength(LeftSide);
    const int rightArchive = ArchiveLength(RightSide);
    ShowPanelPath(LeftSide, right, rightArchive, false);
    ShowPanelPath(RightSide, left, leftArchive, false);
    UpdateSizeLine(LeftSide);
    UpdateSizeLine(RightSide);
}

void TargetShowsSourceDirCommand(TQORVANMAIN &w) {
    const int source = SourceSide;
    const int target = 1 - source;
    std::string path = GetPanelFullPath(source);
    if (path.empty()) {
        QApplication::beep();
        return;
    }
    if (Panels[source].viewMode == ViewTree) {
        CutToRoot(path);
        Panels[target].storedChecksum = 0;
    }
    ShowPanelPath(target, path, ArchiveLength(source), false);
    UpdateSizeLine(target);
    w.P[target].list->viewport()->update();
}

// Shows in the other panel what `giver` points at: the folder under a tree's caret, or the caret
// entry if `giver` is the source panel. Otherwise the receiver just gets the giver's own folder. A
// receiver in tree view is left alone.
void OtherPanelFollowsCommand(TQORVANMAIN &w, int giver) {
    const int receiver = 1 - giver;
    if (Panels[receiver].viewMode == ViewTree)
        return;
    const PanelState &g = Panels[giver];
    std::string path;
    std::string caretName;
    int archiveLen = 0;
    // For a result list the path stays empty here and must come from the caret entry. If that
    // yields none, the command ends with a beep below.
    if (g.resultListMark == 0) {
        path = GetPanelFullPath(giver);
        archiveLen = ArchiveLength(giver);
    }
    if (g.viewMode == ViewTree) {
        AppendTreeCursorDir(giver, path);
    } else if (giver == SourceSide && IsValidItemIndex(g.caret, giver)) {
        const tfileitem &e = *g.collection->At(g.caret);
        const std::string name = e.GetNameText();
        if (!e.IsDirectory()) {
            if (g.resultListMark != 0) {
                // Result lists hold whole paths: the receiver shows the file's folder.
                path = std::string(DirPartOf(name));
                caretName = std::string(LeafOf(name));
            } else if (!IsArchivePanel(giver) && !IsConnectionPanel(giver) &&
                       GetArchiveType(path + name) != 0) {
                // The archive is opened at its top, so its length covers the whole new path: "c:\"
                // and "a.zip" give "c:\a.zip" and 8. Path and name are joined without a separator,
                // so the full path has to end in a backslash.
                archiveLen = int((path + name).size());
                path += name;
            } else {
                caretName = name;
            }
        } else if (name != "..") {
            path += name;
        }
    }
    if (path.empty()) {
        QApplication::beep();
        return;
    }
    PanelState &r = Panels[receiver];
    // A receiver still showing a result list is first turned back into a normal panel: brief view
    // if that was saved, else full view.
    if (r.resultListMark != 0) {
        r.viewMode = r.savedViewMode == ViewBrief ? ViewBrief : ViewFull;
        r.resultListMark = 0;
        r.storedChecksum = 0;
    }
    ShowPanelPath(receiver, path, archiveLen, false);
    // This search must follow ShowPanelPath, because it looks through the receiver's new list.
    // Case is ignored and the first match wins; without a match the panel stays as it was shown.
    if (!caretName.empty()) {
        for (int i = 0; i < r.collection->Count(); ++i) {
            if (CompareNoCase(r.collection->At(i)->GetNameText(), caretName) != 0)
                continue;
            SelectPanelItem(receiver, false, -1);
            SelectPanelItem(receiver, true, i);
            SetPanelCaret(receiver, i);
            // Leaves up to four rows visible above the found entry: row 10 puts row 6 at the top,
            // row 2 puts row 0 there.
            SetPanelTopIndex(receiver, std::max(0, i - 4));
            break;
        }
    }
    UpdateSizeLine(receiver);
    w.PanelResize(receiver);
    w.ListRefilled(receiver);
}

void CopyNamesToClipboardCommand(TQORVANMAIN &w, bool withPath) {
    const std::string text = ClipboardNames(SourceSide, withPath);
    // Reached with nothing selected and the caret on ".." or outside the list. The clipboard keeps
    // its old content.
    if (text.empty()) {
        NothingSelected(w);
        return;
    }
    QApplication::clipboard()->setText(QString::fromStdString(text));
    w.P[SourceSide].list->viewport()->update();
}

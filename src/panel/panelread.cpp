// Reading directories, archives and the one-level tree into a panel.
#include "panel/panelread.h"

#include "archive/archive.h"
#include "archive/listingname.h"
#include "panel/panel.h"
#include "panel/panelconnections.h"
#include "panel/panelhost.h"
#include "panel/panelsettings.h"
#include "panel/treecache.h"
#include "platform/core/dialogs.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/matchtpl.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

// Turns a path into a panel's new list. ReadPanelDirectory passes connection paths to the
// connection object, the tree view to ReadTreeView and a path that names an archive to
// ListArchive; for a folder that cannot be read it falls back to a parent or asks for another
// drive. New lists are built beside the shown one and handed to RefillPanelList, which installs
// them and finds caret and top row again by name, unless a stored checksum shows that nothing
// changed. RereadGuard is set while the drive question is open, so that a read started meanwhile
// returns at once.
bool RereadGuard = false;

namespace {

char Lower(char c) {
    return LowerAsciiChar(c);
}

// The form a directory path is kept in: no trailing "\" except on a root,
// drive letter lower case.
std::string Canonical(std::string p) {
    if (HasDrivePrefix(p))
        p[0] = Lower(p[0]);
    // "C:" becomes "c:\", because a bare drive means that drive's current folder and not its root.
    // Below, "c:\dos\" loses its last "\", while a root and a bare network server keep theirs.
    if (p.size() == 2 && HasDrivePrefix(p))
        return p + "\\";
    while (p.size() > 1 && p.back() == '\\' && !IsRootPath(p) && !IsUncServer(p))
        p.pop_back();
    return p;
}

// The Esc rule of long listings: Esc ends them only once it was seen up after
// they began, so the key press that started the read does not stop it.
struct EscWatch {
    bool seenUp = false;
    bool Stop() {
        bool down = Host().EscapeDown();
        if (!down)
            seenUp = true;
        // Polled as down, down, up, down, it stops at the fourth poll. The state has to last for
        // the whole listing, so ListSubdirsFlat receives the caller's object by reference.
        return down && seenUp;
    }
};

// Decides which entries a listing shows, in one of three ways: everything for "*.*", a saved
// search template for a mask beginning with ">", or else a list of masks.
struct Filter {
    bool allFiles = false;
    std::string maskList;
    std::unique_ptr<TMatchFile> tpl;
    // Handed to FileMatchesTemplate and tested by the directory loops, which end the listing once
    // it is set.
    bool abort = false;

    explicit Filter(const std::string &mask) {
        allFiles = mask == "*.*";
        if (!mask.empty() && mask[0] == '>') {
            tpl = std::make_unique<TMatchFile>();
            if (!LoadSearchTemplate(*tpl, mask.substr(1)))
                tpl.reset();
        }
        maskList = mask;
        // "*.cpp;*.h" becomes "*.cpp *.h", the form in which MatchMaskList gets its list.
        std::replace(maskList.begin(), maskList.end(), ';', ' ');
    }
    bool Accepts(const std::string &dir, const TFindEntry &e, bool compressed) {
        // Directories pass whatever the mask, so that the user can still walk through them under a
        // mask such as "*.txt".
        if (allFiles || (e.Attr & 0x10))
            return true;
        if (tpl)
            return FileMatchesTemplate(dir, e.Name, e.Time, e.Size, e.Attr, compressed, nullptr,
                                       std::string(), abort, *tpl);
        return MatchMaskList(maskList, e.Name);
    }
};

std::unique_ptr<tfileitem> MakeItem(const std::string &name, const TFindEntry &e, int32_t number,
                                    uint8_t attr, uint8_t flags) {
    // Tests the attributes passed in and not those of the search, since the caller may have added
    // the directory bit for "..". The size is then split into halves: 5 GB (0x140000000) gives low
    // 0x40000000 and high 1.
    uint64_t size = (attr & 0x10) ? 0 : e.Size;
    auto item = std::make_unique<tfileitem>(name, e.ShortName, uint32_t(size), uint32_t(size >> 32),
                                            e.Time, number, attr, flags, 0);
    item->ModTimeNs = e.MTimeNs;
    item->IsLink = e.IsLink;
    return item;
}

// Flat view: the files below `dir`, named by their path relative to `start`.
void ListSubdirsFlat(tfilecollection &list, const std::string &start, const std::string &dir,
                     Filter &filter, int &number, EscWatch &esc, bool &stopped) {
    // Each level of the recursion has its own search, while number, esc and stopped are shared:
    // entry numbers run on across folders, and a stop deep down ends every level above it.
    TFindEntry e;
    int searchErr = FindFirstEntry(JoinPath(dir, "*.*"), uint16_t(SearchAttrMask() | 0x10), e);
    while (searchErr == FS_OK && !stopped) {
        if (esc.Stop() || filter.abort) {
            stopped = true;
            break;
        }
        std::string full = JoinPath(dir, e.Name);
        if (e.Attr & 0x10) {
            // Links to directories are listed as directories elsewhere but
            // never walked into.
            if (!IsDotEntry(e.Name) && !e.IsLink && e.Name.find('\\') == std::string::npos)
                ListSubdirsFlat(list, start, full, filter, number, esc, stopped);
        } else if (e.Name.find('\\') == std::string::npos && filter.Accepts(dir, e, false)) {
            // (A name holding a backslash would read as a path here: it is
            // left out of the flat view; its folder lists it.)
            ++number;
            // JoinPath(start, {}) is the start folder with its separator, so its length is what to
            // cut: for "c:\src" that is 7 characters, and "c:\src\lib\a.c" is listed as "lib\a.c".
            list.Insert(MakeItem(full.substr(JoinPath(start, {}).size()), e, number,
                                 uint8_t(e.Attr & 0x7F), 0)
                            .release());
        }
        searchErr = FindNextEntry(e);
    }
    // Reached after a stop as well, so that the search is closed at every level.
    FindCloseEntry(e);
}

} // namespace

// ---- Path helpers ----

void ResolvePanelPath(std::string &path, const std::string &base, int side) {
    // First makes the text absolute by one of the cases below, then resolves the dots and last
    // removes blanks; the dot loop relies on a root being in front.
    std::string s = path;
    InputPathToProgram(s);
    if ((HasDrivePrefix(s) && s.size() >= 3 && s[2] == '\\') || IsUncPath(s)) {
        // Absolute already.
    } else if (s.size() == 2 && HasDrivePrefix(s)) {
        // A bare "d:" means a current folder on that drive. The other panel's folder is preferred,
        // then the base, then the folder GetDriveDir returns.
        int other = 1 - side;
        std::string otherPath = GetPanelPath(other);
        if (HasDrivePrefix(otherPath) && Lower(otherPath[0]) == Lower(s[0]))
            s = otherPath;
        else if (HasDrivePrefix(base) && Lower(base[0]) == Lower(s[0]))
            s = base;
        else
            s = GetDriveDir(s[0], false);
    } else if (HasDrivePrefix(s)) {
        // "c:dos" is taken from the root, giving "c:\dos", and not from the drive's current
        // folder.
        s = s.substr(0, 2) + "\\" + s.substr(2);
    } else if (!s.empty() && s[0] == '\\') {
        // "\dos" keeps the root of the base: with base "d:\work" it becomes "d:\dos". A base with
        // neither a drive nor a network root, such as a connection path, is replaced by the
        // current directory.
        std::string root = (HasDrivePrefix(base) || IsUncPath(base)) ? base : GetDriveCurDir(0);
        root = root.substr(0, RootStemLength(root));
        s = root + s;
    } else {
        s = JoinPath(base, s);
    }

    // Dots after a separator climb: ".." one level, "..." two, and so on.
    size_t from = 0;
    for (;;) {
        size_t p = std::string::npos;
        for (size_t i = from; i + 1 < s.size(); ++i) {
            if (s[i] != '\\')
                continue;
            if (s[i + 1] == '.' || (s[i + 1] == ' ' && i + 2 < s.size() && s[i + 2] == '.')) {
                p = i;
                break;
            }
        }
        if (p == std::string::npos)
            break;
        size_t q = s[p + 1] == '.' ? p + 1 : p + 2;
        size_t after = q;
        while (after < s.size() && s[after] == '.')
            ++after;
        // Dots followed by other characters begin a real name such as ".config"; the search goes
        // on behind this separator.
        if (after < s.size() && s[after] != '\\') {
            from = p + 1;
            continue;
        }
        std::string prefix = s.substr(0, p);
        size_t stem = RootStemLength(s);
        // One dot climbs nothing, each further dot one level, and the root stem is the limit. For
        // "c:\a\b\..\x" the prefix is "c:\a\b" and one climb leaves "c:\a", so the result is
        // "c:\a\x".
        for (size_t n = after - q; n > 1; --n) {
            if (prefix.size() <= stem)
                break;
            size_t k = prefix.rfind('\\');
            prefix =
                (k == std::string::npos || k < stem) ? prefix.substr(0, stem) : prefix.substr(0, k);
        }
        s = prefix + s.substr(after);
        // The text in front of the cut has changed, so the search starts over.
        from = 0;
    }
    while (s.size() > 1 && s.back() == ' ')
        s.pop_back();
    // Removes the whole run of blanks before a separator: "c:\a  \b" becomes "c:\a\b".
    for (size_t i = s.find(" \\"); i != std::string::npos; i = s.find(" \\")) {
        size_t j = i;
        while (j > 0 && s[j - 1] == ' ')
            --j;
        s.erase(j, i + 1 - j);
    }
    // Climbing to the root leaves "c:" alone, which would mean the drive's current folder; the
    // separator makes it the root.
    if (s.size() == 2 && HasDrivePrefix(s))
        s += '\\';
    path = s;
}

// Reads the panel's own caret and top row, so the list must be the one those indexes belong to.
// With top row 10 and caret 14 the distance is 4; it stays 0 when either name is missing.
void GetTopAndCaretNames(tfilecollection &list, int side, std::string &topName,
                         std::string &caretName, int &distance) {
    topName.clear();
    caretName.clear();
    distance = 0;
    const PanelState &p = Panels[side];
    if (list.Count() == 0)
        return;
    if (p.top >= 0 && p.top < list.Count())
        topName = list.At(p.top)->GetNameText();
    if (p.caret >= 0 && p.caret < list.Count())
        caretName = list.At(p.caret)->GetNameText();
    if (!topName.empty() && !caretName.empty())
        distance = p.caret - p.top;
}

// Finds a name: exact bytes first (case variants are different files), then
// without regard to case.
static int FindByName(tfilecollection &list, const std::string &name) {
    if (name.empty())
        return -1;
    int i = list.FindNameExact(-1, name);
    return i >= 0 ? i : list.FindNameNoCase(-1, name);
}

void RefillPanelList(int side, const std::string &path, std::unique_ptr<tfilecollection> list,
                     bool restore, bool driveChanged, int view, const std::string &topName,
                     const std::string &caretName, int distance) {
    PanelState &p = Panels[side];
    // The first character of the path, so a connection panel stores its slot digit here.
    p.driveLetter = path.empty() ? 0 : Lower(path[0]);
    // Must come before SetPanelPath and IsArchivePanel: both take the archive prefix length from
    // the installed list, and with the old list they would judge the new path wrongly.
    p.InstallCollection(std::move(list));
    p.viewMode = view;
    SetPanelPath(side, path, true);
    tfilecollection &c = *p.collection;
    if (restore) {
        int top = FindByName(c, topName);
        if (top >= 0)
            p.top = top;
        // The caret goes to the pending name, else to the entry it was on, else to its old
        // distance from the top row.
        std::string pending = PendingCaretName;
        // The pending name may be a whole path. Outside archives the last component alone is
        // looked up.
        if (!IsArchivePanel(side))
            pending = LastComponentOf(pending);
        int caret = FindByName(c, pending);
        if (caret < 0)
            caret = FindByName(c, caretName);
        // The entry under the caret is gone, so the caret keeps its screen row: top row 10 and
        // distance 4 ask for row 14, which a list of 12 entries limits to 11.
        if (caret < 0 && top >= 0)
            caret = std::min(c.Count() - 1, top + distance);
        if (caret >= 0)
            p.caret = caret;
        // Cleared even if no entry had the name, so that it cannot move the caret in a later
        // folder.
        PendingCaretName.clear();
    }
    if (side == SourceSide)
        RememberedSourceCaret = p.caret;
    Host().ListRefilled(side);
    if (driveChanged)
        Host().PostToMain(UM_INFOBAR, side == LeftSide ? 1 : 0, 0);
}

// ---- Directories ----

bool ReadPanelDirectory(const std::string &pathIn, const std::string &mask, int side, bool keepPos,
                        bool failQuietly, bool flat) {
    // Returns true here because false is kept for a read that failed under failQuietly.
    if (RereadGuard || pathIn.empty())
        return true;
    PanelState &p = Panels[side];
    std::string path = pathIn;

    if (IsRemoteDrivePath(path)) {
        // The tree view is for local drives, so a connection switches the panel to the full view
        // before it is listed.
        if (p.viewMode == ViewTree)
            p.viewMode = ViewFull;
        if (PanelConnectionsRef().ListConnectionDir(path, mask, side, keepPos))
            return true;
        // The slot could not be listed: the rest of the function reads the last local directory as
        // if it had been asked for.
        path = GetLastLocalDir(side);
    }
    if (p.viewMode == ViewTree) {
        ReadTreeView(path, side, keepPos);
        return true;
    }

    // The panel's present path serves as the base for relative input, and further down as the
    // place to return to when the drive question is cancelled.
    std::string base = GetPanelFullPath(side);
    bool driveChanged =
        p.collection->Count() == 0 || base.empty() || Lower(base[0]) != Lower(path[0]);
    // Done before ResolvePanelPath, which would turn a bare "d:" into a remembered folder on that
    // drive.
    if (AlwaysToRoot && path.size() == 2 && HasDrivePrefix(path))
        path += '\\';
    ResolvePanelPath(path, base, side);
    path = Canonical(path);

    const uint16_t attrMask = uint16_t(SearchAttrMask() | 0x10);
    TFindEntry e;
    // With OldStyleDir the first search is left out and err keeps this value, so the block below
    // changes to the folder and then searches it.
    int err = 2;
    if (!OldStyleDir)
        err = FindFirstEntry(JoinPath(path, "*.*"), attrMask, e);

    std::string topName, caretName;
    int distance = 0;
    if (keepPos)
        GetTopAndCaretNames(*p.collection, side, topName, caretName, distance);

    if (err != 0) {
        FindCloseEntry(e);
        // Finding no entries is no refusal: those two results go on to the archive and folder
        // tests even when failures are to be quiet.
        if (failQuietly && err != FS_NO_MORE_FILES && err != FS_FILE_NOT_FOUND)
            return false;
        ArchivePath inArchive;
        // A path that begins with the archive already shown is split at that archive's length:
        // "c:\a\b.zip\docs" gives "c:\a\b.zip" and "docs". Without this the whole text would be
        // tried as an archive file.
        if (IsArchivePanel(side)) {
            const ArchivePath shown = PanelArchivePath(side);
            if (CompareNoCaseN(path, shown.archive, shown.archive.size()) == 0 &&
                path.size() >= shown.archive.size())
                inArchive = SplitArchivePath(path, shown.archive.size());
        }
        std::string withSep = JoinPath(path, {});
        // Any other path is tried whole as an archive file, except a drive root ("c:\" has just 3
        // characters) and a bare network server.
        if (inArchive.archive.empty() &&
            ((IsUncPath(withSep) && !IsUncServer(withSep)) || withSep.size() > 3)) {
            inArchive.archive = path;
        }
        if (!inArchive.archive.empty()) {
            // With ZipMagic off GetPathKind is not asked, and GetArchiveType decides alone.
            bool candidate = !ZipMagic || GetPathKind(inArchive.archive) == 1;
            if (candidate && GetArchiveType(inArchive.archive) != 0) {
                ListArchive(inArchive.archive, inArchive.inner, mask, side, keepPos);
                return true;
            }
        }

        std::string valid = path;
        if (err != FS_NO_MORE_FILES && err != FS_FILE_NOT_FOUND)
            SetCurDir(DefaultRoot);
        int rc = ChangeDriveDir(valid);
        if (rc != 0) {
            std::string q = path;
            // Cuts one component at a time, "c:\a\b" and then "c:\a", until a folder can be
            // entered. A text that no longer gets shorter is the root, and the loop gives up
            // there.
            for (;;) {
                std::string shorter = q;
                CutLastComponent(shorter);
                if (shorter == q)
                    break;
                q = shorter;
                if (SwitchToDirRemember(q) == FS_OK) {
                    rc = 0;
                    valid = q;
                    break;
                }
            }
        }
        if (rc != 0) {
            char failed = path[0];
            // Every way out of the question loop leads to the line that clears this again; left
            // set, it would turn all later directory reads into no-ops.
            RereadGuard = true;
            Host().Beep(0);
            SetCurDir(DefaultRoot);
            for (;;) {
                char letter = failed;
                int answer = Host().ChooseOtherDrive(letter);
                SetCurDir(DefaultRoot);
                if (answer == 1) {
                    valid = std::string(1, letter) + ":";
                    rc = ChangeDriveDir(valid);
                    if (rc == 0)
                        break;
                    // The chosen drive did not work either, so the question is asked again.
                    continue;
                }
                // Cancelling goes back to the previous folder, but not when that lies on the drive
                // that just failed; then rc stays nonzero and the panel is emptied below.
                if (answer == 2 && !(HasDrivePrefix(base) && Lower(base[0]) == Lower(failed))) {
                    valid = base;
                    rc = ChangeDriveDir(valid);
                    if (rc != 0) {
                        valid = DefaultRoot;
                        rc = ChangeDriveDir(valid);
                    }
                }
                break;
            }
            RereadGuard = false;
        }
        if (rc != 0) {
            // nullptr installs an empty list. The checksum goes to 0 with it, so the next read
            // cannot take the empty panel for an unchanged one.
            p.InstallCollection(nullptr);
            p.storedChecksum = 0;
            SetInfoCaption(side, "Drive not found!");
            SetPanelPath(side, "", true);
            Host().ListRefilled(side);
            Host().Beep(0x10);
            return true;
        }
        path = Canonical(valid);
        // The fallback may have landed on another drive than the one asked for, so the test is
        // repeated with the path really reached.
        driveChanged = driveChanged || Lower(base[0]) != Lower(path[0]);
        err = FindFirstEntry(JoinPath(path, "*.*"), attrMask, e);
    }
    if (err == 0)
        SetCurDirRemember(path);

    auto list =
        std::make_unique<tfilecollection>(50, 100, p.sortColumn, p.reverse, SortDirsByName, 0);
    list->Duplicates = true;
    // Also the record that the panel shows a flat view: ShowPanelPath reads it back to keep the
    // view flat on a reread.
    list->SetLastComponentOnly(flat);
    Filter filter(mask);
    const bool isRoot = IsRootPath(JoinPath(path, {}));
    bool dotDotSeen = false;
    int number = 0;
    EscWatch esc;
    bool stopped = false;
    while (err == 0) {
        // Bit 0x80 is kept out of the attributes because ResortPanel borrows it to carry the
        // selection.
        uint8_t attr = uint8_t(e.Attr & 0x7F);
        if (e.Name == "..")
            attr |= 0x10;
        bool accepted = filter.Accepts(path, e, false);
        if (e.Name == ".")
            accepted = false;
        else if (e.Name == "..") {
            // At most one ".." is listed, and none in a root, even if the file system reports one
            // there.
            if (dotDotSeen || isRoot)
                accepted = false;
            dotDotSeen = true;
        }
        // In the flat view a folder gives way to the files below it. The ".." entry stays as the
        // way up, and a link to a directory is neither listed nor entered.
        if (accepted && flat && (attr & 0x10) && e.Name != "..") {
            accepted = false;
            if (!e.IsLink)
                ListSubdirsFlat(*list, path, JoinPath(path, e.Name), filter, number, esc, stopped);
        }
        if (accepted) {
            ++number;
            list->Insert(MakeItem(e.Name, e, e.Name == ".." ? 0 : number, attr, 0).release());
        }
        if (stopped || filter.abort)
            break;
        err = FindNextEntry(e);
        // Esc ends the reading but not the function: the entries read so far are shown as the
        // panel's list.
        if (err == 0 && esc.Stop())
            break;
    }
    FindCloseEntry(e);

    // The search gave no "..", so one is made with the time and attributes of the folder itself,
    // or zeros plus the directory bit if it cannot be looked up.
    if (!dotDotSeen && !isRoot) {
        TFindEntry self;
        const bool found = FindFirstEntry(path, 0x37, self) == FS_OK;
        uint32_t stamp = found ? self.Time : 0;
        uint8_t attr = uint8_t((found ? self.Attr : 0) | 0x10);
        FindCloseEntry(self);
        auto up = std::make_unique<tfileitem>("..", "", 0, 0, stamp, 0, attr, 0, 0);
        list->Insert(up.release());
    }

    uint32_t sum = ListingChecksum(*list);
    // The path is no part of the sum, which is why it is still set below although the list stays.
    // The value 0xFFFFFFFF is that of an empty listing and counts as changed.
    if (sum == p.storedChecksum && sum != 0xFFFFFFFFu && p.collection->Count() > 0) {
        // Nothing changed: the list, selection, caret and top row stay.
        SetPanelPath(side, path, true);
        p.driveLetter = Lower(path[0]);
        Host().CaptionsChanged(side);
        if (side == SourceSide)
            RememberedSourceCaret = p.caret;
        return true;
    }
    p.storedChecksum = sum;
    RefillPanelList(side, path, std::move(list), keepPos, driveChanged, p.viewMode, topName,
                    caretName, distance);
    return true;
}

void ShowPanelPath(int side, const std::string &pathIn, int archiveLen, bool keepPos) {
    PanelState &p = Panels[side];
    std::string path = pathIn;
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += '\\';
    // The separator added above lets a bare archive path pass this test: "c:\a\b.zip" is 10
    // characters long, 11 with "\".
    if (archiveLen > 0 && size_t(archiveLen) < path.size()) {
        const ArchivePath a = SplitArchivePath(path, size_t(archiveLen));
        if (GetPathKind(a.archive) == 1) {
            ListArchive(a.archive, a.inner, p.mask, side, keepPos);
            return;
        }
        // The archive is no longer there as a file, so the folder that held it is shown.
        path = ArchiveFolder(a);
    }
    ReadPanelDirectory(path, p.mask, side, keepPos, false,
                       keepPos && p.collection->LastComponentOnly());
}

void FocusEntryByPath(int side, const std::string &path, int archiveLen) {
    PanelState &p = Panels[side];
    std::string name;
    if (archiveLen > 0 && size_t(archiveLen) < path.size()) {
        name = SplitArchivePath(path, size_t(archiveLen)).inner;
    } else {
        // Takes the last component of the part before the final separator: "c:\a\b\x.txt" and
        // "c:\a\b\" both give "b". Directly below a root there is none, so "c:\x.txt" gives
        // "x.txt".
        std::string s = path;
        size_t k = s.find_last_of("\\/");
        if (k == std::string::npos)
            return;
        s.resize(k);
        size_t j = s.find_last_of("\\/");
        name = j == std::string::npos ? std::string() : s.substr(j + 1);
        if (name.empty())
            name = path.substr(k + 1);
    }
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.empty())
        return;
    // On a connection the name must match exactly, without the second search that ignores case,
    // because remote names may differ in case alone.
    int i = IsConnectionPanel(side) ? p.collection->FindNameExact(-1, name)
                                    : FindByName(*p.collection, name);
    if (i < 0)
        return;
    // Leaves three rows below the caret. With 20 visible rows and top row 0, entry 30 is past 16,
    // so the top row becomes 14 and the entry stands on the seventeenth row.
    if (i > p.top + p.visibleRows - 4)
        p.top = std::max(0, i - p.visibleRows + 4);
    p.caret = i;
    if (side == SourceSide)
        RememberedSourceCaret = i;
    Host().SelectionChanged(side);
}

void ChangePanelDrive(int side, char letter) {
    PanelState &p = Panels[side];
    std::string path = GetPanelFullPath(side);
    // Another drive starts at its remembered folder; so does a result list.
    if (!HasDrivePrefix(path) || Lower(path[0]) != Lower(letter) || p.resultListMark != 0)
        path = std::string(1, Lower(letter)) + ":";
    // Without a stored checksum ReadTreeView cannot take its new tree for the one already shown.
    if (p.viewMode == ViewTree)
        p.storedChecksum = 0;
    ReadPanelDirectory(path, p.mask, side, false);
}

void RereadSourcePanel() {
    int side = SourceSide;
    PanelState &p = Panels[side];
    // A result list is no folder that could be read again, so the reread leaves it for the folder
    // in the history. The mark is cleared before that read.
    if (p.resultListMark != 0) {
        if (p.savedViewMode == ViewBrief)
            p.viewMode = ViewBrief;
        p.resultListMark = 0;
        std::string entry = GetDirHistoryEntry(side, GetDirHistoryPos(side));
        if (!entry.empty())
            GoDirHistory(side, entry);
        return;
    }
    std::string path = GetPanelFullPath(side);
    if (p.viewMode == ViewTree) {
        // Deleting the cache forces a new scan in the old-style tree. The checksum goes too, as
        // ReadTreeView keeps a shown tree when its cache is unreadable and a checksum is stored.
        DeleteTreeCache(path);
        p.storedChecksum = 0;
    }
    if (IsConnectionPanel(side))
        PanelConnectionsRef().ForgetListing(side);
    // Moves the current directory only; v is not used afterwards. ReadPanelDirectory still gets
    // the panel's own path and makes its own fallback.
    if (!IsConnectionPanel(side) && !IsArchivePanel(side)) {
        std::string v = path;
        if (ChangeDriveDir(v) != 0) {
            v = path;
            CutToRoot(v);
            if (ChangeDriveDir(v) != 0)
                v = DefaultRoot;
        }
    }
    ReadPanelDirectory(path, p.mask, side, true);
}

// ---- Tree view ----

void ReadTreeView(const std::string &pathIn, int side, bool keepPos) {
    PanelState &p = Panels[side];
    std::string path = pathIn;
    // A path without a root has no tree; the panel stays as it is.
    if (!HasDrivePrefix(path) && !IsUncPath(path))
        return;
    std::string root = path;
    CutToRoot(root);
    if (root.size() == 2)
        root += '\\';
    std::string topName, caretName;
    int distance = 0;
    if (keepPos)
        GetTopAndCaretNames(*p.collection, side, topName, caretName, distance);
    // The same drive's tree is on show already, so the caret moves to the folder and nothing is
    // read.
    if (!OldStyleTree && SameTextFolded(p.collection->TreeRoot, root) &&
        p.collection->Count() > 0) {
        // Tree entries are named relative to the root: "c:\dos\games" with root "c:\" looks for
        // "dos\games". The root itself leaves nothing and means row 0. The minimum keeps substr in
        // range when the path is shorter than the root.
        std::string rel = Canonical(path).substr(std::min(root.size(), Canonical(path).size()));
        int i = rel.empty() ? 0 : p.collection->FindNameExact(-1, rel);
        if (i >= 0)
            p.caret = i;
        Host().SelectionChanged(side);
        return;
    }
    std::unique_ptr<tfilecollection> tree;
    if (OldStyleTree) {
        // A cache that reads whole is what the tree shows, whoever changed
        // it. One that cannot be read (missing, cut short, unreadable) is
        // scanned again, unless this panel shows this drive's tree already
        // and nothing of this program changed a cache since: that tree
        // stays, so a drive whose cache cannot be written is not scanned at
        // every reread (Ctrl+R scans it anew).
        const bool ok = ReadTreeCache(root, tree);
        const bool keepShown = !ok && p.storedChecksum != 0 && !TreeCacheTouched &&
                               p.collection->Count() > 0 &&
                               SameTextFolded(p.collection->TreeRoot, root);
        TreeCacheTouched = false;
        if (keepShown) {
            SetPanelPath(side, root, true);
            return;
        }
        if (!ok)
            ScanDirectoryTree(0, root, tree, TextById(texts::kReadingDirectories));
    } else {
        ReadTreeOneLevel(0, root, tree);
    }
    // The tests above compare this on the next call, so it is set before the list is handed over.
    tree->TreeRoot = root;
    // The added constant gives a tree another sum than a plain listing of the same entries.
    uint32_t sum = ListingChecksum(*tree, 12345);
    if (sum == p.storedChecksum && p.collection->Count() > 0) {
        SetPanelPath(side, root, true);
        return;
    }
    p.storedChecksum = sum;
    RefillPanelList(side, root, std::move(tree), keepPos, false, ViewTree, topName, caretName,
                    distance);
}

// ---- Archives ----

namespace {

// Sum of i * character over an upper-cased text, each product taken as a
// signed 16-bit number.
int32_t TextHash(const std::string &text, int offset) {
    std::string up = text;
    for (char &c : up)
        c = UpperAsciiChar(c);
    uint32_t sum = 0;
    for (size_t i = 0; i < up.size(); ++i) {
        // Position times character, so with offset 0 the first character adds nothing: "AB" gives
        // 0 + 66. A large product wraps to a negative number: 400 * 90 = 36000 counts as -29536.
        uint32_t prod = uint32_t(i + size_t(offset)) * static_cast<unsigned char>(up[i]);
        sum += uint32_t(int32_t(int16_t(uint16_t(prod))));
    }
    return int32_t(sum);
}

// Keeps ListArchive from being entered again while it runs, whether from the folder read it starts
// for a damaged archive or while its message is open.
bool ArchiveBusy = false;

// "docs\a.txt" gives "docs" and "a.txt"; an entry at the archive's top level gives an empty dir,
// which equals the empty innerDir.
void SplitInner(const std::string &full, std::string &dir, std::string &name) {
    name = LeafOf(full);
    dir = DirPartOf(full);
    RemoveBackslash(dir);
}

} // namespace

void ListArchive(const std::string &archive, const std::string &innerDir, const std::string &mask,
                 int side, bool keepPos) {
    if (ArchiveBusy)
        return;
    ArchiveBusy = true;
    // A destructor clears the flag, so each of the early returns below releases it.
    struct Release {
        ~Release() { ArchiveBusy = false; }
    } release;
    PanelState &p = Panels[side];

    TFindEntry af;
    if (FindFirstEntry(archive, 0x37, af) != FS_OK) {

        FindCloseEntry(af);
        Host().Beep(0);
        if (IsValidItemIndex(p.caret, side))
            p.collection->At(p.caret)->Flags &= uint8_t(~0x40);
        return;
    }
    FindCloseEntry(af);
    // The hash covers the archive's attributes, its full size and time (so a
    // rewrite in the same two seconds counts) and its path.
    uint32_t h = uint32_t(af.Attr) + uint32_t(af.Size) + uint32_t(af.Size >> 32) + af.Time +
                 uint32_t(af.MTimeNs) + uint32_t(uint64_t(af.MTimeNs) >> 32);
    h += uint32_t(TextHash(archive, 0));
    int32_t archiveHash = int32_t(h);
    // Covers archive, mask and inner folder together. The offset 3 makes the first character of
    // the folder count: "A" adds 195 and "B" 198, where offset 0 would make both 0.
    int32_t viewHash = int32_t(uint32_t(archiveHash) + uint32_t(TextHash(mask, 0)) +
                               uint32_t(TextHash(innerDir, 3)));
    int prefix = int(archive.size());
    const std::string shownPath = ArchivePanelPath({archive, innerDir});

    PanelState::ArchiveIdentity identity;
    {
        std::string linux;
        FsStat st;
        if (FsStatProgramPath(archive, linux, st))
            identity = {uint64_t(st.dev), uint64_t(st.ino), uint64_t(st.size), st.mtimeNs};
    }
    // If the file could not be examined the identity stays all zero, and inode 0 counts as a
    // different file, so the archive is read again.
    const bool sameFile = p.archiveIdentity == identity && identity.ino != 0;

    // Same file, mask and folder: the list stays, with its selection and caret.
    if (uint32_t(viewHash) == p.storedChecksum && p.archiveCache && p.archiveHash == archiveHash &&
        sameFile) {
        SetPanelPath(side, shownPath, true);
        return;
    }

    // A new mask or inner folder alone does not come in here: the view is then built from the
    // cached directory without opening the archive.
    if (!p.archiveCache || p.archiveHash != archiveHash || p.archiveHash == -1 || !sameFile) {
        // Built aside and moved into the panel only after the last entry was read. Unsorted, so
        // that the archive's own order is kept.
        auto cache =
            std::make_unique<tfilecollection>(50, 100, SortUnsorted, false, SortDirsByName, prefix);
        cache->Duplicates = true;
        ArchiveEntry st;
        ArchiveListingPtr listing;
        int rc = OpenArchiveListing(archive, listing, st);
        const uint32_t methods = ArchiveSupportedMethods(st.type);
        while (rc == LISTING_ENTRY) {
            bool isDir = false;
            const std::string name = ListedEntryName(st.name, isDir);
            uint8_t flags = 0;
            // The remainder keeps the shift below 32, as shifting a 32-bit value further is
            // undefined.
            if (methods & (1u << (unsigned(st.method) % 32)))
                flags |= 0x01;
            if (st.flags & ARCF_CONTINUED)
                flags |= 0x20;
            if (st.flags & ARCF_MULTIVOLUME)
                flags |= 0x10;
            if (st.flags & ARCF_ENCRYPTED)
                flags |= 0x08;
            if (st.type == PACKER_RAR && (st.flags & ARCF_RAR))
                flags |= 0x20;
            uint8_t attr = uint8_t(st.attributes | (isDir ? 0x10 : 0));
            uint64_t size = isDir ? 0 : st.size;
            auto item = std::make_unique<tfileitem>(name, "", uint32_t(size), uint32_t(size >> 32),
                                                    (uint32_t(st.dosDate) << 16) | st.dosTime,
                                                    int32_t(st.headerOffset), attr, flags,
                                                    uint16_t(st.disk));
            cache->Insert(item.release());
            rc = NextArchiveEntry(listing, st);
        }
        CloseArchiveListing(listing);
        // Anything but a regular end means a damaged or unreadable archive. Nothing of it is kept:
        // the cache and its keys are dropped, the panel shows the folder holding the archive, and
        // the message comes last.
        if (rc != LISTING_END) {
            p.archiveCache.reset();
            p.archiveHash = -1;
            p.archiveIdentity = {};
            ReadPanelDirectory(ArchiveFolder({archive, {}}), p.mask, side, keepPos);
            Host().Beep(0x30);
            MessageBox(0, TextById(texts::kErrorInPackedFile) + ShortenPath(archive) + "!",
                       "Quorvane", 0x30);
            return;
        }
        p.archiveCache = std::move(cache);
        p.archiveHash = archiveHash;
        p.archiveIdentity = identity;
    }

    Filter filter(mask);
    auto list =
        std::make_unique<tfilecollection>(50, 100, p.sortColumn, p.reverse, SortDirsByName, prefix);
    list->Duplicates = true;
    auto up = std::make_unique<tfileitem>("..", "", 0, 0, af.Time, -1, 0x10, 0, 0);
    list->Insert(up.release());
    const int searchMask = SearchAttrMask();
    // The top level exists even in an archive without entries, which then shows just "..".
    bool found = innerDir.empty();
    tfilecollection &cache = *p.archiveCache;
    for (int i = 0; i < cache.Count(); ++i) {
        tfileitem *c = cache.At(i);
        // Hidden (0x02) and system (0x04) entries are left out unless the search mask includes
        // those bits.
        if ((c->Attr & 0x06) & ~searchMask)
            continue;
        std::string dir, name;
        SplitInner(c->GetNameText(), dir, name);
        if (CompareNoCase(dir, innerDir) == 0) {
            found = true;
            if (c->IsDirectory()) {
                // The folder may be listed already, made up from a file below it that came
                // earlier; that entry has the size gathered so far and stays.
                int j = list->FindNameNoCase(0, name);
                if (j >= 0)
                    continue;
            } else if (!filter.allFiles) {
                TFindEntry fe;
                fe.Name = name;
                fe.Attr = c->Attr;
                fe.Time = c->DateTime;
                fe.Size = c->Size();
                if (!filter.Accepts(archive, fe, (c->Flags & 0x08) != 0))
                    continue;
            }
            auto item = std::make_unique<tfileitem>(name, "", c->SizeLow, c->SizeHigh, c->DateTime,
                                                    c->Number, c->Attr, c->Flags, c->Group);
            list->Insert(item.release());
            continue;
        }
        // The character after the folder's name must be a separator: with "docs" shown, "docs\img"
        // lies below it and "docs2\img" does not.
        bool below = innerDir.empty()
                         ? !dir.empty()
                         : (dir.size() > innerDir.size() && dir[innerDir.size()] == '\\' &&
                            CompareNoCaseN(dir, innerDir, innerDir.size()) == 0);
        if (!below)
            continue;
        found = true;
        // With "docs" shown, a file in "docs\img\big" leaves "img\big" and counts towards the
        // folder "img".
        std::string rest = innerDir.empty() ? dir : dir.substr(innerDir.size() + 1);
        std::string first = rest.substr(0, rest.find('\\'));
        int j = list->FindNameNoCase(0, first);
        // A folder's size is the sum of everything below it, without regard to the mask. The entry
        // grows after it was inserted, so the list's total is raised by hand.
        if (j >= 0 && list->At(j)->IsDirectory()) {
            tfileitem *d = list->At(j);
            d->SetSize(d->Size() + c->Size());
            list->TotalSize += int64_t(c->Size());
            continue;
        }
        // Archives may hold files without an entry for their folder, so the first file found below
        // makes one, with that file's time.
        auto item = std::make_unique<tfileitem>(first, "", 0, 0, c->DateTime, c->Number, 0x10,
                                                c->Flags, c->Group);
        item->SetSize(c->Size());
        list->Insert(item.release());
    }
    // No entry lies in or below the folder asked for: the panel keeps its list, and its checksum
    // is set only after this test.
    if (!found) {
        Host().Beep(0);
        return;
    }
    p.storedChecksum = uint32_t(viewHash);
    std::string topName, caretName;
    int distance = 0;
    // Names are taken from the list still shown, before the refill replaces it.
    if (keepPos)
        GetTopAndCaretNames(*p.collection, side, topName, caretName, distance);
    RefillPanelList(side, shownPath, std::move(list), keepPos, false, p.viewMode, topName,
                    caretName, distance);
}

/*
 * Compares the lists of two panels, two whole trees or two single files, and works out which side
 * is newer, missing or different. CompareTrees first turns the left side into rows and then
 * matches the right side against them through TreeWalk::Add, whether the files come from a local
 * folder, a ZIP archive or a remote listing. After that the rows get folder headings, are sorted
 * and, if asked, compared by content. The panel commands work directly on the loaded panel lists
 * instead and share the time rule of CompareTimesNs with the trees. Esc during a local or archive
 * read sets the list's aborted flag, and CompareTrees then returns the list without rows.
 */
#include "fileops/compare.h"

#include "archive/archive.h"
#include "archive/tempdirs.h"
#include "fileops/localwalk.h"
#include "fileops/syncremote.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/dialogs.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>

namespace {

std::string LastComponent(const std::string &name) {
    size_t cut = name.rfind('\\');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Splits each stamp into its date word (high) and time word (low) for CompareDosTimes.
int CompareDos(uint32_t a, uint32_t b) {
    return CompareDosTimes(uint16_t(a >> 16), uint16_t(a), uint16_t(b >> 16), uint16_t(b));
}

// Letters A-Z lowered whatever the locale (bytes of UTF-8 names stay).
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The sort key of a row's name: each folder component after a 2, the file
// name after a 1 (so the files of a folder come before its subfolders, and a
// heading row, with an empty file name, before its files), letters lowered;
// names hold no bytes below 0x20, so the markers sort first.
std::string PathKey(std::string_view name) {
    // "a.txt" becomes 01 "a.txt", the heading "Sub\" becomes 02 "sub" 01, "Sub\b.txt" becomes 02
    // "sub" 01 "b.txt" and "Sub\X\c" becomes 02 "sub" 02 "x" 01 "c", which is also their sorted
    // order. A plain comparison of the names would mix files and subfolders.
    std::string key;
    key.reserve(name.size() + 4);
    size_t start = 0, cut;
    auto put = [&](std::string_view part) {
        for (char c : part)
            key += AsciiLower(c);
    };
    while ((cut = name.find('\\', start)) != std::string_view::npos) {
        key += '\x02';
        put(name.substr(start, cut - start));
        start = cut + 1;
    }
    key += '\x01';
    put(name.substr(start));
    return key;
}

// State of one tree comparison while its two sides are read. The caller sets `right` and `root`
// before each side; `list` and `index` carry over, so the right side finds the rows the left one
// made.
struct TreeWalk {
    CompareList &list;
    const CompareOptions &options;
    // Relative name (the row's own name text, which stays put) -> row.
    std::unordered_map<std::string_view, size_t> index;
    bool right = false;
    std::string root;
    int64_t precision = 0;

    // The flag stays set once Esc was seen, so later calls keep answering true and every loop that
    // asks comes to an end.
    bool Escaped() {
        if (EscapePressed(options.owner))
            list.aborted = true;
        return list.aborted;
    }

    // `number` is the running number the row keeps for this side; -1 gives
    // the list's count.
    // `flags`: a remote file's listing flags (kRemoteNoTime, kRemoteMinutesOnly).
    void Add(const std::string &rel, const TFindEntry &e, int depth, int32_t number = -1,
             uint8_t flags = 0) {
        if (number < 0)
            number = int32_t(list.rows.size());
        // Names are matched byte for byte, so "A.txt" and "a.txt" become two rows.
        auto found = index.find(rel);
        // A left file gets a row even when its name is already indexed, as an archive may list a
        // name twice. `emplace` then keeps the first row in the index, and that is the one a right
        // file meets.
        if (!right || found == index.end()) {
            auto row = std::make_unique<tCompareFileItem>(rel, "", e.SizeLow(), e.SizeHigh(),
                                                          e.Time, number, uint8_t(e.Attr & ~0x10),
                                                          flags, uint16_t(depth));
            row->ModTimeNs = e.MTimeNs;
            row->IsLink = e.IsLink;
            row->FirstFileTime = e.FileTime;
            if (!right) {
                row->CompareSide = row->NewerSide = row->SyncAction = CS_LEFT;
            } else {
                // A row found only on the right also keeps the right file's size and time in its
                // first set of fields, filled by the constructor call above.
                row->CompareSide = row->NewerSide = row->SyncAction = CS_RIGHT;
                row->RightSizeLow = e.SizeLow();
                row->RightSizeHigh = e.SizeHigh();
                row->RightDateTime = e.Time;
                row->RightModTimeNs = e.MTimeNs;
                row->RightAttr = e.AttrWord;
                row->RightNumber = row->Number;
                row->SecondFileTime = e.FileTime;
            }
            index.emplace(row->GetNameText(), list.rows.size());
            list.rows.push_back(std::move(row));
            return;
        }
        tCompareFileItem &row = *list.rows[found->second];
        row.RightSizeLow = e.SizeLow();
        row.RightSizeHigh = e.SizeHigh();
        row.RightDateTime = e.Time;
        row.RightModTimeNs = e.MTimeNs;
        row.RightAttr = e.AttrWord;
        row.RightNumber = number;
        row.SecondFileTime = e.FileTime;
        row.CompareSide = CS_BOTH;
        // The flags of both sides are joined, since one listing without exact times is enough to
        // make the exact comparison below meaningless.
        row.Flags |= flags;
        bool sameDate = options.ignoreDates;
        int newer = 0;
        if (!sameDate) {
            // The finest times both sides have are used. Nanoseconds need a value on each side; a
            // ZIP entry has none, so such a pair falls back to DOS stamps. An unknown stamp
            // (0xFFFFFFFF) counts as the same date, and a remote listing that lacks the time or
            // the seconds goes to CompareListedDates.
            if (row.ModTimeNs != tfileitem::kNoModTime && e.MTimeNs != tfileitem::kNoModTime)
                newer = CompareTimesNs(row.ModTimeNs, e.MTimeNs, precision);
            else if (row.DateTime == 0xFFFFFFFFu || e.Time == 0xFFFFFFFFu)
                newer = 0;
            else if ((row.Flags & (kRemoteNoTime | kRemoteMinutesOnly)) != 0)
                newer = CompareListedDates(row.DateTime, e.Time, row.Flags);
            else
                newer = CompareDos(row.DateTime, e.Time);
            sameDate = newer == 0;
        }
        // With equal or ignored dates the size decides: different sizes settle the pair as
        // CT_SIZES_DIFFER without reading a file, equal sizes leave it at CT_NOT_COMPARED for a
        // later content check.
        if (sameDate) {
            row.NewerSide = 0;
            row.ContentState = row.Size() != row.RightSize() ? CT_SIZES_DIFFER : CT_NOT_COMPARED;
        } else {
            row.NewerSide = newer > 0 ? 1 : 2;
        }
        // The newer side's number doubles as the proposed action, and 0 proposes nothing.
        row.SyncAction = row.NewerSide;
    }

    // The files of a local folder (and its subfolders when asked), read by
    // WalkLocalTree.
    struct LocalFiles : LocalTreeVisitor {
        TreeWalk &walk;
        // Worked out once per walk, so the common "everything" masks cost no matching for each
        // file.
        const bool matchAll;
        std::string rel; // one buffer for the relative names
        explicit LocalFiles(TreeWalk &w)
            : walk(w), matchAll(w.options.mask == "*.*" || w.options.mask == "*") {}
        // A prefix ends in a backslash, which is cut off here: root "C:\data" and prefix "sub\"
        // give "C:\data\sub".
        std::string Dir(const std::string &prefix) const {
            return prefix.empty() ? walk.root
                                  : walk.root + "\\" + prefix.substr(0, prefix.size() - 1);
        }
        bool Stop() override { return walk.Escaped(); }
        void File(const std::string &prefix, const TFindEntry &e, int depth) override {
            if (!matchAll && !MatchMaskList(walk.options.mask, e.Name))
                return;
            rel.assign(prefix);
            rel += e.Name;
            walk.Add(rel, e, depth);
        }
        void BadName(const std::string &prefix, const std::string &name) override {
            walk.list.leftOut.emplace_back(Dir(prefix) + "\\" + name, "name cannot be used here");
        }
        void FolderError(const std::string &prefix, int error) override {
            walk.list.leftOut.emplace_back(Dir(prefix), FsErrorText(error));
        }
    };

    void Folder() {
        LocalFiles files(*this);
        std::string linuxRoot;
        if (int err = FS_OK; !FsToLinux(root, linuxRoot, &err))
            files.FolderError("", err);
        else
            WalkLocalTree(linuxRoot, options.subdirs, files);
    }

    // The files of a folder read on a thread of their own meanwhile: Esc is
    // asked while they are still being read and before each step as above.
    void Replay(LocalTreeRecording &recording) {
        // The wait is cut into short pieces so that Esc is noticed while the other thread is still
        // reading.
        while (!recording.WaitFor(20))
            if (Escaped()) {
                recording.Stop();
                return;
            }
        // The recorded steps go through the same visitor as a direct walk, but on the calling
        // thread, so rows and index are touched by one thread only and need no lock.
        LocalFiles files(*this);
        for (const LocalTreeRecording::Step &step : recording.Steps()) {
            if (Escaped())
                return;
            if (step.kind == LocalTreeRecording::Step::kFile)
                files.File(step.prefix, step.entry, step.depth);
            else if (step.kind == LocalTreeRecording::Step::kBadName)
                files.BadName(step.prefix, step.entry.Name);
            else
                files.FolderError(step.prefix, step.error);
        }
    }

    // The files of a ZIP archive below its folder `inner` ("\"-terminated or
    // empty). False when the archive cannot be listed.
    bool Zip(const std::string &archive, const std::string &inner) {
        ArchiveListingPtr listing;
        ArchiveEntry entry;
        ListingResult r = OpenArchiveListing(archive, listing, entry);
        // `position` counts every entry of the archive, including folders and files the mask
        // leaves out, so the number a row keeps is the entry's place in the archive and not its
        // place in the list.
        for (int32_t position = 0; r == LISTING_ENTRY && !Escaped(); ++position) {
            const std::string &name = entry.name;
            if (!name.empty() && name.back() != '\\' && (entry.attributes & 0x10) == 0 &&
                name.size() > inner.size() && name.compare(0, inner.size(), inner) == 0) {
                const std::string rel = name.substr(inner.size());
                const int depth = int(std::count(rel.begin(), rel.end(), '\\'));
                // Archive names come from outside and may hold ".." or a drive; such an entry is
                // reported in `leftOut` and gets no row.
                if (!IsPlainRelativeName(rel)) {
                    list.leftOut.emplace_back(archive + "\\" + name, "name cannot be used here");
                } else if ((options.subdirs || depth == 0) &&
                           MatchMaskList(options.mask, LastComponent(rel))) {
                    TFindEntry e;
                    e.Attr = entry.attributes;
                    e.AttrWord = entry.attributes;
                    // Packed as a DOS stamp: 1 May 2024 is date 0x58A1 and 12:00 is time 0x6000,
                    // together 0x58A16000.
                    e.Time = (uint32_t(entry.dosDate) << 16) | entry.dosTime;
                    e.Size = entry.size;
                    e.MTimeNs = tfileitem::kNoModTime;
                    Add(rel, e, depth, position);
                }
            }
            r = NextArchiveEntry(listing, entry);
        }
        CloseArchiveListing(listing);
        // After Esc the loop stops with LISTING_ENTRY still in `r`. That is no listing error, so
        // true is returned and the caller sees the aborted flag.
        return r == LISTING_ENTRY || r == LISTING_END;
    }
};

// Adds a heading row for each folder that directly holds a file of the list, then sorts
// everything. A lone "a\b\c.txt" gives the heading "a\b\" but none for "a\". The headings are
// collected in a map first because the vector must not grow while it is being looped over.
void InsertDirectoryRows(CompareList &list) {
    std::map<std::string, int> dirs; // folder part -> depth of its files
    for (const auto &row : list.rows) {
        const std::string &name = row->GetNameText();
        size_t cut = name.rfind('\\');
        if (cut != std::string::npos)
            dirs.emplace(name.substr(0, cut + 1), row->Group);
    }
    for (const auto &[dir, depth] : dirs) {
        auto row = std::make_unique<tCompareFileItem>(dir, "", 0, 0, 0, int32_t(list.rows.size()),
                                                      0x10, 0, uint16_t(depth));
        list.rows.push_back(std::move(row));
    }
    // Without regard to case first, then by bytes, so that case variants
    // stand side by side and both stay.
    struct Keyed {
        std::string folded;
        std::unique_ptr<tCompareFileItem> row;
    };
    // Each key is built once and moved along with its row, instead of being rebuilt at every
    // comparison of the sort.
    std::vector<Keyed> keyed;
    keyed.reserve(list.rows.size());
    for (auto &row : list.rows) {
        const std::string &name = row->GetNameText();
        keyed.push_back({PathKey(name), std::move(row)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (int c = a.folded.compare(b.folded); c != 0)
            return c < 0;
        // Equal folded keys have their separators in the same places.
        return a.row->GetNameText() < b.row->GetNameText();
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        list.rows[i] = std::move(keyed[i].row);
}

} // namespace

// Gives 1 when `a` is newer, -1 when older and 0 when both count as the same. With a precision of
// 2 s, a gap of 2 s is equal and 5 s is not; with OneHourDiff on, gaps from 3598 to 3602 s are
// equal too, in either direction. Callers must rule out kNoModTime first, as it is no real time.
int CompareTimesNs(int64_t a, int64_t b, int64_t precisionNs) {
    constexpr int64_t kHourNs = 3600LL * 1'000'000'000;
    // Both are file times (about +-292 years around 1970): the difference fits.
    const int64_t d = a - b;
    if (d <= precisionNs && -d <= precisionNs)
        return 0;
    // A clock moved by daylight saving time, or a FAT copy made in another
    // season, puts the same time one hour off.
    if (OneHourDiff && ((d >= kHourNs - precisionNs && d <= kHourNs + precisionNs) ||
                        (-d >= kHourNs - precisionNs && -d <= kHourNs + precisionNs)))
        return 0;
    return d > 0 ? 1 : -1;
}

// Uses nanoseconds only if both entries have them, otherwise DOS stamps, for which `precisionNs`
// has no effect. The result is brought to -1, 0 or 1.
int CompareEntryTimes(const tfileitem &a, const tfileitem &b, int64_t precisionNs) {
    if (a.ModTimeNs != tfileitem::kNoModTime && b.ModTimeNs != tfileitem::kNoModTime)
        return CompareTimesNs(a.ModTimeNs, b.ModTimeNs, precisionNs);
    // A low word of exactly 0xC000 is compared as 0: 0x58A1C000 equals 0x58A10000.
    auto stamp = [](uint32_t t) { return (t & 0xFFFF) == 0xC000 ? t & 0xFFFF0000u : t; };
    int c = CompareDos(stamp(a.DateTime), stamp(b.DateTime));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Gives the positions in `side` of files that `other` does not cover. A file is covered when some
// file of the same last name component is newer, or has the same time and the same size. An equal
// time with another size therefore lists the file, and does so from either side. Folders are
// skipped on both sides.
std::vector<int> NewerOrMissingFiles(tfilecollection &side, tfilecollection &other,
                                     int64_t precisionNs) {
    // One name may occur several times, since entries can carry paths and only the last component
    // is the key.
    std::multimap<std::string, tfileitem *> byName;
    for (int i = 0; i < other.Count(); ++i)
        if (!other.At(i)->IsDirectory())
            byName.emplace(LastComponent(other.At(i)->GetNameText()), other.At(i));
    std::vector<int> rows;
    for (int i = 0; i < side.Count(); ++i) {
        tfileitem &item = *side.At(i);
        if (item.IsDirectory())
            continue;
        bool covered = false;
        auto [from, to] = byName.equal_range(LastComponent(item.GetNameText()));
        for (auto it = from; it != to && !covered; ++it) {
            int c = CompareEntryTimes(item, *it->second, precisionNs);
            covered = c < 0 || (c == 0 && item.Size() == it->second->Size());
        }
        if (!covered)
            rows.push_back(i);
    }
    return rows;
}

// Removes equal pairs from both lists and marks what is newer or alone in `side` with bit 0x80 of
// Attr, giving the number marked. CompareDirectoriesHideEqual turns the bit into a selection and
// clears it. Unlike NewerOrMissingFiles, this matches the full name text.
int HideEqualFiles(tfilecollection &side, tfilecollection &other, int64_t precisionNs) {
    int marked = 0;
    for (int j = 0; j < side.Count();) {
        tfileitem &item = *side.At(j);
        if (item.IsDirectory()) {
            ++j;
            continue;
        }
        int verdict = 1; // 1 newer or alone, 0 equal, -1 older
        int equalAt = -1;
        for (int k = 0; k < other.Count(); ++k) {
            tfileitem &o = *other.At(k);
            if (o.IsDirectory() || o.GetNameText() != item.GetNameText())
                continue;
            int c = CompareEntryTimes(item, o, precisionNs);
            if (c < 0) {
                verdict = -1;
                break;
            }
            // A match with the same time but another size changes nothing here, so the verdict
            // stays 1 and the file is marked.
            if (c == 0 && o.Size() == item.Size()) {
                verdict = 0;
                equalAt = k;
                break;
            }
        }
        // The next entry moves into position `j` when this one is freed, so `j` must not advance,
        // and `item` may not be used after this point.
        if (verdict == 0) {
            other.FreeAt(equalAt);
            side.FreeAt(j);
            continue;
        }
        if (verdict < 0) {
            item.Attr &= ~0x80;
        } else {
            item.Attr |= 0x80;
            ++marked;
        }
        ++j;
    }
    return marked;
}

namespace {

// The request's panel of `side`.
PanelState &PanelOf(const PanelRequest &request, int side) {
    return side == request.side ? *request.panel : *request.other;
}

} // namespace

int CompareDirectories(const PanelRequest &request) {
    if (!request.Valid())
        return 0;
    const HWND owner = request.owner;
    int total = 0;
    const int64_t precision = kSameTimeNs;
    // Each pass finds only what is newer or missing on its own side, so both directions are
    // needed; the total adds them up.
    for (int side : {request.side, 1 - request.side}) {
        PanelState &here = PanelOf(request, side), &there = PanelOf(request, 1 - side);
        if (!here.collection || !there.collection)
            continue;
        tfilecollection &list = *here.collection;
        // The old selection is dropped first, so that afterwards exactly the found files are
        // selected.
        for (int i = 0; i < list.Count(); ++i)
            SelectPanelItem(side, false, i);
        std::vector<int> rows = NewerOrMissingFiles(list, *there.collection, precision);
        for (int i : rows)
            SelectPanelItem(side, true, i);
        total += int(rows.size());
    }
    if (total == 0)
        MessageBox(owner, TextById(texts::kFilesLookIdentical), "Quorvane",
                   MB_OK | MB_ICONASTERISK);
    return total;
}

int CompareDirectoriesHideEqual(const PanelRequest &request,
                                const std::function<void(int side)> &reread) {
    if (!request.Valid())
        return 0;
    const HWND owner = request.owner;
    // A stored checksum of 0 marks a list that has to be read again. This function sets it to 0
    // itself before removing rows, so running it a second time starts from full lists.
    for (int side : {LeftSide, RightSide})
        if (PanelOf(request, side).storedChecksum == 0 && reread)
            reread(side);
    // Checked after the rereading, which may change the panels, and before anything is removed
    // from either list.
    for (int side : {LeftSide, RightSide})
        if (!PanelOf(request, side).collection)
            return 0;
    const int64_t precision = kSameTimeNs;
    int total = 0;
    for (int side : {request.side, 1 - request.side}) {
        PanelState &here = PanelOf(request, side);
        here.storedChecksum = 0;
        total +=
            HideEqualFiles(*here.collection, *PanelOf(request, 1 - side).collection, precision);
    }
    // The selection is built only after both passes, because each pass may free entries of both
    // lists and shift the positions. Caret and top go to 0, as their old rows may be gone.
    for (int side : {LeftSide, RightSide}) {
        PanelState &p = PanelOf(request, side);
        tfilecollection &list = *p.collection;
        p.selected.assign(size_t(list.Count()), 0);
        for (int i = 0; i < list.Count(); ++i) {
            tfileitem &e = *list.At(i);
            if (e.Attr & 0x80) {
                p.selected[size_t(i)] = 1;
                e.Attr &= ~0x80;
            }
        }
        p.caret = 0;
        p.top = 0;
        std::string path = p.path;
        if (path.empty() || path.back() != '\\')
            path += '\\';
        p.pathCaption = TextById(texts::kComparisonPrefix) + ShownPath(path) + p.mask;
        Host().ListRefilled(side);
        Host().CaptionsChanged(side);
    }
    if (total == 0)
        MessageBox(owner, TextById(texts::kFilesLookIdentical), "Quorvane",
                   MB_OK | MB_ICONASTERISK);
    return total;
}

int CompareFilesReport(HWND owner, const std::string &first, const std::string &second,
                       int deleteFlags) {
    int result = CompareFilesBinary(first, second, owner, true, false);
    // Any other result, such as the -3 that CompareContentsOfList treats as an abort, gives text 0
    // and no message.
    int text = result == 0                    ? texts::kFilesIdentical
               : result == -1                 ? texts::kLeftFileNotFound
               : result == -2                 ? texts::kRightFileNotFound
               : (result == 1 || result == 2) ? texts::kFilesDifferent
                                              : 0;
    // A file that is there but cannot be read is named as such, not as missing.
    const std::string &failed = result == -1 ? first : second;
    if ((result == -1 || result == -2) && GetPathKind(failed) != 0)
        MessageBox(owner, FormatTextArgs(TextById(texts::kCannotRead), ShownPath(failed)),
                   TextById(texts::kCompareCaption), MB_OK);
    else if (text != 0)
        MessageBox(owner, TextById(text), TextById(texts::kCompareCaption), MB_OK);
    // Bit 0 erases the first file and bit 1 the second, whatever the result was and only once the
    // message has been closed.
    if (deleteFlags & 1)
        EraseFile(first, false);
    if (deleteFlags & 2)
        EraseFile(second, false);
    return result;
}

// Accepts names that stay below the folder they are joined to: no empty, "." or ".." component, no
// control character, slash or colon. "sub\a.txt" passes; "..\a", "a\\b", "\a" and "C:\a" do not.
bool IsPlainRelativeName(const std::string &name) {
    if (name.empty())
        return false;
    size_t start = 0;
    // `<=` lets a trailing backslash yield one last empty component, so "a\" is refused.
    while (start <= name.size()) {
        size_t end = name.find('\\', start);
        if (end == std::string::npos)
            end = name.size();
        std::string_view part = std::string_view(name).substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        // Read as unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char
        // and look like control characters.
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '/' || c == ':')
                return false;
        start = end + 1;
    }
    return true;
}

// Gives the file's size with each CR LF counted as one byte: "a\r\nb\r\n" has 6 bytes and gives 4.
// A CR without a following LF still counts. The result is -1 if the file cannot be opened or read,
// holds a zero byte, or Esc was pressed.
int64_t TextSizeWithoutCR(const std::string &path) {
    // The layer opens regular files only, so a FIFO under the name never
    // blocks the comparison.
    const OwnedFileHandle f(OpenFileHandle(path, 0));
    if (!f)
        return -1;
    char buf[32768];
    int64_t size = 0, crlf = 0;
    bool lastCr = false, binary = false, failed = false;
    int blocks = 0;
    while (!binary) {
        int err = FS_OK;
        const int64_t got = ReadFileBlock(f.Get(), buf, int64_t(sizeof buf), &err);
        if (err != FS_OK)
            failed = true;
        if (got <= 0 || failed)
            break;
        for (int64_t i = 0; i < got; ++i) {
            char c = buf[i];
            if (c == '\0') {
                binary = true;
                break;
            }
            if (c == '\n' && lastCr)
                ++crlf;
            // Kept across blocks, so a CR at the end of one block and an LF at the start of the
            // next still count as a pair.
            lastCr = c == '\r';
        }
        size += got;
        // Esc is asked for once every 16 blocks, 512 KB when they are full, and ends the loop the
        // same way as a binary file.
        if (++blocks % 16 == 0 && EscapePressed(0))
            binary = true;
    }
    return binary || failed ? -1 : size - crlf;
}

// Tries the path itself and then each parent until one is a ZIP file. For "C:\a\b.zip\docs" the
// first try fails, the cut at 10 leaves "C:\a\b.zip", and `archiveLength` becomes 10. A folder
// named like an archive does not count. `archiveLength` is left alone when false is returned.
bool FindZipInPath(const std::string &path, size_t &archiveLength) {
    std::string part = path;
    while (part.size() > 3 && part.back() == '\\')
        part.pop_back();
    for (;;) {
        if (!DirExists(part) && GetArchiveType(part) == PACKER_ZIP) {
            archiveLength = part.size();
            return true;
        }
        const size_t cut = part.rfind('\\');
        // A cut below 3 would leave a bare drive such as "C:", where no archive can be.
        if (cut == std::string::npos || cut < 3)
            return false;
        part.resize(cut);
    }
}

std::unique_ptr<CompareList> CompareTrees(const std::string &leftPath, const std::string &rightPath,
                                          const CompareOptions &options) {
    auto list = std::make_unique<CompareList>();
    auto strip = [](std::string p) {
        // Three characters are kept so that a drive root such as "C:\" does not lose its
        // backslash.
        while (p.size() > 3 && (p.back() == '\\' || (RemoteSlotOfPath(p) >= 0 && p.back() == '/')))
            p.pop_back();
        return p;
    };
    list->leftPath = strip(leftPath);
    list->rightPath = strip(rightPath);
    list->precisionNs = kSameTimeNs;
    TreeWalk walk{*list, options, {}, false, list->leftPath, list->precisionNs};
    walk.index.reserve(1 << 16);
    list->rows.reserve(1 << 16);
    // Two folders are read at once: the right one on a thread of its own.
    std::unique_ptr<LocalTreeRecording> rightFolder;
    if (std::string linuxRight; DirExists(list->leftPath) && DirExists(list->rightPath) &&
                                FsToLinux(list->rightPath, linuxRight))
        rightFolder = std::make_unique<LocalTreeRecording>(linuxRight, options.subdirs);
    // The left side must come first: Add makes rows for it without looking for a partner, and only
    // right files are matched against existing rows.
    for (int side = 1; side <= 2; ++side) {
        walk.right = side == 2;
        walk.root = side == 1 ? list->leftPath : list->rightPath;
        size_t archiveLength = 0;
        const auto addRemote = [&walk](const std::string &rel, const TFindEntry &e, int depth,
                                       int32_t number, uint8_t flags) {
            walk.Add(rel, e, depth, number, flags);
            return true;
        };
        if (RemoteSlotOfPath(walk.root) >= 0 && ReadRemoteSide(*list, options, side, addRemote)) {
            // Read; an abort is handled below.
        } else if (walk.right && rightFolder) {
            walk.Replay(*rightFolder);
        } else if (DirExists(walk.root)) {
            walk.Folder();
        } else if (FindZipInPath(walk.root, archiveLength)) {
            list->zipArchive[side - 1] = walk.root.substr(0, archiveLength);
            // The part after the archive's name becomes the inner folder, "docs\" in the example
            // of FindZipInPath. It stays empty when the path names the archive itself.
            if (walk.root.size() > archiveLength + 1)
                list->zipInner[side - 1] = walk.root.substr(archiveLength + 1) + "\\";
            // An archive that cannot be read to its end is noted in `leftOut`, and the comparison
            // goes on with the entries read so far.
            if (!walk.Zip(list->zipArchive[side - 1], list->zipInner[side - 1]))
                list->leftOut.emplace_back(list->zipArchive[side - 1],
                                           TextById(texts::kCannotReadFile));

        } else {
            list->invalidSide = side;
            MessageBox(options.owner,
                       side == 1 ? TextById(texts::kLeftPathInvalid)
                                 : TextById(texts::kRightPathInvalid),
                       "Quorvane", MB_OK | MB_ICONEXCLAMATION);
            // The rows are dropped both here and after an abort, so that half a comparison is not
            // taken for a result; `invalidSide` and `aborted` tell the two cases apart.
            list->rows.clear();
            return list;
        }
        if (list->aborted) {
            list->rows.clear();
            return list;
        }
    }
    // An archive inside the folder it is compared with is never copied into itself.
    if (list->IsZipSide(1) != list->IsZipSide(2)) {
        const int zipSide = list->IsZipSide(1) ? 1 : 2;
        const std::string &archive = list->zipArchive[zipSide - 1];
        const std::string folder = (zipSide == 1 ? list->rightPath : list->leftPath) + "\\";
        if (archive.size() > folder.size() && archive.compare(0, folder.size(), folder) == 0)
            for (auto &row : list->rows)
                if (row->GetNameText() == archive.substr(folder.size()))
                    row->NewerSide = row->SyncAction = SA_NONE;
    }
    if (options.asymmetric)
        for (auto &row : list->rows) {
            if (row->CompareSide == CS_RIGHT)
                row->SyncAction = SA_DELETE_RIGHT;
            else if (row->CompareSide == CS_BOTH && row->SyncAction == SA_COPY_LEFT)
                row->SyncAction = SA_NONE;
        }
    MarkCrOnlyPairs(*list);
    InsertDirectoryRows(*list);
    if (options.byContent)
        CompareContentsOfList(*list, options.owner);
    // Without a content check, a pair with equal size and equal or ignored date passes as equal.
    // With one, a pair that could not be compared keeps CT_NOT_COMPARED and is not passed off as
    // equal.
    for (auto &row : list->rows)
        if (row->ContentState == CT_NOT_COMPARED && !options.byContent)
            row->ContentState = CT_EQUAL;
    return list;
}

// Compares the contents of pairs whose dates and sizes left them open, and returns whether a row
// got a verdict, equal or different. Two archives or a remote side are not handled and give false.
bool CompareContentsOfList(CompareList &list, HWND owner) {
    if ((list.IsZipSide(1) && list.IsZipSide(2)) || list.IsRemoteSide(1) || list.IsRemoteSide(2))
        return false;
    bool changed = false;
    const int zipSide = list.IsZipSide(1) ? 1 : list.IsZipSide(2) ? 2 : 0;
    std::unordered_map<std::string, ArchiveEntry> zipEntries;
    std::string scratch;
    if (zipSide != 0) {
        zipEntries = ArchiveEntriesByName(list.zipArchive[zipSide - 1]);
        scratch = MakeTempDir();
        if (scratch.empty())
            return false;
        // One scratch name serves all rows in turn; the process number keeps two running programs
        // apart.
        scratch += "cmp" + std::to_string(::getpid()) + ".tmp";
    }
    for (auto &row : list.rows) {
        if (row->CompareSide != CS_BOTH || row->NewerSide != 0 ||
            row->ContentState != CT_NOT_COMPARED)
            continue;
        std::string leftFile = list.leftPath + "\\" + row->GetNameText();
        std::string rightFile = list.rightPath + "\\" + row->RightFileName();
        if (zipSide != 0) {
            // The entry is unpacked into the private temporary folder and
            // that copy compared.
            const std::string &rel = zipSide == 1 ? row->GetNameText() : row->RightFileName();
            // The map is keyed by full archive names, so the inner folder goes back in front. If
            // the entry is missing or cannot be unpacked, the row keeps CT_NOT_COMPARED.
            auto found = zipEntries.find(list.zipInner[zipSide - 1] + rel);
            uint16_t status = 0;
            if (found == zipEntries.end() ||
                ArchiveUnpackFile(PACKER_ZIP, list.zipArchive[zipSide - 1], found->first, scratch,
                                  32, found->second.headerOffset, status, 27) != UNPACK_OK)
                continue;
            (zipSide == 1 ? leftFile : rightFile) = scratch;
        }
        int r = CompareFilesBinary(leftFile, rightFile, owner, true, false);
        if (zipSide != 0)
            EraseFile(scratch, false);
        // On an abort the verdicts reached so far stay in their rows. The negative results for an
        // unreadable file leave the row as it was.
        if (r == -3) {
            list.aborted = true;
            break;
        }
        if (r == 0 || r == 1 || r == 2) {
            row->ContentState = r == 0 ? CT_EQUAL : CT_DIFFERENT;
            changed = true;
        }
    }
    return changed;
}

// File-list entries and the order of file lists. Names compare by their folded
// form (per code point on UTF-8); two names that differ only in letter case
// are told apart by their exact bytes as the very last step, so case variants
// stay distinct entries in a fixed order.
#include "shared/fileitem.h"

#include "shared/casefold.h"
#include "shared/progpath.h"
#include "shared/settingfiles.h"
#include "shared/stablemerge.h"

// Builds file entries that carry a ready-made extension offset and folded name prefix, and keeps
// them in order in a collection. With duplicates on, Insert appends and updates the totals, and
// the next access by position runs Settle, which sorts the pending entries and merges them with
// the settled ones. Compare separates directories from files, hands each pair to CompareDirs or
// CompareFiles and settles name ties on exact bytes. Sorting by name takes a shortcut through
// Keyed numbers; it must give the same order as Compare, so a change to one has to be matched in
// the other.
SwitchSetting SortUpper{ConfigKey("SortUpper"), false};
void (*BmpItemDeleteBitmap)(uint32_t bitmap) = nullptr;

// ---- tfileitem ----

tfileitem::tfileitem(std::string_view name, std::string_view secondName, uint32_t sizeLow,
                     uint32_t sizeHigh, uint32_t dateTime, int32_t number, uint8_t attr,
                     uint8_t flags, uint16_t group)
    : SizeLow(sizeLow), DateTime(dateTime), SizeHigh(sizeHigh), Number(number), Attr(attr),
      Flags(flags), Group(group), name_(name), secondName_(secondName) {
    FindExtension();
}

tfileitem::~tfileitem() = default;

// The extension is the text behind the last dot of the last path component;
// a dot that starts the component does not count, nor does a trailing dot.
void tfileitem::FindExtension() {
    extStart_ = kNoExt;
    if (!IsDirectory()) {
        // For "dir.x\a.txt" the last component starts at 6 and the last dot is at 7, so the
        // extension starts at 8. In "dir.x\a" the last dot lies before the component and is
        // ignored.
        const size_t compStart = name_.size() - LeafOf(name_).size();
        const size_t dot = name_.rfind('.');
        if (dot != std::string::npos && dot > compStart && dot + 1 < name_.size() &&
            dot + 1 < kNoExt)
            extStart_ = uint32_t(dot + 1);
    }
    // The sort prefix of the text CompareFolded sees first. Behind the end
    // the zeros are sure (a shorter text sorts first); a byte that is not
    // ASCII (or a zero byte) ends what is sure, since its folded form may be
    // anything.
    const size_t len = extStart_ == kNoExt ? name_.size() : extStart_;
    // "Ab.txt" has len 3 and packs as the bytes 61 62 2E followed by five zeros, all 8 known. The
    // lowering has to agree with what CompareFolded does to ASCII letters, or N0Cmp would order
    // names differently depending on where they first differ.
    sortPrefix_ = 0;
    sortPrefixKnown_ = 8;
    for (size_t i = 0; i < 8; ++i) {
        uint64_t c = 0;
        if (i < len) {
            c = static_cast<unsigned char>(name_[i]);
            if (c == 0 || c >= 0x80) {
                sortPrefixKnown_ = uint8_t(i);
                // Moves the i bytes read so far to the top, where a full prefix has them. With i
                // at 0 the shift would be 64 bits, which is undefined for a 64-bit value.
                sortPrefix_ = i == 0 ? 0 : sortPrefix_ << (8 * (8 - i));
                break;
            }
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        }
        sortPrefix_ = (sortPrefix_ << 8) | c;
    }
}

std::string tfileitem::GetAltName() const {
    if (!secondName_.empty())
        return secondName_;
    return GetName();
}

// The view points into name_, so it does not outlive the entry or a SetName.
std::string_view tfileitem::Ext() const {
    if (extStart_ == kNoExt)
        return {};
    return std::string_view(name_).substr(extStart_);
}

std::string_view tfileitem::GetExtOrBlanks() const {
    if (extStart_ == kNoExt)
        return "   ";
    return Ext();
}

void tfileitem::GetDisplayParts(std::string &name, std::string &ext, uint32_t &sizeLow,
                                uint32_t &dateTime, uint8_t &attr) const {
    if (extStart_ != kNoExt) {
        name = name_.substr(0, extStart_ - 1);
        ext = name_.substr(extStart_);
    } else {
        name = name_;
        ext.clear();
    }
    sizeLow = SizeLow;
    dateTime = DateTime;
    attr = Attr;
}

void tfileitem::SetName(std::string_view name) {
    name_.assign(name);
    // Extension offset and sort prefix both derive from the name and would go stale otherwise. An
    // entry already stored in a collection is not moved to its new place by this.
    FindExtension();
}

tsearchfileitem::tsearchfileitem(std::string_view name, std::string_view secondName,
                                 uint32_t sizeLow, uint32_t sizeHigh, uint32_t dateTime,
                                 int32_t number, int64_t extra, uint8_t attr, uint8_t flags,
                                 uint16_t group)
    : tfileitem(name, secondName, sizeLow, sizeHigh, dateTime, number, attr, flags, group),
      Extra(extra) {}

tBmpItem::tBmpItem(std::string_view key, uint32_t bitmap, uint16_t index)
    : Key(FoldCase(key)), Bitmap(bitmap), Index(index) {}

tBmpItem::~tBmpItem() {
    if (Bitmap > 1 && BmpItemDeleteBitmap != nullptr)
        BmpItemDeleteBitmap(Bitmap);
}

// ---- tfilecollection ----

tfilecollection::tfilecollection(int limit, int delta, int sortMode, bool reverse, bool dirsByName,
                                 int archivePrefixLen)
    : TSortedCollection(limit, delta), ArchivePrefixLen(archivePrefixLen), sortMode_(sortMode),
      reverse_(reverse), dirsByName_(dirsByName) {}

tfilecollection::~tfilecollection() = default;

void tfilecollection::SetSortMode(int mode) {
    // Pending entries are placed under the old mode, because the settled head is in that order and
    // a merge needs both parts sorted by one rule. The entries stay where they are afterwards; the
    // other order setters work the same way.
    Settle();
    sortMode_ = mode;
}

void tfilecollection::SetReverse(bool on) {
    Settle();
    reverse_ = on;
}

void tfilecollection::SetDirsByName(bool on) {
    Settle();
    dirsByName_ = on;
}

void tfilecollection::SetLastComponentOnly(bool on) {
    Settle();
    lastComponentOnly_ = on;
}

bool tfilecollection::Insert(TObject *item) {
    auto *e = static_cast<tfileitem *>(item);
    // The first directory with a path in its name switches directories to the
    // component order before it is placed, so it lands under its parent.
    // Entries already stored hold no such path and keep their order.
    bool flips =
        !hasSubPaths_ && e->IsDirectory() && e->GetNameText().find('\\') != std::string::npos;
    if (flips)
        hasSubPaths_ = true;
    if (!TSortedCollection::Insert(item)) {
        // The refused entry is not in the list, so the flag must not claim a path on its account.
        if (flips)
            hasSubPaths_ = false;
        return false;
    }
    if (!e->IsDirectory())
        ++FileCount;
    TotalSize += e->CountedSize();
    return true;
}

void tfilecollection::FreeAt(int index) {
    // The totals are corrected while the entry still exists; the base call below disposes of it.
    tfileitem *e = At(index);
    if (e != nullptr) {
        if (!e->IsDirectory())
            --FileCount;
        TotalSize -= e->CountedSize();
    }
    TSortedCollection::FreeAt(index);
}

void tfilecollection::FreeAllItems() {
    TSortedCollection::FreeAllItems();
    FileCount = 0;
    TotalSize = 0;
}

int tfilecollection::FindNameNoCase(int start, std::string_view text) {
    if (start < -1)
        start = -1;
    for (int i = start + 1; i < Count(); ++i)
        if (SameTextFolded(At(i)->GetNameText(), text))
            return i;
    return -1;
}

int tfilecollection::FindNameExact(int start, std::string_view text) {
    if (start < -1)
        start = -1;
    for (int i = start + 1; i < Count(); ++i)
        if (At(i)->GetNameText() == text)
            return i;
    return -1;
}

int tfilecollection::LocateName(int start, std::string_view text, int &index) {
    int i = FindNameExact(start, text);
    if (i >= 0) {
        index = i;
        return -1;
    }
    // Runs only after the exact pass has covered the whole list. With "README" at 0 and "readme"
    // at 1, looking for "readme" from -1 sets index to 1 and returns -1, although the entry at 0
    // also matches without regard to case.
    i = FindNameNoCase(start, text);
    if (i >= 0) {
        index = i;
        return i;
    }
    index = -2;
    return -2;
}

// A result of -1 means an exact match was found, not that nothing was; absence is -2. The position
// of an exact match is not passed on, so callers that need it use LocateName.
int tfilecollection::FindName(int start, std::string_view text) {
    int index;
    return LocateName(start, text, index);
}

namespace {

inline int Sign64(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

bool IsDotDot(const std::string &name) {
    return name == ".." || name == ".\\.";
}

// Reading order: Group first, then the delivery number; never equal, so an
// entry offered later always lands behind those already there.
int ReadingOrder(const tfileitem &a, const tfileitem &b) {
    if (a.Group != b.Group)
        return a.Group < b.Group ? -1 : 1;
    return a.Number > b.Number ? 1 : -1;
}

// Works on the raw Size, not CountedSize: an entry marked unknown (low -1, high 0) sorts as
// 4294967295 bytes.
int SizeOrder(const tfileitem &a, const tfileitem &b) {
    uint64_t x = a.Size(), y = b.Size();
    return x < y ? -1 : (x > y ? 1 : 0);
}

int DateOrder(const tfileitem &a, const tfileitem &b) {
    // The date sits in the high word with the year in its top bits, so plain integer order is time
    // order.
    return a.DateTime < b.DateTime ? -1 : (a.DateTime > b.DateTime ? 1 : 0);
}

// Cuts the first component off a path; a separator in the first position
// belongs to the component.
std::string_view CutComponent(std::string_view &rest, bool &more) {
    // "dir\sub\x" gives "dir" and leaves "sub\x"; "\dir\a" gives "\dir" and leaves "a", since the
    // search starts at 1.
    size_t p = rest.size() > 1 ? rest.find('\\', 1) : std::string_view::npos;
    std::string_view part = rest.substr(0, p);
    more = p != std::string_view::npos;
    rest = more ? rest.substr(p + 1) : std::string_view();
    return part;
}

// A path that ends first sorts first, so "a" comes before "a\x", and "a\x" before "a b". Compared
// as plain text "a b" would fall between the two, because a blank sorts below the separator.
int CompareComponents(std::string_view a, std::string_view b) {
    for (;;) {
        bool moreA, moreB;
        std::string_view pa = CutComponent(a, moreA), pb = CutComponent(b, moreB);
        int c = CompareFolded(pa, pb);
        if (c != 0)
            return c;
        if (!moreA && !moreB)
            return 0;
        if (!moreA)
            return -1;
        if (!moreB)
            return 1;
    }
}

// Path components level by level; an entry that still has directory levels
// (its depth in Group) where the other has reached its file comes after.
int PathOrder(const tfileitem &a, const tfileitem &b) {
    std::string_view ra = a.GetNameText(), rb = b.GetNameText();
    for (unsigned level = 0;; ++level) {
        // Group counts the directory levels in front of the file name. "z.txt" with Group 0 and
        // "a\b.txt" with Group 1 part at level 0: the second is still in a directory, so it comes
        // after, whatever the names.
        bool dirA = level < a.Group, dirB = level < b.Group;
        if (dirA != dirB)
            return dirA ? 1 : -1;
        if (ra.empty() && rb.empty())
            return 0;
        if (ra.empty())
            return -1;
        if (rb.empty())
            return 1;
        bool moreA, moreB;
        std::string_view pa = CutComponent(ra, moreA), pb = CutComponent(rb, moreB);
        int c = CompareFolded(pa, pb);
        if (c != 0)
            return c;
    }
}

} // namespace

std::string_view tfilecollection::N0Text(const tfileitem &e) const {
    std::string_view s = e.GetNameText();
    // ExtStart lies behind the dot, so the dot stays in the text: "a.txt" gives "a.", which sorts
    // behind a plain "a".
    if (e.ExtStart() != std::string::npos)
        s = s.substr(0, e.ExtStart());
    return lastComponentOnly_ ? LastComponentOf(s) : s;
}

std::string_view tfilecollection::N1Text(const tfileitem &e) const {
    std::string_view s = e.Ext();
    return lastComponentOnly_ ? LastComponentOf(s) : s;
}

int tfilecollection::NameCmp(std::string_view a, std::string_view b, bool dirs) const {
    bool subPaths = dirs && hasSubPaths_;
    if (SortUpper) {
        if (!subPaths)
            return CompareUpper(a, b);
        // Separators sort below every character, so a directory comes right
        // before its subdirectories.
        std::string x(a), y(b);
        for (char &c : x)
            if (c == '\\')
                c = 0x1F;
        for (char &c : y)
            if (c == '\\')
                c = 0x1F;
        return CompareUpper(x, y);
    }
    if (subPaths)
        return CompareComponents(a, b);
    return CompareFolded(a, b);
}

int tfilecollection::N0Cmp(const tfileitem &a, const tfileitem &b, bool dirs) const {
    // The prefixes hold the folded bytes of the whole name up to its
    // extension: they serve the plain folded order only.
    if (!lastComponentOnly_ && !SortUpper && !(dirs && hasSubPaths_)) {
        const uint64_t x = a.SortPrefix(), y = b.SortPrefix();
        if (x != y) {
            // The highest differing bit names the first differing byte; x != y keeps the count
            // defined. For "alpha" and "alpine" the XOR has 31 leading zeros, so byte 3 differs
            // ("h" against "i") and the integer order holds. A difference at or beyond a byte that
            // is not sure proves nothing and goes to the full comparison.
            const unsigned first = unsigned(__builtin_clzll(x ^ y)) / 8;
            if (first < a.SortPrefixKnown() && first < b.SortPrefixKnown())
                return x < y ? -1 : 1;
        }
    }
    return NameCmp(N0Text(a), N0Text(b), dirs);
}

int tfilecollection::CompareDirs(const tfileitem &a, const tfileitem &b, bool &namesReversed) {
    // Tested before any mode or reversal, so ".." stays on top in either direction.
    if (IsDotDot(a.GetNameText()))
        return -1;
    if (IsDotDot(b.GetNameText()))
        return 1;
    namesReversed = false;
    if (dirsByName_)
        return N0Cmp(a, b, true);
    if (sortMode_ == SortUnsorted)
        return ReadingOrder(a, b);
    int r = 0;
    switch (sortMode_) {
    case SortByName:
        r = N0Cmp(a, b, true);
        namesReversed = reverse_;
        break;
    case SortByExt: {
        std::string_view x = a.GetNameText(), y = b.GetNameText();
        // Ext() is empty for directories, so the text behind the last dot is taken from the name
        // here; ".git" counts as "git".
        size_t px = x.rfind('.'), py = y.rfind('.');
        x = px == std::string_view::npos ? std::string_view() : x.substr(px + 1);
        y = py == std::string_view::npos ? std::string_view() : y.substr(py + 1);
        r = CompareFolded(x, y);
        namesReversed = reverse_;
        break;
    }
    case SortBySize:
        r = SizeOrder(a, b);
        break;
    case SortByDate:
        r = DateOrder(a, b);
        break;
    case SortByLastName:
        r = SizeOrder(a, b);
        if (r == 0)
            r = DateOrder(a, b);
        break;
    default:
        r = 0;
        break;
    }
    if (reverse_)
        r = -r;
    if (r == 0) {
        if (sortMode_ == SortByExt) {
            r = N0Cmp(a, b, true);
            if (reverse_)
                r = -r;
        } else if (sortMode_ == SortBySize || sortMode_ == SortByDate) {
            r = N0Cmp(a, b, true);
        }
    }
    return r;
}

int tfilecollection::CompareFiles(const tfileitem &a, const tfileitem &b, bool &namesReversed,
                                  bool &byName) {
    if (sortMode_ == SortUnsorted)
        return ReadingOrder(a, b);
    byName = true;
    int r = 0;
    switch (sortMode_) {
    case SortByPathParts:
        r = PathOrder(a, b);
        break;
    case SortByDate:
        r = DateOrder(a, b);
        break;
    case SortBySize:
        r = SizeOrder(a, b);
        break;
    case SortByName:
        r = N0Cmp(a, b, false);
        break;
    case SortByExt:
        r = NameCmp(N1Text(a), N1Text(b), false);
        break;
    case SortByLastName:
        r = NameCmp(LastComponentOf(a.GetNameText()), LastComponentOf(b.GetNameText()), false);
        break;
    default:
        byName = false;
        return 0;
    }
    if (reverse_)
        r = -r;
    // Size and date turn round only themselves. With reverse on and sizes a 10, b 10, c 20 the
    // list reads c, a, b: the names within one size still ascend, and so does the exact-byte step
    // in Compare.
    namesReversed = reverse_ && sortMode_ != SortBySize && sortMode_ != SortByDate;
    if (r != 0)
        return r;
    switch (sortMode_) {
    case SortByName:
        // The first step compared the text up to the extension, so "a.txt" and "a.c" tie on "a."
        // and are decided here.
        r = NameCmp(N1Text(a), N1Text(b), false);
        return reverse_ ? -r : r;
    case SortByExt:
        r = N0Cmp(a, b, false);
        return reverse_ ? -r : r;
    case SortBySize:
    case SortByDate:
        r = N0Cmp(a, b, false);
        return r != 0 ? r : NameCmp(N1Text(a), N1Text(b), false);
    case SortByLastName:
        r = NameCmp(N1Text(a), N1Text(b), false);
        if (r == 0)
            r = SizeOrder(a, b);
        if (r == 0)
            r = DateOrder(a, b);
        return r;
    case SortByPathParts:
        return NameCmp(N1Text(a), N1Text(b), false);
    default:
        return r;
    }
}

int tfilecollection::Compare(const tfileitem &a, const tfileitem &b) {
    if (sortMode_ == SortReadingOrder)
        return ReadingOrder(a, b);
    bool da = a.IsDirectory(), db = b.IsDirectory();
    if (da != db)
        return da ? -1 : 1;
    bool namesReversed = false, byName = false;
    int r;
    if (da) {
        r = CompareDirs(a, b, namesReversed);
        // With dirsByName_ off, modes above SortByDate leave equal directories equal; if
        // duplicates are on, the stable merge then keeps them in insertion order.
        byName = r == 0 && (dirsByName_ || sortMode_ <= SortByDate);
    } else {
        r = CompareFiles(a, b, namesReversed, byName);
    }
    if (r == 0 && byName) {
        // Equal but for letter case: the exact bytes decide.
        r = Sign64(a.GetNameText().compare(b.GetNameText()));
        if (namesReversed)
            r = -r;
    }
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool tfilecollection::KeyedOrder() const {
    return sortMode_ == SortByName && !lastComponentOnly_ && !SortUpper;
}

tfilecollection::Keyed tfilecollection::KeyOf(TObject *item) const {
    auto *e = static_cast<tfileitem *>(item);
    // KeyOf drops the eighth prefix byte to make room for the rank, so at most 7 bytes can be
    // sure.
    uint64_t rank = 2, known = std::min(e->SortPrefixKnown(), 7u);
    if (e->IsDirectory()) {
        rank = IsDotDot(e->GetNameText()) ? 0 : 1;
        // Two ".." and directories ordered by path components compare whole.
        if (rank == 0 || hasSubPaths_)
            known = 0;
    }
    // Bits 63-62 hold the rank, 61-6 the seven prefix bytes, 5-0 the known count. Rank stands
    // highest so that the group outweighs the name in one integer comparison.
    return {rank << 62 | (e->SortPrefix() >> 8) << 6 | known, e};
}

bool tfilecollection::KeyedBefore(const Keyed &stored, const Keyed &later) {
    const uint64_t x = stored.key >> 6, y = later.key >> 6; // the group, then the prefix
    if (x != y) {
        const uint64_t differ = x ^ y;
        if (differ >> 56)
            return x < y; // directories first, ".." first of all
        // After the shift the top byte holds only the rank, equal here, hence the 8 bits taken
        // off. "alpha" against "alpine" gives 39 leading zeros, (39 - 8) / 8 = 3, below the 7
        // known bytes, so the prefixes decide.
        const unsigned first = (unsigned(__builtin_clzll(differ)) - 8) / 8;
        const unsigned known = unsigned(std::min(stored.key & 63, later.key & 63));
        // Directories sorted by name whatever the mode never turn round.
        const bool reversed = reverse_ && !((x >> 56) == 1 && dirsByName_);
        if (first < known)
            return (x < y) != reversed;
    }
    // Ties count as before, matching TSortedCollection::Before, so that equal entries keep their
    // insertion order.
    return Compare(*stored.item, *later.item) <= 0;
}

void tfilecollection::Settle() {
    const int n = Count();
    if (settled_ >= n || !KeyedOrder()) {
        // Also covers the case with nothing pending, where the base only brings settled_ down to
        // the count.
        TSortedCollection::Settle();
        return;
    }
    std::vector<TObject *> &s = Slots();
    std::vector<Keyed> tail, head;
    tail.reserve(size_t(n - settled_));
    for (int i = settled_; i < n; ++i)
        tail.push_back(KeyOf(s[size_t(i)]));
    const auto before = [this](const Keyed &stored, const Keyed &later) {
        return KeyedBefore(stored, later);
    };
    StableMergeSort(tail, before);
    // Built for the settled entries too, since the merge compares them with the tail. The copies
    // also let it overwrite s while reading from them.
    head.reserve(size_t(settled_));
    for (int i = 0; i < settled_; ++i)
        head.push_back(KeyOf(s[size_t(i)]));
    MergeSorted(head, tail, before, [&s](size_t k, const Keyed &e) { s[k] = e.item; });
    settled_ = n;
}

// ItemKey is not replaced here, so a key is the entry itself: SearchKey on this class needs a
// pointer to a tfileitem, not to a name.
int tfilecollection::CompareKeys(const void *key1, const void *key2) {
    return Compare(*static_cast<const tfileitem *>(key1), *static_cast<const tfileitem *>(key2));
}

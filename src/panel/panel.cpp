// Panel state, path getters, the list mirror, name tests, the listing
// checksum and re-sorting.
#include "panel/panel.h"

#include "panel/panelhost.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "shared/crcutil.h"
#include "shared/masks.h"
#include "shared/matchtpl.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

// Holds the two panel records and keeps list, path, selection and captions consistent with each
// other. A reader installs a list first and sets the path second, because an archive panel is
// recognised by the prefix length stored in its list; the path getters derive their forms from
// those two values. Selection flags, caret and top row sit beside the list, and their setters tell
// the window through Host(). The listing checksum depends on the order of the entries and feeds
// the readers' test for an unchanged folder, so ResortPanel computes it again after it has rebuilt
// the list through RefillPanelList.
const char *const ProgramsMask = "*.EXE;*.COM;*.BAT;*.PIF";

PanelState Panels[2];
int SourceSide = LeftSide;
std::string PendingCaretName;
int RememberedSourceCaret = 0;

PanelHost::~PanelHost() = default;

namespace {
PanelHost gNoHost;
PanelHost *gHost = &gNoHost;

char Lower(char c) {
    return LowerAsciiChar(c);
}
} // namespace

// The host is not owned: whoever installs one keeps it alive until another call replaces it.
// Because nullptr selects the default object, Host() can return a reference without a test.
void SetPanelHost(PanelHost *host) {
    gHost = host ? host : &gNoHost;
}
PanelHost &Host() {
    return *gHost;
}

// The last argument is the archive prefix length; 0 keeps IsArchivePanel false for a panel with
// this list, whatever its path.
static std::unique_ptr<tfilecollection> EmptyList(bool dirsByName) {
    auto list = std::make_unique<tfilecollection>(1, 50, 0, false, dirsByName, 0);
    list->Duplicates = true;
    return list;
}
static std::unique_ptr<tfilecollection> EmptyList() {
    return EmptyList(SortDirsByName);
}

// The panels are built at static start-up, possibly before the settings
// objects of other units: their first list sorts folders as
// SortDirsByName's default does.
PanelState::PanelState() : collection(EmptyList(true)) {}
PanelState::~PanelState() = default;

// Takes ownership and destroys the previous list, so a reference to that list must not be used
// after this call. The flags are sized to the new count here; code that indexes them directly
// relies on that.
void PanelState::InstallCollection(std::unique_ptr<tfilecollection> list) {
    collection = list ? std::move(list) : EmptyList();
    selected.assign(size_t(collection->Count()), 0);
    caret = 0;
    top = 0;
}

void ResetPanels() {
    for (PanelState &p : Panels) {
        // Destroyed and built again in place, so that every member returns to its initialiser,
        // including one added later. The host is not told.
        p.~PanelState();
        new (&p) PanelState();
    }
    SourceSide = LeftSide;
    PendingCaretName.clear();
    RememberedSourceCaret = 0;
}

// ---- Path getters ----

bool IsArchivePanel(int side) {
    // The prefix length comes from the list, the text from the path. With "c:\a\b.zip" it is 10:
    // the path "c:\a\b.zip\docs" passes, while "c:\a" is shorter than the prefix and fails, which
    // keeps the split inside the text.
    const PanelState &p = Panels[side];
    return p.collection->ArchivePrefixLen > 0 &&
           size_t(p.collection->ArchivePrefixLen) <= p.path.size();
}

std::string GetPanelFullPath(int side) {
    std::string s = Panels[side].path;
    AppendPathSeparator(s);
    return s;
}

ArchivePath PanelArchivePath(int side) {
    const PanelState &p = Panels[side];
    // A negative length would turn into a huge size_t, so it is raised to 0 before the cast.
    return SplitArchivePath(p.path, size_t(std::max(0, p.collection->ArchivePrefixLen)));
}

// For "c:\a\b.zip\docs" with prefix 10 this gives "c:\a\b.zip\"; GetPanelPath gives the folder
// holding b.zip instead.
std::string GetPanelRawPath(int side) {
    const PanelState &p = Panels[side];
    if (IsArchivePanel(side))
        return PanelArchivePath(side).archive + "\\";
    std::string s = p.path;
    AppendPathSeparator(s);
    return s;
}

std::string GetPanelPath(int side) {
    return IsArchivePanel(side) ? ArchiveFolder(PanelArchivePath(side)) : GetPanelRawPath(side);
}

std::string GetPanelShortPath(int side) {
    return GetPanelPath(side);
}

std::string GetPanelDosPath(int side) {
    return IsArchivePanel(side) ? GetPanelRawPath(side) : GetPanelShortPath(side);
}

// ---- Setting the path ----

void SetPanelPath(int side, const std::string &path, bool withHistory) {
    PanelState &p = Panels[side];
    p.path = path;
    // The prefix length is read from the installed list, so the list belonging to this path must
    // be in place before the call. An empty path, as set when no drive could be read, leaves no
    // history entry.
    if (!path.empty() && withHistory)
        AddDirHistory(side, path, p.collection->ArchivePrefixLen);
    std::string text = path;
    if ((text.size() >= 3 && text[2] == '/') || (!text.empty() && text.back() == '/')) {
        if (text.back() != '/')
            text += '/';
    } else if (text.empty() || text.back() != '\\') {
        text += '\\';
    }
    text += p.mask;
    if (Small83Names)
        text = NiceCasePath(text);
    else if (!text.empty())
        text[0] = Lower(text[0]);
    SetPathCaption(side, ShownPath(text));
    // Works from the path stored above, so it has to follow that assignment.
    RememberLocalDir(side);
}

void SetPathCaption(int side, const std::string &text) {
    Panels[side].pathCaption = text;
    Host().CaptionsChanged(side);
}

std::string GetPathCaption(int side) {
    return Panels[side].pathCaption;
}

void SetInfoCaption(int side, const std::string &text) {
    PanelState &p = Panels[side];
    p.infoCaption = text;
    // Only a mark of 0 is raised to 1, so a duplicate list (2) keeps its mark when the same text
    // is set again.
    if (CompareNoCase(text, TextById(texts::kSearchResult)) == 0) {
        if (p.resultListMark == 0)
            p.resultListMark = 1;
    } else {
        p.resultListMark = 0;
    }
    Host().CaptionsChanged(side);
}

void SetSizeCaption(int side, const std::string &text) {
    Panels[side].sizeCaption = text;
    Host().CaptionsChanged(side);
}

// ---- List mirror ----

int GetPanelCaret(int side) {
    return Panels[side].caret;
}
int GetPanelItemCount(int side) {
    return Panels[side].collection->Count();
}
int GetPanelTopIndex(int side) {
    return Panels[side].top;
}

int GetPanelSelCount(int side) {
    const auto &s = Panels[side].selected;
    // Counts flags that are exactly 1, whereas IsPanelItemSelected accepts any nonzero value; code
    // that writes a flag must therefore store 0 or 1.
    return int(std::count(s.begin(), s.end(), uint8_t(1)));
}

// On an empty list the result is 0, which is no valid entry: callers that go on to read the entry
// still need IsValidItemIndex.
static int ClampRow(int side, int index) {
    int n = GetPanelItemCount(side);
    if (index >= n)
        index = n - 1;
    return index < 0 ? 0 : index;
}

// Moves the caret alone: neither the top row nor RememberedSourceCaret follows.
void SetPanelCaret(int side, int index) {
    Panels[side].caret = ClampRow(side, index);
    Host().SelectionChanged(side);
}

void SetPanelTopIndex(int side, int index) {
    Panels[side].top = ClampRow(side, index);
    Host().SelectionChanged(side);
}

bool IsPanelItemSelected(int side, int index) {
    const auto &s = Panels[side].selected;
    return index >= 0 && size_t(index) < s.size() && s[size_t(index)] != 0;
}

void SelectPanelItem(int side, bool state, int index) {
    auto &s = Panels[side].selected;
    // Entries may have been added or removed since the list was installed; the flags are brought
    // to the current count first, new ones unselected.
    s.resize(size_t(GetPanelItemCount(side)), 0);
    if (index == -1)
        std::fill(s.begin(), s.end(), uint8_t(state));
    else if (index >= 0 && size_t(index) < s.size())
        s[size_t(index)] = uint8_t(state);
    Host().SelectionChanged(side);
}

void SelectPanelRange(int side, bool state, int first, int last) {
    auto &s = Panels[side].selected;
    s.resize(size_t(GetPanelItemCount(side)), 0);
    // Both ends are included and may come in either order: 7 and 3 select rows 3 to 7. The loop
    // condition cuts off rows past the end.
    first = std::max(first, 0);
    last = std::max(last, 0);
    if (first > last)
        std::swap(first, last);
    for (int i = first; i <= last && size_t(i) < s.size(); ++i)
        s[size_t(i)] = uint8_t(state);
    Host().SelectionChanged(side);
}

// The index comes first and the side second, unlike in the other helpers; both are int, so the
// compiler does not notice a swap.
bool IsValidItemIndex(int index, int side) {
    return index >= 0 && index < Panels[side].collection->Count();
}

// ---- Tests on paths and names ----

bool IsConnectionPanel(int side) {
    std::string raw = GetPanelRawPath(side);
    return !raw.empty() && raw[0] >= '0' && raw[0] <= '9';
}

// Extensions come without the dot, and the list must be in lower case because only the extension
// is lowered. "ZIP" matches "zip"; "zipx" keeps its fourth letter and does not.
static bool ExtIn(const std::string &extension, std::initializer_list<const char *> list) {
    std::string e = extension.substr(0, 4);
    for (char &c : e)
        c = Lower(c);
    for (const char *x : list)
        if (e == x)
            return true;
    return false;
}

bool IsArchiveName(const std::string &extension) {
    return IsArchiveExtension(extension);
}

bool IsPackerArchiveExt(const std::string &extension) {
    return ExtIn(extension, {"zip", "arj", "lzh", "rar", "lha", "uc2", "ace"});
}

static bool LetterListed(const std::string &list, char letter) {
    char up = UpperAsciiChar(letter);
    for (char c : list)
        if (UpperAsciiChar(c) == up)
            return true;
    return false;
}

// An empty setting allows every drive. Otherwise a connection digit is refused before the list is
// searched, and "\" (network paths) passes only when it is listed.
bool IsDriveAllowed(char letter) {
    if (AllowedDrives.Value().empty())
        return true;
    char up = UpperAsciiChar(letter);
    if (!(IsAsciiUpper(up) || up == '\\'))
        return false;
    return LetterListed(AllowedDrives, up);
}

bool DriveMayBeReread(char letter) {
    if (letter >= '0' && letter <= '9')
        return false;
    return !LetterListed(NoReread, letter);
}

bool IsDriveMarkedCD(char letter) {
    return LetterListed(DriveIsCD, letter);
}

// "C:\DOS\README.TXT" becomes "c:\Dos\Readme.txt". A component with a blank or a lower-case letter
// keeps its case, and so does one too long for 8.3: "ARCHIVE.TAR.GZ" is split at its last dot,
// which leaves an 11-character name.
std::string NiceCasePath(const std::string &path) {
    std::string s = path;
    for (size_t i = 0; i < 2 && i < s.size(); ++i)
        s[i] = Lower(s[i]);
    size_t start = s.size() >= 2 && s[1] == ':' ? 2 : 0;
    while (start < s.size()) {
        size_t end = s.find('\\', start);
        if (end == std::string::npos)
            end = s.size();
        std::string_view comp(s.data() + start, end - start);
        bool capitals = !comp.empty() && comp.find(' ') == std::string_view::npos;
        for (char c : comp)
            if (c >= 'a' && c <= 'z')
                capitals = false;
        size_t dot = comp.rfind('.');
        size_t nameLen = dot == std::string_view::npos ? comp.size() : dot;
        size_t extLen = dot == std::string_view::npos ? 0 : comp.size() - dot - 1;
        if (capitals && nameLen <= 8 && extLen <= 3)
            for (size_t i = start + 1; i < end; ++i)
                s[i] = Lower(s[i]);
        start = end + 1;
    }
    return s;
}

void AppendTreeCursorDir(int side, std::string &buffer) {
    PanelState &p = Panels[side];
    if (p.viewMode != ViewTree || !IsValidItemIndex(p.caret, side))
        return;
    const std::string &name = p.collection->At(p.caret)->GetNameText();
    // The tree's root entry has this name; the buffer already stands for that folder.
    if (name == ".\\.")
        return;
    AppendBackslash(buffer);
    buffer += name;
    buffer += '\\';
}

// ---- Listing checksum ----

static void PutLE32(uint8_t *b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

uint32_t FileEntryChecksum(uint32_t running, const tfileitem &entry) {
    const std::string &name = entry.GetNameText();
    if (!name.empty())
        UpdateAdler32(running, name.size(), name.data());
    // Eight 32-bit fields fill offsets 0 to 31. A further field needs a larger array, since all of
    // it is hashed.
    uint8_t b[32];
    PutLE32(b, entry.IsDirectory() ? 0 : entry.SizeLow);
    PutLE32(b + 4, entry.DateTime);
    PutLE32(b + 8, entry.Attr);
    PutLE32(b + 12, entry.Flags);
    PutLE32(b + 16, entry.IsDirectory() ? 0 : entry.SizeHigh);
    PutLE32(b + 20, entry.IsLink ? 1 : 0);
    uint64_t t = uint64_t(entry.ModTimeNs);
    PutLE32(b + 24, uint32_t(t));
    PutLE32(b + 28, uint32_t(t >> 32));
    UpdateAdler32(running, sizeof b, b);
    return running;
}

uint32_t ListingChecksum(tfilecollection &list, uint32_t extra) {
    // An empty list with no extra returns this start value, which ReadPanelDirectory does not
    // accept as proof that nothing changed. A sum of 0 is moved to 1 below because a stored 0
    // means no checksum.
    uint32_t sum = 0xFFFFFFFFu;
    for (int i = 0; i < list.Count(); ++i)
        sum = FileEntryChecksum(sum, *list.At(i));
    sum += extra;
    return sum == 0 ? 1 : sum;
}

// ---- Sorting ----

void SetSortColumn(int side, int column) {
    PanelState &p = Panels[side];
    if (p.sortColumn == column)
        p.reverse = !p.reverse;
    else
        p.reverse = column > 1 && column != 5;
    p.sortColumn = column;
    ResortPanel(side);
    RememberedSourceCaret = GetPanelCaret(SourceSide);
}

void ResortPanel(int side) {
    PanelState &p = Panels[side];
    // The tree keeps its own order; the column and direction already set apply to the next list
    // that is not a tree.
    if (p.viewMode == ViewTree)
        return;
    tfilecollection &old = *p.collection;
    if (old.Count() > 1) {
        std::string topName, caretName;
        int distance = 0;
        // Taken while the old list still holds its entries; RefillPanelList finds the rows again
        // by these names.
        GetTopAndCaretNames(old, side, topName, caretName, distance);
        // The selection rides along in bit 0x80 of each entry's attributes.
        for (int i = 0; i < old.Count(); ++i) {
            tfileitem *e = old.At(i);
            e->Attr = uint8_t((e->Attr & 0x7F) | (IsPanelItemSelected(side, i) ? 0x80 : 0));
        }
        auto list = std::make_unique<tfilecollection>(50, 100, p.sortColumn, p.reverse,
                                                      SortDirsByName, old.ArchivePrefixLen);
        list->Duplicates = true;
        list->SetLastComponentOnly(old.LastComponentOnly());
        list->TreeRoot = old.TreeRoot;
        list->FullPathNames = old.FullPathNames;
        for (int i = 0; i < old.Count(); ++i) {
            tfileitem *e = old.At(i);
            if (p.resultListMark != 0)
                e->Permissions = 0;
            list->Insert(e);
        }
        // The new list holds the same entry pointers, so the old one gives them up before
        // RefillPanelList destroys it.
        while (old.Count() > 0)
            old.DeleteAt(old.Count() - 1);
        // RefillPanelList sets the path and so builds a new caption from path and mask; a caption
        // set by other means, as for a result list, would be lost.
        std::string caption = p.pathCaption;
        RefillPanelList(side, p.path, std::move(list), true, false, p.viewMode, topName, caretName,
                        distance);
        SetPathCaption(side, caption);
        for (int i = 0; i < p.collection->Count(); ++i) {
            tfileitem *e = p.collection->At(i);
            if (e->Attr & 0x80) {
                e->Attr &= 0x7F;
                p.selected[size_t(i)] = 1;
            }
        }
        // The window was told of the refill before the flags were set, so it needs this second
        // notice to show the selection.
        Host().SelectionChanged(side);
    }
    // Order and attributes both enter the sum, so this comes after the sorting and after bit 0x80
    // is cleared; a later reread of an unchanged folder then keeps the list.
    p.storedChecksum = ListingChecksum(*p.collection);
    if (p.resultListMark != 0) {
        p.resultListMark = 1;
        SetInfoCaption(side, TextById(texts::kSearchResult));
    }
}

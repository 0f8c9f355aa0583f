// The multi-rename engine (see multiren.h).
#include "fileops/multiren.h"

#include "fileops/opshelpers.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/fsposix.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <climits>
#include <cmath>
#include <map>
#include <set>

namespace {

// A letter behind one of these starts a word. The apostrophe isn't among them, so "don't" keeps
// its small t.
constexpr std::string_view kWordStarts = " !#$%&()+,-.;=@[]^_{}~";
// Refused in a mask's text outside the brackets; what the fields put in isn't tested against this
// list.
constexpr std::string_view kNotInNames = "\"*/:<>?\\|";
constexpr int kUndoListed = 10;
constexpr int kTempTries = 101;
constexpr int kLogTries = 999;

// The text split into characters: whole UTF-8 sequences, other bytes alone.
std::vector<std::string> Chars(std::string_view s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two
        // bytes.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A cut or invalid sequence yields a single byte, so the pieces joined again give exactly
        // the input.
        if (i + len > s.size() || !IsValidUtf8(s.substr(i, len)))
            len = 1;
        out.emplace_back(s.substr(i, len));
        i += len;
    }
    return out;
}

std::string Lower(std::string_view s) {
    return FoldCase(s);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads digits at `i` into `value`; false when there are none. A number too
// big to hold is unreadable and gives `fallback`.
bool ReadNumber(const std::string &m, size_t &i, int64_t &value, int64_t fallback) {
    const size_t start = i;
    while (i < m.size() && IsDigit(m[i]))
        ++i;
    if (i == start)
        return false;
    // `i` is already behind the digits here, so reading goes on after them. The limit of nine also
    // keeps std::stoll from overflowing.
    if (i - start > 9) {
        value = fallback;
        return true;
    }
    value = std::stoll(m.substr(start, i - start));
    return true;
}

// A range of `text` read at `i` ("-" from the end, First, "-Last" or ",Count").
bool CopyCharRange(const std::string &m, size_t &i, const std::string &text, std::string &out) {
    const bool fromEnd = i < m.size() && m[i] == '-';
    if (fromEnd)
        ++i;
    int64_t first = 0, last = 0;
    if (!ReadNumber(m, i, first, 1))
        return false;
    bool count = false;
    int64_t n = 0;
    last = first;
    if (i < m.size() && (m[i] == '-' || m[i] == ',')) {
        count = m[i] == ',';
        ++i;
        // An open end such as "2-" reads as 999, and the copy below stops at the end of the text.
        if (!ReadNumber(m, i, n, 999))
            n = 999;
        if (!count)
            last = n;
    }
    const std::vector<std::string> chars = Chars(text);
    const int64_t len = int64_t(chars.size());
    // Positions from the end become positions from the start. For "holiday" (7 characters) "-3"
    // gives 5, the "d", and "-3-1" gives 5 to 7, "day".
    if (fromEnd) {
        first = len - first + 1;
        last = len - last + 1;
    }
    // Worked out after the turn above, so a count runs forward: "-3,2" of "holiday" gives "da".
    if (count)
        last = first + n - 1;
    // Raised only after `last` is known. "-9,3" on seven characters starts at -1 and ends at 1, so
    // one character is copied, not three.
    if (first < 1)
        first = 1;
    for (int64_t k = first; k <= last && k <= len; ++k)
        out += chars[size_t(k - 1)];
    return true;
}

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

enum class CaseSwitch { None, Upper, Lower, Words };

// The first character of a piece, upper-cased at the start of the output or
// behind a word separator, else lower-cased.
void WordCasePiece(std::string &piece, const std::string &before) {
    // Mode 4 always capitalizes the first character, as it sees the piece alone. That character is
    // then set again by what was written before it: behind "ho" the piece "LIDAY" becomes "liday".
    ApplyNameCase(piece, 4);
    std::vector<std::string> chars = Chars(piece);
    if (chars.empty())
        return;
    const bool starts = before.empty() || kWordStarts.find(before.back()) != std::string::npos;
    chars[0] = starts ? UpperCase(chars[0]) : Lower(chars[0]);
    piece.clear();
    for (const std::string &c : chars)
        piece += c;
}

// Converts one piece and appends it. The output so far is needed because the word mode looks at
// its last character.
void Emit(std::string &out, std::string piece, CaseSwitch cs) {
    switch (cs) {
    case CaseSwitch::Upper:
        piece = UpperCase(piece);
        break;
    case CaseSwitch::Lower:
        piece = Lower(piece);
        break;
    case CaseSwitch::Words:
        WordCasePiece(piece, out);
        break;
    case CaseSwitch::None:
        break;
    }
    out += piece;
}

// An inline counter read behind "C".
std::string InlineCounter(const std::string &m, size_t &i, int index) {
    int64_t start = 1, step = 1, width = 0;
    std::string letters;
    // Reads start, step and width in that order, each optional. "10+5:3" for index 2 gives 10 + 2
    // * 5 = 20, written "020"; "aa+2" for index 3 adds 6 and gives "ag".
    if (i < m.size() && (m[i] == '-' || IsDigit(m[i]))) {
        const bool neg = m[i] == '-';
        if (neg)
            ++i;
        if (!ReadNumber(m, i, start, 1))
            start = 1;
        else if (neg)
            start = -start;
    } else {
        // Takes letters as long as they come, so a field letter directly behind "C" becomes part
        // of the counter.
        while (i < m.size() && IsLetter(m[i]))
            letters += m[i++];
    }
    if (i < m.size() && (m[i] == '+' || m[i] == '-')) {
        const bool neg = m[i] == '-';
        ++i;
        if (!ReadNumber(m, i, step, 1))
            step = 1;
        if (neg)
            step = -step;
    }
    if (i < m.size() && m[i] == ':') {
        ++i;
        if (!ReadNumber(m, i, width, 1))
            width = 0;
    }
    // A letter counter takes no width from the mask.
    if (!letters.empty())
        return AddToLetterCounter(letters, int64_t(index) * step);
    // Widened before multiplying, so a large index times a large step doesn't overflow an int.
    return FormatCounterValue(start + int64_t(index) * step, int(width));
}

std::string DialogCounter(const RenameCounter &c, int index) {
    if (!c.letters.empty())
        return AddToLetterCounter(c.letters, int64_t(index) * c.step);
    return FormatCounterValue(int64_t(c.start) + int64_t(index) * c.step, c.width);
}

} // namespace

// ---- Names ----

std::string FormatCounterValue(int64_t value, int width) {
    const bool neg = value < 0;
    std::string digits = std::to_string(neg ? -value : value);
    // The sign counts toward the width: -5 at width 3 leaves room for 2 digits and gives "-05". A
    // number longer than the width is written whole.
    const int room = width - (neg ? 1 : 0);
    if (width > 1 && int(digits.size()) < room)
        digits.insert(0, size_t(room) - digits.size(), '0');
    return neg ? "-" + digits : digits;
}

std::string AddToLetterCounter(std::string text, int64_t n) {
    if (text.empty())
        return text;
    // The first letter sets the case for the whole counter.
    const bool lower = IsAsciiLower(text[0]);
    size_t pos = text.size() - 1;
    while (n > 0) {
        char &ch = text[pos];
        // Held in an int, as 'z' plus 25 would not fit a signed char.
        int v = ch + int(n % 26);
        if (v > (lower ? 'z' : 'Z'))
            v -= 26;
        ch = char(v);
        n /= 26;
        if (pos == 0) {
            if (n > 0)
                text.insert(text.begin(), lower ? 'a' : 'A');
            else
                break;
        } else {
            --pos;
        }
    }
    return text;
}

std::string PadLetterCounter(const std::string &letters, int width) {
    if (letters.empty() || int(letters.size()) >= width)
        return letters;
    // "a" stands for zero here, so padding doesn't change the value: "c" at width 3 becomes "aac".
    const char pad = IsAsciiLower(letters[0]) ? 'a' : 'A';
    return std::string(size_t(width) - letters.size(), pad) + letters;
}

void ReadCounterStart(RenameCounter &c, const std::string &text) {
    bool letters = !text.empty();
    for (char ch : text)
        letters = letters && IsLetter(ch);
    if (letters) {
        // The width must be set before this call, since the padding is done here and not when
        // counting.
        c.letters = PadLetterCounter(text, c.width);
        return;
    }
    // Empty letters are what tells DialogCounter to use the number.
    c.letters.clear();
    size_t i = 0;
    const bool neg = !text.empty() && text[0] == '-';
    i += neg ? 1 : 0;
    int64_t v = 1;
    // The number must fill the whole text; "12x" and an empty text both give 1.
    if (!ReadNumber(text, i, v, 1) || i != text.size())
        v = 1;
    else if (neg)
        v = -v;
    // At most nine digits get here, so the value fits 32 bits.
    c.start = int32_t(v);
}

bool EvaluateRenameMask(const RenameOptions &o, const std::string &fileName, std::string &newName,
                        int index, uint32_t dateTime) {
    // The last dot splits the name: "a.tar.gz" gives "a.tar" and "gz", and ".profile" gives an
    // empty name and "profile".
    const size_t dot = fileName.rfind('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    const TDosTimeParts t = UnpackDosDateTime(DosDateOf(dateTime), DosTimeOf(dateTime));
    const std::string &m = o.mask;
    std::string out;
    bool inside = false;
    CaseSwitch cs = CaseSwitch::None;
    bool ok = true;
    for (size_t i = 0; i < m.size() && ok;) {
        const char c = m[i];
        // Inside brackets "]]" stands for a literal "]" followed by the closing one, so "[N]]"
        // gives the name and then "]".
        const bool doubled = i + 1 < m.size() && m[i + 1] == ']';
        if (c == '[' && !inside) {
            inside = true;
            ++i;
            continue;
        }
        if (c == ']' && !doubled) {
            // A closing bracket needs an open one before it.
            ok = inside;
            inside = false;
            ++i;
            continue;
        }
        if (!inside) {
            // Four bytes hold the longest UTF-8 character. Taking it whole lets the case switch
            // work on letters beyond ASCII.
            const std::vector<std::string> one = Chars(std::string_view(m).substr(i, 4));
            if (kNotInNames.find(c) != std::string::npos)
                ok = false;
            Emit(out, one[0], cs);
            i += one[0].size();
            continue;
        }
        std::string piece;
        ++i;
        switch (c) {
        case 'N':
        case 'E': {
            const std::string &whole = c == 'N' ? name : ext;
            if (i < m.size() && (m[i] == '-' || IsDigit(m[i])))
                ok = CopyCharRange(m, i, whole, piece);
            else
                piece = whole;
            break;
        }
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            // The digit or sign belongs to the range itself, so step back onto it. Unlike N and E,
            // this range counts over the full name with its extension.
            --i;
            ok = CopyCharRange(m, i, fileName, piece);
            break;
        case 'C':
            // A bare "C" uses the counter of the dialog; anything that can start a counter is read
            // from the mask.
            if (i < m.size() &&
                (m[i] == '+' || m[i] == '-' || m[i] == ':' || IsDigit(m[i]) || IsLetter(m[i])))
                piece = InlineCounter(m, i, index);
            else
                piece = DialogCounter(o.counter, index);
            break;
        case 'Y':
            piece = std::to_string(t.year);
            break;
        case 'M':
            piece = Two(t.month);
            break;
        case 'D':
            piece = Two(t.day);
            break;
        case 'h':
            piece = Two(t.hour);
            break;
        case 'm':
            piece = Two(t.minute);
            break;
        case 's':
            piece = Two(t.second);
            break;
        case 't':
            // Dots, because a colon is among the characters names may not have.
            piece = Two(t.hour) + "." + Two(t.minute) + "." + Two(t.second);
            break;
        case 'd':
            piece = FormatDateParts(t, true);
            // A "/" would make the new name a path, which IsPlainName refuses.
            ReplaceChar(piece, '/', '-');
            break;
        // A switch writes nothing itself and holds for the fields and plain text that follow, past
        // the closing bracket, until the next switch.
        case 'U':
            cs = CaseSwitch::Upper;
            break;
        case 'L':
            cs = CaseSwitch::Lower;
            break;
        case 'F':
            cs = CaseSwitch::Words;
            break;
        case 'n':
            cs = CaseSwitch::None;
            break;
        // Separators that write nothing. They split what would run together: "[C;N]" is the
        // counter and then the name, while "[CN]" counts from the letter N.
        case ' ':
        case ';':
            break;
        case '[':
            piece = "[";
            break;
        case ']':
            piece = "]";
            break;
        default:
            ok = false;
            break;
        }
        if (ok)
            Emit(out, piece, cs);
    }
    // "[N].[E]" on a name without an extension would end in a dot: "README" gives "README." and
    // then "README" again.
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    // Set on failure too, with what was built so far, so callers must go by the result.
    newName = out;
    return ok;
}

void ApplySearchReplace(const RenameOptions &o, std::string &name) {
    // An empty search text would match at every place without moving on, and the loop would not
    // end.
    if (o.search.empty())
        return;
    std::string out;
    for (size_t i = 0; i < name.size();) {
        if (name.size() - i >= o.search.size() &&
            SameTextFolded(std::string_view(name).substr(i, o.search.size()), o.search)) {
            // The replacement goes to a separate text and isn't searched again: "a" to "aa" turns
            // "banana" into "baanaanaa".
            out += o.replace;
            i += o.search.size();
        } else {
            // Moves by whole characters, so a match can't begin in the middle of one.
            const std::string c = Chars(std::string_view(name).substr(i, 4))[0];
            out += c;
            i += c.size();
        }
    }
    name = out;
}

void ApplyNameCase(std::string &name, int caseMode) {
    switch (caseMode) {
    case 1:
        name = Lower(name);
        return;
    case 2:
        name = UpperCase(name);
        return;
    case 3:
    case 4: {
        std::vector<std::string> chars = Chars(name);
        name.clear();
        for (size_t k = 0; k < chars.size(); ++k) {
            // "my new-file.TXT" becomes "My new-file.txt" in mode 3 and "My New-File.Txt" in mode
            // 4.
            const bool up = k == 0 || (caseMode == 4 && chars[k - 1].size() == 1 &&
                                       kWordStarts.find(chars[k - 1][0]) != std::string::npos);
            name += up ? UpperCase(chars[k]) : Lower(chars[k]);
        }
        return;
    }
    default:
        return;
    }
}

bool IsPlainName(const std::string &name) {
    // Keeps a renamed entry in its own folder: no separators and neither of the two dot names.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// Builds the new name in a fixed order: mask, then replacing, then case, so the case mode also
// changes replaced text. The row number feeds the counter, so the same entry gets another name
// when the list is reordered.
bool NewNameOf(const RenameOptions &o, const RenameEntry &e, int index, std::string &newName) {
    const std::string leaf(LeafOf(e.name));
    if (!EvaluateRenameMask(o, leaf, newName, index, e.dateTime))

        return false;
    ApplySearchReplace(o, newName);
    ApplyNameCase(newName, o.caseMode);
    return IsPlainName(newName);
}

// ---- The run ----

std::vector<RenamePair> &RenameUndoList() {
    // Kept between calls: a run fills it, the undo and the log read it. It is cleared when a run
    // starts renaming and after an undo.
    static std::vector<RenamePair> pairs;
    return pairs;
}

namespace {

// Where the recorded pairs were renamed, for their undo.
RenameSite &UndoTarget() {
    static RenameSite target;
    return target;
}

bool RenameAt(const RenameSite &target, const std::string &from, const std::string &to) {
    // A site without its own function falls back to the file system.
    return target.rename ? target.rename(from, to) : RenamePath(from, to) == FS_OK;
}

bool ExistsAt(const RenameSite &target, const std::string &path) {
    return target.exists ? target.exists(path) : PathExists(path);
}

// Renames the rows in list order. When a later row still holds the name a row needs, that row is
// renamed first or parked under a temporary name until its turn comes. While the rows are worked
// through, `failed` also marks a row that was done early in this way.
class RenameRun {
  public:
    explicit RenameRun(MultiRenameJob &job) : job_(job), items_(job.items) {}
    bool Run();

  private:
    MultiRenameJob &job_;
    std::vector<RenameEntry> &items_;
    HWND progress_ = 0;
    // Number of entries now under a temporary name; it has to change together with `tempName`,
    // since Run cancels only at zero.
    int waiting_ = 0;
    int tempCounter_ = 0;
    bool error_ = false;

    std::string OldFull(size_t k) const { return job_.basePath + items_[k].name; }
    std::string NewFull(size_t k) {
        std::string leaf;
        // The result can be ignored because Check has accepted each row's name. Options and row
        // order must stay the same during a run, or this would give other names than those
        // checked.
        NewNameOf(job_.options, items_[k], int(k), leaf);
        return std::string(DirPartOf(OldFull(k))) + leaf;
    }
    // Where the entry is now: its temporary name, else its old name.
    std::string Current(size_t k) const {
        return items_[k].tempName.empty() ? OldFull(k) : items_[k].tempName;
    }
    bool Rename(const std::string &from, const std::string &to) {
        if (!RenameAt(job_.target, from, to))
            return false;
        // Temporary steps are recorded too; the undo needs each move to retrace the way back.
        RenameUndoList().push_back({from, to});
        return true;
    }
    bool TakenByLater(const std::string &full, size_t s) const {
        for (size_t k = s; k < items_.size(); ++k)
            if (!items_[k].failed && Current(k) == full)
                return true;
        return false;
    }
    bool RenameRow(size_t s);
    bool Check(std::set<std::string> &taken);
    void MoveHome(size_t k);
};

// The names of the folders' other entries, folded: a new name among them
// would only fail later.
std::set<std::string> NamesThatStay(const MultiRenameJob &job) {
    std::set<std::string> own, stay;
    std::set<std::string> dirs;
    for (const RenameEntry &e : job.items) {
        // Kept unfolded, so only the very entries being renamed are left out of the names that
        // stay.
        own.insert(job.basePath + e.name);
        dirs.insert(std::string(DirPartOf(job.basePath + e.name)));
    }
    for (const std::string &dir : dirs) {
        if (job.target.names) {
            for (const std::string &name : job.target.names(dir))
                if (own.count(dir + name) == 0)
                    stay.insert(FoldCase(dir + name));
            continue;
        }
        TFindEntry f;
        for (int searchErr = FindFirstEntry(dir + "*", 0x37 | FIND_WITHOUT_STORED_BITS, f);
             searchErr == FS_OK; searchErr = FindNextEntry(f))
            if (!IsDotEntry(f.Name) && own.count(dir + f.Name) == 0)
                stay.insert(FoldCase(dir + f.Name));
        FindCloseEntry(f);
    }
    return stay;
}

bool RenameRun::Check(std::set<std::string> &stay) {
    std::set<std::string> seen;
    bool askDuplicates = true;
    for (size_t k = 0; k < items_.size(); ++k) {
        // Entries left over from an earlier run still carry these marks.
        items_[k].failed = false;
        items_[k].tempName.clear();
        std::string leaf;
        if (!NewNameOf(job_.options, items_[k], int(k), leaf)) {
            OpBeep(48);
            MessageBox(job_.owner, TextById(texts::kDefinitionError), kProductCaption,
                       MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        const std::string full = std::string(DirPartOf(OldFull(k))) + leaf;
        // Compares exact names, and asks once for the whole list.
        if (!seen.insert(full).second && askDuplicates) {
            if (MessageBox(job_.owner, TextById(texts::kDuplicateNamesContinue), leaf,
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return false;
            askDuplicates = false;
        }
        // Compares folded, so a name that differs only in case from one that stays is refused as
        // well. An entry changing its own case passes, as it isn't in this set.
        if (stay.count(FoldCase(full)) != 0) {
            OpBeep(48);
            MessageBox(job_.owner, TextById(texts::kNameExistsInDirectory), leaf,
                       MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
    return true;
}

bool RenameRun::RenameRow(size_t s) {
    RenameEntry &e = items_[s];
    const std::string target = NewFull(s);
    std::string from = Current(s);
    if (Rename(from, target)) {
        if (!e.tempName.empty())
            --waiting_;
        e.tempName.clear();
        return true;
    }
    // Something after this row holds the name: move it on first.
    size_t blocker = items_.size();
    // Looks for the later row that holds the wanted name now, temporary names included.
    for (size_t k = s + 1; k < items_.size(); ++k)
        if (!items_[k].failed && Current(k) == target) {
            blocker = k;
            break;
        }
    if (blocker == items_.size())
        return false;
    RenameEntry &b = items_[blocker];
    const std::string bTarget = NewFull(blocker);
    // Enough for a chain: with 1 to 2 and 2 to 3, the second row moves first and frees "2" for
    // this one.
    if (Rename(Current(blocker), bTarget)) {
        if (!b.tempName.empty())
            --waiting_;
        b.tempName.clear();
        b.failed = true; // done: skipped when its row comes
    } else if (!ExistsAt(job_.target, bTarget) || TakenByLater(bTarget, s)) {
        std::string stem = bTarget;
        const size_t dot = stem.rfind('.');
        // A dot in a folder's name must not be cut: "C:\v1.2\notes" stays whole.
        if (dot != std::string::npos && dot > stem.rfind('\\'))
            stem.resize(dot);
        bool moved = false;
        for (int tries = 0; tries < kTempTries && !moved; ++tries) {
            const std::string temp = stem + "." + std::to_string(tempCounter_);
            // Runs on from row to row, so a new temporary name starts behind the numbers already
            // tried.
            tempCounter_ = (tempCounter_ + 1) % 1000;
            if (ExistsAt(job_.target, temp) || TakenByLater(temp, s))
                continue;
            if (Rename(Current(blocker), temp)) {
                if (b.tempName.empty())
                    ++waiting_;
                b.tempName = temp;
                moved = true;
            } else {
                // The name was free, so another number wouldn't help.
                break;
            }
        }
    }
    from = Current(s);
    // Tried even when the blocker could not be moved; the row then fails here.
    if (!Rename(from, target))
        return false;
    if (!e.tempName.empty())
        --waiting_;
    e.tempName.clear();
    return true;
}

// An entry left under a temporary name goes back to its old name when that
// is free; otherwise it stays where it is, under a name the log and the
// undo know.
void RenameRun::MoveHome(size_t k) {
    RenameEntry &e = items_[k];
    if (e.tempName.empty())
        return;
    if (Rename(e.tempName, OldFull(k))) {
        e.tempName.clear();
        --waiting_;
    }
}

bool RenameRun::Run() {
    if (items_.empty())
        return false;
    std::set<std::string> stay = NamesThatStay(job_);
    // Before anything is renamed and before the undo list is cleared, so a refused run leaves the
    // last one's undo in place.
    if (!Check(stay))
        return false;
    std::string action = TextById(texts::kRenameButton);
    // Drops the mark of the button's shortcut key from the caption.
    std::erase(action, '&');
    progress_ = OpenOperationProgress(job_.owner, ProgressLayout::OneBar, kProductCaption);
    OperationWindow = progress_;
    ShowProgressCaption(progress_, action);
    SetProgressTotal(progress_, int64_t(items_.size()));
    RenameUndoList().clear();
    // Kept apart from the job, so that a later undo works on the same site.
    UndoTarget() = job_.target;
    tempCounter_ = 0;
    size_t reached = 0;
    for (size_t s = 0; s < items_.size(); ++s) {
        reached = s + 1;
        RenameEntry &e = items_[s];
        // Already renamed to make way for an earlier row.
        if (e.failed) {
            e.failed = false;
            continue;
        }
        std::string leaf;
        NewNameOf(job_.options, e, int(s), leaf);
        const std::string target = std::string(DirPartOf(OldFull(s))) + leaf;
        ShowProgressFromTo(progress_, Current(s), target);
        // An unchanged name counts as done without a rename, unless the entry is parked and still
        // has to leave its temporary name.
        if (leaf != std::string(LeafOf(e.name)) || !e.tempName.empty()) {
            if (!RenameRow(s)) {
                e.failed = true;
                error_ = true;
            }
        }
        ProcessPendingMessages();
        const int16_t percent = int16_t(std::lround(double(s) * 100.0 / double(items_.size())));
        // A cancel waits until nothing is parked, so it doesn't strand an entry under a temporary
        // name.
        if (SetProgressPercent(progress_, percent, true) && waiting_ == 0)
            break;
    }
    // Parked entries can remain when their own row failed.
    for (size_t k = 0; k < items_.size(); ++k)
        if (!items_[k].tempName.empty()) {
            MoveHome(k);
            if (!items_[k].tempName.empty()) {
                items_[k].failed = true;
                error_ = true;
            }
        }
    // Entries done leave the list; failed and unreached ones stay.
    std::vector<RenameEntry> left;
    for (size_t k = 0; k < items_.size(); ++k)
        if (k >= reached || items_[k].failed)
            left.push_back(items_[k]);
    items_ = std::move(left);
    CloseOperationProgress(progress_);
    OperationWindow = 0;
    if (error_) {
        OpBeep(48);
        MessageBox(job_.owner, TextById(texts::kBoldFilesNotRenamed), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
    }
    // Says that the run took place, not that each row succeeded; what is left in the job's list
    // shows that.
    return true;
}

} // namespace

bool StartRenaming(MultiRenameJob &job) {
    RenameRun run(job);
    return run.Run();
}

bool UndoRenaming(HWND owner) {
    std::vector<RenamePair> &pairs = RenameUndoList();
    if (pairs.empty())
        return false;
    std::string text = TextById(texts::kUndoRenameAction) + "\r\n\r\n";
    for (size_t k = 0; k < pairs.size() && k < size_t(kUndoListed); ++k)
        text += std::string(LeafOf(pairs[k].oldName)) + " -> " +
                std::string(LeafOf(pairs[k].newName)) + "\r\n";
    if (pairs.size() > size_t(kUndoListed))
        text += "...";
    if (MessageBox(owner, text, kProductCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    std::string action = TextById(texts::kRenameButton);
    std::erase(action, '&');
    HWND progress = OpenOperationProgress(owner, ProgressLayout::OneBar, kProductCaption);
    ShowProgressCaption(progress, action);
    SetProgressTotal(progress, int64_t(pairs.size()));
    bool failed = false;
    const size_t count = pairs.size();
    // Backwards, as a later step may have taken a name an earlier one freed. The swap "b" to
    // "a.0", "a" to "b", "a.0" to "a" comes undone only from its end.
    for (size_t k = count; k-- > 0;) {
        ShowProgressFromTo(progress, pairs[k].newName, pairs[k].oldName);
        // The rename stands first in the condition so that it still runs after an earlier failure.
        // It goes past RenameRun::Rename and so adds nothing to the list being walked.
        failed = !RenameAt(UndoTarget(), pairs[k].newName, pairs[k].oldName) || failed;
        const int16_t percent = int16_t(std::lround(double(count - k) * 100.0 / double(count)));
        if (SetProgressPercent(progress, percent, true))
            break;
    }
    CloseOperationProgress(progress);
    if (failed) {
        OpBeep(48);
        MessageBox(owner, TextById(texts::kSomeFilesNotRenamed), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
    } else {
        OpBeep(0);
    }
    // Cleared after a cancelled or partly failed undo too, so an undo can't be repeated.
    pairs.clear();
    return true;
}

std::string WriteRenameLog(const std::string &dir) {
    const std::vector<RenamePair> &pairs = RenameUndoList();
    if (pairs.empty() || dir.empty())
        return {};
    std::string content;
    for (const RenamePair &p : pairs)
        content += "\"" + p.oldName + "\" -> \"" + p.newName + "\"\r\n";
    // Tries "renlog.txt" first, then "renlog.000" up to "renlog.998"; an existing log is kept.
    // `dir` must end with its separator, since the name is put directly behind it.
    for (int n = -1; n < kLogTries; ++n) {
        char ext[8] = "txt";
        if (n >= 0)
            std::snprintf(ext, sizeof ext, "%03i", n);
        const std::string name = dir + "renlog." + ext;
        int err = FS_OK;
        FileHandle h = StageNewFile(name, nullptr, &err);
        if (h == INVALID_FILE_HANDLE) {
            if (err == FS_FILE_EXISTS)
                continue;
            return {};
        }
        // A short write counts as a failure, and no log name is returned.
        if (WriteFileBlockLong(h, content.data(), int64_t(content.size())) !=
            int64_t(content.size())) {
            CloseFileHandle(h);
            return {};
        }
        err = CommitStagedFile(h, false);
        if (err == FS_OK)
            return name;
        // The name can be taken between staging and committing; then the next number is tried.
        if (err != FS_FILE_EXISTS)

            return {};
    }
    return {};
}

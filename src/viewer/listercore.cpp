// The viewer's engine (see listercore.h).
#include "viewer/listercore.h"

#include "platform/core/ascii.h"
#include "platform/core/fsposix.h"
#include "shared/filesys.h"

#include <fcntl.h>

#include <algorithm>

namespace {

// Lays out the rows of a file of any size from one buffer that slides over it, and guesses from a
// block of bytes how the file should be shown. ReadBlock fills the buffer and corrects the known
// size; MeasureLine works on buffer offsets alone, while NextLineStart, PrevLineStart and RowsFrom
// take file positions and reload the buffer when NeedsReload says so. They all share the window's
// start, its byte count and the file size, so a buffer offset means nothing after a reload. The
// mode and line width have to be set before rows are measured, and AllocateEndTable has to run
// before BuildEndTable, whose entries MaxTopPosFor then reads.
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
// Files beyond this length were measured once and are not measured again
// when a read runs past the known end.
constexpr int64_t kGrowthCheckLimit = 2147450879;
// Backward scans look back this far for a line break and read the window
// this far before the position, so that scrolling up rarely reloads.
constexpr int64_t kLookBack = 4000;
// It exceeds kLookBack so that a backward scan fits in the window just read, and the remaining
// 24,720 bytes of the buffer still lie ahead of the position. Being even, it also keeps UTF-16
// units aligned.
constexpr int64_t kReadBehind = 6000;

class FileSource final : public ListerSource {
  public:
    explicit FileSource(int fd) : fd_(fd) {}
    int64_t Length() override {
        FsStat st;
        if (FsStatFd(fd_.Get(), st) != 0)
            return -1;
        return int64_t(st.size);
    }
    // Short reads are continued until `n` bytes are there or the file ends, so a count below `n`
    // tells the caller that the end was reached. An error after some bytes gives -1, not the
    // partial count.
    int64_t ReadAt(int64_t pos, uint8_t *buf, int64_t n) override {
        int64_t done = 0;
        while (done < n) {
            int err = 0;
            int64_t r = FsReadAt(fd_.Get(), buf + done, size_t(n - done), pos + done, err);
            if (r < 0)
                return -1;
            if (r == 0)
                break;
            done += r;
        }
        return done;
    }

  private:
    FsFd fd_;
};

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size())
        return false;
    // Adding the needle's length on the left avoids an unsigned subtraction. An empty needle
    // matches at once.
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && UpperAsciiChar(hay[i + k]) == UpperAsciiChar(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

// The extension of the last component of a name (without the dot).
std::string_view ExtensionOf(std::string_view name) {
    size_t slash = name.find_last_of("\\/");
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // The dot is sought after the last slash of either kind, so a dot in a folder name does not
    // count: "a.b/c" has no extension.
    size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
    // Cutting `s` to the prefix's length leaves a single place to match, which turns the search
    // into a comparison of the start.
    return s.size() >= prefix.size() && ContainsNoCase(s.substr(0, prefix.size()), prefix);
}

// True when the block is UTF-8 with at least one character beyond ASCII. A
// character cut by the block's end counts as whole when the block is a full
// window (the rest lies in the next block).
bool IsUtf8Beyond7Bit(std::string_view block) {
    const auto *b = reinterpret_cast<const uint8_t *>(block.data());
    const size_t n = block.size();
    bool wide = false;
    size_t i = 0;
    while (i < n) {
        const uint8_t c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        uint32_t cp;
        // Lead bytes C0 and C1 are left out because they could only begin over-long forms of ASCII
        // characters.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + 1 + size_t(more) > n)
            return n >= size_t(kListerCapacity);
        for (int k = 1; k <= more; ++k) {
            if ((b[i + size_t(k)] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
            // The value is needed for the range checks below, which the byte patterns alone do not
            // settle.
            cp = cp << 6 | (b[i + size_t(k)] & 0x3F);
        }
        // Over-long forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        wide = true;
        i += size_t(more) + 1;
    }
    return wide;
}

} // namespace

std::unique_ptr<ListerSource> OpenListerFile(const std::string &programPath, int &err) {
    err = 0;
    std::string linux;
    if (!FsToLinux(programPath, linux)) {
        err = FS_PATH_NOT_FOUND;
        return nullptr;
    }
    FsFd fd = FsOpenRegular(linux, O_RDONLY, err);
    if (!fd)
        return nullptr;
    // Release hands the descriptor to the source; otherwise `fd` would close it on return.
    return std::make_unique<FileSource>(fd.Release());
}

std::unique_ptr<ListerSource> ListerSourceOfFd(int fd) {
    return fd < 0 ? nullptr : std::make_unique<FileSource>(fd);
}

int HexDigitsFor(int64_t size) {
    int digits = 0;
    // One digit is counted for each four bits, so sizes up to 0xFFFFFFFF keep 8 digits and
    // 0x100000000 needs 9. A negative size counts as 0.
    for (uint64_t v = uint64_t(std::max<int64_t>(size, 0)); v != 0; v >>= 4)
        ++digits;
    return std::max(digits, 8);
}

std::string HexRow(std::string_view bytes, int64_t pos, int hexDigits) {
    static const char kDigits[] = "0123456789ABCDEF";
    const size_t count = std::min<size_t>(bytes.size(), 16);
    // At most 16 digits keep the shift below at 60 or less, inside the 64-bit position.
    hexDigits = std::clamp(hexDigits, 8, 16);
    std::string row;
    row.reserve(size_t(hexDigits) + 68);
    const auto p = uint64_t(pos);
    for (int d = hexDigits - 1; d >= 0; --d)
        row += kDigits[(p >> (4 * d)) & 0xF];
    row += ": ";
    for (size_t i = 0; i < 16; ++i) {
        if (i < count) {
            const auto b = uint8_t(bytes[i]);
            row += kDigits[b >> 4];
            row += kDigits[b & 0xF];
        } else {
            row += "  ";
        }
        // The bar replaces the blank after the eighth group instead of adding to it, so every
        // group stays three columns wide, as HexDigitColumn expects.
        row += i == 7 ? '|' : ' ';
    }
    row += "| ";
    for (size_t i = 0; i < 16; ++i)
        row += i < count ? bytes[i] : ' ';
    return row;
}

ListerDetection DetectListerMode(std::string_view block, std::string_view name) {
    const auto *b = reinterpret_cast<const uint8_t *>(block.data());
    const size_t n = block.size();
    int score = 0;
    // Blanks lower the score, so text with a few stray control bytes is not taken for binary, and
    // the scan ends as soon as 5 is reached. Zero bytes count too: five ASCII letters in UTF-16
    // without a mark already score 5.
    for (size_t i = 0; i < n && score < 5; ++i) {
        uint8_t c = b[i];
        if (c < 9 || c == 11 || c == 12)
            ++score;
        else if (c == ' ')
            --score;
    }
    ListerDetection d;
    std::string_view head = block.substr(0, std::min<size_t>(n, 259));
    head = head.substr(0, head.find('\0'));
    // This test comes before the byte-order marks, so the name "UTF-8" near the start outranks
    // them. The extension has to be exactly "utf" in either case; "utf8" fails the length check.
    if (ContainsNoCase(head, "UTF-8") ||
        (ExtensionOf(name).size() == 3 && StartsNoCase(ExtensionOf(name), "utf"))) {
        d.mode = ModeUtf8;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        d.mode = ModeUnicode;
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        d.mode = ModeUtf8;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        d.mode = ModeUnicode;
        d.byteSwapped = true;
    } else if (score >= 5) {
        d.mode = ModeBinary;
    } else if (IsUtf8Beyond7Bit(block)) {
        // Text that is valid UTF-8 is read as such; the 8-bit tables stay
        // for text that is not.
        d.mode = ModeUtf8;
    }
    return d;
}

ListerFontKind DetectListerFont(std::string_view block, ListerFontKind current) {
    int windows = 0, dos = 0;
    const size_t n = std::min<size_t>(block.size(), 1024);
    for (size_t i = 0; i < n && windows < 5 && dos < 5; ++i) {
        switch (uint8_t(block[i])) {
        case 0xE4:
        case 0xF6:
        case 0xFC:
        case 0xDC:
        case 0xDF:
            ++windows;
            break;
        case 0x84:
        case 0x94:
        case 0x81:
        case 0x8E:
        case 0x99:
        case 0x9A:
        case 0xB3:
        case 0xBA:
        case 0xCD:
            ++dos;
            break;
        default:
            break;
        }
    }
    // Only the presence of each kind matters, not which is more frequent: one byte of each leaves
    // `current`. As the scan stops at five of a kind, a byte of the other kind after that point is
    // not seen.
    if (windows > 0 && dos == 0)
        return FontAnsi;
    if (dos > 0 && windows == 0)
        return FontAscii;
    return current;
}

bool LooksLikeHtml(std::string_view block, std::string_view name) {
    std::string_view head = block.substr(0, std::min<size_t>(block.size(), 256));
    // The extension gives one sign at most, so the content must always supply another: "page.htm"
    // with "<body" in the block reaches two. The tags in the list include their closing bracket,
    // so "<html lang=..." is no sign.
    int signs = StartsNoCase(ExtensionOf(name), "htm") ? 1 : 0;
    for (const char *tag : {"<html>", "<!doctype html", "<head>"})
        if (signs < 2 && ContainsNoCase(head, tag))
            ++signs;
    if (signs < 2 && ContainsNoCase(block, "<body"))
        ++signs;
    return signs >= 2;
}

// ---- The file window ----

ListerCore::ListerCore() : buffer_(kListerCapacity) {}

void ListerCore::Attach(std::unique_ptr<ListerSource> source) {
    source_ = std::move(source);
    bytesInBuffer_ = 0;
    windowStart_ = 0;
    bytesRead_ = 0;
    sizeChanged_ = false;
    // Nothing is read here; the window stays empty until ReadBlock. An unknown length counts as 0
    // and is corrected by the first read that returns bytes.
    int64_t len = source_ ? source_->Length() : 0;
    fileSize_ = std::max<int64_t>(len, 0);
    hexDigits_ = HexDigitsFor(fileSize_);
}

void ListerCore::ShowText(std::string_view text) {
    source_.reset();
    // Text beyond the buffer's capacity is cut. With the file size at 0, NeedsReload does not ask
    // for bytes after the text.
    bytesInBuffer_ = int(std::min<size_t>(text.size(), buffer_.size()));
    std::copy_n(text.begin(), bytesInBuffer_, buffer_.begin());
    windowStart_ = 0;
    fileSize_ = 0;
    hexDigits_ = 8;
    sizeChanged_ = false;
}

void ListerCore::Detach() {
    ShowText("");
}

ListerRead ListerCore::ReadBlock(int64_t pos) {
    if (!source_)
        return ListerRead::NoFile;
    pos = std::max<int64_t>(pos, 0);
    int64_t n = source_->ReadAt(pos, buffer_.data(), int64_t(buffer_.size()));
    // A failed read empties the window and the size together, so bytes of the earlier position are
    // not shown as those of the new one.
    if (n < 0) {
        bytesInBuffer_ = 0;
        fileSize_ = 0;
        hexDigits_ = 8;
        windowStart_ = 0;
        sizeChanged_ = true;
        return ListerRead::ReadError;
    }
    bytesRead_ += uint64_t(n);
    bytesInBuffer_ = int(n);
    windowStart_ = pos;
    if (fileSize_ < pos + n && fileSize_ < kGrowthCheckLimit) {
        // The file grew since it was measured.
        fileSize_ = std::max(source_->Length(), pos + n);
        hexDigits_ = HexDigitsFor(fileSize_);
        sizeChanged_ = true;
    } else if (n < int64_t(buffer_.size()) && pos + n < fileSize_) {
        // It ended before its known length: it shrank, and nothing beyond
        // its new end may be shown or asked for.
        // (A length that cannot be told leaves what the read proved.)
        const int64_t proven = n > 0 ? pos + n : std::min(pos, fileSize_);
        const int64_t len = source_->Length();
        // The bytes just read outweigh a smaller reported length. With a known size of 50000, a
        // read at 40000 that returns nothing and a length of 35000 give 35000; if the length
        // cannot be told, the size becomes 40000.
        fileSize_ = len >= 0 ? std::max(len, n > 0 ? pos + n : int64_t(0)) : proven;
        hexDigits_ = HexDigitsFor(fileSize_);
        sizeChanged_ = true;
    }
    // Swapping right after the read lets all later code expect the low byte first. Pairs are
    // counted from the window's start, so `pos` should be even; an odd last byte stays as it is.
    if (mode == ModeUnicode && byteSwapped)
        for (int i = 0; i + 1 < bytesInBuffer_; i += 2)
            std::swap(buffer_[size_t(i)], buffer_[size_t(i) + 1]);
    return ListerRead::Ok;
}

bool ListerCore::NeedsReload(int64_t pos, int64_t len) const {
    const int64_t end = windowStart_ + bytesInBuffer_;
    // A range past the end of the file needs no reload once the window reaches that end. Without
    // the second test the last page would be read again for every row.
    return pos < windowStart_ || (end < pos + len && end < fileSize_);
}

// ---- Line layout ----

bool ListerCore::IsTextLike() const {
    return mode != ModeBinary && mode != ModeHex;
}

// A line break at buffer offset i: a CR or LF byte, in UTF-16 a CR or LF unit.
bool ListerCore::BreakAt(int i) const {
    // Offsets outside the window are simply no break, so callers may step below 0 or past the end
    // without checking first.
    if (i < 0 || i >= bytesInBuffer_)
        return false;
    uint8_t c = buffer_[size_t(i)];
    if (c != CR && c != LF)
        return false;
    // The high byte must be 0: U+010D has the low byte 13 but is a letter. A unit cut by the
    // window's end is no break either.
    return mode != ModeUnicode || (i + 1 < bytesInBuffer_ && buffer_[size_t(i) + 1] == 0);
}

int ListerCore::MeasureLine(int offset, int &length) const {
    length = 0;
    // An offset outside the window gives an empty row and no progress, which callers take as the
    // end.
    if (offset < 0 || offset >= bytesInBuffer_)
        return std::clamp(offset, 0, bytesInBuffer_);
    const int limit = bytesInBuffer_;
    if (!IsTextLike()) {
        int next = std::min(offset + lineWidth, limit);
        length = next - offset;
        return next;
    }
    const int unit = mode == ModeUnicode ? 2 : 1;
    if (unit == 2 && ((windowStart_ + offset) & 1) != 0 && offset + 1 < limit)
        ++offset; // a UTF-16 row never starts inside a unit
    const int widthBytes = lineWidth * unit;
    int end = offset;
    while (end + unit <= limit && end - offset < widthBytes && !BreakAt(end))
        end += unit;
    // An odd last byte of a UTF-16 file joins this row, so that the layout can reach the end.
    if (end + unit > limit)
        end = limit;
    const bool atBreak = BreakAt(end);
    // A line that fills the width exactly and is followed by a break is not wrapped; its break is
    // consumed below, so no empty row follows it.
    if (end - offset >= widthBytes && !atBreak && end < limit) {
        if (wordWrap) {
            // The search for a blank covers only the second half of the row. With width 81 from
            // offset 0 it runs from 80 down to 40; a blank at 75 ends the row at 76, keeping the
            // blank, and without one the row is cut at full width.
            const int floor = offset + widthBytes / 2;
            for (int k = end - unit; k >= floor && k > offset; k -= unit)
                if (buffer_[size_t(k)] == ' ' && (unit == 1 || buffer_[size_t(k) + 1] == 0)) {
                    end = k + unit;
                    break;
                }
        }
        // If a three-byte character begins at byte 80 of an 81-byte row, the end moves back from
        // 81 to 80. The loop leaves at least one byte in the row, so malformed data cannot stop
        // progress.
        if (mode == ModeUtf8 || mode == ModeHtml)
            // A cut row keeps a character whole.
            while (end > offset + 1 && (buffer_[size_t(end)] & 0xC0) == 0x80)
                --end;
    }
    length = end - offset;
    int next = end;
    if (BreakAt(next)) {
        const uint8_t first = buffer_[size_t(next)];
        next += unit;
        // Two different break characters count as one break, two equal ones as two: CR LF ends one
        // row, while LF LF leaves an empty row between.
        if (BreakAt(next) && buffer_[size_t(next)] != first)
            next += unit;
    }
    return next;
}

int64_t ListerCore::NextLineStart(int64_t pos) {
    const int unit = mode == ModeUnicode ? 2 : 1;
    // The margin of two row widths and a byte lets MeasureLine see the whole row and both halves
    // of a CR LF pair, unless the file ends first.
    if (NeedsReload(pos, 2 * int64_t(lineWidth) * unit + 1))
        ReadBlock(pos);
    const int64_t off = pos - windowStart_;
    if (off < 0 || off > bytesInBuffer_)
        return pos;
    int len = 0;
    return windowStart_ + MeasureLine(int(off), len);
}

int64_t ListerCore::PrevLineStart(int64_t pos) {
    if (pos <= 0)
        return 0;
    if (!IsTextLike()) {
        int64_t r = pos - lineWidth;
        // Fixed rows lie on multiples of the width: with width 16, position 50 goes to 34 and then
        // down to 32, the row before the one that holds it.
        r = r < 0 ? 0 : r - r % lineWidth;
        if (NeedsReload(r, 1))
            ReadBlock(r - kReadBehind);
        return std::min(r, windowStart_ + bytesInBuffer_);
    }
    return PrevTextLineStart(pos);
}

int64_t ListerCore::PrevTextLineStart(int64_t pos) {
    const int unit = mode == ModeUnicode ? 2 : 1;
    const int64_t widthBytes = int64_t(lineWidth) * unit;
    const int64_t lookBack = std::min(kLookBack, pos);
    if (NeedsReload(pos - lookBack, std::max(lookBack, widthBytes) + 2))
        ReadBlock(pos - kReadBehind);
    const int64_t cut = std::max<int64_t>(0, pos - widthBytes);
    const int64_t idx = pos - windowStart_;
    // After a failed read, or in a file that shrank, `pos` may lie outside the window; the
    // estimate by one row's width then has to serve.
    if (idx <= 0 || idx > bytesInBuffer_)
        return cut;
    // Step over the break that ends the row before: CR or LF, paired with
    // the other one before it.
    int i = int(idx) - unit;
    if (BreakAt(i)) {
        const uint8_t last = buffer_[size_t(i)];
        i -= unit;
        if (BreakAt(i) && buffer_[size_t(i)] != last)
            i -= unit;
    }
    while (i >= 0 && !BreakAt(i) && idx - i <= lookBack)
        i -= unit;
    int64_t logical;
    if (i >= 0 && BreakAt(i))
        logical = windowStart_ + i + unit;
    else if (i < 0 && windowStart_ == 0)
        logical = 0;
    else
        return cut; // no break near enough: step back by a row's width
    int64_t p = logical;
    if (pos - p > widthBytes) {
        // The logical line is wrapped: walk its rows to the one before pos.
        for (;;) {
            // This call may move the window, so from here on only file positions are used, not `i`
            // or `idx`. For an unbroken line from 1000 with width 81 and `pos` 1243, the walk goes
            // 1000, 1081, 1162 and stops there, as the next row starts at `pos`.
            int64_t q = NextLineStart(p);
            if (q <= p || q >= pos)
                break;
            p = q;
        }
    }
    return p < pos ? p : logical;
}

// ---- The end table ----

void ListerCore::AllocateEndTable(int lineCount) {
    // There are at least two entries, and zeros make an unbuilt table point to the start of the
    // file.
    lineTable_.assign(size_t(std::max(lineCount, 1)) + 1, 0);
}

void ListerCore::BuildEndTable() {
    if (lineTable_.empty() || mode == ModePicture)
        return;
    if (IsTextLike()) {
        lineTable_[0] = fileSize_;
        for (size_t i = 1; i < lineTable_.size(); ++i)
            lineTable_[i] = PrevLineStart(lineTable_[i - 1]);
        return;
    }
    // Here entry 0 is rounded down to a row start, and entry 1 repeats it as the last row. Size
    // 100 with width 16 gives 96, 96, 80, 64.
    lineTable_[0] = fileSize_ - fileSize_ % lineWidth;
    for (size_t i = 1; i < lineTable_.size(); ++i)
        lineTable_[i] = std::max<int64_t>(0, lineTable_[0] - int64_t(i - 1) * lineWidth);
}

int64_t ListerCore::MaxTopPosFor(int visibleRows) const {
    if (lineTable_.empty())
        return 0;
    // More visible rows than the table covers use its last entry, so the table should be allocated
    // for the tallest window.
    const int k = std::clamp(visibleRows, 0, int(lineTable_.size()) - 1);
    return lineTable_[size_t(k)];
}

std::vector<ListerCore::Row> ListerCore::RowsFrom(int64_t top, int count) {
    std::vector<Row> rows;
    const int unit = mode == ModeUnicode ? 2 : 1;
    const int64_t need = int64_t(count) * lineWidth * unit + 2 * int64_t(count);
    // The request is capped at the buffer's capacity, because a longer one could not be met and
    // would cause a reload on every call.
    if (NeedsReload(top, std::min<int64_t>(need, kListerCapacity)))
        ReadBlock(top);
    int64_t pos = top;
    for (int r = 0; r < count; ++r) {
        if (NeedsReload(pos, 2 * int64_t(lineWidth) * unit + 1))
            ReadBlock(pos);
        const int64_t off = pos - windowStart_;
        if (off < 0 || off >= bytesInBuffer_)
            break;
        int len = 0;
        const int next = MeasureLine(int(off), len);
        // The bytes are copied because a reload for a later row overwrites the buffer.
        rows.push_back({pos, std::string(Bytes(pos, len))});
        if (next <= off)
            break;
        pos = windowStart_ + next;
    }
    return rows;
}

std::string_view ListerCore::Bytes(int64_t pos, int len) const {
    const int64_t off = pos - windowStart_;
    if (off < 0 || off >= bytesInBuffer_ || len <= 0)
        return {};
    // The view is clipped to the window and points into the buffer, so it holds only until the
    // next ReadBlock or ShowText.
    const int64_t n = std::min<int64_t>(len, bytesInBuffer_ - off);
    return {reinterpret_cast<const char *>(buffer_.data()) + off, size_t(n)};
}

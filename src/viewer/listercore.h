// The viewer's engine: a 30,720-byte window over a file of any size, the
// line layout of the text and binary modes with 64-bit positions, the end
// table from which the last page is found, and the detection of a file's
// view mode and character set. It knows no window: the viewer window
// (viewer/ui) draws the rows it lays out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The view modes; the number is what [Lister] Startup and the menu use.
enum ListerMode : int16_t {
    ModeText = 1,
    ModeBinary = 2,
    ModeHex = 3,
    ModePicture = 4,
    ModeHtml = 5,
    ModeUnicode = 6, // UTF-16
    ModeUtf8 = 7,
};

// The font kinds: Windows character set, DOS character set, variable width.
enum ListerFontKind : int16_t {
    FontAnsi = 1,
    FontAscii = 2,
    FontVariable = 3,
};

constexpr int kListerCapacity = 30720;

// Where the bytes come from: a file opened once and read at any position.
class ListerSource {
  public:
    virtual ~ListerSource() = default;
    // The length now; -1 when it cannot be told.
    virtual int64_t Length() = 0;
    // Up to `n` bytes from `pos`; the count read (0 at the end) or -1.
    virtual int64_t ReadAt(int64_t pos, uint8_t *buf, int64_t n) = 0;
};

// Opens a file (the program's path form) for reading through the file
// system layer; null with the error number in `err` when it cannot.
std::unique_ptr<ListerSource> OpenListerFile(const std::string &programPath, int &err);

// A source over an open descriptor, which it then owns.
std::unique_ptr<ListerSource> ListerSourceOfFd(int fd);

// Digits of the offset column of hex rows: the hex digits of the size, at least 8.
int HexDigitsFor(int64_t size);

// One hex row for up to 16 bytes at `pos`: the offset in `hexDigits` upper-case
// digits, ": ", sixteen groups of two digits and a space (three spaces past
// the bytes; a "|" after the eighth), "| " and the bytes themselves (spaces
// past the end), which the window draws through its character table. The
// row is hexDigits + 68 characters long.
std::string HexRow(std::string_view bytes, int64_t pos, int hexDigits);
// Column of the hex digits and of the character of byte i (0..15) in a hex row.
constexpr int HexDigitColumn(int hexDigits, int i) {
    return hexDigits + 2 + 3 * i;
}
constexpr int HexCharColumn(int hexDigits, int i) {
    return hexDigits + 2 + 48 + 2 + i;
}

// How the first block of a file reads.
struct ListerDetection {
    ListerMode mode = ModeText; // ModeText, ModeBinary, ModeUnicode or ModeUtf8
    bool byteSwapped = false;   // UTF-16 with the high byte first
};
// The mode that the block at position 0 suggests; `name` is the file's name.
// A byte-order mark or a named charset decides; then control bytes make a
// file binary; text that is valid UTF-8 with letters beyond ASCII is UTF-8.
ListerDetection DetectListerMode(std::string_view block, std::string_view name);
// The font kind the block suggests: Windows letters alone give ANSI, DOS
// letters or line drawing alone give ASCII, otherwise `current` stays.
ListerFontKind DetectListerFont(std::string_view block, ListerFontKind current);
// True when at least two signs of HTML hold: an extension beginning "htm",
// "<html>", "<!doctype html" or "<head>" in the first 256 bytes, "<body"
// anywhere in the block.
bool LooksLikeHtml(std::string_view block, std::string_view name);

// What a read of the file window found.
enum class ListerRead {
    Ok,
    NoFile,    // no file attached
    ReadError, // the file could not be read
};

class ListerCore {
  public:
    ListerCore();

    // Takes the file; its size is asked from the source. Positions, the
    // window and the end table start afresh.
    void Attach(std::unique_ptr<ListerSource> source);
    // Shows a fixed text instead of a file ("..." for a file that could not
    // be opened, a directory summary).
    void ShowText(std::string_view text);
    void Detach();
    bool HasFile() const { return source_ != nullptr; }

    // Fills the window from `pos` (a negative position counts as 0). A file
    // that grew or shrank since it was measured gets its new size, and
    // SizeChanged() turns true until it is taken.
    ListerRead ReadBlock(int64_t pos);
    // True when [pos, pos + len) is not all in the window and the file has more.
    bool NeedsReload(int64_t pos, int64_t len) const;
    bool TakeSizeChanged() {
        bool c = sizeChanged_;
        sizeChanged_ = false;
        return c;
    }

    // One row that starts at buffer offset `offset`: its length in bytes
    // goes to `length`, the offset of the next row is returned.
    int MeasureLine(int offset, int &length) const;
    int64_t NextLineStart(int64_t pos);
    int64_t PrevLineStart(int64_t pos);

    // The end table: entry 0 is the file size, entry i the start of the
    // i-th row counted back from the end. Made with lineCount + 1 entries.
    void AllocateEndTable(int lineCount);
    void BuildEndTable();
    // The top position that shows the last row at the bottom of a window
    // of `visibleRows` rows.
    int64_t MaxTopPosFor(int visibleRows) const;

    // The rows of a page from `top`, each with its position and bytes
    // (the window moves along as the rows need it).
    struct Row {
        int64_t pos;
        std::string bytes;
    };
    std::vector<Row> RowsFrom(int64_t top, int count);
    // Bytes of the file at [pos, pos + len) as far as the window holds them.
    std::string_view Bytes(int64_t pos, int len) const;

    // Sets the mode, the wrap width and the switches that shape the rows.
    ListerMode mode = ModeText;
    int lineWidth = 81;
    bool wordWrap = true;
    bool byteSwapped = false;

    int64_t FileSize() const { return fileSize_; }
    int64_t WindowStart() const { return windowStart_; }
    int BytesInBuffer() const { return bytesInBuffer_; }
    int HexDigits() const { return hexDigits_; }
    const std::vector<int64_t> &EndTable() const { return lineTable_; }
    std::string_view Window() const {
        return {reinterpret_cast<const char *>(buffer_.data()), size_t(bytesInBuffer_)};
    }
    // Bytes read from the file since it was attached (the search's included).
    uint64_t BytesRead() const { return bytesRead_; }
    void CountBytesRead(uint64_t n) { bytesRead_ += n; }
    // The file itself, for reads beside the window (null without a file).
    ListerSource *Source() const { return source_.get(); }

  private:
    bool IsTextLike() const;
    bool BreakAt(int i) const;
    int64_t PrevTextLineStart(int64_t pos);

    std::unique_ptr<ListerSource> source_;
    std::vector<uint8_t> buffer_;
    int bytesInBuffer_ = 0;
    int64_t windowStart_ = 0;
    int64_t fileSize_ = 0;
    int hexDigits_ = 8;
    bool sizeChanged_ = false;
    std::vector<int64_t> lineTable_;
    uint64_t bytesRead_ = 0;
};

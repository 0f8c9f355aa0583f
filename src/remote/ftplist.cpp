// Reading a remote folder entry by entry: LIST into a local listing file
// (kept in the transport's listing cache), then one line at a time through
// the user's listing templates or the built-in parsers.
#include "remote/listtemplate.h"
#include "remote/morvaftp.h"

#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "platform/core/winmsg.h"
#include "shared/filesys.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The lines of one listing that are logged in full; the rest are counted.
constexpr int kLoggedUnknownLines = 20;
// A listing is read from its file in pieces of this size; a line longer
// than kMaxListingLine is cut there (no parser takes such a line).
constexpr int64_t kReadPiece = 64 * 1024;
constexpr size_t kMaxListingLine = 1024 * 1024;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
// A line for the log: control characters shown as "?".
std::string Printable(std::string_view line) {
    std::string out(line.substr(0, 200));
    for (char &c : out)
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F')
            c = '?';
    return out;
}

// The raw listing file, read a piece at a time: only the lines about to be
// parsed are held in memory, however long the listing.
class ListingText {
  public:
    explicit ListingText(FileHandle h) : h_(h) {}
    ~ListingText() { CloseFileHandle(h_); }
    ListingText(const ListingText &) = delete;
    ListingText &operator=(const ListingText &) = delete;

    void Rewind() {
        SeekFile64(h_, 0, 0);
        buf_.clear();
        eof_ = false;
    }
    // Drops everything before `pos`; offsets then count from there.
    void Consume(size_t pos) { buf_.erase(0, std::min(pos, buf_.size())); }
    // Drops the line ends at the front; false at the end of the listing.
    bool SkipLineEnds() {
        for (;;) {
            size_t i = 0;
            while (i < buf_.size() && IsLineEnd(buf_[i]))
                ++i;
            buf_.erase(0, i);
            if (!buf_.empty())
                return true;
            if (!More())
                return false;
        }
    }
    // Whether there is a byte at `i`.
    bool Has(size_t i) {
        while (i >= buf_.size())
            if (!More())
                return false;
        return true;
    }
    char At(size_t i) const { return buf_[i]; }
    std::string Slice(size_t from, size_t end) const { return buf_.substr(from, end - from); }
    // The end of the line starting at `from`, and where the next one starts
    // (CR LF counts as one end).
    size_t LineEnd(size_t from, size_t &next) {
        for (;;) {
            const size_t e = buf_.find_first_of("\r\n", from);
            if (e == std::string::npos) {
                if (buf_.size() - from >= kMaxListingLine || !More()) {
                    next = std::min(buf_.size(), from + kMaxListingLine);
                    return next;
                }
                continue;
            }
            if (e + 1 == buf_.size() && buf_[e] == '\r' && More())
                continue; // its LF may follow
            next = e;
            if (next < buf_.size() && buf_[next] == '\r')
                ++next;
            if (next < buf_.size() && buf_[next] == '\n')
                ++next;
            return e;
        }
    }

  private:
    bool More() {
        if (eof_)
            return false;
        const size_t had = buf_.size();
        buf_.resize(had + kReadPiece);
        const int64_t n = ReadFileBlockLong(h_, buf_.data() + had, kReadPiece);
        buf_.resize(had + static_cast<size_t>(std::max<int64_t>(n, 0)));
        if (n <= 0)
            eof_ = true;
        return n > 0;
    }

    FileHandle h_;
    std::string buf_;
    bool eof_ = false;
};

// A new, empty listing file in the private temporary folder, under one of
// the file layer's temporary names: one that a killed run left behind is
// swept when the next transport is made.
bool MakeListingFile(std::string &programName) {
    const std::string dir = PrivateTempDir();
    if (dir.empty())
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = FsTempNameIn(dir);
        const int err = FsCreatePrivateFile(path);
        if (err == 0) {
            programName = LinuxToProgram(path);
            return true;
        }
        if (err != FS_FILE_EXISTS)
            return false;
    }
    return false;
}
// Cuts the file after its last line end; gives the length left.
int64_t CutPartialLine(FileHandle h) {
    int64_t end = GetFileLength64(h);
    char piece[4096];
    while (end > 0) {
        const int64_t from = std::max<int64_t>(0, end - static_cast<int64_t>(sizeof piece));
        if (SeekFile64(h, from, 0) < 0)
            return -1;
        const int64_t n = ReadFileBlockLong(h, piece, end - from);
        if (n != end - from)
            return -1;
        for (int64_t i = n; i-- > 0;)
            if (IsLineEnd(piece[i])) {
                SeekFile64(h, from + i + 1, 0);
                TruncateFileHere(h);
                return from + i + 1;
            }
        end = from;
    }
    SeekFile64(h, 0, 0);
    TruncateFileHere(h);
    return 0;
}
} // namespace

void SweepStaleListings() {
    if (const std::string dir = PrivateTempDir(); !dir.empty())
        FsSweepStaleTemps(dir);
}

struct TMorvaFtp::OpenListing {
    explicit OpenListing(FileHandle h) : text(h) {}
    ListingText text;
    bool headerSeen = false; // a header line of an unknown server went by
    int unknown = 0;
};

int TMorvaFtp::FindFirst(HWND, TFindEntry &entry) {
    entry = TFindEntry{};
    const auto Failed = [this] {
        success_ = false;
        return int(FS_INVALID_HANDLE);
    };
    Failed();
    if (!CheckReady())
        return Failed();
    Operation operation(*this);
    const std::string dir = GetCurDir();
    std::string file;
    if (!FindCachedListing(dir, file)) {
        DoStatusMessage(TextById(texts::kGetDirectory));
        if (!MakeListingFile(file)) {
            return Failed();
        }
        const FileHandle h = OpenFileHandle(file, 2);
        if (h == INVALID_FILE_HANDLE) {
            EraseFile(file, false);
            return Failed();
        }
        busy_ = true;
        TransferResult got = TRANSFER_FAILED;
        bool started = false;
        if (OpenDataConnection(TRANSFER_TEXT)) {
            if (SendCommand(showHiddenFiles_ ? "LIST -la" : "LIST") == 1) {
                started = true;
                got = ReceiveData(h, 0, 0, false, listingLimit_);
            } else {
                CloseData();
            }
        }
        // A listing that broke off ends in a part of a line: it would
        // give an entry with half a name.
        const int64_t length = got == TRANSFER_DONE ? GetFileLength64(h) : CutPartialLine(h);
        CloseFileHandle(h);
        busy_ = false;
        if (aborted_) {
            // The user stopped it: nothing is shown, nothing kept.
            EraseFile(file, false);
            return Failed();
        }
        if (!started || (got != TRANSFER_DONE && length <= 0)) {
            EraseFile(file, false);
            return Failed();
        }
        if (got == TRANSFER_DONE && length > 0)
            AddCachedListing(dir, file);
        else if (length > 0)
            AddCachedListing(".", file); // shown as far as it came, never found again
        else {
            EraseFile(file, false);
            success_ = true;
            return FS_NO_MORE_FILES;
        }
    }
    const FileHandle h = OpenFileHandle(file, 0);
    if (h == INVALID_FILE_HANDLE) {
        return Failed();
    }
    entry.RemoteSearch = std::make_shared<OpenListing>(h);
    entry.Name = "..";
    entry.Attr = LISTING_DIRECTORY;
    success_ = true;
    return FS_OK;
}

void TMorvaFtp::RewindListing(TFindEntry &entry) {
    if (auto *listing = static_cast<OpenListing *>(entry.RemoteSearch.get())) {
        listing->text.Rewind();
        listing->headerSeen = false;
    }
}

int TMorvaFtp::FindNext(TFindEntry &entry) {
    auto *listing = static_cast<OpenListing *>(entry.RemoteSearch.get());
    if (listing == nullptr)
        return FS_NO_MORE_FILES;
    if (NextListingEntry(*listing, entry))
        return FS_OK;
    if (listing->unknown > kLoggedUnknownLines)
        DoStatusMessage(
            FormatText(TextById(texts::kListingLinesUnknown), {std::to_string(listing->unknown)}));
    listing->unknown = 0;
    return FS_NO_MORE_FILES;
}

bool TMorvaFtp::NextListingEntry(OpenListing &l, TFindEntry &entry) {
    ListingText &text = l.text;
    const ListingToday today = listingClock_();
    while (text.SkipLineEnds()) {
        size_t next = 0;
        const size_t end = text.LineEnd(0, next);
        std::string line = text.Slice(0, end);
        // A long VMS entry wraps onto a line that starts with a blank.
        if (serverType_ == LST_VMS && text.Has(next) &&
            (text.At(next) == ' ' || text.At(next) == '\t')) {
            size_t after = 0;
            const size_t moreEnd = text.LineEnd(next, after);
            line.append(next - end, ' '); // the line end becomes blanks
            line += text.Slice(next, moreEnd);
            next = after;
        }
        std::string second;
        size_t afterSecond = next;
        const bool templates = !template1_.empty();
        if (templates && (template1TwoLines_ || template2TwoLines_) && text.Has(next)) {
            const size_t secondEnd = text.LineEnd(next, afterSecond);
            second = text.Slice(next, secondEnd);
        }
        size_t consumed = next;
        if (serverType_ == LST_UNKNOWN && !templates) {
            if (line.find("Owner") != std::string::npos &&
                line.find("Last modified") != std::string::npos &&
                line.find("Sector") != std::string::npos &&
                line.find("Bytecount") != std::string::npos) {
                l.headerSeen = true;
                text.Consume(consumed);
                continue;
            }
            if (l.headerSeen && line.find("-----------") != std::string::npos) {
                serverType_ = LST_HEADER_LINE;
                text.Consume(consumed);
                continue;
            }
        }
        ListingEntry e;
        bool known = true;
        if (templates) {
            int score = ParseTemplateLine(line, second, template1_, e, today);
            bool twoLines = template1TwoLines_;
            if (!template2_.empty() && score > 0) {
                ListingEntry e2;
                const int score2 = ParseTemplateLine(line, second, template2_, e2, today);
                if (score2 < score) {
                    e = e2;
                    score = score2;
                    twoLines = template2TwoLines_ && score2 <= 2;
                }
            }
            if (twoLines)
                consumed = afterSecond;
            known = score <= 2;
        } else {
            known = ParseListingLine(line, serverType_, e, today) != LINE_UNKNOWN;
        }
        text.Consume(consumed);
        if (!known) {
            ++unknownLines_;
            if (++l.unknown <= kLoggedUnknownLines)
                DoStatusMessage(
                    FormatText(TextById(texts::kListingLineUnknown), {Printable(line)}));
            continue;
        }
        if (e.name.empty() || e.name == "." || e.name == "..")
            continue;
        entry.Name = e.name;
        entry.Attr = e.attr;
        entry.IsLink = (e.attr & LISTING_LINK) != 0;
        entry.Size = e.size > 0 ? static_cast<uint64_t>(e.size) : 0;
        entry.Time = e.dateTime >= 0 ? static_cast<uint32_t>(e.dateTime) : 0;
        entry.Rights = e.rights;
        return true;
    }
    return false;
}

void TMorvaFtp::FindClose(TFindEntry &entry) {
    entry.RemoteSearch.reset();
    entry.Search.reset();
    success_ = true;
}

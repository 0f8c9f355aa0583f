// Reading a remote folder entry by entry: LIST into a local listing file
// (kept in the transport's listing cache), then one line at a time through
// the user's listing templates or the built-in parsers.
#include "remote/listtemplate.h"
#include "remote/morvaftp.h"

#include "platform/core/formatter.h"
#include "shared/filesys.h"
#include "shared/texts.h"

namespace {
constexpr int kTextUnknownLine = 9650;
constexpr int kTextUnknownLines = 9651;
// The lines of one listing that are logged in full; the rest are counted.
constexpr int kLoggedUnknownLines = 20;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
// The end of the line starting at `pos`, and where the next one starts (CR
// LF counts as one end).
size_t LineEnd(const std::string &text, size_t pos, size_t &next) {
    size_t end = pos;
    while (end < text.size() && !IsLineEnd(text[end]))
        ++end;
    next = end;
    if (next < text.size() && text[next] == '\r')
        ++next;
    if (next < text.size() && text[next] == '\n')
        ++next;
    return end;
}
// A line for the log: control characters shown as "?".
std::string Printable(std::string_view line) {
    std::string out(line.substr(0, 200));
    for (char &c : out)
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F')
            c = '?';
    return out;
}
} // namespace

struct TMorvaFtp::OpenListing {
    std::string text; // the whole raw listing
    size_t pos = 0;
    bool headerSeen = false; // a header line of an unknown server went by
    int unknown = 0;
};

void TMorvaFtp::FindFirst(HWND, TFindEntry &entry) {
    entry = TFindEntry{};
    const auto Failed = [this] {
        FsError = 6;
        success_ = false;
    };
    Failed();
    if (!CheckReady())
        return;
    const std::string dir = GetCurDir();
    std::string file;
    if (!FindCachedListing(dir, file)) {
        DoStatusMessage(TextById(1207));
        if (MakeTempFileName(0, "FTP", 0, file) == 0) {
            return Failed();
        }
        const FileHandle h = CreateFileHandle(file);
        if (h == INVALID_FILE_HANDLE) {
            EraseFile(file, false);
            return Failed();
        }
        busy_ = true;
        aborted_ = false;
        TransferResult got = TRANSFER_FAILED;
        bool started = false;
        if (OpenDataConnection(TRANSFER_TEXT)) {
            if (SendCommand(showHiddenFiles_ ? "LIST -la" : "LIST") == 1) {
                started = true;
                got = ReceiveData(h, 0, 0, false);
            } else {
                CloseData();
            }
        }
        const int64_t length = GetFileLength64(h);
        CloseFileHandle(h);
        busy_ = false;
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
            FsError = 18;
            success_ = true;
            return;
        }
    }
    auto listing = std::make_shared<OpenListing>();
    const FileHandle h = OpenFileHandle(file, 0);
    if (h == INVALID_FILE_HANDLE) {
        return Failed();
    }
    const int64_t length = GetFileLength64(h);
    listing->text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    const int64_t got =
        listing->text.empty() ? 0 : ReadFileBlockLong(h, listing->text.data(), length);
    CloseFileHandle(h);
    listing->text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    entry.RemoteSearch = listing;
    entry.Name = "..";
    entry.Attr = LISTING_DIRECTORY;
    FsError = 0;
    success_ = true;
}

void TMorvaFtp::RewindListing(TFindEntry &entry) {
    if (auto *listing = static_cast<OpenListing *>(entry.RemoteSearch.get())) {
        listing->pos = 0;
        listing->headerSeen = false;
    }
}

void TMorvaFtp::FindNext(TFindEntry &entry) {
    auto *listing = static_cast<OpenListing *>(entry.RemoteSearch.get());
    FsError = 18;
    if (listing == nullptr)
        return;
    if (NextListingEntry(*listing, entry)) {
        FsError = 0;
        return;
    }
    if (listing->unknown > kLoggedUnknownLines)
        DoStatusMessage(
            FormatText(TextById(kTextUnknownLines), {std::to_string(listing->unknown)}));
    listing->unknown = 0;
}

bool TMorvaFtp::NextListingEntry(OpenListing &l, TFindEntry &entry) {
    const std::string &text = l.text;
    const ListingToday today = listingClock_();
    while (l.pos < text.size()) {
        while (l.pos < text.size() && IsLineEnd(text[l.pos]))
            ++l.pos;
        if (l.pos >= text.size())
            break;
        size_t next = 0;
        size_t end = LineEnd(text, l.pos, next);
        std::string line = text.substr(l.pos, end - l.pos);
        // A long VMS entry wraps onto a line that starts with a blank.
        if (serverType_ == LST_VMS && next < text.size() &&
            (text[next] == ' ' || text[next] == '\t')) {
            size_t after = 0;
            const size_t moreEnd = LineEnd(text, next, after);
            line.append(next - end, ' '); // the line end becomes blanks
            line.append(text, next, moreEnd - next);
            next = after;
        }
        std::string second;
        size_t afterSecond = next;
        const bool templates = !template1_.empty();
        if (templates && (template1TwoLines_ || template2TwoLines_) && next < text.size()) {
            const size_t secondEnd = LineEnd(text, next, afterSecond);
            second = text.substr(next, secondEnd - next);
        }
        l.pos = next;
        if (serverType_ == LST_UNKNOWN && !templates) {
            if (line.find("Owner") != std::string::npos &&
                line.find("Last modified") != std::string::npos &&
                line.find("Sector") != std::string::npos &&
                line.find("Bytecount") != std::string::npos) {
                l.headerSeen = true;
                continue;
            }
            if (l.headerSeen && line.find("-----------") != std::string::npos) {
                serverType_ = LST_HEADER_LINE;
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
                l.pos = afterSecond;
            known = score <= 2;
        } else {
            known = ParseListingLine(line, serverType_, e, today) != LINE_UNKNOWN;
        }
        if (!known) {
            ++unknownLines_;
            if (++l.unknown <= kLoggedUnknownLines)
                DoStatusMessage(FormatText(TextById(kTextUnknownLine), {Printable(line)}));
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

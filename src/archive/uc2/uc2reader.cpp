// The UC2 reader (see uc2reader.h).
#include "archive/uc2/uc2reader.h"

#include "archive/headerwalk.h"
#include "archive/unixtime.h"
#include "shared/filesys.h"
#include "shared/strutil.h"

#include <memory>

namespace {

// Turns the text dump of a UC2 archive into archive entries. Uc2Reader::Open checks the file, has
// the installed runner produce the text and wraps it in a Uc2Listing, whose parser splits it into
// lines. Each Next call moves on from the last line used, and ReadProperties consumes the lines
// that belong to one entry. The runner has to be set before Open, which otherwise fails. The
// parser holds views into the text, not copies, so the text must outlive it unchanged.
Uc2DumpFunc g_dumpRunner = nullptr;

bool StartsWith(std::string_view line, std::string_view word) {
    return line.substr(0, word.size()) == word;
}

// The decimal number at `column`; 0 when there is none.
uint64_t NumberAt(std::string_view line, size_t column) {
    uint64_t n = 0;
    for (size_t i = column; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        // Stops before n * 10 + 9 could overflow; a number that long counts as 0.
        if (n > (UINT64_MAX - 9) / 10)
            return 0;
        n = n * 10 + uint64_t(line[i] - '0');
    }
    return n;
}

// The length check is needed because substr throws when the column lies beyond the end of the
// line.
std::string_view From(std::string_view line, size_t column) {
    return column < line.size() ? line.substr(column) : std::string_view();
}

// DOS date (high word) and time (low word) of the numbers the dump gives;
// 0 for the date part when it is no date DOS can hold.
uint32_t DosStamp(uint64_t month, uint64_t day, uint64_t year, uint64_t hour, uint64_t minute,
                  uint64_t second) {
    // Two-digit years: 95 becomes 1995, 15 becomes 2015.
    if (year < 100)
        year += year >= 80 ? 1900 : 2000;
    uint32_t date = 0;
    // The year has seven bits counted from 1980, hence the limit of 2107. 15 June 1995 gives 15 <<
    // 9 | 6 << 5 | 15, or 0x1ECF.
    if (year >= 1980 && year <= 2107 && month >= 1 && month <= 12 && day >= 1 && day <= 31)
        date = uint32_t(((year - 1980) << 9) | (month << 5) | day);
    uint32_t time = 0;
    // DOS keeps seconds in steps of two: 14:30:10 is stored with 5 in the lowest bits, 0x73C5.
    if (hour < 24 && minute < 60 && second < 60)
        time = uint32_t((hour << 11) | (minute << 5) | (second / 2));
    return date << 16 | time;
}

class Uc2Listing final : public ArchiveListing {
  public:
    // The parser must be given text_, not the parameter, which has been moved from. This relies on
    // text_ being declared before parser_, as members are initialised in that order.
    Uc2Listing(std::string text, uint32_t stamp) : text_(std::move(text)), parser_(text_, stamp) {}
    ListingResult Next(ArchiveEntry &entry) override {
        entry = ArchiveEntry();
        entry.type = PACKER_UC2;
        return parser_.Next(entry) ? LISTING_ENTRY : LISTING_END;
    }

  private:
    std::string text_;
    Uc2ListParser parser_;
};

} // namespace

void SetUc2DumpRunner(Uc2DumpFunc runner) {
    g_dumpRunner = runner;
}

Uc2ListParser::Uc2ListParser(std::string_view text, uint32_t archiveStamp)
    : archiveStamp_(archiveStamp) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            break; // the last line may be cut anywhere: not read
        lines_.push_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF is one line end. Taken as two, it would add an empty line after each line, and
        // ReadProperties would stop at the first of them.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

bool Uc2ListParser::Next(ArchiveEntry &entry) {
    while (!ended_ && at_ < lines_.size()) {
        // Steps past the line at once, so ReadProperties starts on the first property line.
        const std::string_view line = lines_[at_++];
        if (StartsWith(line, "LIST")) {
            const size_t open = line.find('[');
            const size_t close = open == std::string_view::npos ? open : line.find(']', open);
            prefix_.clear();
            if (close != std::string_view::npos) {
                std::string_view path = line.substr(open + 1, close - open - 1);
                // "[\docs]" gives the prefix "docs\", while "[\]" leaves it empty like "[]", which
                // is the root.
                if (!path.empty() && path.front() == '\\')
                    path.remove_prefix(1);
                prefix_ = OemNameToAnsi(0, path);
                if (!prefix_.empty())
                    prefix_ += '\\';
            }
        } else if (StartsWith(line, "END")) {
            ended_ = true;
        } else if (StartsWith(line, "   DIR")) {
            if (!ReadProperties(entry))
                return false;
            // A folder is marked by the trailing "\" and by 0x10, which replaces any attribute
            // letters read. A nameless one is left with "\" alone and is refused below.
            entry.name += '\\';
            entry.attributes = 0x10;
            return entry.name != "\\";
        } else if (StartsWith(line, "   FILE") && at_ < lines_.size()) {
            if (!ReadProperties(entry))
                return false;
            // A file without a name ends the listing for good: later calls give false too.
            if (entry.name.empty())
                ended_ = true;
            return !entry.name.empty();
        }
    }
    return false;
}

bool Uc2ListParser::ReadProperties(ArchiveEntry &entry) {
    std::string name;
    std::string version = "0";
    uint64_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    entry.size = 0;
    entry.attributes = 0;
    entry.flags = 0;
    // The next header ends the loop without being consumed: "   DIR" and "   FILE" have a letter
    // as fourth character, "LIST" has its "T" there, and "END" is too short.
    for (; at_ < lines_.size() && lines_[at_].size() > 3 && lines_[at_][3] == ' '; ++at_) {
        const std::string_view line = lines_[at_];
        if (StartsWith(line, "      NAME")) {
            std::string_view value = From(line, 12);
            if (!value.empty())
                value.remove_suffix(1); // the closing quote
            name = OemNameToAnsi(0, value);
        } else if (StartsWith(line, "      SIZE")) {
            entry.size = NumberAt(line, 11);
        } else if (StartsWith(line, "      ATTRIB")) {
            // Letters add up, so "AR" gives 0x21; other characters add nothing.
            for (char c : From(line, 13))
                entry.attributes |= c == 'A'   ? 0x20
                                    : c == 'H' ? 2
                                    : c == 'S' ? 4
                                    : c == 'R' ? 1
                                               : 0;
        } else if (StartsWith(line, "      DATE(MDY)")) {
            month = NumberAt(line, 16);
            day = NumberAt(line, 19);
            year = NumberAt(line, 22);
        } else if (StartsWith(line, "      TIME(HMS)")) {
            hour = NumberAt(line, 16);
            minute = NumberAt(line, 19);
            second = NumberAt(line, 22);
        } else if (StartsWith(line, "      VERSION")) {
            version = std::string(From(line, 14));
        }
    }
    // A whole dump ends with END: an entry whose lines run into the end of
    // the text may have lost some of them.
    if (at_ == lines_.size()) {
        ended_ = true;
        return false;
    }
    // A missing name stays empty, without the prefix, so that Next can recognise it.
    entry.name = name.empty() ? std::string() : prefix_ + name;
    uint32_t stamp = DosStamp(month, day, year, hour, minute, second);
    // Without date and time lines, month 0 makes the date 0 and the time is 0 as well, so the
    // archive's own time is used.
    if (stamp == 0)
        stamp = archiveStamp_;
    entry.dosDate = uint16_t(stamp >> 16);
    entry.dosTime = uint16_t(stamp);
    // Version "3" of a.txt is listed as "a.txt;3". For a folder, Next adds the "\" after this
    // suffix.
    if (!entry.name.empty() && !StartsWith(version, "0"))
        entry.name += ";" + version;
    return true;
}

ArchiveBid Uc2Reader::Bid(const ArchiveProbe &probe) const {
    return SignatureBid(probe, PACKER_UC2);
}

ListingResult Uc2Reader::Open(const std::string &archiveName, const ArchiveBid &,
                              ArchiveEntry &first, ArchiveListingPtr &listing) const {
    listing.reset();
    std::string linux;
    FsStat st;
    if (!FsStatProgramPath(archiveName, linux, st) || !st.isRegular)
        return LISTING_CANNOT_READ;
    std::string text;
    if (g_dumpRunner == nullptr || !g_dumpRunner(linux, text))
        return LISTING_CANNOT_READ;
    // The file's time is in nanoseconds and is cut to whole seconds for the conversion.
    auto open = std::make_unique<Uc2Listing>(std::move(text),
                                             UnixTimeToDosTime(st.mtimeNs / 1000000000, true));
    // The first entry is read here and handed back in first, so the listing continues with the
    // second. A dump without a usable entry counts as damaged, and listing stays null.
    if (open->Next(first) != LISTING_ENTRY)
        return LISTING_DAMAGED;
    listing = std::move(open);
    return LISTING_ENTRY;
}

const Uc2Reader &TheUc2Reader() {
    static const Uc2Reader reader;
    return reader;
}

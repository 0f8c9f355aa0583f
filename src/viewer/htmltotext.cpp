// HTML to text (see htmltotext.h).
#include "viewer/htmltotext.h"

#include "platform/core/ascii.h"
#include "platform/core/fsposix.h"
#include "shared/casefold.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/listercharsets.h"

#include <algorithm>
#include <array>

namespace {

// The page is read in blocks of kBlock bytes into a window that keeps at
// least kLookAhead bytes ahead of the character being converted, so a tag's
// attributes are found without reading past what the window holds; a tag
// longer than that is taken as ending where the window ends.
constexpr size_t kBlock = 49152;
// kBlock has to stay larger than this. A full window converts kBlock - kLookAhead = 32768 bytes
// before the next refill; with the two equal, Run would convert nothing per round and never
// finish.
constexpr size_t kLookAhead = 16384;
// Converted text is written whenever this much is waiting.
constexpr size_t kFlushAt = 32768;
// Longest link target kept; a longer one would be cut into another address,
// so such a link is left out.
constexpr size_t kMaxTarget = 4096;
// Deepest list level tracked. counter_ and ordered_ have one slot more than this, so levels 0 to
// 31 are valid indexes, and level 0 means outside any list.
constexpr int kMaxListDepth = 31;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The named entities: the four of markup and the tilde, then the Latin-1
// names of the code points 160 to 255 in code order.
constexpr std::array<std::pair<const char *, char32_t>, 5> kMarkupEntities = {{
    {"&lt", '<'},
    {"&gt", '>'},
    {"&amp", '&'},
    {"&quot", '"'},
    {"&tilde", '~'},
}};
// The index is the code: entry k stands for 160 + k, so "&copy" at index 9 gives 169. Inserting,
// dropping or reordering an entry shifts the names behind it.
constexpr std::array<const char *, 96> kLatin1Entities = {
    "&nbsp",   "&iexcl",  "&cent",   "&pound",  "&curren", "&yen",    "&brvbar", "&sect",
    "&uml",    "&copy",   "&ordf",   "&laquo",  "&not",    "&shy",    "&reg",    "&macr",
    "&deg",    "&plusmn", "&sup2",   "&sup3",   "&acute",  "&micro",  "&para",   "&middot",
    "&cedil",  "&sup1",   "&ordm",   "&raquo",  "&frac14", "&frac12", "&frac34", "&iquest",
    "&Agrave", "&Aacute", "&Acirc",  "&Atilde", "&Auml",   "&Aring",  "&AElig",  "&Ccedil",
    "&Egrave", "&Eacute", "&Ecirc",  "&Euml",   "&Igrave", "&Iacute", "&Icirc",  "&Iuml",
    "&ETH",    "&Ntilde", "&Ograve", "&Oacute", "&Ocirc",  "&Otilde", "&Ouml",   "&times",
    "&Oslash", "&Ugrave", "&Uacute", "&Ucirc",  "&Uuml",   "&Yacute", "&THORN",  "&szlig",
    "&agrave", "&aacute", "&acirc",  "&atilde", "&auml",   "&aring",  "&aelig",  "&ccedil",
    "&egrave", "&eacute", "&ecirc",  "&euml",   "&igrave", "&iacute", "&icirc",  "&iuml",
    "&eth",    "&ntilde", "&ograve", "&oacute", "&ocirc",  "&otilde", "&ouml",   "&divide",
    "&oslash", "&ugrave", "&uacute", "&ucirc",  "&uuml",   "&yacute", "&thorn",  "&yuml",
};

// The character a numeric entity stands for: control characters become a
// space, 128 to 159 are read as Windows-1252 (as pages written there mean
// them), values that are no character a dash.
char32_t NumericEntityChar(uint32_t v) {
    if (v == 9 || v == 10 || v == 13)
        return ' ';
    if (v < 32 || v == 127)
        return ' ';
    if (v >= 128 && v < 160)
        return AnsiCharTable()[v];
    // Surrogates and values above 0x10FFFF cannot be encoded as UTF-8. The value 0x110000, at
    // which DecodeEntity caps an overlong number, ends up here as well.
    if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF || v == 0xFFFE || v == 0xFFFF)
        return '-';
    return char32_t(v);
}

// A UTF-8 text with an incomplete character at its end cut off.
std::string_view WithoutCutCharacter(std::string_view s) {
    // Looks back over at most three bytes for the lead byte of the last character. With E2 82 at
    // the end, 82 is a continuation byte and E2 needs three bytes where only two are there, so
    // both go. A complete four-byte character shows three continuation bytes and is kept whole.
    for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const auto c = uint8_t(s[s.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? s.substr(0, s.size() - back) : s;
    }
    return s;
}

bool ContainsNoCaseAscii(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size())
        return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (EqualNoCaseAscii(hay.substr(i, needle.size()), needle))
            return true;
    return false;
}

// One run of the converter: the window over the page, the text waiting to
// be written and the state of the markup read so far.
class Converter {
  public:
    // The source, the links and the stop function are held by reference and must outlive the
    // converter. An empty stop function is allowed; Run tests it before calling.
    Converter(ListerSource &source, int outFd, int retry, bool braces, HtmlLinks &links,
              const std::function<bool()> &stop)
        : source_(source), outFd_(outFd), retry_(retry), braces_(braces), links_(links),
          stop_(stop) {
        // Text is dropped until enabled_ is set. With retry 0 only a body or frameset tag sets it,
        // retry 1 adds the end of the head, and retry 2 converts from the first byte on.
        enabled_ = retry == 2;
    }

    int64_t Run();

  private:
    bool Fill();
    bool Flush(bool all);
    void Raw(char c);
    void EmitChar(char c);
    void EmitText(std::string_view text);
    void LineBreak() { EmitText("\r\n"); }
    void BreakUnlessAtLineStart() {
        if (!atLineStart_)
            LineBreak();
    }
    // Records a break instead of writing it, so several block ends in a row, such as "</p></div>",
    // produce a single break, and none is written if no text follows. EmitChar writes it before
    // the next character that is not itself a line break.
    void PendingUnlessAtLineStart() {
        if (!atLineStart_)
            breakPending_ = true;
    }
    // The page's text character at the window's position, as UTF-8 (the
    // position moves past it; "&" is decoded).
    void EmitTextAt();
    std::string Decoded(std::string_view text) const;
    std::string_view TagText() const;
    bool TagIs(std::string_view tag, std::string_view name) const;
    static bool HeadingTag(std::string_view tag);
    static bool HeadingEndTag(std::string_view tag);
    void HandleTag();
    void StartLink(const std::string &target);
    void EndLink();
    void LinkedText(const std::string &text, const std::string &target);

    ListerSource &source_;
    int outFd_;
    int retry_;
    bool braces_;
    HtmlLinks &links_;
    const std::function<bool()> &stop_;
    bool utf8_ = true;

    std::string window_; // the page from windowStart_ on
    size_t pos_ = 0;     // the character being converted, in window_
    int64_t windowStart_ = 0;
    int64_t readPos_ = 0; // where the next block is read
    bool atEnd_ = false, readFailed_ = false, cut_ = false;

    std::string out_;
    // Link and anchor positions are taken from this count, so they are byte offsets into the UTF-8
    // output, not character counts.
    int64_t written_ = 0; // bytes of text made so far (written or waiting)
    bool writeFailed_ = false;

    bool enabled_ = false, bodySeen_ = false, headEndSeen_ = false;
    bool inComment_ = false, inTag_ = false, inScript_ = false, inPre_ = false, inTt_ = false;
    // atLineStart_ suppresses blanks and needless breaks, spaceSuppressed_ marks that the current
    // run of blanks already gave its space, and breakPending_ holds a break that is still owed.
    bool atLineStart_ = true, spaceSuppressed_ = false, breakPending_ = false;
    bool leadingSuppressed_ = true, firstCell_ = false;
    int tableDepth_ = 0, listDepth_ = 0;
    std::array<int, kMaxListDepth + 1> counter_{};
    std::array<bool, kMaxListDepth + 1> ordered_{};
    bool inLink_ = false;
    int64_t linkStart_ = 0;
    std::string linkTarget_;
};

// Moves the unread rest of the window to its front and reads the next
// block behind it; false when the page could not be read.
bool Converter::Fill() {
    // The comparison has to be strict. Run stops a round once exactly kLookAhead bytes are left;
    // if that counted as enough, no refill would happen and the loop would stand still.
    if (atEnd_ || window_.size() - pos_ > kLookAhead)
        return true;
    window_.erase(0, pos_);
    windowStart_ += int64_t(pos_);
    pos_ = 0;
    while (!atEnd_ && window_.size() < kBlock) {
        int64_t want = int64_t(kBlock - window_.size());
        if (readPos_ + want > kHtmlInputLimit) {
            // The last read is shortened to end exactly at the limit. Once the limit is reached,
            // one further byte is probed, so a page of exactly kHtmlInputLimit bytes is complete
            // and only a longer one sets cut_.
            want = kHtmlInputLimit - readPos_;
            if (want <= 0) {
                // A page this long is converted only up to here.
                uint8_t probe = 0;
                cut_ = source_.ReadAt(readPos_, &probe, 1) == 1;
                atEnd_ = true;
                break;
            }
        }
        const size_t had = window_.size();
        window_.resize(had + size_t(want));
        const int64_t got =
            source_.ReadAt(readPos_, reinterpret_cast<uint8_t *>(window_.data() + had), want);
        if (got < 0) {
            window_.resize(had);
            readFailed_ = true;
            atEnd_ = true;
            return false;
        }
        // A read may return fewer bytes than asked for: the window shrinks to what arrived and the
        // loop asks again. Only a read of 0 bytes marks the end of the page.
        window_.resize(had + size_t(got));
        readPos_ += got;
        if (got == 0)
            atEnd_ = true;
    }
    return true;
}

bool Converter::Flush(bool all) {
    // A write failure is permanent: later calls return false without writing, and Run then ends
    // with -3.
    if (writeFailed_ || (!all && out_.size() <= kFlushAt))
        return !writeFailed_;
    int err = 0;
    if (!out_.empty() && FsWriteFull(outFd_, out_.data(), out_.size(), err) != int64_t(out_.size()))
        writeFailed_ = true;
    out_.clear();
    return !writeFailed_;
}

// Appends one byte and counts it. Line breaks are swallowed until the first other byte, so the
// text never opens with empty lines; swallowed bytes are not counted, which keeps link offsets in
// step with the output.
void Converter::Raw(char c) {
    if (c == '\r' || c == '\n') {
        if (leadingSuppressed_)
            return;
    } else {
        leadingSuppressed_ = false;
    }
    out_ += c;
    ++written_;
}

void Converter::EmitChar(char c) {
    if (!enabled_)
        return;
    // A pending break survives explicit line breaks and is written only ahead of other characters.
    // It goes through Raw, since calling EmitChar for it would be needless recursion.
    if (breakPending_ && c != '\r' && c != '\n') {
        breakPending_ = false;
        Raw('\r');
        Raw('\n');
    }
    Raw(c);
    atLineStart_ = c == '\r' || c == '\n';
}

void Converter::EmitText(std::string_view text) {
    for (char c : text)
        EmitChar(c);
}

// The text of the markup with its entities decoded, as UTF-8.
std::string Converter::Decoded(std::string_view text) const {
    std::string out;
    // DecodeEntity leaves i on the last character it consumed, and the loop's own increment then
    // steps past it. Line breaks and tabs turn into spaces, so an attribute value stays on one
    // line.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            out += DecodeEntity(text, i);
        } else if (uint8_t(text[i]) >= 0x80 && !utf8_) {
            AppendUtf8(out, AnsiCharTable()[uint8_t(text[i])]);
        } else if (text[i] == '\0' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

void Converter::EmitTextAt() {
    const char c = window_[pos_];
    if (c == '&') {
        const std::string_view rest = std::string_view(window_).substr(pos_);
        size_t at = 0;
        EmitText(DecodeEntity(rest, at));
        // DecodeEntity reports the offset of the last character used, hence the + 1. For "&amp;"
        // it is 4 and the position moves by 5; for a lone "&" it is 0 and the position moves by 1.
        pos_ += at + 1;
    } else if (uint8_t(c) >= 0x80 && !utf8_) {
        std::string ch;
        AppendUtf8(ch, AnsiCharTable()[uint8_t(c)]);
        EmitText(ch);
        ++pos_;
    } else {
        EmitChar(c == '\0' ? ' ' : c);
        ++pos_;
    }
}

// The tag at the window's position: from "<" to ">" or the window's end.
std::string_view Converter::TagText() const {
    const std::string_view rest = std::string_view(window_).substr(pos_);
    const size_t end = rest.find('>');
    return end == std::string_view::npos ? rest : rest.substr(0, end + 1);
}

// The name includes the "<" and must be followed by a blank or ">". This keeps "<a" from matching
// "<area" and "<p" from matching "<pre", so the order of the tests in HandleTag does not matter
// for such pairs. A tag that ends right after its name does not match.
bool Converter::TagIs(std::string_view tag, std::string_view name) const {
    if (tag.size() <= name.size() || !EqualNoCaseAscii(tag.substr(0, name.size()), name))
        return false;
    const char after = tag[name.size()];
    return IsBlank(after) || after == '>';
}

bool Converter::HeadingTag(std::string_view tag) {
    return tag.size() > 2 && (tag[1] == 'h' || tag[1] == 'H') && IsAsciiDigit(tag[2]);
}

bool Converter::HeadingEndTag(std::string_view tag) {
    return tag.size() > 3 && tag[1] == '/' && (tag[2] == 'h' || tag[2] == 'H') &&
           IsAsciiDigit(tag[3]);
}

void Converter::StartLink(const std::string &target) {
    if (enabled_ && breakPending_) {
        // The break belongs before the link, not inside it.
        breakPending_ = false;
        Raw('\r');
        Raw('\n');
        atLineStart_ = true;
    }
    inLink_ = true;
    // Taken after the pending break and before the opening brace, so the recorded range covers the
    // braces. The text "Home" starting at byte 100 is recorded with length 4, or with length 6
    // when braces are on.
    linkStart_ = written_;
    linkTarget_ = target;
    if (braces_)
        EmitChar('{');
}

void Converter::EndLink() {
    if (!inLink_)
        return;
    if (braces_)
        EmitChar('}');
    inLink_ = false;
    // A link without a target, or one that produced no text, leaves no entry. Its text stays in
    // the output as plain text.
    if (enabled_ && !linkTarget_.empty() && written_ > linkStart_)
        links_.links.push_back({linkTarget_, linkStart_, written_ - linkStart_});
    linkTarget_.clear();
}

void Converter::LinkedText(const std::string &text, const std::string &target) {
    EndLink();
    StartLink(target);
    EmitText(text);
    EndLink();
}

// The last part of a path ("a/b/c.gif" gives "c.gif").
std::string LastPart(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Converter::HandleTag() {
    // A view into window_, so nothing called from here may refill or change the window. The
    // position is not moved either; Run skips the tag's characters afterwards.
    const std::string_view tag = TagText();
    auto attr = [&](std::string_view name) {
        // Asks for one byte more than the limit, because a value cut at exactly kMaxTarget bytes
        // would look like one that fits. The target lambda drops values above the limit.
        return Decoded(GetTagAttribute(tag, name, kMaxTarget + 1));
    };
    auto target = [&](std::string_view name) {
        std::string t = attr(name);
        return t.size() > kMaxTarget ? std::string() : t;
    };
    if (tag.size() > 1 && tag[1] == '/') {
        if (TagIs(tag, "</head")) {
            if (retry_ == 1)
                enabled_ = true;
            headEndSeen_ = true;
        } else if (TagIs(tag, "</script")) {
            inScript_ = false;
        } else if (TagIs(tag, "</a")) {
            EndLink();
        } else if (TagIs(tag, "</pre") || TagIs(tag, "</tt")) {
            BreakUnlessAtLineStart();
            (TagIs(tag, "</pre") ? inPre_ : inTt_) = false;
        } else if (TagIs(tag, "</table")) {
            tableDepth_ = std::max(0, tableDepth_ - 1);
            PendingUnlessAtLineStart();
        } else if (TagIs(tag, "</ol") || TagIs(tag, "</ul") || TagIs(tag, "</menu") ||
                   TagIs(tag, "</dir")) {
            ordered_[size_t(listDepth_)] = false;
            // Surplus end tags must not take the depth below 0, since it indexes the two arrays.
            // Slot 0 of ordered_ stays false, so an item outside any list gets a "* " without
            // indent.
            listDepth_ = std::max(0, listDepth_ - 1);
            if (listDepth_ == 0)
                BreakUnlessAtLineStart();
        } else if (TagIs(tag, "</dl") || TagIs(tag, "</div") || TagIs(tag, "</center") ||
                   TagIs(tag, "</p") || TagIs(tag, "</dd") || TagIs(tag, "</dt") ||
                   HeadingEndTag(tag) || TagIs(tag, "</blockquote")) {
            PendingUnlessAtLineStart();
        }
        return;
    }
    if (tag.substr(0, 4) == "<!--") {
        inComment_ = true;
        return;
    }
    if (TagIs(tag, "<body")) {
        enabled_ = true;
        bodySeen_ = true;
    } else if (TagIs(tag, "<frameset")) {
        enabled_ = true;
    } else if (TagIs(tag, "<script")) {
        inScript_ = true;
    } else if (TagIs(tag, "<a")) {
        // A link still open ends where the next one begins. Links therefore never nest or overlap,
        // which the binary search in FirstLinkAtOrAfter relies on.
        EndLink();
        const std::string href = target("href");
        if (!href.empty())
            StartLink(href);
        std::string name = attr("name=");
        if (!name.empty() && name[0] == '#')
            name.erase(0, 1);
        if (!name.empty() && enabled_)
            links_.anchors.push_back({name, written_});
    } else if (TagIs(tag, "<frame")) {
        std::string text = attr("name=");
        const std::string src = target("src=");
        if (text.empty())
            text = LastPart(src);
        if (text.empty())
            text = "frame";
        LinkedText(text, src);
        LineBreak();
    } else if (TagIs(tag, "<map")) {
        BreakUnlessAtLineStart();
    } else if (TagIs(tag, "<area")) {
        std::string text = attr("alt=");
        const std::string href = target("href");
        if (text.empty())
            text = LastPart(href);
        if (text.empty())
            text = "imagemap";
        // When the target was empty or too long, LinkedText still writes the text but records no
        // link for it.
        LinkedText(text, href);
    } else if (TagIs(tag, "<pre")) {
        inPre_ = true;
    } else if (TagIs(tag, "<tt")) {
        inTt_ = true;
    } else if (TagIs(tag, "<img")) {
        std::string text = attr("alt=");
        // Inside a link an image always yields some text, from its alt text, its file name or the
        // word "image", so that the link has a range in the output. Outside a link, an image with
        // neither alt text nor an image map is left out.
        if (inLink_) {
            if (text.empty())
                text = LastPart(attr("src="));
            if (text.empty())
                text = "image";
        } else if (text == ".") {
            text.clear();
        } else if (text.empty()) {
            text = attr("usemap=");
            if (!text.empty()) {
                LineBreak();
                if (text[0] == '#')
                    text.erase(0, 1);
            }
        }
        if (!text.empty())
            EmitText("[" + text + "]");
    } else if (TagIs(tag, "<br")) {
        LineBreak();
    } else if (TagIs(tag, "<blockquote") || TagIs(tag, "<div") || TagIs(tag, "<center")) {
        BreakUnlessAtLineStart();
    } else if (TagIs(tag, "<p") || HeadingTag(tag)) {
        // Two breaks leave one empty line: "a<p>b" becomes "a", an empty line, then "b". Inside a
        // link none is written, which keeps the link's text together.
        if (!inLink_ && !atLineStart_) {
            LineBreak();
            LineBreak();
        }
    } else if (TagIs(tag, "<tr")) {
        BreakUnlessAtLineStart();
        // The first cell of a row gets no separator; later ones get two spaces in front, so cells
        // "a" and "b" become "a  b".
        firstCell_ = true;
    } else if (TagIs(tag, "<ol")) {
        listDepth_ = std::min(kMaxListDepth, listDepth_ + 1);
        const std::string start = attr("start=");
        int n = 0;
        size_t i = 0;
        // At most nine digits are read, so the number stays within an int. "start=5" numbers the
        // items from 5; without a leading digit the count starts at 1.
        for (; i < start.size() && i < 9 && IsAsciiDigit(start[i]); ++i)
            n = n * 10 + (start[i] - '0');
        counter_[size_t(listDepth_)] = i == 0 ? 1 : n;
        ordered_[size_t(listDepth_)] = true;
    } else if (TagIs(tag, "<ul") || TagIs(tag, "<menu") || TagIs(tag, "<dir")) {
        BreakUnlessAtLineStart();
        listDepth_ = std::min(kMaxListDepth, listDepth_ + 1);
        ordered_[size_t(listDepth_)] = false;
    } else if (TagIs(tag, "<li")) {
        BreakUnlessAtLineStart();
        // Two spaces per level, then the marker. The third item of an ordered list at level 2 is
        // written as four spaces and "3. ", and the counter moves on to 4.
        EmitText(std::string(size_t(2 * listDepth_), ' '));
        if (ordered_[size_t(listDepth_)])
            EmitText(std::to_string(counter_[size_t(listDepth_)]++) + ". ");
        else
            EmitText("* ");
        atLineStart_ = true; // the item's own leading blanks go
    } else if (TagIs(tag, "<table")) {
        firstCell_ = true;
        ++tableDepth_;
    } else if (TagIs(tag, "<th") || TagIs(tag, "<td")) {
        if (!firstCell_)
            EmitText("  ");
        firstCell_ = false;
    } else if (TagIs(tag, "<dt")) {
        PendingUnlessAtLineStart();
    } else if (TagIs(tag, "<dl")) {
        BreakUnlessAtLineStart();
    } else if (TagIs(tag, "<dd")) {
        if (!atLineStart_)
            EmitChar(' ');
    } else if (TagIs(tag, "<hr")) {
        EmitText("\r\n" + std::string(36, '-') + "\r\n");
    }
}

int64_t Converter::Run() {
    std::string head(65536, '\0');
    // This sample only decides the encoding and does not move readPos_, so Fill still starts at
    // byte 0. Its end may fall inside a character, which is why WithoutCutCharacter is applied
    // before the UTF-8 check.
    const int64_t got = source_.ReadAt(0, reinterpret_cast<uint8_t *>(head.data()), 65536);
    if (got < 0)
        return -3;
    head.resize(size_t(got));
    // A page that is not UTF-8 is read as Windows-1252.
    utf8_ = ContainsNoCaseAscii(head, "charset=utf-8") ||
            ContainsNoCaseAscii(head, "charset=\"utf-8") || IsValidUtf8(WithoutCutCharacter(head));
    int rounds = 0;
    for (;;) {
        if (!Fill() || !Flush(false))
            break;
        if (pos_ >= window_.size())
            break;
        // A round converts about 32 KB, so the stop function is asked roughly every 2 MB. A
        // stopped run still closes its link, writes the waiting text and returns as a finished one
        // does.
        if (stop_ && ++rounds % 64 == 0 && stop_())
            break;
        // Up to the next refill, character by character.
        const size_t until = atEnd_ ? window_.size() : window_.size() - kLookAhead;
        while (pos_ < until && pos_ < window_.size()) {
            const char c = window_[pos_];
            if (inComment_) {
                if (window_.compare(pos_, 3, "-->") == 0) {
                    inComment_ = false;
                    pos_ += 3;
                } else {
                    ++pos_;
                }
                continue;
            }
            // HandleTag has already evaluated the whole tag at its "<". The rest is only skipped
            // here, across refills if need be, up to the ">".
            if (inTag_) {
                inTag_ = c != '>';
                ++pos_;
                continue;
            }
            if (c == '<') {
                spaceSuppressed_ = false;
                // In a script only its end tag counts: "a < b" is no tag.
                if (inScript_ && !TagIs(std::string_view(window_).substr(pos_, 10), "</script")) {
                    ++pos_;
                    continue;
                }
                HandleTag();
                if (inComment_) {
                    // Past the "<!--"; HandleTag matched all four characters, so they are in the
                    // window.
                    pos_ += 4;
                } else {
                    inTag_ = true;
                    ++pos_;
                }
                continue;
            }
            if (!enabled_ || inScript_) {
                ++pos_;
                continue;
            }
            // In preformatted text blanks and line breaks are written as they stand. Elsewhere
            // only non-blank characters come here, and a "&nbsp;" starts with "&", so several in a
            // row keep all their spaces.
            if (inPre_ || inTt_ || !IsBlank(c)) {
                EmitTextAt();
                spaceSuppressed_ = false;
                continue;
            }
            // A run of blanks is one space, none at a line start.
            if (!atLineStart_ && !breakPending_ && !spaceSuppressed_) {
                // Blanks are also dropped while a break is pending; otherwise the break would be
                // written first and the new line would begin with a space.
                EmitChar(' ');
                spaceSuppressed_ = true;
            }
            ++pos_;
        }
    }
    // A link left open at the end of the page is still recorded.
    EndLink();
    if (cut_) {
        std::string note = TextById(texts::kListerHtmlRestLeftOut);
        const size_t at = note.find("%s");
        if (at != std::string::npos)
            note.replace(at, 2, std::to_string(kHtmlInputLimit));
        // The note has to appear even if output was never switched on, and its leading breaks must
        // not be swallowed by Raw.
        enabled_ = true;
        leadingSuppressed_ = false;
        BreakUnlessAtLineStart();
        LineBreak();
        EmitText(note);
        LineBreak();
    }
    // Has to come before the test below, as this last write can fail too.
    Flush(true);
    if (writeFailed_ || readFailed_)
        return -3;
    if (bodySeen_ || retry_ != 0)
        return written_;
    // Only for retry 0 without a body tag: -2 says the end of a head was seen, -1 that it was not.
    // These values let the caller pick another retry mode.
    return headEndSeen_ ? -2 : -1;
}

} // namespace

// Finds the first link that ends after pos, or links.size() if there is none. With links at 10 to
// 13 and 20 to 24, position 13 gives 0, position 14 gives 1 and position 25 gives 2.
size_t HtmlLinks::FirstLinkAtOrAfter(int64_t pos) const {
    // Links never overlap, so their ends rise with their starts.
    return size_t(
        std::partition_point(links.begin(), links.end(),
                             [pos](const ListerLink &l) { return l.start + l.length <= pos; }) -
        links.begin());
}

int HtmlLinks::LinkAt(int64_t pos) const {
    const size_t i = FirstLinkAtOrAfter(pos);
    // The link found may start only after pos, when pos lies in the gap before it, so the start
    // has to be checked as well.
    if (i < links.size() && links[i].start <= pos && pos < links[i].start + links[i].length)
        return int(i);
    return -1;
}

// Ignores ASCII case; of several anchors with the same name, the first in page order wins. The
// result points into anchors itself, not to a copy.
const ListerAnchor *HtmlLinks::FindAnchor(std::string_view name) const {
    for (const ListerAnchor &a : anchors)
        if (EqualNoCaseAscii(a.name, name))
            return &a;
    return nullptr;
}

std::string DecodeEntity(std::string_view text, size_t &pos) {
    const std::string_view rest = text.substr(pos);
    auto finish = [&](size_t last) {
        // Onto the ";" that follows, else onto the entity's last character.
        pos += last;
        if (pos + 1 < text.size() && text[pos + 1] == ';')
            ++pos;
    };
    std::string out;
    if (rest.size() > 2 && rest[1] == '#') {
        size_t i = 2;
        const bool hex = rest[i] == 'x' || rest[i] == 'X';
        if (hex)
            ++i;
        const size_t first = i;
        uint32_t v = 0;
        while (i < rest.size() && (hex ? IsHexDigit(rest[i]) : IsAsciiDigit(rest[i]))) {
            const char c = rest[i];
            const uint32_t d =
                IsAsciiDigit(c) ? uint32_t(c - '0') : uint32_t(LowerAsciiChar(c) - 'a' + 10);
            // The cap keeps v from overflowing however many digits follow: 0x110000 * 16 + 15
            // still fits in 32 bits, and NumericEntityChar turns the capped value into a dash.
            v = std::min<uint32_t>(v * (hex ? 16 : 10) + d, 0x110000);
            ++i;
        }
        if (i == first)
            return "&"; // no number: the "&" stays
        AppendUtf8(out, NumericEntityChar(v));
        // i stands behind the last digit. For "&#65;" it is 4, so finish moves to 3, the "5", and
        // then onto the ";".
        finish(i - 1);
        return out;
    }
    // Names are compared with case, as "&Auml" and "&auml" are different characters, and the ";"
    // after them is optional.
    for (const auto &[name, c] : kMarkupEntities) {
        const std::string_view n(name);
        if (rest.substr(0, n.size()) == n) {
            out += char(c);
            finish(n.size() - 1);
            return out;
        }
    }
    for (size_t k = 0; k < kLatin1Entities.size(); ++k) {
        const std::string_view n(kLatin1Entities[k]);
        if (rest.substr(0, n.size()) == n) {
            // The non-breaking space at index 0 is written as an ordinary space.
            AppendUtf8(out, k == 0 ? char32_t(' ') : char32_t(160 + k));
            finish(n.size() - 1);
            return out;
        }
    }
    return "&";
}

// The name must not be empty, since its last character chooses the form. A name given with "="
// must have it directly attached in the tag; one given without, such as "href", also allows blanks
// around the "=". An absent attribute gives an empty text.
std::string GetTagAttribute(std::string_view tag, std::string_view name, size_t maxLength) {
    const size_t end = std::min(tag.find('>'), tag.size());
    const std::string_view inside = tag.substr(0, end);
    for (size_t at = 1; at + name.size() <= inside.size(); ++at) {
        // The name as a word of its own, not the end of another one.
        if (!EqualNoCaseAscii(inside.substr(at, name.size()), name) || !IsBlank(inside[at - 1]))
            continue;
        size_t i = at + name.size();
        while (i < inside.size() && IsBlank(inside[i]))
            ++i;
        if (name.back() != '=') {
            if (i < inside.size() && inside[i] == '=')
                ++i;
            while (i < inside.size() && IsBlank(inside[i]))
                ++i;
        }
        size_t stop;
        if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
            const char quote = inside[i++];
            stop = inside.find(quote, i);
        } else {
            stop = i;
            while (stop < inside.size() && !IsBlank(inside[stop]))
                ++stop;
        }
        // A quote that is never closed takes everything up to the end of the tag.
        if (stop == std::string_view::npos)
            stop = inside.size();
        return std::string(inside.substr(i, std::min(stop - i, maxLength)));
    }
    return {};
}

int64_t HtmlToText(ListerSource &source, int outFd, int retry, bool linkBraces, HtmlLinks &links,
                   const std::function<bool()> &stop) {
    // A repeated run must not add to the links of an earlier one, as their offsets belong to
    // another text. outFd is neither rewound nor closed here, and the offsets count from 0 at the
    // first byte this run writes.
    links.Clear();
    Converter c(source, outFd, retry, linkBraces, links, stop);
    return c.Run();
}

// HTML shown as text: the converter that turns a page into plain UTF-8 text
// with its links and anchors, and the link tables the viewer draws, hit
// tests and follows. Tags, scripts and comments are dropped, character
// entities decoded, block tags become line breaks, lists indented bullets or
// numbers and images their alternative texts. The converter reads the page
// in blocks through a ListerSource and writes the text to a descriptor; it
// never reads past the data it holds, looks at most one block ahead for a
// tag's attributes, and stops after kHtmlInputLimit bytes of a page.
#pragma once

#include "viewer/listercore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Pages are converted up to this many bytes; a note at the end says where
// the rest begins.
constexpr int64_t kHtmlInputLimit = int64_t(64) << 20;

struct ListerLink {
    std::string target; // as the page gives it, entities decoded
    int64_t start = 0;  // the link text's place in the converted text
    int64_t length = 0;
};

struct ListerAnchor {
    std::string name; // without a leading "#"
    int64_t pos = 0;
};

// The links and anchors of one converted page, in the order of the text.
struct HtmlLinks {
    std::vector<ListerLink> links;
    std::vector<ListerAnchor> anchors;

    void Clear() {
        links.clear();
        anchors.clear();
    }
    // Index of the first link whose end is not before `pos`; links.size()
    // when there is none.
    size_t FirstLinkAtOrAfter(int64_t pos) const;
    // Index of the link whose text holds `pos`, or -1.
    int LinkAt(int64_t pos) const;
    // The anchor named `name` (ASCII letters without regard to case), or null.
    const ListerAnchor *FindAnchor(std::string_view name) const;
};

// Converts the page `source` into text written to `outFd` and fills `links`.
// `retry` 0 writes only from a "<body" (or "<frameset") tag on, 1 from the
// end of the head on, 2 from the start. Returns the bytes written when a
// "<body" tag was seen or `retry` was not 0, else -2 when the end of the
// head was seen, else -1; -3 when the text could not be written (the disk
// is full) or the page not read. `stop` is asked between blocks; true ends
// the conversion with the text made so far.
int64_t HtmlToText(ListerSource &source, int outFd, int retry, bool linkBraces, HtmlLinks &links,
                   const std::function<bool()> &stop = {});

// The character of the entity at `text[pos]` ("&"), as UTF-8, with `pos`
// moved onto its last character (onto the ";" when one follows); "&" with
// `pos` unchanged for an entity it does not know.
std::string DecodeEntity(std::string_view text, size_t &pos);

// The value of attribute `name` (for example "href" or "alt=") in the tag
// text `tag` (from "<" to ">"): after the name, blanks, an optional "=" and
// blanks; a value in double or single quotes ends at the same quote, another
// at a blank or ">". At most `maxLength` bytes; empty when it is missing.
std::string GetTagAttribute(std::string_view tag, std::string_view name, size_t maxLength = 1023);

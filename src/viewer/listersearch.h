// The viewer's search: what the user typed turned into the bytes the file
// holds in the current view, and the search itself, which works through the
// file in blocks (consecutive blocks overlap by more than a match, so a hit
// across their border is found) and never reads the file whole.
#pragma once

#include "shared/textsearch.h"
#include "viewer/listercore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct ListerNeedle {
    std::string bytes;          // as the file holds them; lowered when case is ignored
    bool caseSensitive = false; // hex needles always match byte for byte
    bool wholeWords = false;
    bool folded = false; // UTF-8 text compared per code point (case ignored)
    TextCharset charset = CharsetAnsi;
};

// What the user typed (UTF-8) made into a needle for a file shown in `mode`
// with the character set of `font`. A hex text is parsed into bytes and
// matches exactly; other text has its escapes expanded ("\n", "\t", "\\")
// and is encoded as the view reads the file (UTF-8, UTF-16 in either byte
// order, or the ANSI or OEM table). False when the text gives no bytes: bad
// hex, or a letter the file's character set cannot hold.
bool MakeListerNeedle(std::string_view typed, bool hex, bool caseSensitive, bool wholeWords,
                      ListerMode mode, bool byteSwapped, ListerFontKind font, ListerNeedle &out);

enum class ListerFind { Found, NotFound, Stopped, ReadError };
struct ListerHit {
    ListerFind result = ListerFind::NotFound;
    int64_t pos = -1;   // where the hit starts
    int64_t length = 0; // its length in bytes
};

// Bytes the search reads at a time.
constexpr int64_t kListerSearchBlock = 1 << 20;

// The first hit that starts at `from` or later, or (backwards) the last one
// that starts at `from` or before. `stop` is asked between blocks; true
// stops the search. `bytesRead` (when set) counts what was read.
ListerHit FindInListerSource(ListerSource &source, int64_t fileSize, const ListerNeedle &needle,
                             int64_t from, bool backwards, const std::function<bool()> &stop,
                             uint64_t *bytesRead = nullptr);
// The same over the viewer's file (its window is left where it was).
ListerHit FindInLister(ListerCore &core, const ListerNeedle &needle, int64_t from, bool backwards,
                       const std::function<bool()> &stop);

// Shrink, reduce and implode as PKWARE's APPNOTE describes them.
#include "archive/zip/legacydecoder.h"

#include <algorithm>
#include <array>

namespace {

// ---- Shrink: LZW with 9 to 13 bit codes and partial clearing ----

class Unshrinker final : public LegacyDecoder {
  public:
    // The table is a forest of prefixes: `parent_` gives the code of a string without its last
    // byte and `value_` that byte, so Decode spells a string by walking parents down to a literal.
    explicit Unshrinker(uint64_t outSize) : LegacyDecoder(outSize, 8) {}

  private:
    static constexpr int kCodes = 8192, kFree = -1;
    bool ReadHeader() override {
        // Nothing is read from the stream here. Literals get parent 0 so that they count as taken,
        // while 256, the control code, is left marked free and assignment starts at 257.
        for (int c = 0; c < kCodes; ++c)
            parent_[c] = c < 256 ? 0 : kFree;
        nextFree_ = 257;
        return true;
    }
    // Moves only forward. With no free code left it stops at kCodes, which Decode takes as a full
    // table.
    void FindNextFree() {
        while (nextFree_ < kCodes && parent_[nextFree_] != kFree)
            ++nextFree_;
    }
    // Frees the codes that no other code extends. Marking is finished before anything is freed, so
    // one call removes one layer of leaves. With 257 = 65 + x and 258 = 257 + y, code 258 goes,
    // 257 stays, and 258 is the next to be assigned.
    void PartialClear() {
        std::array<bool, kCodes> hasChild{};
        for (int c = 257; c < kCodes; ++c)
            if (parent_[c] != kFree && parent_[c] > 256)
                hasChild[size_t(parent_[c])] = true;
        for (int c = 257; c < kCodes; ++c)
            if (!hasChild[size_t(c)])
                parent_[c] = kFree;
        nextFree_ = 257;
        FindNextFree();
    }
    Step Decode() override {
        while (Room()) {
            // Asked before any bit of the step is taken, so a starved call can be repeated later
            // and goes on at the same code; everything else it needs is in members.
            if (!Ready(8))
                return Step::Starved;
            // Fewer bits than one code at the end of the input are padding, not a code.
            if (InputEnds() && BitsLeft() < uint64_t(codeSize_))
                return Step::Finished;
            int code = int(Bits(codeSize_));
            // The first code has no string before it, so it must be a literal and adds no table
            // entry.
            if (!started_) {
                if (code > 255)
                    return Step::Error;
                started_ = true;
                previous_ = code;
                first_ = uint8_t(code);
                Put(uint8_t(code));
                continue;
            }
            // A control code is followed by a second code of the current width: 1 widens the codes
            // by a bit, 2 clears partially. Neither touches `previous_`, so the next string still
            // extends the one before the control code.
            if (code == 256) {
                if (InputEnds() && BitsLeft() < uint64_t(codeSize_))
                    return Step::Finished;
                const uint32_t control = Bits(codeSize_);
                if (control == 1) {
                    // 13 bits is the limit because 2^13 = 8192 = kCodes; a code can therefore
                    // index the tables without a further check.
                    if (++codeSize_ > 13)
                        return Step::Error;
                } else if (control == 2) {
                    PartialClear();
                } else {
                    return Step::Error;
                }
                continue;
            }
            // Spell the string backwards onto the stack.
            size_t depth = 0;
            int c = code;
            // A free code is legal only when it is the one about to be assigned. After literal 65,
            // code 257 arrives before it is entered: 65 goes on the stack, the walk continues from
            // `previous_` = 65, "AA" comes out, and 257 is then entered as 65 + 65.
            if (parent_[c] == kFree) {
                if (c != nextFree_)
                    return Step::Error;
                stack_[depth++] = first_; // the string before, plus its own first byte
                c = previous_;
            }
            while (c > 256) {
                // A partial clear may free `previous_`, so a later chain can reach a free code or,
                // when that same number is assigned next, an entry that is its own parent. The
                // first test catches the one, the depth limit ends the other.
                if (parent_[c] == kFree || depth >= stack_.size())
                    return Step::Error;
                stack_[depth++] = value_[size_t(c)];
                c = parent_[c];
            }
            if (c == 256 || depth >= stack_.size())
                return Step::Error;
            stack_[depth++] = uint8_t(c);
            // Must be set before the table is extended: the new entry is the previous string plus
            // the first byte of this one.
            first_ = uint8_t(c);
            while (depth > 0)
                Put(stack_[--depth]);
            // A full table is no error. Decoding goes on with the existing codes until a partial
            // clear frees some.
            if (nextFree_ < kCodes) {
                parent_[nextFree_] = int16_t(previous_);
                value_[size_t(nextFree_)] = first_;
                ++nextFree_;
                // Codes that survived a partial clear lie scattered, so the next number may
                // already be taken.
                FindNextFree();
            }
            previous_ = code;
        }
        return Step::Ok;
    }

    std::array<int16_t, kCodes> parent_{};
    std::array<uint8_t, kCodes> value_{};
    std::array<uint8_t, kCodes> stack_{};
    int codeSize_ = 9, nextFree_ = 257, previous_ = 0;
    uint8_t first_ = 0;
    bool started_ = false;
};

// ---- Reduce: follower sets and the escape byte 144 ----

class Unreducer final : public LegacyDecoder {
  public:
    // The second base argument covers the largest header counted here: 256 sets of a 6-bit count
    // and 64 bytes make 256 * 518 / 8 = 16576 bytes, plus 8.
    Unreducer(int factor, uint64_t outSize)
        : LegacyDecoder(outSize, 256 * (6 + 64 * 8) / 8 + 8), factor_(factor) {}

  private:
    bool ReadHeader() override {
        // The sets are stored from 255 down to 0. A 6-bit count is at most 63, so the inner loop
        // stays within the 64 places of a set.
        for (int j = 255; j >= 0; --j) {
            counts_[size_t(j)] = uint8_t(Bits(6));
            for (int i = 0; i < counts_[size_t(j)]; ++i)
                followers_[size_t(j)][size_t(i)] = uint8_t(Bits(8));
        }
        return true;
    }
    // The smallest width that can number n followers, but at least one bit: n = 1 gives 1, 3 gives
    // 2, 32 gives 5 and 33 gives 6.
    static int IndexBits(int n) {
        int bits = 1;
        while ((1 << bits) < n)
            ++bits;
        return bits;
    }
    Step Decode() override {
        // Splits the byte after 144: the low 8 - factor bits are length, the top `factor` bits
        // belong to the distance. Factor 1 gives mask 0x7F, factor 4 gives 0x0F.
        const uint32_t mask = 0xFFu >> factor_;
        while (Room()) {
            if (!Ready(8))
                return Step::Starved;
            if (InputEnds() && BitsLeft() == 0)
                return Step::Finished;
            uint8_t c;
            const int n = counts_[last_];
            // An empty set has no flag bit in the stream, so the test for 0 must come first and
            // keep Bits(1) from being read.
            if (n == 0 || Bits(1) == 1) {
                c = uint8_t(Bits(8));
            } else {
                const uint32_t i = Bits(IndexBits(n));
                // The index width rounds up to a power of two, so with n = 5 the three bits could
                // say 5 to 7, where no follower was stored.
                if (i >= uint32_t(n))
                    return Step::Error;
                c = followers_[last_][i];
            }
            // The next follower set is chosen by the byte just decoded, whether it was output or
            // was an escape, length or distance byte.
            last_ = c;
            // Bytes run through a state kept in members, so a match may be split between calls.
            // With factor 1, the bytes 144, 0x85, 0x10 give length 5 in state 1, then in the
            // default state distance 1 * 256 + 16 + 1 = 273 and a copy of 5 + 3 = 8 bytes.
            switch (state_) {
            case 0:
                if (c != 144)
                    Put(c);
                else
                    state_ = 1;
                break;
            case 1:
                if (c == 0) {
                    Put(144);
                    state_ = 0;
                } else {
                    v_ = c;
                    length_ = c & mask;
                    // A length field with all bits set means that one more byte is added to it
                    // before the distance byte.
                    state_ = length_ == mask ? 2 : 3;
                }
                break;
            case 2:
                length_ += c;
                state_ = 3;
                break;
            default:
                Copy(((v_ >> (8 - factor_)) * 256) + c + 1, length_ + 3);
                state_ = 0;
                break;
            }
        }
        return Step::Ok;
    }

    int factor_;
    std::array<uint8_t, 256> counts_{};
    std::array<std::array<uint8_t, 64>, 256> followers_{};
    uint8_t last_ = 0;
    int state_ = 0;
    uint32_t v_ = 0, length_ = 0;
};

// ---- Implode: sliding dictionary with Shannon-Fano trees ----

// A prefix code read from the stream with its bits inverted: a table for
// codes of up to kTableBits bits, counting for longer ones.
class InvertedCode {
  public:
    static constexpr int kTableBits = 9, kMaxBits = 16;
    // `lengths` per symbol (1..16). False when they make no prefix code.
    bool Build(const std::vector<uint8_t> &lengths) {
        count_.fill(0);
        for (uint8_t l : lengths)
            ++count_[l];
        // `left` counts the codes still unused at each length. Three codes of length 1 give 2 - 3
        // = -1 and are refused. A set that leaves codes unused is accepted, and Decode answers -1
        // for those.
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = left * 2 - count_[size_t(len)];
            if (left < 0)
                return false;
        }
        // A counting sort by length, with equal lengths in symbol order. Lengths {2, 1, 2} give
        // the symbols {1, 0, 2}, the order in which canonical codes are handed out.
        std::array<uint16_t, kMaxBits + 2> offs{};
        for (int len = 1; len <= kMaxBits; ++len)
            offs[size_t(len + 1)] = uint16_t(offs[size_t(len)] + count_[size_t(len)]);
        symbols_.assign(lengths.size(), 0);
        for (size_t s = 0; s < lengths.size(); ++s)
            symbols_[offs[lengths[s]]++] = uint16_t(s);
        table_.fill(Entry{0, 0});
        // Canonical codes, shortest first, spread over the table by their
        // bit-reversed value.
        uint32_t code = 0;
        size_t index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            for (int i = 0; i < count_[size_t(len)]; ++i, ++code, ++index) {
                // Codes too long for the table still advance `code` and `index` through the loop
                // header. Their table places keep length 0, which sends Decode to its slower path.
                if (len > kTableBits)
                    continue;
                uint32_t rev = 0;
                for (int b = 0; b < len; ++b)
                    rev |= ((code >> b) & 1u) << (len - 1 - b);
                // The bits above a short code belong to what follows, so each value of them gets
                // the same entry. Code 110 of length 3 reverses to 011 and fills 3, 11, 19 and so
                // on in steps of 8.
                for (uint32_t k = rev; k < (1u << kTableBits); k += 1u << len)
                    table_[k] = Entry{symbols_[index], uint8_t(len)};
            }
            code <<= 1;
        }
        return true;
    }
    // The next symbol, or -1 for a code that is not there.
    template <class Reader> int Decode(Reader &r) const {
        const uint32_t bits = ~r.Peek(kTableBits) & ((1u << kTableBits) - 1);
        const Entry e = table_[bits];
        if (e.length != 0) {
            r.Drop(e.length);
            return e.symbol;
        }
        // Grows the code one bit at a time. `first` is the lowest code of the current length and
        // `index` the number of symbols with shorter codes, so the difference picks the symbol
        // directly. When no length fits, -1 is returned and no bits are dropped.
        const uint32_t all = ~r.Peek(kMaxBits);
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= int((all >> (len - 1)) & 1u);
            const int count = count_[size_t(len)];
            if (code - first < count) {
                r.Drop(len);
                return symbols_[size_t(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

  private:
    struct Entry {
        uint16_t symbol;
        uint8_t length;
    };
    std::array<int, kMaxBits + 1> count_{};
    std::vector<uint16_t> symbols_;
    std::array<Entry, 1u << kTableBits> table_{};
};

class Exploder final : public LegacyDecoder {
  public:
    // Three trees of at most one count byte and 256 data bytes each give the 3 * 257. Bit 1 of the
    // flags chooses 7 instead of 6 low distance bits; bit 2 adds the literal tree and with it
    // raises the shortest match to 3.
    Exploder(unsigned flags, uint64_t outSize)
        : LegacyDecoder(outSize, 3 * 257 + 8), bigDictionary_((flags & 2) != 0),
          literalTree_((flags & 4) != 0) {}

    // The bit access the code tables use.
    uint32_t Peek(int n) { return LegacyDecoder::Peek(n); }
    void Drop(int n) { LegacyDecoder::Drop(n); }

  private:
    // A tree as stored: a byte with the number of bytes less one, then per
    // byte the bit length (low nibble + 1) and how many codes have it (high
    // nibble + 1).
    bool ReadTree(InvertedCode &code, size_t symbols) {
        std::vector<uint8_t> lengths;
        const int bytes = int(Bits(8)) + 1;
        for (int i = 0; i < bytes; ++i) {
            const uint32_t b = Bits(8);
            // Byte 0x35 stands for 4 codes of length 6. The sum is tested before the insert, so
            // the vector does not outgrow the symbol count; at the end it has to match that count
            // exactly.
            const size_t n = (b >> 4) + 1;
            if (lengths.size() + n > symbols)
                return false;
            lengths.insert(lengths.end(), n, uint8_t((b & 15) + 1));
        }
        return lengths.size() == symbols && code.Build(lengths);
    }
    bool ReadHeader() override {
        // The && chain also fixes the reading order: literals if present, then lengths, then
        // distances.
        return (!literalTree_ || ReadTree(literals_, 256)) && ReadTree(lengths_, 64) &&
               ReadTree(distances_, 64);
    }
    Step Decode() override {
        const int lowBits = bigDictionary_ ? 7 : 6;
        const uint32_t minMatch = literalTree_ ? 3 : 2;
        while (Room()) {
            if (!Ready(8))
                return Step::Starved;
            if (Bits(1) == 1) {
                if (literalTree_) {
                    const int c = literals_.Decode(*this);
                    if (c < 0)
                        return Step::Error;
                    Put(uint8_t(c));
                } else {
                    Put(uint8_t(Bits(8)));
                }
                continue;
            }
            // Stream order is low distance bits, high distance code, length code, extra length
            // byte. With 6 low bits, low = 5 and high = 2 give the distance (128 | 5) + 1 = 134.
            const uint32_t low = Bits(lowBits);
            const int high = distances_.Decode(*this);
            const int lengthCode = high < 0 ? -1 : lengths_.Decode(*this);
            if (lengthCode < 0)
                return Step::Error;
            uint32_t length = uint32_t(lengthCode);
            // 63 is the last length symbol and announces a further byte, so lengths reach 63 + 255
            // before the shortest match is added.
            if (length == 63)
                length += Bits(8);
            Copy(((uint32_t(high) << lowBits) | low) + 1, length + minMatch);
        }
        return Step::Ok;
    }

    bool bigDictionary_, literalTree_;
    InvertedCode literals_, lengths_, distances_;
};

} // namespace

std::unique_ptr<LegacyDecoder> MakeUnshrinker(uint64_t outSize) {
    return std::make_unique<Unshrinker>(outSize);
}

std::unique_ptr<LegacyDecoder> MakeUnreducer(int factor, uint64_t outSize) {
    // The clamp keeps the shifts by `factor_` and 8 - `factor_` in the range that the length mask
    // is made for.
    return std::make_unique<Unreducer>(std::clamp(factor, 1, 4), outSize);
}

std::unique_ptr<LegacyDecoder> MakeExploder(unsigned flags, uint64_t outSize) {
    return std::make_unique<Exploder>(flags, outSize);
}

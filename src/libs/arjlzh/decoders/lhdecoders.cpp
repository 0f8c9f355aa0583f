// The compressed LZH methods: "-lh1-" (adaptive Huffman), "-lh4-", "-lh5-"
// and ARJ's methods 1-3 (static Huffman blocks), "-lz5-" (LZSS).
#include "libs/arjlzh/decoders/lzframe.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// ---- Static Huffman blocks (LHA "-lh5-" family and ARJ 1-3) ----
//
// A block: 16-bit symbol count; the T code's lengths (5-bit count, 3-bit
// lengths, 7 extended by a run of one bits, a 2-bit run of zeros after the
// third); the character/length code's lengths (9-bit count, through the T
// code: 0 one zero, 1 3-18 zeros, 2 20-530 zeros, n a length of n - 2);
// the position code's lengths (count of `pbit` bits). A count of 0 means
// one code whose value follows and takes no bits.
constexpr int kNC = 510, kNT = 19, kCBits = 9, kTBits = 5, kNPMax = 17;

class StaticHuffman final : public LzDecoder {
  public:
    StaticHuffman(uint64_t outSize, size_t dict, uint8_t fill, int np, int pbit)
        : LzDecoder(outSize, dict, fill), np_(np), pbit_(pbit) {}

  protected:
    bool Step() override {
        if (blockLeft_ == 0) {
            // A count of 0 stands for 65536, as the 16-bit counter wraps.
            blockLeft_ = Bits(16);
            if (blockLeft_ == 0)
                blockLeft_ = 65536;
            if (!ReadPtLen(kNT, kTBits, 3) || !ReadCLen() || !ReadPtLen(np_, pbit_, -1))
                return false;
        }
        --blockLeft_;
        const int c = DecodeC();
        if (c < 256) {
            Literal(uint8_t(c));
            return true;
        }
        const uint32_t len = uint32_t(c - 256 + 3);
        Match(DecodeP(), len);
        return true;
    }

  private:
    // Canonical table: codes of up to `tableBits` bits looked up directly,
    // longer ones through the left and right child arrays.
    bool MakeTable(int n, const uint8_t *len, int tableBits, uint16_t *table, size_t tableSize) {
        uint32_t count[17] = {}, start[18] = {}, weight[17] = {};
        for (int i = 0; i < n; ++i) {
            if (len[i] > 16)
                return false;
            ++count[len[i]];
        }
        for (int i = 1; i <= 16; ++i)
            start[i + 1] = start[i] + (count[i] << (16 - i));
        if ((start[17] & 0xFFFF) != 0)
            return false; // over-subscribed or incomplete
        const int jut = 16 - tableBits;
        for (int i = 1; i <= tableBits; ++i) {
            start[i] >>= jut;
            weight[i] = 1u << (tableBits - i);
        }
        for (int i = tableBits + 1; i <= 16; ++i)
            weight[i] = 1u << (16 - i);
        uint32_t i = start[tableBits + 1] >> jut;
        if (i != (1u << tableBits) && i < tableSize)
            std::memset(table + i, 0, (tableSize - i) * sizeof(uint16_t));
        int avail = n;
        const uint32_t mask = 1u << (15 - tableBits);
        for (int ch = 0; ch < n; ++ch) {
            const int l = len[ch];
            if (l == 0)
                continue;
            const uint32_t next = start[l] + weight[l];
            if (l <= tableBits) {
                if (next > tableSize)
                    return false;
                for (uint32_t k = start[l]; k < next; ++k)
                    table[k] = uint16_t(ch);
            } else {
                uint32_t k = start[l];
                if ((k >> jut) >= tableSize)
                    return false;
                uint16_t *p = &table[k >> jut];
                for (int m = l - tableBits; m > 0; --m) {
                    if (*p == 0) {
                        if (avail >= int(left_.size()))
                            return false;
                        left_[size_t(avail)] = right_[size_t(avail)] = 0;
                        *p = uint16_t(avail++);
                    }
                    if (*p >= left_.size())
                        return false;
                    p = (k & mask) != 0 ? &right_[*p] : &left_[*p];
                    k <<= 1;
                }
                *p = uint16_t(ch);
            }
            start[l] = next;
        }
        return true;
    }

    // Walks the child arrays below a table entry for a code longer than
    // the table's bits; `mask` is the first bit past them.
    int Walk(int j, int limit, uint32_t mask) {
        const uint32_t bits = Peek(16);
        for (int guard = 0; j >= limit && guard < 32; ++guard) {
            j = (bits & mask) != 0 ? right_[size_t(j)] : left_[size_t(j)];
            mask >>= 1;
        }
        return j >= limit ? 0 : j;
    }

    bool ReadPtLen(int nn, int nbit, int special) {
        const int n = int(Bits(nbit));
        if (n == 0) {
            const uint16_t c = uint16_t(Bits(nbit));
            if (c >= nn)
                return false;
            ptLen_.fill(0);
            ptTable_.fill(c);
            return true;
        }
        if (n > nn)
            return false;
        int i = 0;
        while (i < n) {
            int c = int(Peek(3));
            if (c == 7) {
                uint32_t bits = Peek(16), mask = 1u << 12;
                while ((bits & mask) != 0 && c < 16) {
                    mask >>= 1;
                    ++c;
                }
            }
            Drop(c < 7 ? 3 : c - 3);
            ptLen_[size_t(i++)] = uint8_t(c);
            if (i == special) {
                for (int z = int(Bits(2)); z > 0 && i < nn; --z)
                    ptLen_[size_t(i++)] = 0;
            }
        }
        while (i < nn)
            ptLen_[size_t(i++)] = 0;
        return MakeTable(nn, ptLen_.data(), 8, ptTable_.data(), ptTable_.size());
    }

    bool ReadCLen() {
        const int n = int(Bits(kCBits));
        if (n == 0) {
            const uint16_t c = uint16_t(Bits(kCBits));
            if (c >= kNC)
                return false;
            cLen_.fill(0);
            cTable_.fill(c);
            return true;
        }
        if (n > kNC)
            return false;
        int i = 0;
        while (i < n) {
            int c = ptTable_[Peek(8)];
            if (c >= kNT)
                c = Walk(c, kNT, 1u << 7);
            Drop(ptLen_[size_t(c)]);
            if (c <= 2) {
                int zeros = c == 0 ? 1 : c == 1 ? int(Bits(4)) + 3 : int(Bits(kCBits)) + 20;
                while (zeros-- > 0 && i < kNC)
                    cLen_[size_t(i++)] = 0;
            } else {
                cLen_[size_t(i++)] = uint8_t(c - 2);
            }
        }
        while (i < kNC)
            cLen_[size_t(i++)] = 0;
        return MakeTable(kNC, cLen_.data(), 12, cTable_.data(), cTable_.size());
    }

    int DecodeC() {
        int j = cTable_[Peek(12)];
        if (j >= kNC)
            j = Walk(j, kNC, 1u << 3);
        Drop(cLen_[size_t(j)]);
        return j;
    }

    uint32_t DecodeP() {
        int j = ptTable_[Peek(8)];
        if (j >= np_)
            j = Walk(j, np_, 1u << 7);
        Drop(ptLen_[size_t(j)]);
        if (j <= 1)
            return uint32_t(j);
        return (1u << (j - 1)) + Bits(j - 1);
    }

    int np_, pbit_;
    uint32_t blockLeft_ = 0;
    std::array<uint8_t, kNC> cLen_{};
    std::array<uint8_t, kNT + kNPMax> ptLen_{};
    std::array<uint16_t, 4096> cTable_{};
    std::array<uint16_t, 256> ptTable_{};
    std::array<uint16_t, 2 * kNC> left_{}, right_{};
};

// ---- "-lh1-": adaptive Huffman over 314 symbols ----
constexpr int kNChar = 256 - 3 + 60 + 1, kT = 2 * kNChar - 1, kR = kT - 1;
constexpr uint32_t kMaxFreq = 0x8000;

class Lh1 final : public LzDecoder {
  public:
    explicit Lh1(uint64_t outSize) : LzDecoder(outSize, 4096, ' ') {
        for (int i = 0; i < kNChar; ++i) {
            freq_[size_t(i)] = 1;
            son_[size_t(i)] = i + kT;
            prnt_[size_t(i + kT)] = i;
        }
        for (int i = 0, j = kNChar; j <= kR; i += 2, ++j) {
            freq_[size_t(j)] = freq_[size_t(i)] + freq_[size_t(i + 1)];
            son_[size_t(j)] = i;
            prnt_[size_t(i)] = prnt_[size_t(i + 1)] = j;
        }
        freq_[kT] = 0xFFFF;
        prnt_[kR] = 0;
    }

  protected:
    bool Step() override {
        int c = son_[kR];
        for (int guard = 0; c < kT; ++guard) {
            if (guard > kT)
                return false;
            c = son_[size_t(c + int(Bits(1)))];
        }
        c -= kT;
        Update(c);
        if (c < 256) {
            Literal(uint8_t(c));
            return true;
        }
        Match(Position(), uint32_t(c - 256 + 3));
        return true;
    }

  private:
    // The upper 6 bits of a position through the fixed code (3 bits for 0,
    // 4 for 1-3, 5 for 4-11, 6 for 12-23, 7 for 24-47, 8 for 48-63, codes in
    // ascending order), then the lower 6 bits plainly.
    uint32_t Position() {
        static constexpr int kCount[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
        uint32_t code = 0, first = 0, symbol = 0;
        int upper = 63;
        for (int len = 1; len <= 8; ++len) {
            code = code << 1 | Bits(1);
            first <<= 1;
            if (code - first < uint32_t(kCount[len])) {
                upper = int(symbol + code - first);
                break;
            }
            symbol += uint32_t(kCount[len]);
            first += uint32_t(kCount[len]);
        }
        return uint32_t(upper) << 6 | Bits(6);
    }

    void Reconstruct() {
        int j = 0;
        for (int i = 0; i < kT; ++i) {
            if (son_[size_t(i)] >= kT) {
                freq_[size_t(j)] = (freq_[size_t(i)] + 1) / 2;
                son_[size_t(j)] = son_[size_t(i)];
                ++j;
            }
        }
        for (int i = 0, k = kNChar; k < kT; i += 2, ++k) {
            const uint32_t f = freq_[size_t(i)] + freq_[size_t(i + 1)];
            int l = k - 1;
            while (l >= 0 && f < freq_[size_t(l)])
                --l;
            ++l;
            for (int m = k; m > l; --m) {
                freq_[size_t(m)] = freq_[size_t(m - 1)];
                son_[size_t(m)] = son_[size_t(m - 1)];
            }
            freq_[size_t(l)] = f;
            son_[size_t(l)] = i;
        }
        for (int i = 0; i < kT; ++i) {
            const int k = son_[size_t(i)];
            if (k >= kT)
                prnt_[size_t(k)] = i;
            else
                prnt_[size_t(k)] = prnt_[size_t(k + 1)] = i;
        }
    }

    void Update(int c) {
        if (freq_[kR] == kMaxFreq)
            Reconstruct();
        c = prnt_[size_t(c + kT)];
        do {
            const uint32_t k = ++freq_[size_t(c)];
            int l = c + 1;
            if (k > freq_[size_t(l)]) {
                while (k > freq_[size_t(++l)]) {
                }
                --l;
                freq_[size_t(c)] = freq_[size_t(l)];
                freq_[size_t(l)] = k;
                const int i = son_[size_t(c)];
                prnt_[size_t(i)] = l;
                if (i < kT)
                    prnt_[size_t(i + 1)] = l;
                const int j = son_[size_t(l)];
                son_[size_t(l)] = i;
                prnt_[size_t(j)] = c;
                if (j < kT)
                    prnt_[size_t(j + 1)] = c;
                son_[size_t(c)] = j;
                c = l;
            }
        } while ((c = prnt_[size_t(c)]) != 0);
    }

    std::array<uint32_t, kT + 1> freq_{};
    std::array<int, kT + kNChar> prnt_{};
    std::array<int, kT> son_{};
};

// ---- "-lz5-": a flag byte for eight items, a set bit a literal, a clear
// one two bytes of 12-bit ring position and 4-bit length (+3). ----
class Lz5 final : public LzDecoder {
  public:
    explicit Lz5(uint64_t outSize) : LzDecoder(outSize, 4096, ' ') {
        // LArc's ring: 18 zeros; 13 copies of each byte value; the values
        // up; the values down; 128 zeros; spaces to the end. (The first 18
        // bytes are zeros: archives LArc made refer to them as such.)
        std::vector<uint8_t> &r = Ring();
        std::fill(r.begin(), r.begin() + 18, uint8_t(0));
        size_t at = 18;
        for (int v = 0; v < 256; ++v)
            for (int k = 0; k < 13; ++k)
                r[at++] = uint8_t(v);
        for (int v = 0; v < 256; ++v)
            r[at++] = uint8_t(v);
        for (int v = 255; v >= 0; --v)
            r[at++] = uint8_t(v);
        for (int k = 0; k < 128; ++k)
            r[at++] = 0;
    }

  protected:
    bool Step() override {
        if (flagsLeft_ == 0) {
            flags_ = Bits(8);
            flagsLeft_ = 8;
        }
        --flagsLeft_;
        const bool literal = (flags_ & 1) != 0;
        flags_ >>= 1;
        if (literal) {
            Literal(uint8_t(Bits(8)));
            return true;
        }
        const uint32_t i = Bits(8), j = Bits(8);
        const uint32_t position = (i | (j & 0xF0) << 4) + 18;
        const uint32_t len = (j & 0x0F) + 3;
        // A ring position, not a distance: the distance from where we write.
        const uint32_t distance = uint32_t((RingPos() + 4096 - (position & 0xFFF) - 1) & 0xFFF);
        Match(distance, len);
        return true;
    }

  private:
    uint32_t flags_ = 0;
    int flagsLeft_ = 0;
};

} // namespace

std::unique_ptr<LzDecoder> MakeLh1Decoder(uint64_t outSize) {
    return std::make_unique<Lh1>(outSize);
}

std::unique_ptr<LzDecoder> MakeLh5Decoder(uint64_t outSize, size_t dictSize) {
    return std::make_unique<StaticHuffman>(outSize, dictSize, ' ', 14, 4);
}

std::unique_ptr<LzDecoder> MakeLz5Decoder(uint64_t outSize) {
    return std::make_unique<Lz5>(outSize);
}

std::unique_ptr<LzDecoder> MakeArjDecoder(uint64_t outSize) {
    return std::make_unique<StaticHuffman>(outSize, 26624, 0, 17, 5);
}

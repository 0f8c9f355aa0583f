// Listing a RAR archive from its blocks.
#include "archive/rar/rarreader.h"

#include "archive/headerwalk.h"

#include <vector>

namespace {

// Walks the chain of RAR blocks and turns the file blocks it accepts into archive entries.
// RarReader::Open makes a RarListing, sets its start position from the bid and hands it to the
// shared header walk. Parse then judges the block at one offset, says what it is and, for a
// skipped block or an entry, sets where the next one begins. Names with a Unicode form go through
// RarUnicodeName first. Between blocks Parse itself remembers nothing but split_.
constexpr uint8_t kFileBlock = 0x74, kEndBlock = 0x7B;
constexpr uint16_t kSplitBefore = 0x01, kSplitAfter = 0x02, kPassword = 0x04, kLarge = 0x100,
                   kUnicode = 0x200, kLongBlock = 0x8000;

// Writes one to three bytes, so c must not exceed 0xFFFF. The decoder keeps to that, since it
// builds a character from one low and one high byte.
void AppendUtf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

class RarListing final : public HeaderWalkListing {
  protected:
    HeaderParse Parse(int64_t at, ArchiveEntry &e, int64_t &next) override {
        // One read of 1072 bytes serves the whole header. The fixed fields end at 40 at the
        // latest, which leaves at least 1032 bytes for the name.
        const std::string_view b = ReadAt(at, 7 + 33 + 8 + 1024);
        if (b.size() < 7)
            return HeaderParse::End;
        const uint8_t type = uint8_t(b[2]);
        const uint16_t flags = Le16(b, 3), size = Le16(b, 5);
        if (size < 7)
            return HeaderParse::Damaged;
        uint64_t add = (flags & kLongBlock) != 0 ? Le32(b, 7) : 0;
        if (type == kEndBlock)
            return HeaderParse::End;
        // The signature "Rar!" 1A 07 00 itself reads as such a block: type 0x72, size 7 and no
        // data, so the walk steps 7 bytes on.
        if (type != kFileBlock) {
            next = at + size + int64_t(add);
            return HeaderParse::Skip;
        }
        if (b.size() < 32 || size < 32)
            return HeaderParse::End;
        uint64_t packed = Le32(b, 7), original = Le32(b, 11);
        size_t nameAt = 32;
        // With 64-bit sizes the field at 7 is just the low half, so add must be replaced by the
        // full packed size or next would land inside the data. A high word of 1 and a low word of
        // 0 mean 4294967296 bytes.
        if ((flags & kLarge) != 0) {
            packed |= uint64_t(Le32(b, 32)) << 32;
            original |= uint64_t(Le32(b, 36)) << 32;
            add = packed;
            nameAt = 40;
        }
        next = at + size + int64_t(add);
        const size_t nameSize = Le16(b, 26);
        // The name has to fit both the size the header declares and the bytes really read, as
        // substr below relies on it.
        if (nameAt + nameSize > size || nameAt + nameSize > b.size())
            return HeaderParse::End;
        const std::string_view field = b.substr(nameAt, nameSize);
        e.type = PACKER_RAR;
        if ((flags & kUnicode) != 0)
            e.name = RarUnicodeName(field);
        // An empty e.name means there was no Unicode form or it could not be decoded; the OEM name
        // in front of the zero byte is used then.
        e.name = OemEntryName(e.name.empty() ? field.substr(0, field.find('\0')) : e.name);
        if (e.name.size() > 259)
            e.name.resize(259);
        if (e.name.empty())
            return HeaderParse::End;
        if ((flags & kPassword) != 0)
            e.flags |= ARCF_ENCRYPTED;
        // split_ is never reset, so the entries after the first split one are marked as
        // multi-volume too, while those already returned stay unmarked.
        if ((flags & (kSplitBefore | kSplitAfter)) != 0)
            split_ = true;
        if (split_)
            e.flags |= ARCF_MULTIVOLUME;
        e.packedSize = packed;
        e.size = original;
        e.headerOffset = uint64_t(at);
        const uint32_t stamp = Le32(b, 20);
        e.dosTime = uint16_t(stamp);
        e.dosDate = uint16_t(stamp >> 16);
        e.crc = Le32(b, 16);
        // The low four bits of the method, with 0x10 added for a needed version below 20. Method
        // byte 0x33 gives 0x13 with version 15 and 0x03 with version 29.
        e.method = (uint8_t(b[25]) & 0x0F) + (uint8_t(b[24]) < 20 ? 0x10 : 0);
        const uint32_t attr = Le32(b, 28);
        // For host system 3 the field is a Unix mode, where 0x4000 marks a directory; it is mapped
        // to the DOS directory or archive bit.
        if (uint8_t(b[15]) == 3)
            e.attributes = (attr & 0x4000) != 0 ? 0x10 : 0x20;
        else
            e.attributes = uint8_t(attr);
        if ((flags & 0xE0) == 0xE0)
            e.attributes |= 0x10;
        if ((e.attributes & 0x10) != 0 && e.name.back() != '\\')
            e.name += '\\';
        return HeaderParse::Entry;
    }

  private:
    bool split_ = false;
};

} // namespace

// The first encoded byte is the high byte shared by many characters; after it come flag bytes,
// each with four two-bit codes that say how to build the next characters. The bytes 04 40 10 give
// code 1 and so 0x10 + 0x400 = U+0410.
std::string RarUnicodeName(std::string_view field) {
    const size_t zero = field.find('\0');
    if (zero == std::string_view::npos)
        return std::string(field);
    const std::string_view name = field.substr(0, zero);
    const std::string_view enc = field.substr(zero + 1);
    if (enc.empty())
        return {};
    const size_t maxLen = 1024;
    std::vector<uint32_t> out;
    const uint32_t high = uint8_t(enc[0]);
    size_t pos = 1;
    unsigned flags = 0, flagBits = 0;
    while (pos < enc.size() && out.size() < maxLen) {
        if (flagBits == 0) {
            flags = uint8_t(enc[pos++]);
            flagBits = 8;
            if (pos >= enc.size())
                break;
        }
        switch (flags >> 6) {
        case 0:
            out.push_back(uint8_t(enc[pos++]));
            break;
        case 1:
            out.push_back(uint8_t(enc[pos++]) + (high << 8));
            break;
        case 2:
            if (pos + 1 >= enc.size())
                return {};
            out.push_back(uint8_t(enc[pos]) | uint32_t(uint8_t(enc[pos + 1])) << 8);
            pos += 2;
            break;
        default: {
            // A run copies characters from the OEM name at the index the output has reached, so
            // the two must stay in step. A length byte of 0x83 stands for 3 + 2 = 5 characters,
            // each with the correction added modulo 256 and the shared high byte set.
            unsigned length = uint8_t(enc[pos++]);
            if ((length & 0x80) != 0) {
                if (pos >= enc.size())
                    return {};
                const uint8_t correction = uint8_t(enc[pos++]);
                for (length = (length & 0x7F) + 2; length > 0 && out.size() < maxLen; --length) {
                    const size_t i = out.size();
                    if (i >= name.size())
                        return {};
                    out.push_back(((uint8_t(name[i]) + correction) & 0xFF) + (high << 8));
                }
            } else {
                for (length += 2; length > 0 && out.size() < maxLen; --length) {
                    const size_t i = out.size();
                    if (i >= name.size())
                        return {};
                    out.push_back(uint8_t(name[i]));
                }
            }
            break;
        }
        }
        // The mask drops the code just used; without it flags >> 6 would exceed 3 and fall into
        // the default case.
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    std::string utf8;
    for (uint32_t c : out) {
        if (c == 0)
            break;
        AppendUtf8(utf8, c);
    }
    return utf8;
}

ArchiveBid RarReader::Bid(const ArchiveProbe &probe) const {
    return SignatureBid(probe, PACKER_RAR);
}

ListingResult RarReader::Open(const std::string &archiveName, const ArchiveBid &bid,
                              ArchiveEntry &first, ArchiveListingPtr &listing) const {
    auto walk = std::make_unique<RarListing>();
    if (!walk->OpenFile(archiveName))
        return LISTING_CANNOT_READ;
    walk->position = bid.offset;
    return StartHeaderWalk(std::move(walk), first, listing);
}

const RarReader &TheRarReader() {
    static const RarReader reader;
    return reader;
}

// Signature tests at the start of a file and the scan of self-extracting
// executables for the archive appended to them.
#include "archive/detect.h"

#include "archive/archivereader.h"
#include "shared/archiveentry.h"
#include "shared/crcutil.h"

#include <algorithm>
#include <cstring>

namespace {

// Numbers are little-endian. A read that would pass the end of `b` gives 0 instead of failing, so
// callers see a field outside the probe as a zero field.
uint16_t Word(std::string_view b, size_t at) {
    return at + 2 <= b.size() ? uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8) : 0;
}

uint32_t Dword(std::string_view b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(Word(b, at)) | uint32_t(Word(b, at + 2)) << 16 : 0;
}

// The length test comes first because substr throws when `at` lies behind the end; a signature cut
// off by the end of `b` is no match.
bool StartsWith(std::string_view b, size_t at, std::string_view sig) {
    return at + sig.size() <= b.size() && b.substr(at, sig.size()) == sig;
}

// The explicit length is needed: the signature ends with a NUL, which a view made from the plain
// literal would drop.
const std::string_view kRarSig("Rar!\x1a\x07\x00", 7);
const std::string_view kAceSig("**ACE**", 7);

bool ExtensionIsZip(const std::string &name) {
    const size_t dot = name.rfind('.');
    // A separator behind the last dot means the dot belongs to a folder: "a.zip\data" has no
    // extension.
    if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext == "zip";
}

// The ZIP end record somewhere in the last 8192 bytes of the file.
bool EndRecordInTail(const ArchiveProbe &probe) {
    const int64_t start = std::max<int64_t>(0, probe.Length() - 8192);
    const std::string tail = probe.ReadAt(start, size_t(probe.Length() - start));
    if (tail.size() < 22)
        return false;
    // The end record is at least 22 bytes long, so the search starts 22 bytes before the end and
    // runs back to 0. The decrement in the condition makes the first u tested size - 22; a tail of
    // exactly 22 bytes tests u = 0 alone.
    for (size_t u = tail.size() - 22 + 1; u-- > 0;)
        if (StartsWith(tail, u, std::string_view("PK\x05\x06", 4)))
            return true;
    return false;
}

// A valid ARJ main header at u: size 20-2600, inside the window, CRC right.
bool ArjHeaderAt(std::string_view b, size_t u) {
    // The layout is two signature bytes, a size word, `size` header bytes, then their CRC. With
    // size 30 at u = 0 the CRC is at 34, and 38 bytes are needed. The range tests must precede the
    // CRC, which would otherwise read outside the window.
    const size_t size = Word(b, u + 2);
    if (size < 20 || size > 2600 || u + size >= b.size() || u + 4 + size + 4 > b.size())
        return false;
    const uint32_t crc = ~UpdateCrc32(b.data() + u + 4, size, 0xFFFFFFFFu);
    return crc == Dword(b, u + 4 + size);
}

// Keeps the offer with the lowest offset, whatever order the formats are searched in; at an equal
// offset the earlier offer stays.
struct Candidate {
    int type = PACKER_NONE;
    size_t at = 0;
    void Offer(int t, size_t u) {
        if (type == PACKER_NONE || u < at) {
            type = t;
            at = u;
        }
    }
};

// The two windows over the start of a Windows executable.
SignatureMatch ScanWindows(const ArchiveProbe &probe) {
    // kStep is 60276. The second window starts there with the last 2612 bytes of the first, so a
    // header lying across offset 62888 can still be seen in one piece.
    constexpr size_t kWindow = 62888, kOverlap = 2612, kStep = kWindow - kOverlap;
    std::string buf = probe.ReadAt(0, kWindow);
    SignatureMatch found;
    for (int window = 0; window < 2; ++window) {
        const size_t n = buf.size();
        const std::string_view b(buf);
        Candidate best;
        const size_t lzhEnd = window == 0 ? (n > 2616 ? n - 2616 : 0) : (n > 4 ? n - 4 : 0);
        for (size_t u = b.find("-l"); u != std::string_view::npos && u < lzhEnd;
             u = b.find("-l", u + 1)) {
            // The method text, "-l", two characters and "-", starts at the third byte of an LZH
            // header, so the header itself begins at u - 2. The test of u keeps that subtraction
            // from wrapping.
            if (u > 2 && u + 4 < n && b[u + 4] == '-' && IsLzhHeader(b.substr(u - 2))) {
                best.Offer(PACKER_LZH, u - 2);
                break;
            }
        }
        // Each search stops at its first confirmed hit; later hits of the same format could not
        // win in Offer anyway.
        const size_t rarEnd = n > 7 ? n - 7 : 0;
        for (size_t u = b.find("Rar"); u != std::string_view::npos && u < rarEnd;
             u = b.find("Rar", u + 1)) {
            if (StartsWith(b, u, kRarSig)) {
                best.Offer(PACKER_RAR, u);
                break;
            }
        }
        const size_t arjEnd = n > 4 ? n - 4 : 0;
        for (size_t u = b.find("\x60\xea"); u != std::string_view::npos && u < arjEnd;
             u = b.find("\x60\xea", u + 1)) {
            // Two bytes turn up by chance in program code, so a hit counts only when the header's
            // CRC confirms it.
            if (ArjHeaderAt(b, u)) {
                best.Offer(PACKER_ARJ, u);
                break;
            }
        }
        const size_t ace = b.find(kAceSig);
        // The ACE signature stands 7 bytes into its header, so the archive starts before the text
        // found; the lower bound keeps ace - 7 from wrapping.
        if (ace != std::string_view::npos && ace < arjEnd && ace >= 7)
            best.Offer(PACKER_ACE, ace - 7);
        // A hit in the first window ends the scan, as nothing in the second could begin earlier.
        if (best.type != PACKER_NONE) {
            found.type = best.type;
            // Offsets are relative to the window: 100 in the second one is 60376 in the file.
            found.offset = int64_t(best.at) + (window == 0 ? 0 : int64_t(kStep));
            found.embedded = true;
            return found;
        }
        if (n < kWindow || window == 1)
            break;
        // n equals kWindow here, so the tail kept starts at file offset 60276 and the read goes on
        // at 62888 without a gap.
        std::string next = buf.substr(n - kOverlap);
        next += probe.ReadAt(int64_t(kWindow), kStep);
        buf = std::move(next);
    }
    return found;
}

// Looks for an archive directly behind the program image, then, for a Windows executable only, for
// a ZIP end record in the file's tail, and last through ScanWindows. The cheap tests at a known
// place come before the searches.
SignatureMatch ScanSelfExtractor(const ArchiveProbe &probe) {
    const std::string_view head = probe.Head();
    SignatureMatch m;
    // The DOS header counts 512-byte pages at 4 and the bytes used in the last page at 2, where 0
    // means a full page. 3 pages with 100 bytes end at 2 * 512 + 100 = 1124; with 0 they end at
    // 1536. A page count of 0 can make the result negative, and then nothing is read.
    int64_t end = (int64_t(Word(head, 4)) - 1) * 512 + Word(head, 2);
    if (Word(head, 2) == 0)
        end += 512;
    const bool windowsExe = Word(head, 0x18) >= 0x28;
    const std::string b = end > 0 ? probe.ReadAt(end, kProbeBytes) : std::string();
    auto at = [&](int type, int64_t plus) {
        m.type = type;
        m.offset = end + plus;
        m.embedded = true;
        return m;
    };
    if (b.size() >= 4) {
        if (StartsWith(b, 0, "PK\x03\x04") || StartsWith(b, 1, "PK\x03\x04"))
            return at(PACKER_ZIP, 0);
        if (StartsWith(b, 0, "\x60\xea"))
            return at(PACKER_ARJ, 0);
        if (StartsWith(b, 2, "\x60\xea"))
            return at(PACKER_ARJ, 2);
        if (IsLzhHeader(b))
            return at(PACKER_LZH, 0);
        if (StartsWith(b, 7, kAceSig))
            return at(PACKER_ACE, 0);
        if (StartsWith(b, 0, kRarSig))
            return at(PACKER_RAR, 0);
        if (IsLzhHeader(std::string_view(b).substr(1)))
            return at(PACKER_LZH, 1);
        // The size is at least 4 here, so the subtraction cannot wrap. This looser search for two
        // bytes runs last, so that a chance match cannot take precedence over the longer
        // signatures above.
        const size_t last = std::min<size_t>(32, b.size() - 2);
        for (size_t p = 0; p <= last; ++p)
            if (StartsWith(b, p, "\x60\xea"))
                return at(PACKER_ARJ, int64_t(p));
    }
    if (!windowsExe)
        return SignatureMatch{};
    // The end record tells only that there is a ZIP archive, not where it begins, so the offset
    // stays 0.
    if (EndRecordInTail(probe)) {
        SignatureMatch zip;
        zip.type = PACKER_ZIP;
        zip.embedded = true;
        return zip;
    }
    return ScanWindows(probe);
}

} // namespace

// Byte 0 is the header size, byte 1 the checksum, bytes 2 to 6 the method and byte 20 the header
// level. The 22-byte minimum makes all these reads valid.
bool IsLzhHeader(std::string_view b) {
    if (b.size() < 22)
        return false;
    const size_t size = uint8_t(b[0]);
    if (size <= 21 || b[2] != '-' || b[3] != 'l' || b[6] != '-')
        return false;
    // A level 2 header uses its first two bytes as one 16-bit size, so there is no checksum byte
    // to compare.
    if (b[20] == 2)
        return true;
    // The size does not count the first two bytes: with size 25 the sum covers bytes 2 to 26, and
    // 27 bytes must be present. Only the low 8 bits of the sum are compared.
    if (size + 2 > b.size())
        return false;
    unsigned sum = 0;
    for (size_t i = 2; i < size + 2; ++i)
        sum += uint8_t(b[i]);
    return uint8_t(sum) == uint8_t(b[1]);
}

// " 644" gives 6 * 64 + 4 * 8 + 4 = 420. A field without digits gives 0, the same as a stored
// zero.
uint64_t ParseTarOctal(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    uint64_t v = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i)
        v = v * 8 + uint64_t(field[i] - '0');
    return v;
}

bool IsTarHeader(std::string_view b) {
    if (b.size() < 512)
        return false;
    // The checksum field holds octal digits, blanks and NULs, and at least one
    // digit: a block of zeros would otherwise match its own empty field.
    bool digit = false;
    for (size_t i = 148; i < 155; ++i) {
        const char c = b[i];
        if (c != 0 && c != ' ' && (c < '0' || c > '7'))
            return false;
        digit = digit || (c != 0 && c != ' ');
    }
    if (!digit)
        return false;
    const uint64_t stored = ParseTarOctal(b.substr(148, 8));
    // The checksum is defined with its own 8-byte field counted as blanks, and 8 * 32 = 256.
    uint64_t sum = 256;
    for (size_t i = 0; i < 512; ++i)
        if (i < 148 || i >= 156)
            sum += uint8_t(b[i]);
    // The second form accepts sums made with the field counted as zeros: if the other 504 bytes
    // add up to 5000, both 5256 and 5000 match.
    return stored == sum || stored == sum - 256;
}

SignatureMatch MatchSignatures(const ArchiveProbe &probe) {
    const std::string_view b = probe.Head();
    const size_t n = b.size();
    SignatureMatch m;
    auto is = [&](int type, uint8_t detection = DETECT_PLAIN, int64_t offset = 0) {
        m.type = type;
        m.detection = detection;
        m.offset = offset;
        return m;
    };
    if (n > 10 && (StartsWith(b, 0, "PK\x03\x04") || StartsWith(b, 0, "PK00")))
        return is(PACKER_ZIP);
    if (n > 10 && StartsWith(b, 0, "PK\x07\x08"))
        return is(PACKER_ZIP, DETECT_MULTIVOLUME);
    if (n > 10 && StartsWith(b, 0, "\x60\xea") && b[10] == 2)
        return is(PACKER_ARJ, (uint8_t(b[8]) & 0x04) ? DETECT_MULTIVOLUME : DETECT_PLAIN);
    if (n > 10 && IsLzhHeader(b))
        return is(PACKER_LZH);
    // The comment ends at a NUL and the LZH header must follow at once: in "-com-hi\0" the NUL is
    // at 7 and the header at 8. Without a NUL c becomes n and the test fails. No later test is
    // tried for such a file.
    if (n > 10 && StartsWith(b, 0, "-com-")) {
        const size_t zero = b.find('\0', 5);
        const size_t c = zero == std::string_view::npos ? n : zero + 1;
        if (c + 10 < n && IsLzhHeader(b.substr(c)))
            return is(PACKER_LZH, DETECT_PLAIN, int64_t(c));
        return SignatureMatch{};
    }
    if (n > 10 && StartsWith(b, 0, kRarSig))
        return is(PACKER_RAR);
    if (n > 4 && StartsWith(b, 0, "UC2\x1a"))
        return is(PACKER_UC2);
    if (n > 2 && StartsWith(b, 0, "\x1f\x8b"))
        return is(PACKER_GZIP);
    // TAR has no signature at the start of the block, so the header checksum decides.
    if (n >= 512 && IsTarHeader(b))
        return is(PACKER_TAR);
    if (n >= 14 && StartsWith(b, 7, kAceSig))
        return is(PACKER_ACE);
    // The answer is final: an executable without a recognised archive is not matched by its name
    // either.
    if (n > 2 && StartsWith(b, 0, "MZ"))
        return ScanSelfExtractor(probe);
    // The name counts only when the contents matched nothing; byName and DETECT_BY_NAME let
    // readers tell this weaker match apart.
    if (ExtensionIsZip(probe.Name())) {
        m = is(PACKER_ZIP, DETECT_BY_NAME);
        m.byName = true;
    }
    return m;
}

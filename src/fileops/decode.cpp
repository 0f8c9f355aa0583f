// Decoding MIME, UUE, XXE and BinHex (see decode.h).
#include "fileops/decode.h"

#include "fileops/opshelpers.h"
#include "shared/filesys.h"
#include "shared/progpath.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Reads text line by line and writes out the files encoded in it as UUE, XXE, BinHex or MIME
// bodies. TDecode::Decode makes one Impl; its Run takes lines from ReadLine and gives them to
// Step, which picks the handler for the current state. The handlers collect decoded bytes in one
// buffer, which goes to a staged file that CloseOutput commits under its name. UUE, XXE and split
// MIME items can continue in a following input file. Problems are kept as flags, which Run turns
// into a single result at the end.
constexpr size_t kMaxLine = 1023;
constexpr const char *kXxAlphabet =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr const char *kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char *kHqxAlphabet =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// A character's value is its position in the alphabet, so the order of the strings above is the
// code itself. Characters outside it give 0xFF, which the decoders recognise by testing for 64 or
// more.
std::array<uint8_t, 256> Table(const char *alphabet) {
    std::array<uint8_t, 256> t;
    t.fill(0xFF);
    for (int i = 0; alphabet[i]; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = uint8_t(i);
    return t;
}
const std::array<uint8_t, 256> kXx = Table(kXxAlphabet);
const std::array<uint8_t, 256> kB64 = Table(kBase64Alphabet);
const std::array<uint8_t, 256> kHqx = Table(kHqxAlphabet);

// Blank and backquote both give 0, and "M" gives 77 - 32 = 45. The value is not cut to six bits: a
// tab wraps to 233, so the length test against 64 catches it.
unsigned UuValue(char c) {
    return c == '`' ? 0 : unsigned(static_cast<unsigned char>(c) - 32) & 0xFF;
}

// Changes ASCII letters only and keeps the length, so HeaderValue can use a position found in the
// copy on the original line.
std::string Upper(const std::string &s) {
    std::string u = s;
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return u;
}

// `word` has to be in upper case, since only the line is converted.
bool StartsWithNoCase(const std::string &line, const char *word) {
    const std::string w(word);
    return line.size() >= w.size() && Upper(line.substr(0, w.size())) == w;
}

bool Contains(const std::string &line, const char *upperWord) {
    return Upper(line).find(upperWord) != std::string::npos;
}

// The value after KEY= (upper-case key, found anywhere): quoted up to the
// last quote of the line, else up to a blank or ";"; at most 79 characters.
bool HeaderValue(const std::string &line, const char *key, std::string &value) {
    // The key also matches inside a longer word, so "NAME=" finds the value of "filename=" as
    // well. `value` is left alone when the key is missing.
    const size_t at = Upper(line).find(key);
    if (at == std::string::npos)
        return false;
    size_t start = at + std::string(key).size();
    std::string v;
    if (start < line.size() && line[start] == '"') {
        const size_t last = line.rfind('"');
        // If the opening quote is the only one, last equals start and the rest of the line is
        // taken.
        v = last > start ? line.substr(start + 1, last - start - 1) : line.substr(start + 1);
    } else {
        const size_t end = line.find_first_of(" ;", start);
        v = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    value = v.substr(0, 79);
    return true;
}

bool AllBlanks(const std::string &line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string FolderOf(const std::string &path) {
    std::string dir(DirPartOf(path));
    AppendBackslash(dir);
    return dir;
}

} // namespace

// CRC with polynomial 0x1021, highest bit first. The result can be passed in again as `crc`, so
// data may come in pieces. From 0, the byte 0x01 becomes 0x0100, seven shifts make 0x8000, and the
// eighth drops the top bit and leaves 0x1021.
uint16_t BinHexCrc(uint16_t crc, const unsigned char *data, size_t n) {
    unsigned c = crc;
    for (size_t i = 0; i < n; ++i) {
        c ^= unsigned(data[i]) << 8;
        for (int b = 0; b < 8; ++b)
            c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
        c &= 0xFFFF;
    }
    return uint16_t(c);
}

// Holds the state of one run. What a run leaves behind in its owner is in d.InputName,
// d.OutputPath and d.failedName_.
struct TDecode::Impl {
    TDecode &d;
    explicit Impl(TDecode &owner) : d(owner) {}

    // -1 means no file is open; the UUE and MIME handlers take out < 0 as the sign to open one.
    int32_t in = -1, out = -1;
    int64_t inSize = 0, inRead = 0;
    int lastPercent = -1;
    std::vector<char> block;
    size_t blockPos = 0, blockLen = 0;
    bool inputEnded = false;
    int pendingEnd = 0; // the line end character just taken (CR or LF)

    int state = DsSeeking;
    // The state entered at the blank line that ends the headers.
    int afterHeaders = DsSeeking;
    int pausedState = DsUueBody;
    int bodyMode = 2; // 0 base64, 1 quoted-printable, 2 plain
    // Compared with the start of a body line as it stands, without a change of case; a BOUNDARY=
    // value replaces it.
    std::string endMarker = "CONTENT-TYPE:";
    // Set when a multipart header ends in ";", so that the boundary is looked for on the next
    // line.
    bool boundaryNext = false;
    char lastLineStart = 0;
    bool partial = false;
    std::string partialId;
    int lastPart = -1;
    // 32767 stands for a total that has not been given.
    int totalParts = 32767;
    // Checksum of the bytes decoded since the begin line; CheckSumLine takes 0 as nothing to
    // compare.
    uint16_t sum = 0;
    bool aborted = false, checksumError = false, missingPart = false, illegal = false,
         decoded = false, nameExhausted = false, writeFailed = false;
    std::string outName;  // the name the item is written under (no folder)
    std::string itemName; // the name the input gives the item
    std::string buffer;
    // base64 bits
    unsigned bits = 0;
    // How many low bits of `bits` are still to be given out. Both survive line ends and the change
    // to the next part of a split message, as a group may be cut there.
    int bitCount = 0;
    // BinHex
    std::vector<unsigned char> hqx; // expanded bytes not yet used
    unsigned hqxBits = 0;
    int hqxBitCount = 0;
    // A 0x90 was read and its count is still to come, possibly on the next line.
    bool hqxMarker = false;
    int hqxLast = -1;
    bool hqxHeaderDone = false;
    int64_t hqxDataLeft = 0;
    uint16_t hqxCrc = 0;
    bool hqxEnded = false;

    void Status() {
        if (d.OnStatusMessage)
            d.OnStatusMessage(state, d.InputName, outName);
    }
    void SetState(int s) {
        state = s;
        Status();
    }
    // Reports a percentage once, when it changes. The callback gets it by reference and stops the
    // run by making it negative.
    void Progress() {
        if (!d.OnProgressMessage || inSize <= 0)
            return;
        const int p = int(std::min<int64_t>(100, inRead * 100 / inSize));
        if (p == lastPercent)
            return;
        lastPercent = p;
        int16_t v = int16_t(p);
        d.OnProgressMessage(v);
        if (v < 0)
            aborted = true;
    }

    bool OpenInput(const std::string &name) {
        // The new file is opened before the old one is closed, so after a failure the current
        // input is still in place.
        const int32_t h = OpenFileHandle(name, 0);
        if (h < 0)
            return false;
        if (in >= 0)
            CloseFileHandle(in);
        in = h;
        inSize = GetFileLength64(in);
        inRead = 0;
        lastPercent = -1;
        blockPos = blockLen = 0;
        inputEnded = false;
        pendingEnd = 0;
        return true;
    }

    // The next line without its end; false at the end of the input.
    bool ReadLine(std::string &line) {
        line.clear();
        for (;;) {
            if (blockPos == blockLen) {
                // A last line without a line end still counts as a line.
                if (inputEnded)
                    return !line.empty();
                block.resize(65536);
                const int64_t n = ReadFileBlockLong(in, block.data(), int64_t(block.size()));
                if (n <= 0) {
                    inputEnded = true;
                    return !line.empty();
                }
                blockLen = size_t(n);
                blockPos = 0;
                inRead += n;
                Progress();
            }
            const char c = block[blockPos];
            // The second half of a pair is looked for on the next read, since it may lie in the
            // next block. LF LF remains two line ends, the second one giving an empty line.
            if (pendingEnd != 0) {
                // CR LF and LF CR are one line end.
                const int first = pendingEnd;
                pendingEnd = 0;
                if ((first == '\r' && c == '\n') || (first == '\n' && c == '\r')) {
                    ++blockPos;
                    continue;
                }
            }
            if (c == '\r' || c == '\n') {
                ++blockPos;
                pendingEnd = c;
                return true;
            }
            // The run up to the next line end goes in at once.
            const size_t room = kMaxLine - line.size();
            // Keeps a line within 1023 characters; the rest of a longer one comes back as the next
            // line.
            const size_t limit = std::min(blockLen, blockPos + room);
            const char *from = block.data() + blockPos;
            const char *stop = block.data() + limit;
            if (const void *lf = std::memchr(from, '\n', size_t(stop - from)))
                stop = static_cast<const char *>(lf);
            if (const void *cr = std::memchr(from, '\r', size_t(stop - from)))
                stop = static_cast<const char *>(cr);
            const size_t end = size_t(stop - block.data());
            line.append(block.data() + blockPos, end - blockPos);
            blockPos = end;
            if (line.size() >= kMaxLine)
                return true;
        }
    }

    // Without an open output the bytes are discarded and the call succeeds. The buffer is emptied
    // after a failure too, and writeFailed keeps the error for the rest of the run.
    bool WriteBuffer() {
        if (buffer.empty() || out < 0) {
            buffer.clear();
            return true;
        }
        const int64_t n = int64_t(buffer.size());
        const bool ok = WriteFileBlockLong(out, buffer.data(), n) == n;
        buffer.clear();
        if (!ok)
            writeFailed = true;
        return ok;
    }

    // Gives the finished item its name.
    void CloseOutput() {
        if (out < 0)
            return;
        // After a failed write the handle is closed without a commit, so a partial item does not
        // get its name.
        if (!WriteBuffer()) {
            CloseFileHandle(out);
        } else {
            if (CommitStagedFile(out, false) != FS_OK)

                writeFailed = true;
        }
        out = -1;
    }
    // Drops an unfinished item.
    void DropOutput() {
        if (out >= 0)
            CloseFileHandle(out);
        out = -1;
        buffer.clear();
    }

    // Round 0 keeps a known name; later rounds replace everything from the first dot, so
    // "a.tar.gz" becomes "a.002" in round 2. An unknown name is built from the state and is
    // numbered from the start, as in "mime000.bin" or "uue000.txt".
    std::string NameForRound(const std::string &name, bool known, int round, bool binary) const {
        char num[8];
        std::snprintf(num, sizeof num, "%03d", round);
        if (!known) {
            const char *stem = state == DsMimeBody  ? "mime"
                               : state == DsUueBody ? "uue"
                               : state == DsXxeBody ? "xxe"
                                                    : "code";
            return std::string(stem) + num + (binary ? ".bin" : ".txt");
        }
        if (round == 0)
            return name;
        const size_t dot = name.find('.');
        return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + num;
    }

    // A staged output for the item; false skips it (or, with nameExhausted,
    // ends the run: no free name was left).
    bool OpenOutput(bool binary) {
        // The name comes from the input text, so it passes through PlainNameFromOutside before it
        // is joined to a folder. An empty result counts as no name.
        std::string name = PlainNameFromOutside(itemName);
        const bool known = !name.empty();
        std::string folder = d.OutputPath, path, agreed;
        int round = 0;
        // Names from the callback do not use up a round, so this second limit ends a long exchange
        // of names that are all taken.
        for (int tries = 0; tries < 4000; ++tries) {
            if (!agreed.empty()) {
                path = agreed;
                agreed.clear();
            } else if (round > 999) {
                break;
            } else {
                path = folder + NameForRound(name, known, round++, binary);
            }
            const bool exists = LStatProgram(path).exists;
            // The output may have the same path as the file being read; this keeps it from being
            // replaced below.
            const bool self = exists && IsSameFile(path, d.InputName);
            if (!exists) {
                out = StageNewFile(path);
                if (out >= 0)
                    break;
            }
            // Without a callback, or for a made-up name, the next number is tried without a
            // question.
            if (!d.OnRequestOutName || !known)
                continue;
            std::string answer = path;
            // Tells the callback whether the name is taken (true) or could not be created (false),
            // and brings back its decision to go on.
            bool goOn = exists;
            d.OnRequestOutName(answer, goOn);
            if (!goOn)
                return false;
            if (answer.empty())
                continue;
            if (answer.find('\\') == std::string::npos)
                answer = FolderOf(path) + answer;
            // The same name sent back means overwrite. If the name could not be created, or is the
            // input itself, the loop goes on to the next number instead.
            if (answer == path) {
                if (!exists || self)
                    continue;
                out = ReplaceFileBegin(path, false);
                if (out >= 0)
                    break;
                return false;
            }
            // Goes through the same checks on the next turn; later numbered names are placed in
            // its folder too.
            agreed = answer;
            folder = FolderOf(answer);
        }
        if (out < 0) {
            nameExhausted = true;
            d.failedName_ = path;
            return false;
        }
        outName = std::string(LeafOf(path));
        Status();
        return true;
    }

    void CheckPartialHeader(const std::string &line) {
        std::string v;
        if (HeaderValue(line, "ID=", v)) {
            // The first identifier seen sets the one that further parts have to carry.
            if (partialId.empty())
                partialId = v;
            else if (v != partialId)
                missingPart = true;
        }
        if (HeaderValue(line, "NUMBER=", v)) {
            char *end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // A missing or unreadable number counts as part 1.
            if (v.empty() || *end != '\0')
                n = 1;
            // The first part seen has to be 0 or 1, and each later one the successor of the last:
            // after 2 only 3 is accepted.
            const bool ok = lastPart < 0 ? (n == 1 || n == 0) : n == lastPart + 1;
            if (!ok)
                missingPart = true;
            lastPart = int(n);
        }
        if (HeaderValue(line, "TOTAL=", v)) {
            char *end = nullptr;
            const long t = std::strtol(v.c_str(), &end, 10);
            if (!v.empty() && *end == '\0')
                totalParts = int(t);
        }
    }

    // True while a split message still lacks parts; the output and the bit state are then kept
    // open. Without a given total the limit of 32767 applies.
    bool PartsToCome() const { return partial && lastPart < totalParts; }

    // Compares the first run of digits in the line, so "sum -r/size 12345/678" is checked against
    // 12345. The sum is cleared afterwards, and a second such line has no effect.
    void CheckSumLine(const std::string &line) {
        if (sum != 0) {
            const size_t at = line.find_first_of("0123456789");
            if (at != std::string::npos) {
                const size_t end = line.find_first_not_of("0123456789", at);
                const std::string digits = line.substr(at, end - at);
                if (digits.size() <= 6 && std::stol(digits) != long(sum))
                    checksumError = true;
            }
        }
        sum = 0;
    }

    bool DecodeUueLine(const std::string &line) {
        // The file is opened at the first body line. If the item is skipped, the search goes on
        // with the next line; the run ends here only when no free name was left.
        if (out < 0 && !OpenOutput(false)) {
            state = DsSeeking;
            itemName.clear();
            outName.clear();
            return !nameExhausted;
        }
        decoded = true;
        if (line.empty()) {
            // A blank line may be the edge of a mail section. Step skips what follows until a line
            // starts with the same length character as the last data line.
            pausedState = state;
            SetState(DsPaused);
            return true;
        }
        const bool xx = state == DsXxeBody;
        int length;
        // Has to be tested before the length: in XXE "e" is the valid length 42, and in UUE it
        // would be reported as illegal.
        if (line == "end") {
            length = -1;
        } else {
            lastLineStart = line[0];
            length = int(xx ? kXx[static_cast<unsigned char>(line[0])] : UuValue(line[0]));
            if (length >= 64) {
                illegal = true;
                // Length 0 leads to the closing steps below, so an illegal length ends the item as
                // well.
                length = 0;
            }
        }
        if (length > 0) {
            // Missing characters at the end of a short line count as blanks.
            unsigned char bytes[96];
            size_t made = 0;
            const unsigned char *text = reinterpret_cast<const unsigned char *>(line.data());
            // A length is at most 63, which makes 21 groups and 63 bytes, so `bytes` has room for
            // a full line.
            for (size_t i = 1; length > 0 && made + 3 <= sizeof bytes; i += 4) {
                unsigned v[4];
                if (i + 4 <= line.size() && !xx) {
                    // A whole group (the usual case): no blanks to supply.
                    for (size_t k = 0; k < 4; ++k)
                        v[k] = unsigned(text[i + k] - 32) & 63;
                } else {
                    for (size_t k = 0; k < 4; ++k) {
                        const char c = i + k < line.size() ? line[i + k] : ' ';
                        v[k] = xx ? kXx[static_cast<unsigned char>(c)] : (UuValue(c) & 63);
                        // A blank is not in the XXE alphabet, so a short XXE line is marked as
                        // illegal too, while decoding goes on with 0.
                        if (xx && v[k] >= 64) {
                            illegal = true;
                            v[k] = 0;
                        }
                    }
                }
                // Four 6-bit values make three bytes. The UUE line "#0V%T" has length 3 and the
                // values 16, 54, 5 and 52, which give 67, 97 and 116, the text "Cat".
                bytes[made] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
                bytes[made + 1] = static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2));
                bytes[made + 2] = static_cast<unsigned char>((v[2] << 6) | v[3]);
                // All three bytes are stored, but only those the length asks for count: length 4
                // takes two groups and keeps 3 + 1 bytes.
                made += size_t(std::min(3, length));
                length -= 3;
            }
            buffer.append(reinterpret_cast<const char *>(bytes), made);
            sum = SumR(sum, bytes, made);
            if (buffer.size() >= 65536 && !WriteBuffer())
                return false;
            return true;
        }
        // Reached by "end" and by a line of length 0. After the latter, a following "end" meets
        // the search state, which passes over it.
        CloseOutput();
        if (writeFailed)
            return false;
        itemName.clear();
        SetState(DsSeeking);
        outName.clear();
        return true;
    }

    bool DecodeMimeLine(const std::string &line) {
        if (out < 0 && !OpenOutput(bodyMode == 0)) {
            state = DsSeeking;
            itemName.clear();
            outName.clear();
            return !nameExhausted;
        }
        decoded = true;
        if (bodyMode == 0) {
            for (char ch : line) {
                const unsigned char c = static_cast<unsigned char>(ch);
                if (c == '=')
                    continue;
                const unsigned v = kB64[c];
                if (v >= 64) {
                    illegal = true;
                    continue;
                }
                // Six bits come in per character and a byte goes out once eight are there. "TWFu"
                // has the values 19, 22, 5 and 46 and gives "M", "a" and "n" with 4, 2 and 0 bits
                // left over.
                bits = (bits << 6) | v;
                bitCount += 6;
                if (bitCount >= 8) {
                    bitCount -= 8;
                    buffer += char((bits >> bitCount) & 0xFF);
                }
            }
            if (buffer.size() > 65536)
                return WriteBuffer();
            return true;
        }
        if (bodyMode == 1) {
            std::string text;
            bool joined = false;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] != '=') {
                    text += line[i];
                } else if (i + 2 < line.size()) {
                    const char h[3] = {line[i + 1], line[i + 2], 0};
                    char *end = nullptr;
                    const long v = std::strtol(h, &end, 16);
                    // A pair that strtol cannot read in full is dropped together with its "=".
                    if (end == h + 2)
                        text += char(v);
                    i += 2;
                } else if (i + 1 == line.size()) {
                    // A "=" at the very end is a soft break: "ab=" followed by "cd" gives "abcd",
                    // without a line end between them.
                    joined = true;
                } else {
                    i = line.size();
                }
            }
            if (!joined) {
                while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                    text.pop_back();
                text += "\r\n";
            }
            buffer += text;
            return WriteBuffer();
        }
        // The input's own line end is gone by now, so CR LF is written whatever it was.
        buffer += line + "\r\n";
        return WriteBuffer();
    }

    // BinHex: characters to 6-bit groups to bytes, run lengths expanded.
    void HqxByte(unsigned char b) {
        if (hqxMarker) {
            hqxMarker = false;
            if (b == 0) {
                hqx.push_back(0x90);
                hqxLast = 0x90;
            } else if (hqxLast >= 0) {
                for (int i = 1; i < b; ++i)
                    hqx.push_back(static_cast<unsigned char>(hqxLast));
            }
        } else if (b == 0x90) {
            hqxMarker = true;
        } else {
            hqx.push_back(b);
            hqxLast = b;
        }
    }

    bool DecodeHqxLine(const std::string &line) {
        for (size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c == ':') {
                // A colon in first place with nothing gathered yet opens the data; otherwise it
                // closes them.
                if (i > 0 || hqxHeaderDone || !hqx.empty() || hqxBitCount > 0)
                    hqxEnded = true;
                continue;
            }
            const unsigned v = kHqx[c];
            if (v >= 64)
                continue;
            hqxBits = (hqxBits << 6) | v;
            hqxBitCount += 6;
            if (hqxBitCount >= 8) {
                hqxBitCount -= 8;
                HqxByte(static_cast<unsigned char>((hqxBits >> hqxBitCount) & 0xFF));
            }
        }
        decoded = true;
        if (!hqxHeaderDone) {
            // The header is n + 22 bytes long, with n, the length of the name, in its first byte.
            // Until it is complete, bytes are gathered over further lines.
            if (hqx.empty() || hqx.size() < size_t(hqx[0]) + 22)
                return !hqxEnded || Unfinished();
            const size_t n = hqx[0];
            const std::string name(reinterpret_cast<const char *>(&hqx[1]), n);
            // The length of the data fork, highest byte first. For a name of 5 letters it is in
            // bytes 17 to 20 of a 27-byte header.
            const unsigned char *p = &hqx[n + 12];
            hqxDataLeft = (int64_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
            hqx.erase(hqx.begin(), hqx.begin() + std::ptrdiff_t(n + 22));
            hqxHeaderDone = true;
            itemName = name;
            hqxCrc = 0;
            if (!OpenOutput(false)) {
                // Leaves the BinHex state before the run ends, as Run would otherwise report a
                // checksum error for an item that was only skipped.
                state = DsSeeking;
                return false;
            }
        }
        // Data fork, then its two CRC bytes.
        const size_t take = size_t(std::min<int64_t>(hqxDataLeft, int64_t(hqx.size())));
        if (take > 0) {
            hqxCrc = BinHexCrc(hqxCrc, hqx.data(), take);
            buffer.append(reinterpret_cast<const char *>(hqx.data()), take);
            hqx.erase(hqx.begin(), hqx.begin() + std::ptrdiff_t(take));
            hqxDataLeft -= int64_t(take);
            if (buffer.size() > 65536 && !WriteBuffer())
                return false;
        }
        // The two CRC bytes may arrive on a later line than the last data, hence the test of the
        // size. An empty data fork comes here at once with a CRC of 0.
        if (hqxDataLeft == 0 && hqx.size() >= 2) {
            const uint16_t stored = uint16_t((hqx[0] << 8) | hqx[1]);
            if (stored != hqxCrc)
                checksumError = true;
            // The item gets its name even if the CRC differs; the flag then ends the run. What
            // follows the data fork is not written, since the state goes back to seeking.
            CloseOutput();
            if (writeFailed)
                return false;
            ResetHqx();
            itemName.clear();
            SetState(DsSeeking);
            outName.clear();
            return true;
        }
        return !hqxEnded || Unfinished();
    }
    // Returns true because the stop comes from checksumError, which Run tests before the next
    // line.
    bool Unfinished() {
        // The item ended before its data: nothing of it keeps a name.
        DropOutput();
        checksumError = true;
        ResetHqx();
        state = DsSeeking;
        return true;
    }
    void ResetHqx() {
        hqx.clear();
        hqxBits = 0;
        hqxBitCount = 0;
        hqxMarker = false;
        hqxLast = -1;
        hqxHeaderDone = false;
        hqxDataLeft = 0;
        hqxEnded = false;
    }

    static bool IsHqxStart(const std::string &line) {
        if (line.size() < 2 || line[0] != ':')
            return false;
        for (char c : line)
            if (c != ':' && kHqx[static_cast<unsigned char>(c)] >= 64)
                return false;
        return true;
    }

    bool OpenNextInput() {
        std::string name = d.InputName;
        const size_t leafStart = name.size() - LeafOf(name).size();
        const size_t dot = name.rfind('.');
        std::string next = name;
        // First the characters before the extension are stepped up, and if that yields no file
        // that opens, those at the end of the name. The dot has to lie inside the leaf with
        // something before it, so a dot in a folder name is not used.
        if (dot != std::string::npos && dot > leafStart && IncrementNameChars(next, dot - 1) &&
            OpenInput(next)) {
            d.InputName = next;
        } else {
            next = name;
            if (!IncrementNameChars(next, next.size() - 1) || !OpenInput(next))
                return false;
            // The new name stays in the owner, where the callbacks and the comparison in
            // OpenOutput see it.
            d.InputName = next;
        }
        if (d.OnProgressMessage) {
            int16_t p = 0;
            d.OnProgressMessage(p);
        }
        Status();
        return true;
    }

    // One line through the machine; false ends the run.
    bool Step(const std::string &line) {
        if (state == DsMimeBody) {
            // A base64 body also ends at a line whose first character is neither in the alphabet
            // nor "=", such as the "-" of a boundary. An empty line does not end it.
            const bool ends = line.rfind(endMarker, 0) == 0 ||
                              StartsWithNoCase(line, "CONTENT-TYPE:") ||
                              (bodyMode == 0 && !line.empty() &&
                               kB64[static_cast<unsigned char>(line[0])] >= 64 && line[0] != '=');
            if (ends) {
                // The same line goes on to Seek below, so a Content-Type line that ends one body
                // also begins the next item.
                state = DsSeeking;
                // While parts are missing, output, name, mode and left-over bits stay as they are
                // for the next file.
                if (!PartsToCome()) {
                    bodyMode = 2;
                    partial = false;
                    itemName.clear();
                    CloseOutput();
                    if (writeFailed)
                        return false;
                    outName.clear();
                    bits = 0;
                    bitCount = 0;
                }
                Status();
            }
        }
        if (state == DsBeginSeen) {
            sum = 0;
            const unsigned x = line.empty() ? 0xFF : kXx[static_cast<unsigned char>(line[0])];
            if (x >= 64 || line.empty()) {
                state = DsUueBody;
            } else {
                // Chooses between XXE and UUE by asking whether the first data line is as long as
                // its first character says in XXE. "h" is 45 there, so 60 characters are expected
                // after it, and a line of 61 is XXE. A UUE line of 61 starting with "M", 24 in
                // XXE, would need 32 and is 28 off. The line is then decoded in the chosen state.
                const long expect = 4 * long((x + 2) / 3);
                state = std::labs(long(line.size()) - 1 - expect) > 1 ? DsUueBody : DsXxeBody;
            }
            Status();
        }
        if (state == DsSeeking && IsHqxStart(line)) {
            sum = 0;
            ResetHqx();
            SetState(DsHqxBody);
        }
        if (state == DsPaused && !line.empty() && line[0] == lastLineStart)
            state = pausedState;

        switch (state) {
        case DsSeeking:
            return Seek(line);
        case DsMimeHeaders:
            return Header(line);
        case DsMimeBody:
            return DecodeMimeLine(line);
        case DsUueBody:
        case DsXxeBody:
            return DecodeUueLine(line);
        case DsHqxBody:
            return DecodeHqxLine(line);
        default:
            return true;
        }
    }

    bool Seek(const std::string &line) {
        std::string v;
        if (boundaryNext) {
            boundaryNext = false;
            if (HeaderValue(line, "BOUNDARY=", v))
                endMarker = ("--" + v).substr(0, 127);
        }
        // The headers of a further part of a split message leave the mode
        // of the body it continues alone.
        if (StartsWithNoCase(line, "MIME-VERSION:") && !(partial && out >= 0))
            bodyMode = 2;
        if (StartsWithNoCase(line, "CONTENT-TRANSFER-ENCODING:"))
            bodyMode = Contains(line, "BASE64") ? 0 : Contains(line, "QUOTED-PRINTABLE") ? 1 : 2;
        if (!StartsWithNoCase(line, "CONTENT-TYPE:")) {
            if (StartsWithNoCase(line, "BEGIN ")) {
                // Looks for the blank after the mode and takes all that follows, so "begin 644 my
                // file.txt" gives "my file.txt". Without a name the line is passed over.
                const size_t blank = line.find(' ', 6);
                if (blank != std::string::npos && blank + 1 < line.size()) {
                    itemName = line.substr(blank + 1);
                    buffer.clear();
                    outName.clear();
                    SetState(DsBeginSeen);
                }
            } else if (line.rfind("sum -r", 0) == 0 && !Contains(line, "SECTION")) {
                CheckSumLine(line);
            }
            return true;
        }
        if (Contains(line, "MULTIPART")) {
            if (HeaderValue(line, "BOUNDARY=", v))
                endMarker = ("--" + v).substr(0, 127);
            else if (!line.empty() && line.back() == ';')
                boundaryNext = true;
        } else if (Contains(line, "MESSAGE/PARTIAL")) {
            CheckPartialHeader(line);
            partial = true;
            // After the outer headers of a first part come those of the message inside it, so the
            // search goes on; Header changes this for later parts.
            afterHeaders = DsSeeking;
            SetState(DsMimeHeaders);
        } else {
            buffer.clear();
            itemName.clear();
            if (HeaderValue(line, "NAME=", v))
                itemName = v;
            afterHeaders = DsMimeBody;
            SetState(DsMimeHeaders);
        }
        return true;
    }

    bool Header(const std::string &line) {
        if (line.empty() || AllBlanks(line)) {
            state = afterHeaders;
            Status();
            return true;
        }
        std::string v;
        if (StartsWithNoCase(line, "CONTENT-TRANSFER-ENCODING:")) {
            if (Contains(line, "BASE64"))
                bodyMode = 0;
            else if (Contains(line, "QUOTED-PRINTABLE"))
                bodyMode = 1;
            else if (Contains(line, "UUENCODE") || Contains(line, "XXENCODE"))
                afterHeaders = DsSeeking;
            else
                bodyMode = 2;
        }
        if (partial) {
            CheckPartialHeader(line);
            // A wrong part ends the run here, before any of its body is added to the open output.
            if (missingPart)
                return false;
            // Parts after the first have no inner headers and continue the body directly.
            if (lastPart > 1)
                afterHeaders = DsMimeBody;
        }
        if (HeaderValue(line, "NAME=", v))
            itemName = v;
        return true;
    }

    int Run() {
        if (d.InputName.empty())
            return DecodeCannotOpen;
        if (d.OutputPath.empty())
            return DecodeCannotCreate;
        if (!OpenInput(d.InputName))
            return DecodeCannotOpen;
        if (d.OnProgressMessage) {
            int16_t p = 0;
            d.OnProgressMessage(p);
        }
        AppendBackslash(d.OutputPath);
        // By now the input is open; Decode closes it after this early return too.
        if (!DirExists(d.OutputPath))
            return DecodeBadTarget;
        SetState(DsSeeking);
        std::string line;
        bool have = ReadLine(line);
        while (have && !aborted && !checksumError) {
            if (!Step(line)) {
                if (nameExhausted)
                    return DecodeCannotCreate;
                if (writeFailed)
                    return DecodeWriteError;
                break;
            }
            if (aborted)
                break;
            have = ReadLine(line);
            if (!have) {
                // Only these states let an item go on in another file. A BinHex item has to end in
                // the file it began in.
                const bool more =
                    state == DsUueBody || state == DsXxeBody || state == DsPaused || PartsToCome();
                if (!more)
                    break;
                if (!OpenNextInput()) {
                    missingPart = true;
                    break;
                }
                have = ReadLine(line);
                // The output stays open meanwhile, so the next part's body is added to the same
                // file.
                if (state == DsMimeBody)
                    state = DsSeeking; // the next file starts with its headers
            }
        }
        if (PartsToCome() && totalParts != 32767)
            missingPart = true;
        // The input ended before the BinHex data and their CRC were complete.
        if (state == DsHqxBody)
            checksumError = true;
        // The order is the precedence of the results: a hard failure hides a missing part, and
        // that hides illegal characters, which are reported only if nothing worse happened.
        if (writeFailed)
            return DecodeWriteError;
        if (aborted)
            return DecodeAborted;
        if (checksumError)
            return DecodeChecksumError;
        if (!decoded)
            return DecodeNothing;
        if (missingPart)
            return DecodeMissingPart;
        if (illegal)
            return DecodeIllegalChars;
        return DecodeDone;
    }
};

int TDecode::Decode() {
    failedName_.clear();
    Impl m(*this);
    int result = m.Run();
    // A finished MIME body ends with its input; anything else still open is
    // an item cut short and keeps no name.
    const bool complete = m.out >= 0 && m.state == DsMimeBody && !m.PartsToCome() &&
                          (result == DecodeDone || result == DecodeIllegalChars);
    if (complete) {
        m.CloseOutput();
        // The last bytes are written only in CloseOutput, so a failure here has to replace the
        // result that Run gave.
        if (m.writeFailed)
            result = DecodeWriteError;
    } else {
        m.DropOutput();
    }
    if (m.in >= 0)
        CloseFileHandle(m.in);
    if (OnProgressMessage) {
        int16_t p = 0;
        OnProgressMessage(p);
    }
    // Sent last, after the files are closed, with empty names to show that the run is over.
    if (OnStatusMessage)
        OnStatusMessage(DsIdle, {}, {});
    return result;
}

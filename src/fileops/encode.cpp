// Encoding files as UUE, XXE or MIME base64 (see encode.h).
#include "fileops/encode.h"

#include "fileops/opshelpers.h"
#include "shared/filesys.h"
#include "shared/progpath.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Turns one input file into UUE, XXE or base64 text lines, spread over one or more output files.
// Encode calls Run and then Finish, which releases whatever handles Run left open. Run reads the
// input in chunks, appends a line at a time to buffer_, and lets OpenNextOutput commit the current
// output and start the next when the line limit is reached. An output must be open before buffer_
// is flushed, and CommitOutput flushes before committing, so text appended after a switch belongs
// to the new part.
constexpr const char *kXxAlphabet =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr const char *kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kFlushAt = 65536;

// Zero becomes a backquote because 0 + 32 would be a space, which mail systems may strip from line
// ends. The rest map to 33..95, so 1 gives '!' and 63 gives '_'.
char UuChar(unsigned v) {
    return v == 0 ? '`' : char(v + 32);
}

char EncodeChar(TEncodeType type, unsigned v) {
    return type == TEncodeType::XxEncode ? kXxAlphabet[v & 63] : UuChar(v & 63);
}

// One UUE or XXE line: the length character, four characters for each group
// of three bytes (a short last group padded with zero bytes), CR LF.
void AppendUuLine(std::string &out, TEncodeType type, const unsigned char *p, size_t n) {
    // Room for the length character, 15 groups of four and CR LF, so `n` must not exceed 45.
    char line[1 + 60 + 2];
    size_t at = 0;
    // The length character lets a decoder drop the zero padding of a short last group; 45 gives
    // 'M' in UUE and 'h' in XXE.
    line[at++] = EncodeChar(type, unsigned(n));
    for (size_t i = 0; i < n; i += 3) {
        const unsigned b0 = p[i], b1 = i + 1 < n ? p[i + 1] : 0, b2 = i + 2 < n ? p[i + 2] : 0;
        // The bytes of "Cat" (43 61 74 hex) split into 16, 54, 5 and 52, which UUE writes as
        // "0V%T".
        line[at++] = EncodeChar(type, b0 >> 2);
        line[at++] = EncodeChar(type, ((b0 << 4) | (b1 >> 4)) & 63);
        line[at++] = EncodeChar(type, ((b1 << 2) | (b2 >> 6)) & 63);
        line[at++] = EncodeChar(type, b2 & 63);
    }
    line[at++] = '\r';
    line[at++] = '\n';
    out.append(line, at);
}

// Takes at most 57 bytes, 19 groups that fill the 76 characters. With `n` zero it appends just CR
// LF, the empty line that closes the body.
void AppendBase64Line(std::string &out, const unsigned char *p, size_t n) {
    char line[76 + 2];
    size_t at = 0;
    for (size_t i = 0; i < n; i += 3) {
        const unsigned b0 = p[i], b1 = i + 1 < n ? p[i + 1] : 0, b2 = i + 2 < n ? p[i + 2] : 0;
        line[at++] = kBase64Alphabet[b0 >> 2];
        line[at++] = kBase64Alphabet[((b0 << 4) | (b1 >> 4)) & 63];
        // Base64 has no length character, so '=' marks the missing bytes: the single byte "M"
        // becomes "TQ==".
        line[at++] = i + 1 < n ? kBase64Alphabet[((b1 << 2) | (b2 >> 6)) & 63] : '=';
        line[at++] = i + 2 < n ? kBase64Alphabet[b2 & 63] : '=';
    }
    line[at++] = '\r';
    line[at++] = '\n';
    out.append(line, at);
}

std::string FolderOf(const std::string &path) {
    std::string dir(DirPartOf(path));
    AppendBackslash(dir);
    return dir;
}

// An answer of the name handler: a bare name stays in the current folder.
std::string AnswerPath(const std::string &answer, const std::string &folder) {
    return answer.find('\\') == std::string::npos ? folder + answer : answer;
}

} // namespace

uint16_t SumR(uint16_t sum, const unsigned char *data, size_t n) {
    // A 16-bit rotate and an add per byte: the compiler makes the pair two
    // instructions, the whole chain that each byte waits for.
    uint16_t s = sum;
    for (size_t i = 0; i < n; ++i) {
        // The rotate comes before the add, and both wrap at 16 bits: sum 3 rotates to 8001 hex,
        // and a byte of 2 makes it 8003. Since the sum is the whole state, data can be fed in
        // pieces, as Run does line by line.
        s = uint16_t((s >> 1) | (s << 15));
        s = uint16_t(s + data[i]);
    }
    return s;
}

// Bytes from 0x80 up stay as they are, so UTF-8 names survive; without the cast a signed char
// would be negative there and be replaced.
std::string HeaderSafeName(const std::string &name) {
    std::string s = name;
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"' || c == '\\')
            c = '_';
    return s;
}

std::string EncodeOutputName(const std::string &fileName, int64_t files, TEncodeType type) {
    const size_t dot = fileName.rfind('.');
    std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    if (files > 1) {
        const size_t digits = files <= 9 ? 1 : files <= 99 ? 2 : files <= 999 ? 3 : 4;
        const std::string counter = std::string(digits - 1, '0') + "1";
        // A short base gives up its tail to the counter: "document.txt" in 12 files becomes
        // "docume01.uue". A base already over 8 characters is not cut, and the counter is
        // appended.
        if (base.size() <= 8 && base.size() + digits > 8)
            base = base.substr(0, 8 - digits) + counter;
        else
            base += counter;
    }
    switch (type) {
    case TEncodeType::UuEncode:
        return base + ".uue";
    case TEncodeType::XxEncode:
        return base + ".xxe";
    default:
        return base + ".b64";
    }
}

int TEncode::Encode() {
    // Run may return at any point with files still open, because Finish follows on every result.
    const int result = Run();
    Finish();
    return result;
}

void TEncode::Finish() {
    if (out_ >= 0)
        CloseFileHandle(out_); // an output not committed is dropped
    out_ = -1;
    if (in_ >= 0)
        CloseFileHandle(in_);
    in_ = -1;
    if (OnProgressMessage) {
        int16_t p = 0;
        OnProgressMessage(p);
    }
    if (OnStatusMessage)
        OnStatusMessage(0, {});
}

bool TEncode::Flush() {
    if (buffer_.empty())
        return true;
    const int64_t n = int64_t(buffer_.size());
    const bool ok = WriteFileBlockLong(out_, buffer_.data(), n) == n;
    // Emptied even after a failed write, so the text cannot be written again and the caller has to
    // give up.
    buffer_.clear();
    return ok;
}

int TEncode::CommitOutput() {
    if (!Flush()) {
        CloseFileHandle(out_);
        out_ = -1;
        return EncodeWriteError;
    }
    const int err = CommitStagedFile(out_, false);
    // Forgotten whether or not the commit worked, so that Finish does not close the handle a
    // second time.
    out_ = -1;
    return err == FS_OK ? 0 : EncodeWriteError;
}

int TEncode::CreateOutput(const std::string &name, bool replace) {
    // Checked for new and replaced outputs alike, before anything is staged.
    if (IsSameFile(name, InputName))
        return EncodeCannotCreate;
    out_ = replace ? ReplaceFileBegin(name, false) : StageNewFile(name);
    if (out_ < 0)
        return EncodeCannotCreate;
    outName_ = name;
    return 0;
}

void TEncode::WriteHeader(bool first) {
    const std::string name = HeaderSafeName(fileName_);
    if (first)
        buffer_ += "MIME-Version: 1.0\r\n";
    if (files_ > 1) {
        buffer_ += "Content-Type: message/partial;\r\n  id=\"" + id_ +
                   "\";\r\n  number=" + std::to_string(fileNumber_) +
                   "; total=" + std::to_string(files_) + "\r\n\r\n";
    }
    // The empty line above ended the message/partial header; these fields head the enclosed
    // message. Later parts carry only the outer header, and their body continues the base64 text.
    if (first) {
        buffer_ += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        buffer_ += "Content-Transfer-Encoding: base64\r\n";
        buffer_ += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    }
}

int TEncode::OpenFirstOutput() {
    std::string name = OutputPath + EncodeOutputName(fileName_, files_, EncodeType);
    for (int round = 1;; ++round) {
        const bool exists = LStatProgram(name).exists;
        if (!exists && CreateOutput(name, false) == 0)
            return 0;
        if (OnRequestOutName) {
            std::string answer = name;
            // Tells the handler which case it faces. After a failed creation it starts false, so
            // the handler must set it to true to have another name tried.
            bool goOn = exists;
            OnRequestOutName(answer, goOn);
            if (!goOn || answer.empty())
                break;
            answer = AnswerPath(answer, OutputPath);
            if (answer == name && exists) {
                // Agreed to overwrite: the new content replaces it when complete.
                if (CreateOutput(name, true) == 0)
                    return 0;
                break;
            }
            name = answer;
            // Later bare answers are then placed in the folder chosen here.
            OutputPath = FolderOf(answer);
            continue;
        }
        // With no handler, a free name that cannot be created fails at once, while a taken one
        // moves on through .001 to .099.
        if (!exists || round > 99)
            break;
        // Without a handler: the next numbered name.
        std::string leaf(LeafOf(name));
        // Cutting at the first dot drops the number of the round before: "a.uue" gives "a.001",
        // then "a.002".
        const size_t dot = leaf.find('.');
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%03d", round);
        name = OutputPath + (dot == std::string::npos ? leaf : leaf.substr(0, dot)) + ext;
    }
    failedName_ = name;
    return EncodeCannotCreate;
}

int TEncode::OpenNextOutput() {
    // The finished part gets its name before the next is opened, so it stays on disk if a later
    // part fails or the run is aborted.
    if (int r = CommitOutput())
        return r;
    lines_ = 0;
    ++fileNumber_;
    // Counting goes on from the name actually used, so a name chosen through the handler carries
    // over to the following parts.
    std::string name = outName_;
    const size_t leafStart = name.size() - LeafOf(name).size();
    const size_t dot = name.rfind('.');
    // The dot must lie inside the last component with at least one character before it; a dot in a
    // folder name does not count.
    if (dot == std::string::npos || dot <= leafStart || !IncrementNameChars(name, dot - 1)) {
        failedName_ = name;
        return EncodeCannotCreate;
    }
    bool replace = false;
    while (LStatProgram(name).exists) {
        std::string answer = name;
        bool goOn = true;
        if (OnRequestOutName)
            OnRequestOutName(answer, goOn);
        // Unlike the first output, a taken name has no numbered fallback here: without a handler
        // the encoding ends.
        if (!OnRequestOutName || !goOn || answer.empty()) {
            failedName_ = name;
            return EncodeCannotCreate;
        }
        answer = AnswerPath(answer, FolderOf(name));
        if (answer == name) {
            replace = true;
            break;
        }
        name = answer;
    }
    if (CreateOutput(name, replace) != 0) {
        failedName_ = name;
        return EncodeCannotCreate;
    }
    if (OnStatusMessage)
        OnStatusMessage(EncodeType == TEncodeType::MimeEncode ? 1
                        : EncodeType == TEncodeType::UuEncode ? 2
                                                              : 3,
                        std::string(LeafOf(outName_)));
    if (EncodeType == TEncodeType::MimeEncode)
        WriteHeader(false);
    return 0;
}

int TEncode::Run() {
    aborted_ = false;
    lastPercent_ = -1;
    read_ = 0;
    sum_ = 0;
    lines_ = 0;
    fileNumber_ = 1;
    buffer_.clear();
    failedName_.clear();
    if (InputName.empty())
        return EncodeCannotOpen;
    if (OutputPath.empty())
        return EncodeCannotCreate;
    in_ = OpenFileHandle(InputName, 0);
    if (in_ < 0)
        return EncodeCannotOpen;
    size_ = GetFileLength64(in_);
    fileName_ = std::string(LeafOf(InputName));
    const int32_t perFile = std::max<int32_t>(10, LinesPerFile);
    const bool mime = EncodeType == TEncodeType::MimeEncode;
    const size_t block = mime ? 57 : 45;
    // Every data line and the closing line of length 0 count.
    const int64_t lines = (size_ + int64_t(block) - 1) / int64_t(block) + 1;
    // Rounded up, and needed before the first header because each MIME part states the total. 1000
    // bytes of UUE make 23 data lines and the closing one; at 10 lines per file that is 3 files.
    files_ = (lines + perFile - 1) / perFile;
    id_.clear();
    if (files_ > 1) {
        std::random_device rd;
        std::uniform_int_distribution<int> digit(0, 9);
        for (int i = 0; i < 32; ++i)
            id_ += char('0' + digit(rd));
    }
    if (OnProgressMessage) {
        int16_t p = 0;
        OnProgressMessage(p);
    }
    AppendBackslash(OutputPath);
    if (!DirExists(OutputPath))
        return EncodeBadTarget;
    if (int r = OpenFirstOutput())
        return r;
    const int state = mime ? 1 : EncodeType == TEncodeType::UuEncode ? 2 : 3;
    if (OnStatusMessage)
        OnStatusMessage(state, std::string(LeafOf(outName_)));
    if (mime)
        WriteHeader(true);
    else
        buffer_ += "begin 644 " + HeaderSafeName(fileName_) + "\r\n";

    // The input is read in large pieces and encoded a line's bytes at a time.
    std::vector<unsigned char> chunk(block * 2048);
    size_t chunkPos = 0, chunkLen = 0;
    for (;;) {
        if (chunkPos == chunkLen) {
            const int64_t got = ReadFileBlockLong(in_, chunk.data(), int64_t(chunk.size()));
            if (got < 0)
                return 3;
            chunkPos = 0;
            chunkLen = size_t(got);
        }
        // Becomes 0 when the read above returned nothing; that pass writes the closing line and
        // ends the loop.
        const int64_t n = int64_t(std::min(block, chunkLen - chunkPos));
        const unsigned char *data = chunk.data() + chunkPos;
        chunkPos += size_t(n);
        read_ += n;
        if (size_ > 0) {
            // Capped at 100 in case the file has grown since its length was taken.
            const int p = int(std::min<int64_t>(100, read_ * 100 / size_));
            if (p != lastPercent_ && OnProgressMessage) {
                lastPercent_ = p;
                int16_t v = int16_t(p);
                OnProgressMessage(v);
                // The handler aborts by making the value negative, so an abort is noticed only
                // when the percentage changes.
                if (v < 0)
                    aborted_ = true;
            }
        }
        if (mime) {
            AppendBase64Line(buffer_, data, size_t(n));
        } else {
            sum_ = SumR(sum_, data, size_t(n));
            AppendUuLine(buffer_, EncodeType, data, size_t(n));
        }
        ++lines_;
        // Tested before the line limit, so the closing line never opens another part.
        if (n == 0 || aborted_)
            break;
        // 450 bytes of UUE at 10 lines per file fill the first output with data; the second holds
        // the closing line and the trailer, matching files_ = 2.
        if (lines_ >= perFile) {
            if (int r = OpenNextOutput())
                return r;
        } else if (buffer_.size() >= kFlushAt && !Flush()) {
            return EncodeWriteError;
        }
    }
    if (aborted_)
        return EncodeAborted;
    if (!mime)
        buffer_ +=
            "end\r\nsum -r/size " + std::to_string(sum_) + "/" + std::to_string(size_) + "\r\n";
    return CommitOutput();
}

// Splitting and joining files (see splitfile.h).
#include "fileops/splitfile.h"

#include "fileops/opshelpers.h"
#include "platform/core/drives.h"
#include "shared/crcutil.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t kBlock = 32768;

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The position of the last "." of the file name part of `path`, or npos.
size_t LastDotOfName(const std::string &path) {
    // Index where the file name begins. A dot before it belongs to a folder, as in "C:\a.b\name",
    // and gives npos.
    const size_t start = path.size() - LeafOf(path).size();
    const size_t dot = path.rfind('.');
    return dot == std::string::npos || dot < start ? std::string::npos : dot;
}

std::string FolderOf(const std::string &path) {
    std::string dir(DirPartOf(path));
    AppendBackslash(dir);
    return dir;
}

bool Exists(const std::string &path) {
    return LStatProgram(path).exists;
}

int64_t ToPercent(int64_t done, int64_t size) {
    // An empty file counts as finished, which also avoids a division by zero.
    if (size <= 0)
        return 100;
    return std::min<int64_t>(100, done * 100 / size);
}

// Reports a percent through the handler; true when the handler cancelled.
bool Report(const ProgressEvent &handler, int64_t percent) {
    if (!handler)
        return false;
    // The handler gets the percent by reference and cancels by making it negative.
    int16_t p = int16_t(percent);
    handler(p);
    return p < 0;
}

} // namespace

// ---- Names ----

bool IncrementNameChars(std::string &name, size_t pos) {
    // Counts up the character at `pos` and carries to the left. The work is done on a copy, so
    // `name` is unchanged whenever the result is false.
    if (pos >= name.size())
        return false;
    std::string s = name;
    if (!IsAlnum(s[pos])) {
        // A character outside the counting ranges moves on by one, unless
        // that makes a separator or leaves the printable characters.
        const unsigned char next = static_cast<unsigned char>(s[pos]) + 1;
        if (next < 0x21 || next >= 0x7F || next == '/' || next == '\\' || next == ':' ||
            IsAlnum(char(next)))
            return false;
        s[pos] = char(next);
        name = s;
        return true;
    }
    // Each character wraps within its own range and passes the carry on: "a9" at position 1
    // becomes "b0". The `i-- > 0` form lets the unsigned index reach 0 without wrapping below it.
    for (size_t i = pos + 1; i-- > 0;) {
        char &c = s[i];
        if (!IsAlnum(c))
            return false; // the carry left the field
        if (c == '9')
            c = '0';
        else if (c == 'Z')
            c = 'A';
        else if (c == 'z')
            c = 'a';
        else {
            ++c;
            name = s;
            return true;
        }
    }
    // Every character wrapped, as in "99"; the name is not made longer here.
    return false;
}

// The number takes the place of the extension: "data.bin" with part 7 gives "data.007", and a name
// without a dot gets the number appended. Expects a bare file name, since a dot in a folder would
// be taken for the extension.
std::string SplitPartName(const std::string &fileName, int part) {
    char num[8];
    std::snprintf(num, sizeof num, "%03d", part);
    const size_t dot = fileName.rfind('.');
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + "." + num;
}

std::string SplitCrcName(const std::string &fileName) {
    const size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    // The extension follows the case of the stem: "DATA.BIN" gives "DATA.CRC", while a single
    // small letter, as in "Data.bin", gives "Data.crc".
    const bool lower =
        std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return stem + (lower ? ".crc" : ".CRC");
}

// Reduces a name read from a checksum file to its last component, so that "..\dir\a.bin" becomes
// "a.bin" and the output stays in the chosen folder. An empty result means there is no usable
// name.
std::string PlainNameFromOutside(const std::string &name) {
    const size_t cut = name.find_last_of("/\\");
    std::string leaf = cut == std::string::npos ? name : name.substr(cut + 1);
    if (leaf.empty() || leaf == "." || leaf == ".." || HasDrivePrefix(leaf))
        return {};
    // Read as unsigned so that the bytes of UTF-8 characters, 0x80 and above, pass the test for
    // control characters.
    for (unsigned char c : leaf)
        if (c < 0x20 || c == 0x7F)
            return {};
    return leaf;
}

// Returns 0 for text that is no valid size. "1.5k" with '.' as the separator gives whole 1,
// fraction 0.5, times 1024 = 1536.
int64_t ParsePartSize(const std::string &text, char decimal) {
    std::string t;
    for (char c : text)
        t += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    TrimTrailingBlanks(t);
    double multiplier = 1;
    if (!t.empty() && (t.back() == 'K' || t.back() == 'M')) {
        multiplier = t.back() == 'K' ? 1024.0 : 1048576.0;
        t.pop_back();
        // Trimmed a second time so that a blank may stand between number and unit, as in "10 M".
        TrimTrailingBlanks(t);
    }
    if (t.empty())
        return 0;
    double whole = 0, frac = 0, scale = 1;
    bool seenSep = false;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            if (seenSep) {
                scale /= 10;
                frac += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if (c == decimal && !seenSep) {
            seenSep = true;
        } else {
            return 0;
        }
    }
    const double v = (whole + frac) * multiplier;
    // The upper bound keeps the value within what int64_t can hold, as converting a larger double
    // would be undefined.
    if (v < 1 || v > 4.0e18)
        return 0;
    return int64_t(v);
}

// ---- Splitting ----

void TSplitFile::Progress(int64_t done) {
    // Called after each block but reports just when the whole percent changes. A cancel sets a
    // flag that the copy loops test, so the current block is always completed.
    const int p = int(ToPercent(done, inputSize_));
    if (p == lastPercent_)
        return;
    lastPercent_ = p;
    if (Report(OnProgressMessage, p))
        aborted_ = true;
}

// Run may return from anywhere with files still open; Finish closes them on each path.
int TSplitFile::Split() {
    const int result = Run();
    Finish();
    return result;
}

void TSplitFile::Finish() {
    if (out_ >= 0)
        CloseFileHandle(out_); // a part not committed is dropped
    out_ = -1;
    if (in_ >= 0)
        CloseFileHandle(in_);
    in_ = -1;
    Report(OnProgressMessage, 0);
    if (OnStatusMessage)
        OnStatusMessage(0, {}, {});
}

int TSplitFile::Run() {
    aborted_ = false;
    lastPercent_ = -1;
    done_ = 0;
    // The register starts with all bits set and is inverted when written out, as usual for CRC-32.
    // It runs on through all parts, so it covers the whole input and not a single part.
    crc_ = 0xFFFFFFFF;
    if (InputName.empty())
        return SplitCannotOpen;
    // Tested before AppendBackslash, while an empty path can still be told apart.
    if (OutputPath.empty())
        return SplitCannotCreate;
    in_ = OpenFileHandle(InputName, 0);
    if (in_ < 0)
        return SplitCannotOpen;
    inputSize_ = GetFileLength64(in_);
    Report(OnProgressMessage, 0);
    AppendBackslash(OutputPath);
    if (!DirExists(OutputPath))
        return SplitBadTarget;
    if (BytesPerFile < 10)
        BytesPerFile = 10;
    if (GetPathDriveType(OutputPath) == DRIVE_REMOVABLE) {
        // The first part takes what the disk in the drive holds.
        int64_t free = GetDiskFreeBlocks(OutputPath);
        const std::string first = OutputPath + SplitPartName(std::string(LeafOf(InputName)), 1);
        FsStat st = LStatProgram(first);
        // An existing first part will be replaced, so its clusters count as free room. Blocks are
        // 512 bytes: a size of 5000 on 4096-byte clusters gives back 8192 / 512 = 16 blocks.
        if (st.exists) {
            const int64_t cluster = std::max<int64_t>(512, GetClusterSize(OutputPath));
            free += (int64_t(st.size) + cluster - 1) / cluster * cluster / 512;
        }
        const int64_t need = (std::min(BytesPerFile, inputSize_) + 511) / 512;
        // The smaller size then holds for the later parts too, so it must be settled before the
        // parts are counted. With no room at all nothing changes here, and OpenNextPart asks for
        // another place.
        if (free > 0 && free < need)
            BytesPerFile = free * 512;
    }
    // Rounds up: 2500 bytes in parts of 1000 give 2 + 1 = 3. An empty input gives no parts, just
    // the checksum file. The limit of 999 matches the three digits of the part names.
    const int64_t parts = inputSize_ / BytesPerFile + (inputSize_ % BytesPerFile != 0 ? 1 : 0);
    if (parts > 999)
        return SplitTooManyParts;

    part_ = 1;
    int64_t remaining = inputSize_;
    while (remaining > 0 && !aborted_) {
        int64_t length = std::min(BytesPerFile, remaining);
        // May reduce `length` to the room found, so what is subtracted from `remaining` below is
        // the part's real size.
        if (int r = OpenNextPart(length, part_ == 1))
            return r;
        // Where the part starts, so that a part the disk had no room for
        // can be written again elsewhere.
        const int64_t start = done_;
        const uint32_t crcAtStart = crc_;
        int r = CopyPart(length);
        if (r == 0 && !aborted_)
            r = CommitPart();
        // Tested before the error codes, so a cancel wins over them. The open part is not
        // committed, and Finish drops it.
        if (aborted_)
            break;
        if (r == SplitWriteError && writeErr_ == FS_DISK_FULL) {
            DropPart();
            // The part is done over from its first byte. The input position, the byte count and
            // the checksum must go back together, or the repeated bytes would be counted and
            // summed twice. `remaining` and `part_` have not moved yet, so the retry uses the same
            // number.
            if (SeekFile64(in_, start, 0) != start)
                return SplitReadError;
            done_ = start;
            crc_ = crcAtStart;
            if (int asked = AskForRoom())
                return asked;
            continue;
        }
        if (r != 0)
            return r;
        remaining -= length;
        ++part_;
    }
    if (aborted_)
        return SplitAborted;

    // The checksum file completes the set: a disk without room for it is
    // asked about like one without room for a part.
    part_ = -1;
    char crcText[16];
    std::snprintf(crcText, sizeof crcText, "%08X", ~crc_);
    // These keys and line ends are what ReadCrcFile looks for when joining.
    const std::string text = "filename=" + std::string(LeafOf(InputName)) +
                             "\r\nsize=" + std::to_string(inputSize_) + "\r\ncrc32=" + crcText +
                             "\r\n";
    for (;;) {
        // One block is asked for, enough for this short text. It is set afresh on each try because
        // OpenNextPart can change it.
        int64_t length = 512;
        if (int r = OpenNextPart(length, false))
            return r;
        int r = WriteFileBlockLong(out_, text.data(), int64_t(text.size()), &writeErr_) ==
                        int64_t(text.size())
                    ? CommitPart()
                    : SplitWriteError;
        if (r == SplitWriteError && writeErr_ == FS_DISK_FULL) {
            DropPart();
            if (int asked = AskForRoom())
                return asked;
            continue;
        }
        return r;
    }
}

// Does nothing when no part is open, so it may follow a CommitPart that has already dropped the
// part.
void TSplitFile::DropPart() {
    if (out_ >= 0)
        CloseFileHandle(out_); // not committed: the part's name never appears
    out_ = -1;
}

// Returns 0 when the caller should try again, otherwise the code to end with. Only the folder of
// the answer is kept in OutputPath; the part's name is built anew by OpenNextPart.
int TSplitFile::AskForRoom() {
    if (!AskToOverwrite)
        return SplitWriteError;
    std::string answer = partName_;
    if (!AskToOverwrite(answer, 1))
        return SplitAborted;
    // An answer that is a folder gets the part's name added, so that FolderOf below yields that
    // folder and not its parent: "D:\parts" becomes "D:\parts\data.002" and then "D:\parts\".
    if (DirExists(answer)) {
        AppendBackslash(answer);
        answer += std::string(LeafOf(partName_));
    }
    OutputPath = FolderOf(answer);
    return 0;
}

int TSplitFile::CopyPart(int64_t length) {
    // Reserving the whole length finds a full disk before any byte is copied. Other failures are
    // passed over here, since the writes report their own errors.
    if (FsPreallocate(out_, length) == FS_DISK_FULL) {
        writeErr_ = FS_DISK_FULL;
        return SplitWriteError;
    }
    std::vector<char> buffer(kBlock);
    int64_t left = length;
    while (left > 0 && !aborted_) {
        const int64_t want = std::min<int64_t>(kBlock, left);
        // The length comes from the size measured at the start, so fewer bytes mean that the input
        // has changed or cannot be read.
        if (ReadFileBlockLong(in_, buffer.data(), want) != want)
            return SplitReadError;
        if (WriteFileBlockLong(out_, buffer.data(), want, &writeErr_) != want)
            return SplitWriteError;
        crc_ = UpdateCrc32(buffer.data(), size_t(want), crc_);
        left -= want;
        done_ += want;
        Progress(done_);
    }
    return 0;
}

int TSplitFile::CommitPart() {
    // Cut whatever the reservation left beyond the written bytes.
    TruncateFileHere(out_);
    // The error goes into writeErr_ because a disk can turn out full as late as this; Run then
    // asks for room just as after a failed write.
    writeErr_ = CommitStagedFile(out_, false);
    if (writeErr_ != 0) {
        DropPart();
        return SplitWriteError;
    }
    // After a successful commit the handle is forgotten without a close, so that Finish leaves it
    // alone.
    out_ = -1;
    return 0;
}

// Opens the staged file for part_, where -1 stands for the checksum file. `length` is both input
// and output: it comes back smaller when the folder has less room. Answers along the way can
// change partName_ and OutputPath, and later parts follow to the new folder.
int TSplitFile::OpenNextPart(int64_t &length, bool first) {
    const std::string leaf(LeafOf(InputName));
    partName_ = OutputPath + (part_ < 0 ? SplitCrcName(leaf) : SplitPartName(leaf, part_));
    const bool removable = GetPathDriveType(OutputPath) == DRIVE_REMOVABLE;
    if (removable && !first && AskToOverwrite) {
        // The next disk, or another place, when this one is full.
        while (GetDiskFreeBlocks(OutputPath) < (length + 511) / 512) {
            std::string answer = partName_;
            if (!AskToOverwrite(answer, 1))
                return SplitAborted;
            // An unchanged answer means the same place with perhaps another disk in it, so the
            // free room is measured again.
            if (answer == partName_)
                continue;
            if (DirExists(answer)) {
                AppendBackslash(answer);
                answer += std::string(LeafOf(partName_));
            }
            partName_ = answer;
            OutputPath = FolderOf(answer);
            // Some room is enough in a newly named place, as the length is fitted to it further
            // down.
            if (GetDiskFreeBlocks(OutputPath) > 0)
                break;
        }
    }
    for (;;) {
        if (Exists(partName_)) {
            // Must come before the replacement begins, or the split would overwrite the file it is
            // reading.
            if (IsSameFile(partName_, InputName))
                return SplitOutputIsInput;
            if (!AskToOverwrite)
                return SplitWriteError;
            std::string answer = partName_;
            if (!AskToOverwrite(answer, 0))
                return SplitAborted;
            out_ = ReplaceFileBegin(partName_, false);
        } else {
            ForceFileDirs(partName_, true);
            out_ = StageNewFile(partName_);
        }
        if (out_ >= 0)
            break;
        // The file could not be created. A new name goes back to the top of the loop, so it passes
        // the same tests for existence and for being the input.
        if (!AskToOverwrite)
            return SplitWriteError;
        std::string answer = partName_;
        if (!AskToOverwrite(answer, 1))
            return SplitAborted;
        if (DirExists(answer)) {
            AppendBackslash(answer);
            answer += std::string(LeafOf(partName_));
        }
        partName_ = answer;
        OutputPath = FolderOf(answer);
    }
    // The part holds what its folder has room for. A folder without any
    // room is asked about (another name or folder), on any disk: stopping
    // there would leave a set of parts without its checksum file.
    const int64_t free = GetDiskFreeBlocks(FolderOf(partName_));
    if (free < (length + 511) / 512) {
        if (free <= 0) {
            DropPart();
            if (int asked = AskForRoom())
                return asked;
            // Starts over with the folder just chosen. `length` has not been reduced at this
            // point.
            return OpenNextPart(length, first);
        }
        // With 10 blocks free, a part of 8000 bytes, which needs 16, is cut to 5120. The rest
        // stays in Run's `remaining` and goes to further parts.
        length = free * 512;
    }
    if (OnStatusMessage)
        OnStatusMessage(1, InputName, partName_);
    return 0;
}

// ---- Joining ----

int TCombineFile::Combine() {
    // Finish takes the result by reference because giving the output its name can still fail and
    // turn success into a write error.
    int result = Run();
    Finish(result);
    return result;
}

void TCombineFile::Finish(int &result) {
    if (in_ >= 0)
        CloseFileHandle(in_);
    in_ = -1;
    if (out_ >= 0) {
        // A complete join gets its name, warnings or not; a cancelled or
        // failed one leaves nothing under it.
        const bool keep = result == SplitDone || result == SplitNoCrc ||
                          result == CombineCrcMismatch || result == CombineSizeMismatch;
        if (keep) {
            if (CommitStagedFile(out_, false) != FS_OK)
                result = SplitWriteError;
        } else {
            CloseFileHandle(out_);
        }
        out_ = -1;
        // Applies when the checksum file was found only with a later part, after the output had
        // been created under a makeshift name. The rename has to wait for the commit. If it fails,
        // the file keeps its first name and the join still counts as done.
        if (result == SplitDone && !storedAtCreate_ && !storedName_.empty() &&
            storedName_ != finalName_) {
            const std::string to = FolderOf(outName_) + storedName_;
            if (RenamePath(outName_, to) == FS_OK) {

                outName_ = to;
                finalName_ = storedName_;
            }
        }
    }
    Report(OnProgressMessage, 0);
    if (OnStatusMessage)
        OnStatusMessage(0, {}, {});
}

void TCombineFile::ReadCrcFile() {
    // Beside the current part: the split's own spelling first, then the other.
    const std::string leaf(LeafOf(InputName));
    const std::string dir = FolderOf(InputName);
    std::string name = SplitCrcName(leaf);
    std::string other = name;
    const size_t dot = other.rfind('.');
    // Both spellings are tried because file names can be case-sensitive. SplitCrcName always adds
    // an extension of three letters, so the replacement fits.
    other.replace(dot + 1, 3, other.compare(dot + 1, 3, "crc") == 0 ? "CRC" : "crc");
    std::string data;
    FileHandle h = OpenFileHandle(dir + name, 0);
    if (h < 0)
        h = OpenFileHandle(dir + other, 0);
    if (h < 0)
        return;
    data.resize(32767);
    const int64_t n = ReadFileBlockLong(h, data.data(), int64_t(data.size()));
    CloseFileHandle(h);
    data.resize(n > 0 ? size_t(n) : 0);
    // Takes the text after the first occurrence of the key up to the end of its line: "size=2500"
    // followed by a line end gives "2500". The order of the lines does not matter.
    auto value = [&](const char *key, std::string &out) {
        const size_t at = data.find(key);
        if (at == std::string::npos)
            return false;
        const size_t start = at + std::string(key).size();
        const size_t end = data.find_first_of("\r\n", start);
        out = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        return true;
    };
    std::string v;
    if (value("filename=", v)) {
        storedName_ = PlainNameFromOutside(v);
        if (!storedName_.empty() && finalName_.empty())
            finalName_ = storedName_;
    }
    if (value("size=", v)) {
        char *end = nullptr;
        const long long size = std::strtoll(v.c_str(), &end, 10);
        // The whole text must be a number; "12x" is ignored and the size stays as it was.
        if (!v.empty() && end != nullptr && *end == '\0' && size >= 0)
            expectedSize_ = size;
    }
    if (value("crc32=", v)) {
        char *end = nullptr;
        const unsigned long long crc = std::strtoull(v.c_str(), &end, 16);
        // -1 means there is no checksum to compare. The wider type keeps it apart from all 32-bit
        // values, 0xFFFFFFFF included.
        expectedCrc_ = !v.empty() && end != nullptr && *end == '\0' && crc <= 0xFFFFFFFFull
                           ? int64_t(crc)
                           : -1;
    }
}

// Compares the files themselves and not their names, so two spellings of one file are recognised.
bool TCombineFile::OutputIsInput(const std::string &part) const {
    return Exists(outName_) && IsSameFile(part, outName_);
}

int TCombineFile::CreateOutput() {
    std::string name;
    bool overwrite = false;
    // With a stored name the user settles any clash: returning the same name means overwrite,
    // while a different one is tested in turn and also moves OutputPath.
    if (!storedName_.empty()) {
        name = OutputPath + storedName_;
        while (Exists(name)) {
            if (!AskForName)
                return SplitCannotCreate;
            std::string answer = name;
            if (!AskForName(answer, true))
                return SplitCannotCreate;
            if (answer == name) {
                overwrite = true;
                break;
            }
            name = answer;
            OutputPath = FolderOf(answer);
        }
    } else {
        std::string leaf(LeafOf(InputName));
        const size_t dot = leaf.rfind('.');
        if (dot != std::string::npos)
            leaf.erase(dot);
        name = OutputPath + leaf + ".out";
        // Tries ".out", then ".o00" to ".o99", and gives up when all of them exist.
        for (int n = 0; Exists(name); ++n) {
            if (n > 99)
                return SplitCannotCreate;
            char ext[8];
            std::snprintf(ext, sizeof ext, ".o%02d", n);
            name = OutputPath + leaf + ext;
        }
    }
    outName_ = name;
    if (overwrite) {
        // Checked before the replacement begins, while the first part is still untouched.
        if (OutputIsInput(InputName))
            return SplitOutputIsInput;
        out_ = ReplaceFileBegin(name, false);
    } else {
        out_ = StageNewFile(name);
    }
    if (out_ < 0)
        return SplitCannotCreate;
    finalName_ = std::string(LeafOf(name));
    // Tells Finish that the name is settled. Without it, a different name chosen by the user would
    // be changed back to the stored one.
    storedAtCreate_ = !storedName_.empty();
    return 0;
}

int TCombineFile::CopyPart() {
    const int64_t size = GetFileLength64(in_);
    int64_t done = 0;
    // Percentages here are per part, so each part starts reporting anew.
    lastPercent_ = -1;
    std::vector<char> buffer(kBlock);
    while (done < size && !aborted_) {
        const int64_t want = std::min<int64_t>(kBlock, size - done);
        const int64_t got = ReadFileBlockLong(in_, buffer.data(), want);
        // A part that ends before its measured size is accepted as it is; the comparison of total
        // sizes in Run shows whether bytes are missing.
        if (got == 0)
            break;
        if (got < 0 || got != want)
            return SplitReadError;
        if (WriteFileBlockLong(out_, buffer.data(), got) != got)
            return SplitWriteError;
        // The sum and the total run on over all parts, matching the single checksum that the split
        // wrote for the whole file.
        crc_ = UpdateCrc32(buffer.data(), size_t(got), crc_);
        total_ += got;
        done += got;
        const int p = int(ToPercent(done, size));
        if (p != lastPercent_) {
            lastPercent_ = p;
            if (Report(OnProgressMessage, p))
                aborted_ = true;
        }
    }
    return 0;
}

// Guesses the next name in up to three ways and takes the first that exists and opens. "data.009"
// leads to "data.010", then "datb.009", then "data1.009". InputName moves on only with success, so
// after a failure the caller can ask for a folder and try the same guesses there.
bool TCombineFile::OpenNextPartFile() {
    std::string start = InputName;
    TrimTrailingBlanks(start);
    const size_t leafStart = start.size() - LeafOf(start).size();
    const size_t dot = LastDotOfName(start);
    std::vector<std::string> tries;
    // 1: the last character of the whole name.
    std::string s = start;
    if (start.size() > leafStart && IncrementNameChars(s, s.size() - 1))
        tries.push_back(s);
    // 2: the characters before the last ".".
    s = start;
    if (dot != std::string::npos && dot > leafStart && IncrementNameChars(s, dot - 1))
        tries.push_back(s);
    // 3: a decimal counter before the last "." (or at the end).
    s = start;
    size_t end = dot == std::string::npos ? s.size() : dot;
    size_t i = end;
    // Finds the digits directly before `end`. When there are none, a "1" is put in, so "part.bin"
    // is followed by "part1.bin".
    while (i > leafStart && s[i - 1] >= '0' && s[i - 1] <= '9')
        --i;
    if (i == end) {
        s.insert(end, "1");
    } else {
        size_t k = end;
        while (k > i) {
            --k;
            if (s[k] != '9') {
                ++s[k];
                break;
            }
            // A 9 becomes 0 and the carry moves left: "part19.bin" gives "part20.bin". When the
            // first digit overflows too, the number grows: "part9.bin" gives "part10.bin".
            s[k] = '0';
            if (k == i)
                s.insert(i, "1");
        }
    }
    tries.push_back(s);
    for (const std::string &name : tries) {
        if (!Exists(name))
            continue;
        const FileHandle h = OpenFileHandle(name, 0);
        if (h < 0)
            continue;
        in_ = h;
        InputName = name;
        return true;
    }
    return false;
}

int TCombineFile::Run() {
    aborted_ = false;
    total_ = 0;
    crc_ = 0xFFFFFFFF;
    expectedSize_ = UnknownSize;
    expectedCrc_ = -1;
    storedName_.clear();
    finalName_.clear();
    outName_.clear();
    partCounter_ = 0;
    if (InputName.empty())
        return SplitCannotOpen;
    if (OutputPath.empty())
        return SplitCannotCreate;
    AppendBackslash(OutputPath);
    if (!DirExists(OutputPath))
        return SplitBadTarget;
    // Starting from the checksum file means starting with part 001. The three letters are cut and
    // the dot stays.
    if (HasExtension(LeafOf(InputName), "crc")) {
        InputName.erase(InputName.size() - 3);
        InputName += "001";
    }
    // Read before CreateOutput, which needs the stored name for the output.
    ReadCrcFile();
    if (int r = CreateOutput())
        return r;
    if (OutputIsInput(InputName))
        return SplitOutputIsInput;
    in_ = OpenFileHandle(InputName, 0);
    if (in_ < 0)
        return SplitCannotCreate;
    const bool removable = GetPathDriveType(InputName) == DRIVE_REMOVABLE;
    for (;;) {
        // Looked for again with each part while the size is unknown, since the next folder or disk
        // may hold the checksum file.
        if (expectedSize_ == UnknownSize)
            ReadCrcFile();
        Report(OnProgressMessage, 0);
        if (OnStatusMessage)
            OnStatusMessage(1, InputName, outName_);
        if (int r = CopyPart())
            return r;
        CloseFileHandle(in_);
        in_ = -1;
        if (aborted_)
            break;
        bool found = false;
        // With a known size the search stops once all bytes are there, so a further file that
        // happens to fit the numbering is not added.
        while (total_ < expectedSize_) {
            if (OpenNextPartFile()) {
                found = true;
                break;
            }
            // When the size is unknown, a missing next file normally means the end. The user is
            // still asked after the first part, or when the parts come from removable disks.
            const bool ask =
                AskForName && (partCounter_ == 0 || expectedSize_ != UnknownSize || removable);
            if (!ask)
                break;
            std::string folder(DirPartOf(InputName));
            const std::string asked = folder;
            if (!AskForName(folder, false))
                break;
            // Keeps the current part's name and changes its folder, so the next guess looks for
            // its successor there. An unchanged folder is simply searched again, which suits a
            // swapped disk.
            if (folder != asked) {
                AppendBackslash(folder);
                InputName = folder + std::string(LeafOf(InputName));
                partCounter_ = std::max(0, partCounter_ - 1);
            }
        }
        if (!found)
            break;
        // Repeated for each part, because a later one can be the very file chosen to be
        // overwritten.
        if (OutputIsInput(InputName))
            return SplitOutputIsInput;
        ++partCounter_;
    }
    if (aborted_)
        return SplitAborted;
    // Without a size nothing can be verified; Finish keeps the output, and the caller learns that
    // no check took place.
    if (expectedSize_ == UnknownSize)
        return SplitNoCrc;
    // A short join fails its CRC as well; the size names the real fault.
    if (total_ != expectedSize_)
        return CombineSizeMismatch;
    // The running sum is inverted as in the split. Both sides are cut to 32 bits so that the wider
    // stored type does not affect the comparison.
    if (expectedCrc_ != -1 && uint32_t(expectedCrc_) != uint32_t(~crc_))
        return CombineCrcMismatch;
    return SplitDone;
}

// The ZIP writer's entry output: a new entry from its source file (stored or
// deflated through the deflate library, optionally with traditional
// encryption) and an old entry copied with its compressed data.
#include "archive/zip/zipcrypt.h"
#include "archive/zip/zippackjob.h"
#include "archive/zip/zipvolumes.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "shared/progresscmd.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <cstring>
#include <sys/random.h>
#include <vector>

namespace {

// The size of both the input and the output buffer in CompressFile; its fill counts are measured
// against it.
constexpr int64_t kBuffer = 8192;

// A local header: the central record's bytes 6..31 with the local extra
// length, the name and the local extra field, whole on one disk.
int WriteLocalHeader(FileHandle &h, const ZipFileItem &item, const std::string &extra,
                     bool *moved = nullptr) {
    // 4 signature bytes and 26 copied ones make the fixed 30. The copy brings the central extra
    // length along, which may differ from the local one and is overwritten at 28. The name length
    // at 26 is kept, so it must already fit `item.name`.
    std::vector<uint8_t> head(30);
    std::memcpy(head.data(), "PK\3\4", 4);
    std::memcpy(head.data() + 4, item.central + ZC_NEEDED, 26);
    head[28] = uint8_t(extra.size());
    head[29] = uint8_t(extra.size() >> 8);
    head.insert(head.end(), item.name.begin(), item.name.end());
    head.insert(head.end(), extra.begin(), extra.end());
    return ZipWritePiece(h, head.data(), int64_t(head.size()), moved);
}

// The CRC-32 of the whole file; the file is rewound.
bool FileCrc32(FileHandle h, uint32_t &crc) {
    std::vector<uint8_t> buf(32768);
    uint32_t c = 0xFFFFFFFFu;
    int64_t n = 0;
    // The CRC runs without its complements across the blocks and is inverted once at the end. A
    // read error ends the loop as well; n tells it from the end of the file.
    while ((n = ReadFileBlockLong(h, buf.data(), int64_t(buf.size()))) > 0)
        c = UpdateCrc32(buf.data(), size_t(n), c);
    crc = ~c;
    return n == 0 && SeekFile64(h, 0, 0) == 0;
}

// The 12-byte encryption header; `keys` stand ready for the data afterwards.
bool EncryptionHeader(uint32_t crc, ZipKeys &keys, uint8_t header[12]) {
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the rest is requested until ten are
    // there.
    while (got < 10) {
        const ssize_t n = ::getrandom(header + got, 10 - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    // The last two bytes are the high half of the CRC, by which an unpacker can recognise a wrong
    // password. CRC 0x12345678 puts 0x34 and 0x12 here.
    header[10] = uint8_t(crc >> 16);
    header[11] = uint8_t(crc >> 24);
    // Encrypting the header advances the keys by 12 bytes. The data must follow with these same
    // keys, since a reader decrypts both as one stream. The job must have a password at this
    // point.
    keys = ZipKeys(*PackJob().password);
    keys.Encrypt(header, 12);
    return true;
}

int Percent(double part, double whole) {
    // An empty whole gives 0 rather than a division by zero. The cap matters when a file grows
    // while it is read.
    return whole <= 0 ? 0 : int(std::min(100.0, part * 100 / whole));
}

// Compresses (or stores, at level 0) the source into the target; `read`
// gets the bytes read from the source.
int CompressFile(FileHandle source, FileHandle target, uint32_t &crc, int level, ZipKeys *keys,
                 int64_t &read) {
    ZipPackJob &job = PackJob();
    const DeflateCalls *lib = job.deflate;
    // Storing needs the library too, because the CRC is calculated through it.
    if (lib == nullptr)
        return ZW_NO_LIBRARY;
    const int64_t length = GetFileLength64(source);
    read = 0;
    std::vector<uint8_t> in(kBuffer), out(kBuffer), record(kDeflateRecordBytes, 0);
    if (level == 0) {
        crc = 0;
        lib->updateCrc(nullptr, 0, &crc);
    } else if (lib->start(record.data(), int16_t(level), &crc) != 0) {
        return ZW_COMPRESS;
    }
    // `in` holds unread bytes from inPos to inFill, `out` finished ones from 0 to outFill. At the
    // top of each round `out` has room, because a full buffer was written and reset at the end of
    // the round before.
    int64_t inFill = 0, inPos = 0, outFill = 0;
    bool complete = false;
    int result = ZW_OK;
    while (result == ZW_OK && !complete) {
        if (job.owner != 0) {
            if (length != 0)
                SetProgressPercent(job.owner, int16_t(Percent(double(read), double(length))),
                                   false);
            if (job.total != 0)
                SetProgressSecondPercent(job.owner,
                                         Percent(double(job.done + read), double(job.total)));
        }
        if (ZipPackCancelled()) {
            result = ZW_ABORTED;
            break;
        }
        // Fills up behind bytes the library has not consumed yet. At the end of the source this
        // reads 0 bytes and the round goes on with what is left.
        if (inFill < kBuffer) {
            const int64_t n = ReadFileBlockLong(source, in.data() + inFill, kBuffer - inFill);
            if (n < 0) {
                result = ZW_READ_SOURCE;
                break;
            }
            inFill += n;
            read += n;
        }
        // Storing ends with a round that finds nothing to copy. A source of 10000 bytes moves
        // 8192, then 1808, then 0; the last round writes out the 1808 still waiting.
        if (level == 0) {
            const int64_t n = std::min(inFill - inPos, kBuffer - outFill);
            std::memcpy(out.data() + outFill, in.data() + inPos, size_t(n));
            lib->updateCrc(in.data() + inPos, uint32_t(n), &crc);
            inPos += n;
            outFill += n;
            complete = n == 0;
        } else {
            uint32_t consumed = 0, produced = 0;
            // After the end of the source the library is called with 0 input bytes until it
            // reports DEFLATE_DONE, as it may still hold output.
            const int16_t r =
                lib->chunk(record.data(), in.data() + inPos, uint32_t(inFill - inPos), &consumed,
                           out.data() + outFill, uint32_t(kBuffer - outFill), &produced, &crc);
            if (r == DEFLATE_ERROR) {
                result = ZW_COMPRESS;
                break;
            }
            inPos += consumed;
            outFill += produced;
            complete = r == DEFLATE_DONE;
        }
        // Encryption happens on the buffer just before it is written, so each byte passes the keys
        // once, in stream order and after compression.
        if (outFill == kBuffer || (complete && outFill > 0)) {
            if (keys != nullptr)
                keys->Encrypt(out.data(), size_t(outFill));
            if (!ZipWriteBlock(target, out.data(), outFill)) {
                result = ZW_WRITE_NEW;
                break;
            }
            outFill = 0;
        }
        // Returning to the start waits until all input is consumed; earlier it would lose bytes.
        if (inPos == inFill)
            inFill = inPos = 0;
    }
    // Reached from each break in the loop too, so the library can finish its record and the job's
    // progress keeps what was read.
    lib->done(record.data());
    job.done += read;
    return result;
}

// Opens the source, asking Skip / Retry / Skip all / Abort while it fails.
int OpenSource(const ZipFileItem &item, FileHandle &h) {
    ZipPackJob &job = PackJob();
    for (;;) {
        h = OpenFileHandle(item.source, 0);
        if (h != INVALID_FILE_HANDLE)
            return ZW_OK;
        // 101 skips, 102 tries again, 103 skips this and all later failures, anything else aborts.
        // The preset 101 is what applies once "skip all" was chosen.
        int answer = 101;
        if (!job.skipAll) {
            DialogRequest req;
            req.kind = DialogKind::ButtonBox;
            req.owner = job.owner;
            req.caption = "ZIP";
            req.text = TextById(texts::kCannotOpenForReading) + "\r\r" + ShortenPath(item.source);
            // Borrows the last label of another button text and puts it in front of the last ';'
            // part. "x\ty;z" and "p;q" become "x\ty\tq;z".
            std::string list = TextById(texts::kSkipRetryAbort),
                        all = TextById(texts::kOverwriteChoices);
            const size_t semi = all.find_last_of(';'), last = list.find_last_of(';');
            const std::string skipAll = semi == std::string::npos ? all : all.substr(semi + 1);
            list = last == std::string::npos
                       ? list + "\t" + skipAll
                       : list.substr(0, last) + "\t" + skipAll + list.substr(last);
            req.buttons = SplitButtonList(list);
            answer = AskDialog(req);
        }
        if (answer == 102)
            continue;
        if (answer == 101 || answer == 103) {
            if (answer == 103)
                job.skipAll = true;
            // A skipped file counts as done, otherwise the overall progress would fall short of
            // the total.
            job.done += item.Dword(ZC_SIZE);
            return ZW_SKIPPED;
        }
        return ZW_ABORTED;
    }
}

// A spanned entry goes through a temporary file first, so that its header
// is complete before the data that may fill the disk.
int WriteSpannedData(FileHandle source, FileHandle &archive, int64_t &start, int level,
                     ZipFileItem &item, ZipKeys *keys, const uint8_t header[12]) {
    std::string tempName;
    if (MakeTempFileName(0, "CMD", 0, tempName) == 0)
        return ZW_NO_TEMP;
    FileHandle temp = OpenFileHandle(tempName, 2);
    if (temp == INVALID_FILE_HANDLE) {
        EraseFile(tempName, false);
        return ZW_NO_TEMP;
    }
    uint32_t crc = 0;
    int64_t read = 0;
    // The keys have already passed the encryption header, which is not in the temporary file. Its
    // 12 bytes are therefore added to the packed size below and written separately.
    int r = CompressFile(source, temp, crc, level, keys, read);
    const int64_t length = GetFileLength64(temp);
    if (r == ZW_OK && read >= 0x7FFFFFFF)
        r = ZW_FILE_TOO_LARGE;
    if (r == ZW_OK && SeekFile64(temp, 0, 0) != 0)
        r = ZW_READ_SOURCE;
    if (r == ZW_OK) {
        // CRC and sizes must be in place before the header goes out, since the disk with the
        // header may be gone when the data ends.
        item.SetDword(ZC_CRC, crc);
        item.SetDword(ZC_PACKED, uint32_t(length + (keys != nullptr ? 12 : 0)));
        item.SetDword(ZC_SIZE, uint32_t(read));
        item.SetWord(ZC_DISK, PackJob().disk);
        bool moved = false;
        r = WriteLocalHeader(archive, item, {}, &moved);
        // The header did not fit and now opens the next disk: the entry starts at 0 there, and
        // both its offset and its disk number have to say so.
        if (moved) {
            start = 0;
            item.SetWord(ZC_DISK, PackJob().disk);
        }
        if (r == ZW_OK && keys != nullptr)
            r = ZipWriteData(archive, header, 12);
        if (r == ZW_OK)
            r = CopyArchiveData(archive, temp, length);
    }
    CloseFileHandle(temp);
    EraseFile(tempName, false);
    return r;
}

int WriteNewEntry(FileHandle &archive, int64_t &start, int level, ZipFileItem &item) {
    ZipPackJob &job = PackJob();
    const bool directory = item.IsDirectory();
    // Level 0 and folders are stored. The method is set first because the flags further down
    // depend on it.
    if (level == 0 || directory)
        item.SetWord(ZC_METHOD, 0);
    if (!item.hasSource)
        return ZW_OPEN_SOURCE;
    FileHandle source = INVALID_FILE_HANDLE;
    if (!directory) {
        const int r = OpenSource(item, source);
        if (r != ZW_OK)
            return r;
    }
    // Closes the source on each return below; for a folder it holds no open file.
    OwnedFileHandle closer(source);
    ZipKeys keys;
    uint8_t header[12];
    const bool encrypted = job.password.has_value() && !directory;
    // Bits 1-2 tell how hard a deflated entry was packed, as Info-ZIP's zip
    // sets them: 1 "super fast", 2 "fast", 8 and 9 "maximum".
    uint16_t flags = item.Word(ZC_FLAGS) & ~7;
    if (item.Word(ZC_METHOD) == 8)
        flags |= level >= 8 ? 2 : level == 2 ? 4 : level == 1 ? 6 : 0;
    // The encryption header contains the CRC of the plain data, so an encrypted file is read
    // twice: here for the CRC, later for packing.
    if (encrypted) {
        uint32_t crc = 0;
        if (!FileCrc32(source, crc))
            return ZW_READ_SOURCE;
        if (!EncryptionHeader(crc, keys, header))
            return ZW_COMPRESS;
        flags |= 1;
    }
    item.SetWord(ZC_FLAGS, flags);
    // New entries carry no extra field. The length in the record must be 0 as well, because the
    // rewrite of the local header at the end copies it from there.
    item.SetWord(ZC_EXTRA_LEN, 0);
    item.extra.clear();
    if (directory) {
        item.SetDword(ZC_CRC, 0);
        item.SetDword(ZC_PACKED, 0);
        item.SetDword(ZC_SIZE, 0);
        bool moved = false;
        const int r = WriteLocalHeader(archive, item, {}, &moved);
        if (moved) {
            start = 0;
            item.SetWord(ZC_DISK, job.disk);
        }
        return r;
    }
    if (job.spanning)
        return WriteSpannedData(source, archive, start, level, item, encrypted ? &keys : nullptr,
                                header);
    // CRC and sizes are not known yet, so this header reserves the place and is overwritten once
    // the data is packed.
    if (WriteLocalHeader(archive, item, {}) != ZW_OK ||
        (encrypted && !ZipWriteBlock(archive, header, 12)))
        return ZW_WRITE_NEW;
    uint32_t crc = 0;
    int64_t read = 0;
    const int r = CompressFile(source, archive, crc, level, encrypted ? &keys : nullptr, read);
    if (r != ZW_OK)
        return r;
    if (read >= 0x7FFFFFFF)
        return ZW_FILE_TOO_LARGE; // the file grew past the limit while it was read
    const int64_t end = GetFilePos(archive);
    // What lies between header and end, the 12 encryption bytes included. With start 100, a name
    // of 5 bytes and end 335 the packed size is 335 - 100 - 30 - 5 = 200.
    const int64_t packed = end - start - 30 - int64_t(item.name.size());
    if (packed > kZipMax32)
        return ZW_ZIP_LIMITS;
    item.SetDword(ZC_CRC, crc);
    item.SetDword(ZC_PACKED, uint32_t(packed));
    item.SetDword(ZC_SIZE, uint32_t(read));
    // Writes the 26 bytes behind the signature again with the final values. The position then
    // returns to the end, where the next entry begins.
    if (SeekFile64(archive, start + 4, 0) != start + 4 ||
        !ZipWriteBlock(archive, item.central + ZC_NEEDED, 26) || SeekFile64(archive, 0, 2) != end)
        return ZW_WRITE_NEW;
    return ZW_OK;
}

int CopyOldEntry(FileHandle old, FileHandle &archive, ZipFileItem &item) {
    // The record still holds the offset in the old archive. WriteZipEntry replaces it after this
    // function has returned.
    const int64_t at = item.Dword(ZC_OFFSET);
    uint8_t local[30];
    if (SeekFile64(old, at, 0) != at)
        return ZW_BAD_OLD;
    if (!ZipReadBlock(old, local, 30))
        return ZW_READ_OLD;
    if (std::memcmp(local, "PK\3\4", 4) != 0)
        return ZW_BAD_OLD;
    // From the old local header come just the lengths and the extra field. The new header takes
    // its name from the item, so the two names may differ in length.
    const uint16_t nameLen = ZipWord(local + 26), extraLen = ZipWord(local + 28);
    std::string extra(extraLen, '\0');
    if (extraLen != 0 && (SeekFile64(old, at + 30 + nameLen, 0) != at + 30 + nameLen ||
                          !ZipReadBlock(old, extra.data(), extraLen)))
        return ZW_READ_OLD;
    const int64_t data = at + 30 + nameLen + extraLen;
    // Taken from the central record, because a local header with a descriptor may leave its sizes
    // at 0.
    const int64_t packed = item.Dword(ZC_PACKED);
    // A data descriptor is kept only with its signature; without one it is
    // dropped and flag bit 3 goes with it (the header holds CRC and sizes).
    uint8_t descriptor[16];
    bool keepDescriptor = false;
    // Looks at the 16 bytes behind the data: signature, CRC and two sizes. If they cannot be read,
    // the entry is treated as having no descriptor and the copy goes on.
    if ((ZipWord(local + 6) & 8) != 0 && SeekFile64(old, data + packed, 0) == data + packed &&
        ZipReadBlock(old, descriptor, 16))
        keepDescriptor = std::memcmp(descriptor, "PK\7\10", 4) == 0;
    uint16_t flags = item.Word(ZC_FLAGS) & ~8;
    if (keepDescriptor)
        flags |= 8;
    item.SetWord(ZC_FLAGS, flags);
    if (WriteLocalHeader(archive, item, extra) != ZW_OK)
        return ZW_WRITE_NEW;
    // The look at the descriptor moved the old archive's position, so it has to return to the
    // data.
    if (SeekFile64(old, data, 0) != data)
        return ZW_BAD_OLD;
    const int r = CopyArchiveData(archive, old, packed);
    if (r != ZW_OK)
        return r;
    if (keepDescriptor && !ZipWriteBlock(archive, descriptor, 16))
        return ZW_WRITE_NEW;
    return ZW_OK;
}

} // namespace

// Copies from wherever the source stands, so callers position it first. Exactly `count` bytes must
// be there; fewer give ZW_READ_OLD. The target is a reference that is passed on to the writer
// along with the data.
int CopyArchiveData(FileHandle &target, FileHandle source, int64_t count) {
    ZipPackJob &job = PackJob();
    std::vector<uint8_t> buf(32768);
    int64_t copied = 0;
    uint32_t lastReport = GetTickCount();
    while (copied < count) {
        const int64_t n = std::min<int64_t>(int64_t(buf.size()), count - copied);
        if (!ZipReadBlock(source, buf.data(), n))
            return ZW_READ_OLD;
        const int w = ZipWriteData(target, buf.data(), n);
        if (w != ZW_OK)
            return w;
        copied += n;
        if (ZipPackCancelled())
            return ZW_ABORTED;
        // At most one report in 100 ms; the unsigned difference stays right when the tick counter
        // wraps. In jobs that add files nothing is reported or counted here, since progress there
        // counts source bytes.
        if (job.owner != 0 && !job.addJob && GetTickCount() - lastReport >= 100) {
            lastReport = GetTickCount();
            SetProgressPercent(
                job.owner, int16_t(Percent(double(job.done + copied), double(job.total))), false);
        }
    }
    if (!job.addJob)
        job.done += count;
    return ZW_OK;
}

int WriteZipEntry(FileHandle oldArchive, FileHandle &newArchive, int level, ZipFileItem &item) {
    // Passed on by reference for new entries: when a spanned header moves to the next disk, the
    // start becomes 0.
    int64_t start = GetFilePos(newArchive);
    item.written = false;
    if (start < 0)
        return ZW_WRITE_NEW;
    // The offset must fit the 32-bit field of the central record.
    if (start > kZipMax32)
        return ZW_ZIP_LIMITS;
    item.SetWord(ZC_DISK, PackJob().disk);
    const int r = item.state == 1 ? WriteNewEntry(newArchive, start, level, item)
                                  : CopyOldEntry(oldArchive, newArchive, item);
    // Reported as success so that the job goes on; `written` remains false, which keeps the entry
    // out of the central directory.
    if (r == ZW_SKIPPED)
        return ZW_OK; // a skipped entry wrote nothing
    // Must follow the copy, which reads the old offset from this same field.
    item.SetDword(ZC_OFFSET, uint32_t(start));
    item.written = r == ZW_OK;
    return r;
}

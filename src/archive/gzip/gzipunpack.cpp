// Unpacking a GZIP file: each member inflated in turn into one output, each
// checked against its own trailer.
#include "archive/gzip/gzipreader.h"
#include "archive/unixtime.h"
#include "archive/unpackoutput.h"
#include "archive/zip/zipvolumes.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kBlock = 256 * 1024;
// The most of a member header that is read: a full extra field and a name
// and comment of ordinary length.
constexpr size_t kHeaderWindow = 65536 + 10 + 8192;

// Inflates the members of one file one after another. The handle, output and progress belong to
// Ungzip, which must keep them alive during Run. With a null `out_` the data is only checked.
class Gunzipper {
  public:
    Gunzipper(FileHandle h, int64_t length, UnpackOutput *out, UnpackProgress &progress)
        : h_(h), length_(length), out_(out), progress_(progress), in_(kBlock), outBuf_(kBlock) {}

    // Unpacks every member from `at` on; the first member's header in `first`.
    UnpackResult Run(int64_t at, GzipHeader &first);

  private:
    // `next` is set only with UNPACK_OK, and then points just behind the member's trailer.
    UnpackResult Member(int64_t at, GzipHeader &header, int64_t &next);

    FileHandle h_;
    int64_t length_;
    UnpackOutput *out_;
    UnpackProgress &progress_;
    std::vector<uint8_t> in_, outBuf_;
};

UnpackResult Gunzipper::Member(int64_t at, GzipHeader &header, int64_t &next) {
    std::string head(size_t(std::min<int64_t>(length_ - at, kHeaderWindow)), '\0');
    // 18 bytes are the least a member can take up: 10 of header and 8 of trailer.
    if (head.size() < 18 || !ReadFileAt(h_, at, head.data(), head.size()) ||
        !ParseGzipHeader(head, header))
        return UNPACK_BAD_HEADER;
    int64_t pos = at + int64_t(header.length);
    z_stream z{};
    // Negative window bits select raw deflate data. The GZIP header and trailer are handled here,
    // so zlib must not expect a wrapper of its own; 15 allows the full 32 KB window.
    if (inflateInit2(&z, -15) != Z_OK)
        return UNPACK_BAD_HEADER;
    // Declared only after inflateInit2 succeeded, so inflateEnd runs on each return below and
    // never on a stream that was not set up.
    struct End {
        z_stream &z;
        ~End() { inflateEnd(&z); }
    } end{z};
    // The block reads below take no offset and go on from the file position, so it must be set to
    // the start of the deflate data first.
    if (SeekFile64(h_, pos, 0) != pos)
        return UNPACK_CANNOT_READ;
    uLong crc = crc32(0, nullptr, 0);
    uint64_t made = 0;
    for (;;) {
        // Input is refilled only once inflate has used it all; one block may need many rounds when
        // its data expands a lot.
        if (z.avail_in == 0) {
            const int64_t want = std::min<int64_t>(int64_t(in_.size()), length_ - pos);
            const int64_t got = want > 0 ? ReadFileBlockLong(h_, in_.data(), want) : 0;
            if (got <= 0)
                return UNPACK_CANNOT_READ; // the file ended inside the member
            pos += got;
            z.next_in = in_.data();
            z.avail_in = uInt(got);
            // The percentage is the place in the whole file, so it does not start again at 0 with
            // each member.
            if (!progress_.ReportSometimes(int(std::min<int64_t>(100, pos * 100 / length_))))
                return UNPACK_ABORTED;
        }
        z.next_out = outBuf_.data();
        z.avail_out = uInt(outBuf_.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        const size_t n = outBuf_.size() - z.avail_out;
        if (n > 0) {
            crc = crc32(crc, outBuf_.data(), uInt(n));
            made += n;
            if (out_ != nullptr && !out_->Write(outBuf_.data(), n))
                return UNPACK_CANNOT_CREATE;
        }
        if (r == Z_STREAM_END)
            break;
        // Z_BUF_ERROR with no input left means only that inflate needs more, and the next round
        // reads it. Other results mean damaged data.
        if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_in == 0))
            return UNPACK_BAD_HEADER;
    }
    // `pos` counts whole blocks read, which usually reach past the end of the deflate data. With
    // pos 1000 and 308 bytes unused the trailer is at 692, and the next member could start at 700.
    const int64_t trailerAt = pos - int64_t(z.avail_in);
    uint8_t trailer[8];
    if (!ReadFileAt(h_, trailerAt, trailer, sizeof trailer))
        return UNPACK_CANNOT_READ;
    // The trailer stores the size modulo 2^32, so `made` is cut the same way: a member of 4 GB and
    // 5 bytes must have 5 there.
    if (ZipDword(trailer) != uint32_t(crc) || ZipDword(trailer + 4) != uint32_t(made))
        return UNPACK_CRC_ERROR;
    next = trailerAt + 8;
    return UNPACK_OK;
}

UnpackResult Gunzipper::Run(int64_t at, GzipHeader &first) {
    for (bool isFirst = true;; isFirst = false) {
        GzipHeader header;
        int64_t next = 0;
        const UnpackResult r = Member(at, header, next);
        // The first header is handed out because its time becomes the time of the output file;
        // later members' times are not used.
        if (isFirst)
            first = header;
        if (r != UNPACK_OK)
            return r;
        // Another member follows when its header does; anything else behind
        // the last trailer (padding, junk) is not data.
        uint8_t id[3];
        if (!(next + 18 <= length_ && ReadFileAt(h_, next, id, 3) && id[0] == 0x1F &&
              id[1] == 0x8B && id[2] == 8))
            return UNPACK_OK;
        at = next;
    }
}

// A null `destination` means testing: no output is opened, written or committed, but each member
// goes through the same CRC and size checks.
UnpackResult Ungzip(const std::string &archive, const std::string *destination, uint8_t attributes,
                    uint64_t headerOffset, HWND dialog, unsigned controlId) {
    // Everything of the run is its own (file, inflate stream, output): a
    // run started while another one pumps messages does not disturb it.
    const FileHandle h = OpenFileHandle(archive, 0);
    if (h == INVALID_FILE_HANDLE)
        return UNPACK_CANNOT_READ;
    OwnedFileHandle closer(h);
    const int64_t length = GetFileLength64(h);
    // Guards the arithmetic in Gunzipper, which divides by the length and subtracts the offset
    // from it.
    if (length <= 0 || headerOffset >= uint64_t(length))
        return UNPACK_BAD_HEADER;
    UnpackOutput out;
    if (destination != nullptr) {
        const UnpackResult r = out.Open(*destination, attributes);
        // For a folder there is nothing to inflate, so the run ends with Open's result.
        if (r != UNPACK_OK || out.IsFolder())
            return r;
    }
    UnpackProgress progress(dialog, controlId);
    progress.Report(0);
    Gunzipper gunzip(h, length, destination != nullptr ? &out : nullptr, progress);
    GzipHeader first;
    const UnpackResult r = gunzip.Run(int64_t(headerOffset), first);
    // Asked before `r`, so that a cancelled run is reported as aborted whatever error it ended
    // with.
    if (progress.Aborted())
        return UNPACK_ABORTED;
    if (r != UNPACK_OK)
        return r;
    if (!progress.Report(100))
        return UNPACK_ABORTED;
    if (destination == nullptr)
        return UNPACK_OK;
    // Reached only when all members matched their trailers, so output from a failed or aborted run
    // is never committed.
    return out.Commit(first.mtime != 0 ? UnixTimeToDosTime(first.mtime, true) : GetFileDateTime(h));
}

} // namespace

UnpackResult UngzipFile(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog,
                        unsigned controlId) {
    return Ungzip(archive, &destination, attributes, headerOffset, dialog, controlId);
}

UnpackResult TestGzipFile(const std::string &archive, uint8_t attributes, uint64_t headerOffset,
                          HWND dialog, unsigned controlId) {
    const UnpackResult r = Ungzip(archive, nullptr, attributes, headerOffset, dialog, controlId);
    // Without a destination no output is opened or written, so this mapping only enforces what the
    // header promises to callers.
    return r == UNPACK_CANNOT_CREATE ? UNPACK_OK : r;
}

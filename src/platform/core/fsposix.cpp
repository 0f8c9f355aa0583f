// POSIX file calls behind the program's file system layer. Every function
// takes Linux paths and answers with the program's error numbers.
#include "platform/core/fsposix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uint16_t kStoredBits = FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE;
constexpr const char *kDosAttribName = "user.DOSATTRIB";
constexpr const char *kNtfsAttribName = "system.ntfs_attrib";
constexpr long kNtfsMagic = 0x5346544e;  // classic ntfs driver
constexpr long kNtfs3Magic = 0x7366746e; // ntfs3 driver
constexpr long kFuseMagic = 0x65735546;  // ntfs-3g runs over FUSE

std::string ParentOf(const std::string &path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string LeafOf(const std::string &path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool IsDirPath(const std::string &path) {
    struct stat s;
    return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

void FillStat(const struct stat &s, FsStat &st) {
    st.exists = true;
    st.isDir = S_ISDIR(s.st_mode);
    st.isRegular = S_ISREG(s.st_mode);
    st.size = st.isDir ? 0 : uint64_t(s.st_size);
    st.mtimeNs = int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    st.mode = s.st_mode;
    st.uid = s.st_uid;
    st.dev = s.st_dev;
    st.ino = s.st_ino;
    st.nlink = s.st_nlink;
}

// Completes an lstat result: a link is typed by what it points to.
int FinishStat(int dirFd, const char *name, const struct stat &ls, FsStat &st) {
    st = FsStat{};
    if (!S_ISLNK(ls.st_mode)) {
        FillStat(ls, st);
        return 0;
    }
    struct stat ts;
    if (::fstatat(dirFd, name, &ts, 0) == 0) {
        FillStat(ts, st);
    } else {
        FillStat(ls, st);
        st.isRegular = false;
        st.size = 0;
        st.brokenLink = true;
    }
    st.isLink = true;
    return 0;
}

// Result of reading the stored bits.
enum class Stored { None, Bits, Binary, Unsupported };

uint32_t LoadLe32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// user.DOSATTRIB comes in two forms: the text "0x22" (optionally NUL-ended),
// and a binary record that file servers write:
//   text "0x.." or empty, NUL, pad to 2 | u16 version | u16 version again |
//   pad to 4 | version 1: u32 attrib ... | versions 2-5: u32 flags, u32 attrib ...
// Text is parsed; a binary record is read where its layout is known and is
// reported as Binary so that it is never replaced.
Stored ParseDosAttrib(const unsigned char *b, size_t n, uint32_t &bits) {
    size_t nul = 0;
    while (nul < n && b[nul] != 0)
        ++nul;
    std::string text(reinterpret_cast<const char *>(b), nul);
    bool hexText = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                   text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    bool onlyText = true;
    for (size_t i = nul; i < n; ++i)
        if (b[i] != 0)
            onlyText = false;
    if (hexText) {
        bits = uint32_t(std::strtoul(text.c_str() + 2, nullptr, 16));
        return onlyText ? Stored::Bits : Stored::Binary;
    }
    bits = 0;
    size_t p = nul + 1;
    p += p & 1;
    if (p + 4 > n)
        return Stored::Binary;
    unsigned version = b[p] | b[p + 1] << 8;
    p += 4;
    p = (p + 3) & ~size_t(3);
    size_t at = version == 1 ? p : p + 4;
    if (version >= 1 && version <= 5 && at + 4 <= n)
        bits = LoadLe32(b + at);
    return Stored::Binary;
}

Stored ReadStored(const std::string &path, FsAttrStore store, uint32_t &bits) {
    bits = 0;
    switch (store) {
    case FsAttrStore::Fat: {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return Stored::None;
        uint32_t a = 0;
        int rc = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &a);
        ::close(fd);
        if (rc != 0)
            return Stored::None;
        bits = a;
        return Stored::Bits;
    }
    case FsAttrStore::Ntfs: {
        unsigned char v[4];
        if (::getxattr(path.c_str(), kNtfsAttribName, v, sizeof v) == 4) {
            bits = LoadLe32(v);
            return Stored::Bits;
        }
        [[fallthrough]];
    }
    case FsAttrStore::Xattr: {
        unsigned char v[256];
        ssize_t n = ::getxattr(path.c_str(), kDosAttribName, v, sizeof v);
        if (n < 0) {
            if (errno == ENOTSUP || errno == ENOSYS)
                return Stored::Unsupported;
            if (errno == ERANGE)
                return Stored::Binary; // too long for the text form
            return Stored::None;
        }
        return ParseDosAttrib(v, size_t(n), bits);
    }
    default:
        return Stored::None;
    }
}

int ErrFromErrno(const std::string &path) {
    return FsErrorFromErrno(errno, path);
}

std::string RandomSuffix() {
    static std::mt19937_64 gen(std::random_device{}() ^ uint64_t(::getpid()));
    char buf[24];
    std::snprintf(buf, sizeof buf, "%012llx", (unsigned long long)(gen() & 0xFFFFFFFFFFFFull));
    return buf;
}

// Rename without replacing, without the letter-case special case.
int RenameRaw(const std::string &from, const std::string &to, const struct stat &sf) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return FsErrorFromErrno(errno, to, FsCall::Rename);
    // The file system refuses the flag: a file moves by link and unlink, which
    // fails on an existing target by itself.
    if (!S_ISDIR(sf.st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0)
                return 0;
            int e = errno;
            ::unlink(to.c_str());
            return FsErrorFromErrno(e, from);
        }
        if (errno == EEXIST || errno == EXDEV || errno == ENOENT || errno == ENOTDIR ||
            errno == EACCES || errno == EROFS)
            return FsErrorFromErrno(errno, to, FsCall::Rename);
    }
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return FS_ALREADY_EXISTS;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    return FsErrorFromErrno(errno, to, FsCall::Rename);
}

// `to` names the same file as `from`: a change of letter case on a file
// system that ignores case, or a second hard link. Move away through a
// temporary name; if `to` still exists then, it was another name: move back.
int RenameSameFile(const std::string &from, const std::string &to, const struct stat &sf) {
    std::string temp = ParentOf(from) + "/.qvren-" + RandomSuffix();
    int rc = RenameRaw(from, temp, sf);
    if (rc != 0)
        return rc;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        RenameRaw(temp, from, sf);
        return FS_ALREADY_EXISTS;
    }
    rc = RenameRaw(temp, to, sf);
    if (rc != 0) {
        RenameRaw(temp, from, sf);
        return rc;
    }
    if (::lstat(to.c_str(), &st) != 0 || st.st_ino != sf.st_ino || st.st_dev != sf.st_dev)
        return FS_GEN_FAILURE;
    return 0;
}

// Copies the whole content of `in` to `out` from the start (append-replace).
int CopyContent(int in, int out) {
    off_t inOff = 0;
    for (;;) {
        ssize_t n = ::copy_file_range(in, &inOff, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return FsErrorFromErrno(errno);
        break;
    }
    std::string buf(1 << 20, '\0');
    for (;;) {
        ssize_t n = ::pread(in, buf.data(), buf.size(), inOff);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FsErrorFromErrno(errno);
        if (n == 0)
            return 0;
        inOff += n;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return FsErrorFromErrno(errno);
            done += w;
        }
    }
}

} // namespace

int FsErrorFromErrno(int err, const std::string &path, FsCall call) {
    switch (err) {
    case 0:
        return FS_OK;
    case ENOENT:
        if (!path.empty() && !IsDirPath(ParentOf(path)))
            return FS_PATH_NOT_FOUND;
        return FS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return FS_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return FS_ACCESS_DENIED;
    case EROFS:
        return FS_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY:
        return FS_SHARING_VIOLATION;
    case EXDEV:
        return FS_NOT_SAME_DEVICE;
    case EEXIST:
        return call == FsCall::Rename ? FS_ALREADY_EXISTS : FS_FILE_EXISTS;
    case ENOTEMPTY:
        return FS_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
        return FS_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return FS_TOO_MANY_OPEN;
    case ENAMETOOLONG:
        return FS_FILENAME_TOO_LONG;
    case EINVAL:
        return FS_INVALID_PARAMETER;
    case ENOMEM:
        return FS_NOT_ENOUGH_MEMORY;
    case EBADF:
        return FS_INVALID_HANDLE;
    case ENOTSUP:
        return FS_NOT_SUPPORTED;
    default:
        return FS_GEN_FAILURE;
    }
}

int FsStatPath(const std::string &path, FsStat &st) {
    struct stat ls;
    if (::lstat(path.c_str(), &ls) != 0) {
        st = FsStat{};
        return ErrFromErrno(path);
    }
    return FinishStat(AT_FDCWD, path.c_str(), ls, st);
}

int FsStatAt(int dirFd, const char *name, FsStat &st) {
    struct stat ls;
    if (::fstatat(dirFd, name, &ls, AT_SYMLINK_NOFOLLOW) != 0) {
        st = FsStat{};
        return FsErrorFromErrno(errno);
    }
    return FinishStat(dirFd, name, ls, st);
}

FsAttrStore FsAttrStoreOf(const std::string &path) {
    struct statfs sf;
    if (::statfs(path.c_str(), &sf) != 0)
        return FsAttrStore::Xattr;
    long type = long(sf.f_type);
    if (type == MSDOS_SUPER_MAGIC)
        return FsAttrStore::Fat;
    if (type == kNtfsMagic || type == kNtfs3Magic || type == kFuseMagic)
        return FsAttrStore::Ntfs;
    return FsAttrStore::Xattr;
}

uint16_t FsDosAttributes(const std::string &path, const FsStat &st, FsAttrStore *store) {
    uint16_t attrs = 0;
    if (st.isDir)
        attrs |= FA_DIRECTORY;
    if (!st.brokenLink && !(st.mode & S_IWUSR))
        attrs |= FA_READONLY;
    std::string leaf = LeafOf(path);
    if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..")
        attrs |= FA_HIDDEN;
    FsAttrStore local = FsAttrStore::Unknown;
    FsAttrStore &s = store ? *store : local;
    if (s == FsAttrStore::Unknown)
        s = FsAttrStoreOf(path);
    if (s == FsAttrStore::None || st.brokenLink)
        return attrs;
    uint32_t bits = 0;
    Stored r = ReadStored(path, s, bits);
    if (r == Stored::Unsupported)
        s = FsAttrStore::None;
    else if (r != Stored::None)
        attrs |= uint16_t(bits & kStoredBits);
    return attrs;
}

int FsStoredDosBits(const std::string &path) {
    uint32_t bits = 0;
    Stored r = ReadStored(path, FsAttrStoreOf(path), bits);
    return (r == Stored::Bits || r == Stored::Binary) ? int(bits & kStoredBits) : -1;
}

int FsSetDosAttributes(const std::string &path, uint16_t attrs) {
    struct stat s;
    if (::stat(path.c_str(), &s) != 0)
        return ErrFromErrno(path);
    mode_t mode = s.st_mode & 07777;
    mode_t want = mode;
    if (attrs & FA_READONLY)
        want &= ~mode_t(0222);
    else if (!(mode & S_IWUSR))
        want |= S_IWUSR;
    if (want != mode && ::chmod(path.c_str(), want) != 0)
        return ErrFromErrno(path);

    FsAttrStore store = FsAttrStoreOf(path);
    uint32_t cur = 0;
    Stored r = ReadStored(path, store, cur);
    if (r == Stored::None || r == Stored::Unsupported)
        cur = 0;
    uint32_t wantBits = attrs & kStoredBits;
    std::string leaf = LeafOf(path);
    if (leaf.size() > 1 && leaf[0] == '.') // hidden by its name already
        wantBits = (wantBits & ~FA_HIDDEN) | (cur & FA_HIDDEN);
    constexpr uint32_t kHS = FA_HIDDEN | FA_SYSTEM;
    if ((wantBits & kHS) == (cur & kHS))
        return 0; // the archive bit alone is not worth a write
    if (r == Stored::Unsupported)
        return FS_NOT_SUPPORTED;

    switch (store) {
    case FsAttrStore::Fat: {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return ErrFromErrno(path);
        uint32_t a = (cur & ~uint32_t(kStoredBits)) | wantBits;
        int rc = ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &a);
        int e = errno;
        ::close(fd);
        return rc == 0 ? 0 : FsErrorFromErrno(e, path);
    }
    case FsAttrStore::Ntfs:
        if (r == Stored::Bits) {
            uint32_t a = (cur & ~uint32_t(kStoredBits)) | wantBits;
            unsigned char v[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
            if (::setxattr(path.c_str(), kNtfsAttribName, v, 4, 0) == 0)
                return 0;
        }
        [[fallthrough]];
    default: {
        if (r == Stored::Binary)
            return FS_NOT_SUPPORTED; // another tool's record: never replaced
        int rc;
        if (wantBits == 0) {
            rc = ::removexattr(path.c_str(), kDosAttribName);
            if (rc != 0 && errno == ENODATA)
                rc = 0;
        } else {
            char text[16];
            int n = std::snprintf(text, sizeof text, "0x%x", unsigned(wantBits));
            rc = ::setxattr(path.c_str(), kDosAttribName, text, size_t(n), 0);
        }
        if (rc == 0)
            return 0;
        if (errno == ENOTSUP || errno == EPERM || errno == ENOSYS)
            return FS_NOT_SUPPORTED;
        return ErrFromErrno(path);
    }
    }
}

int FsRenameNoReplace(const std::string &from, const std::string &to) {
    struct stat sf, st;
    if (::lstat(from.c_str(), &sf) != 0)
        return ErrFromErrno(from);
    if (::lstat(to.c_str(), &st) == 0) {
        if (from == to)
            return 0;
        if (st.st_dev == sf.st_dev && st.st_ino == sf.st_ino)
            return RenameSameFile(from, to, sf);
        return FS_ALREADY_EXISTS;
    }
    return RenameRaw(from, to, sf);
}

bool FsSameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

// A freshly opened descriptor that is not a regular file (a device, a FIFO,
// a folder) is closed and refused with access denied.
bool KeepIfRegular(int fd, struct stat &s, int &err) {
    if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode))
        return true;
    ::close(fd);
    err = FS_ACCESS_DENIED;
    return false;
}

} // namespace

int FsOpenRegular(const std::string &path, int flags, int &err) {
    err = 0;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        err = FsErrorFromErrno(errno, path);
        return -1;
    }
    struct stat s;
    if (!KeepIfRegular(fd, s, err))
        return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int FsCreateRegular(const std::string &path, bool exclusive, int &err) {
    err = 0;
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (exclusive ? O_EXCL : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        err = FsErrorFromErrno(errno, path, FsCall::Create);
        return -1;
    }
    struct stat s;
    if (!KeepIfRegular(fd, s, err))
        return -1;
    if (!exclusive && s.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        err = FsErrorFromErrno(errno, path);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// The times for futimens/utimensat that set only the modification time.
struct MTimeOnly {
    struct timespec ts[2];
    explicit MTimeOnly(int64_t mtimeNs) {
        ts[0].tv_sec = 0;
        ts[0].tv_nsec = UTIME_OMIT;
        ts[1].tv_sec = time_t(mtimeNs / 1000000000);
        ts[1].tv_nsec = long(mtimeNs % 1000000000);
        if (ts[1].tv_nsec < 0) {
            ts[1].tv_nsec += 1000000000;
            ts[1].tv_sec -= 1;
        }
    }
};

} // namespace

int FsSetFdMTime(int fd, int64_t mtimeNs) {
    MTimeOnly times(mtimeNs);
    return ::futimens(fd, times.ts) == 0 ? 0 : FsErrorFromErrno(errno);
}

int FsSetPathMTime(const std::string &path, int64_t mtimeNs, bool followLinks) {
    MTimeOnly times(mtimeNs);
    int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    return ::utimensat(AT_FDCWD, path.c_str(), times.ts, flags) == 0 ? 0 : ErrFromErrno(path);
}

int FsReplaceBegin(const std::string &target, bool append, FsReplace &r) {
    r = FsReplace{};
    r.target = target;
    struct stat ls;
    int err = 0;
    bool exists = ::lstat(target.c_str(), &ls) == 0;
    if (!exists && errno != ENOENT)
        return ErrFromErrno(target);
    int old = -1; // the old content an append starts from
    if (!exists) {
        append = false; // a new file is written beside its name all the same
    } else if (S_ISLNK(ls.st_mode) || (S_ISREG(ls.st_mode) && ls.st_nlink > 1)) {
        // The file itself has to stay (the link is what the user sees), so the
        // commit will write the new content into it. The new content still
        // goes to a temporary file first, beside the file the link leads to,
        // so that a cancel or a failure before the commit changes nothing.
        if (S_ISLNK(ls.st_mode)) {
            char *real = ::realpath(target.c_str(), nullptr);
            if (!real)
                return ErrFromErrno(target);
            r.target = real;
            std::free(real);
        }
        // Opened for writing now, so a protected target is refused before
        // anything is written.
        r.targetFd = FsOpenRegular(r.target, O_RDWR, err);
        if (r.targetFd < 0)
            return err;
        if (append)
            old = r.targetFd;
    } else if (!S_ISREG(ls.st_mode)) {
        return FS_ACCESS_DENIED;
    } else if (append) {
        old = FsOpenRegular(target, O_RDONLY, err);
        if (old < 0)
            return err;
    }
    auto closeOld = [&] {
        if (old >= 0 && old != r.targetFd)
            ::close(old);
        old = -1;
    };
    std::string dir = ParentOf(r.target);
    for (int attempt = 0; attempt < 16 && r.fd < 0; ++attempt) {
        r.temp = dir + "/.qvnew-" + RandomSuffix();
        r.fd = ::open(r.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (r.fd < 0 && errno != EEXIST)
            break;
    }
    if (r.fd < 0) {
        err = FsErrorFromErrno(errno, r.temp, FsCall::Create);
        r.temp.clear();
        closeOld();
        FsReplaceAbort(r);
        return err;
    }
    if (old >= 0) {
        err = CopyContent(old, r.fd);
        closeOld();
        if (err != 0) {
            FsReplaceAbort(r);
            return err;
        }
    }
    return 0;
}

namespace {

// Puts the complete temporary file's content into the old file in place.
// `touched` tells whether the old file may have changed when this fails.
int CopyIntoOldFile(const FsReplace &r, bool &touched) {
    touched = false;
    struct stat ns, os;
    if (::fstat(r.fd, &ns) != 0 || ::fstat(r.targetFd, &os) != 0)
        return FsErrorFromErrno(errno);
    // From the first byte written into the old file on, the temporary file may
    // be the only complete copy of the new content: it must be on the disk.
    if (::fsync(r.fd) != 0)
        return FsErrorFromErrno(errno, r.temp);
    // Room for the new length is taken before the old file changes, so a disk
    // that is too full fails here with the old file whole. (Where blocks are
    // shared or copied on write this is no promise; the copy below still
    // reports its own failure.)
    if (ns.st_size > 0 &&
        ::fallocate(r.targetFd, FALLOC_FL_KEEP_SIZE, 0, ns.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int e = errno;
        struct stat now;
        if (::fstat(r.targetFd, &now) == 0 && now.st_blocks != os.st_blocks) {
            // Give back what a partial reservation took past the end, and the
            // times that the cut set.
            if (::ftruncate(r.targetFd, os.st_size) == 0) {
                struct timespec times[2] = {os.st_atim, os.st_mtim};
                ::futimens(r.targetFd, times);
            }
        }
        return FsErrorFromErrno(e, r.target);
    }
    if (::lseek(r.targetFd, 0, SEEK_SET) != 0)
        return FsErrorFromErrno(errno, r.target);
    touched = true;
    int err = CopyContent(r.fd, r.targetFd);
    if (err == 0 && ::ftruncate(r.targetFd, ns.st_size) != 0)
        err = FsErrorFromErrno(errno, r.target);
    if (err == 0) {
        // The time the caller gave the new content (or that of its last write).
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = ns.st_mtim;
        ::futimens(r.targetFd, times);
    }
    if (err == 0 && ::fsync(r.targetFd) != 0)
        err = FsErrorFromErrno(errno, r.target);
    return err;
}

int CommitInPlace(FsReplace &r) {
    bool touched = false;
    int err = CopyIntoOldFile(r, touched);
    ::close(r.fd);
    r.fd = -1;
    if (::close(r.targetFd) != 0 && err == 0) {
        err = FsErrorFromErrno(errno, r.target);
        touched = true;
    }
    r.targetFd = -1;
    // A copy that failed part way has left the old file neither old nor new:
    // the temporary file is then kept, because it holds the one complete copy
    // of the new content the user has. Otherwise it has done its work (or
    // the old file is whole) and goes.
    if (err == 0 || !touched)
        ::unlink(r.temp.c_str());
    r.temp.clear();
    return err;
}

} // namespace

int FsReplaceCommit(FsReplace &r) {
    if (r.fd < 0)
        return FS_INVALID_HANDLE;
    if (r.targetFd >= 0)
        return CommitInPlace(r);
    int err = 0;
    if (!r.temp.empty()) {
        struct stat old;
        if (::stat(r.target.c_str(), &old) == 0) {
            ::fchmod(r.fd, old.st_mode & 0777 & ~mode_t(S_ISUID | S_ISGID));
            if (::fchown(r.fd, old.st_uid, old.st_gid) != 0) {
                // Not ours to give away: the new file keeps our ownership.
            }
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(r.fd, 0666 & ~mask);
        }
    }
    if (::close(r.fd) != 0)
        err = FsErrorFromErrno(errno, r.target);
    r.fd = -1;
    if (r.temp.empty())
        return err;
    if (err == 0 && ::rename(r.temp.c_str(), r.target.c_str()) != 0)
        err = FsErrorFromErrno(errno, r.target);
    if (err != 0)
        ::unlink(r.temp.c_str());
    r.temp.clear();
    return err;
}

void FsReplaceAbort(FsReplace &r) {
    if (r.fd >= 0)
        ::close(r.fd);
    r.fd = -1;
    if (r.targetFd >= 0)
        ::close(r.targetFd); // the old file is left as it was
    r.targetFd = -1;
    if (!r.temp.empty())
        ::unlink(r.temp.c_str());
    r.temp.clear();
}

std::string FsDeepestExisting(const std::string &path) {
    std::string p = path.empty() ? "/" : path;
    for (;;) {
        if (IsDirPath(p) || p == "/" || p == ".")
            return p;
        p = ParentOf(p);
    }
}

int FsSpaceOf(const std::string &path, FsSpace &space) {
    space = FsSpace{};
    std::string dir = FsDeepestExisting(path);
    struct statvfs v;
    if (::statvfs(dir.c_str(), &v) != 0)
        return ErrFromErrno(dir);
    uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    space.freeBytes = uint64_t(v.f_bavail) * unit;
    space.totalBytes = uint64_t(v.f_blocks) * unit;
    space.clusterSize = unit;
    return 0;
}

bool FsLabelOf(const std::string &path, std::string &label, const std::string &byLabelDir) {
    label.clear();
    struct stat s;
    if (::stat(FsDeepestExisting(path).c_str(), &s) != 0)
        return false;
    DIR *d = ::opendir(byLabelDir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (struct dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat dev;
        if (::stat((byLabelDir + "/" + name).c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode) ||
            dev.st_rdev != s.st_dev)
            continue;
        // The device manager writes unsafe bytes as \xNN.
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
                label += char(std::strtoul(name.substr(i + 2, 2).c_str(), nullptr, 16));
                i += 3;
            } else {
                label += name[i];
            }
        }
        found = true;
        break;
    }
    ::closedir(d);
    return found;
}

std::string FsResolvePath(const std::string &path) {
    std::string p = path, rest;
    for (;;) {
        char *real = ::realpath(p.c_str(), nullptr);
        if (real) {
            std::string out = real;
            std::free(real);
            if (out == "/" && !rest.empty())
                return rest;
            return out + rest;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return {};
        if (p == "/" || p.empty() || p == ".")
            return {};
        rest.insert(0, LeafOf(p));
        rest.insert(0, 1, '/');
        p = ParentOf(p);
    }
}

// ---- Copying: probes, links, modes and content ----

int FsLinkStatPath(const std::string &path, FsStat &st) {
    st = FsStat{};
    struct stat ls;
    if (::lstat(path.c_str(), &ls) != 0)
        return ErrFromErrno(path);
    FillStat(ls, st);
    st.isLink = S_ISLNK(ls.st_mode);
    return 0;
}

int FsStatFd(int fd, FsStat &st) {
    st = FsStat{};
    struct stat s;
    if (::fstat(fd, &s) != 0)
        return FsErrorFromErrno(errno);
    FillStat(s, st);
    return 0;
}

int FsReadLinkText(const std::string &path, std::string &text) {
    text.assign(4096, '\0');
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0) {
            text.clear();
            return ErrFromErrno(path);
        }
        if (size_t(n) < text.size()) {
            text.resize(size_t(n));
            return 0;
        }
        text.resize(text.size() * 2); // cut: read again with more room
    }
}

int FsMakeLink(const std::string &text, const std::string &path, int *sysErr) {
    if (sysErr)
        *sysErr = 0;
    if (::symlink(text.c_str(), path.c_str()) == 0)
        return 0;
    const int e = errno;
    if (sysErr)
        *sysErr = e;
    return FsErrorFromErrno(e, path, FsCall::Create);
}

int FsReplaceWithLink(const std::string &text, const std::string &path, int *sysErr) {
    std::string temp;
    int err = FS_FILE_EXISTS;
    for (int attempt = 0; attempt < 16 && err == FS_FILE_EXISTS; ++attempt) {
        temp = ParentOf(path) + "/.qvlnk-" + RandomSuffix();
        err = FsMakeLink(text, temp, sysErr);
    }
    if (err != 0)
        return err;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        if (sysErr)
            *sysErr = e;
        err = FsErrorFromErrno(e, path, FsCall::Rename);
        ::unlink(temp.c_str());
    }
    return err;
}

int FsRenameReplacing(const std::string &from, const std::string &to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : FsErrorFromErrno(errno, to, FsCall::Rename);
}

int FsSetMode(const std::string &path, mode_t mode) {
    return ::chmod(path.c_str(), mode & 01777 & ~mode_t(S_ISUID | S_ISGID)) == 0
               ? 0
               : ErrFromErrno(path);
}

int FsSetFdMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode & 01777 & ~mode_t(S_ISUID | S_ISGID)) == 0 ? 0
                                                                        : FsErrorFromErrno(errno);
}

int FsPreallocate(int fd, int64_t size) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return FsErrorFromErrno(errno);
    int rc = ::posix_fallocate(fd, at, off_t(size));
    return rc == 0 ? 0 : FsErrorFromErrno(rc);
}

int FsSyncFd(int fd, int *sysErr) {
    if (::fsync(fd) == 0) {
        if (sysErr)
            *sysErr = 0;
        return 0;
    }
    if (sysErr)
        *sysErr = errno;
    return FsErrorFromErrno(errno);
}

namespace {

bool IsDiskFullErrno(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

FsCopyFault BufferedCopyStep(FsCopyStream &s, int in, int out, bool &atEnd, int &sysErr) {
    constexpr size_t kBuffer = 1 << 20;
    if (s.buffer.empty())
        s.buffer.resize(kBuffer);
    ssize_t n;
    do
        n = ::read(in, s.buffer.data(), s.buffer.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        sysErr = errno;
        return FsCopyFault::Read;
    }
    if (n == 0) {
        atEnd = true;
        return FsCopyFault::None;
    }
    for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(out, s.buffer.data() + done, size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            sysErr = w < 0 ? errno : ENOSPC;
            return FsCopyFault::Write;
        }
        done += w;
    }
    s.copied += n;
    return FsCopyFault::None;
}

} // namespace

FsCopyFault FsCopyStep(FsCopyStream &s, int in, int out, int64_t maxStep, bool &atEnd,
                       int &sysErr) {
    atEnd = false;
    sysErr = 0;
    while (s.useCopyRange) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(maxStep), 0);
        if (n > 0) {
            s.copied += n;
            return FsCopyFault::None;
        }
        if (n == 0) {
            // The end, or a file system that reports 0 for files it cannot
            // copy this way (proc and the like): make sure by reading.
            if (s.copied == 0) {
                s.useCopyRange = false;
                break;
            }
            atEnd = true;
            return FsCopyFault::None;
        }
        if (errno == EINTR)
            continue;
        if (IsDiskFullErrno(errno)) {
            sysErr = errno;
            return FsCopyFault::Write;
        }
        // Not offered here, or a fault that read and write tell apart.
        s.useCopyRange = false;
    }
    return BufferedCopyStep(s, in, out, atEnd, sysErr);
}

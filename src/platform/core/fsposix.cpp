// POSIX file calls behind the program's file system layer. Every function
// takes Linux paths and answers with the program's error numbers.
#include "platform/core/fsposix.h"

#include "platform/core/linuxpath.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uint16_t kStoredBits = FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE;
constexpr const char *kDosAttribName = "user.DOSATTRIB";
constexpr const char *kNtfsAttribName = "system.ntfs_attrib";
constexpr long kNtfsMagic = 0x5346544e;  // classic ntfs driver
constexpr long kNtfs3Magic = 0x7366746e; // ntfs3 driver
constexpr long kFuseMagic = 0x65735546;  // ntfs-3g runs over FUSE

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
    st.atimeNs = int64_t(s.st_atim.tv_sec) * 1000000000 + s.st_atim.tv_nsec;
    st.blocks = int64_t(s.st_blocks);
    st.mode = s.st_mode;
    st.uid = s.st_uid;
    st.gid = s.st_gid;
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
        // Shown as the link itself, as ls -l does: its own time, the
        // length of the path it holds as its size.
        FillStat(ls, st);
        st.isRegular = false;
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
        FsFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd)
            return Stored::None;
        uint32_t a = 0;
        if (::ioctl(fd.Get(), FAT_IOCTL_GET_ATTRIBUTES, &a) != 0)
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
    std::string temp = LinuxJoin(LinuxParentOf(from), ".qvren-" + RandomSuffix());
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
        if (!path.empty() && !IsDirPath(LinuxParentOf(path)))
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

std::string FsErrorText(int err) {
    static constexpr struct {
        int err, sys;
    } kSystem[] = {{FS_FILE_NOT_FOUND, ENOENT},   {FS_PATH_NOT_FOUND, ENOENT},
                   {FS_TOO_MANY_OPEN, EMFILE},    {FS_ACCESS_DENIED, EACCES},
                   {FS_INVALID_HANDLE, EBADF},    {FS_NOT_ENOUGH_MEMORY, ENOMEM},
                   {FS_NOT_SAME_DEVICE, EXDEV},   {FS_WRITE_PROTECT, EROFS},
                   {FS_SHARING_VIOLATION, EBUSY}, {FS_NOT_SUPPORTED, ENOTSUP},
                   {FS_FILE_EXISTS, EEXIST},      {FS_INVALID_PARAMETER, EINVAL},
                   {FS_DISK_FULL, ENOSPC},        {FS_DIR_NOT_EMPTY, ENOTEMPTY},
                   {FS_ALREADY_EXISTS, EEXIST},   {FS_FILENAME_TOO_LONG, ENAMETOOLONG}};
    for (const auto &k : kSystem)
        if (k.err == err)
            return std::strerror(k.sys);
    return std::strerror(EIO);
}

std::string FsSystemText(int sysErr) {
    return std::strerror(sysErr != 0 ? sysErr : EIO);
}

const int kFsSysErrFolderInTheWay = EISDIR;

bool FsFolderInTheWay(int sysErr) {
    return sysErr == kFsSysErrFolderInTheWay;
}

// ---- Owned descriptors and directory streams ----

void FsFd::Reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

int FsFd::Close(int *sysErr) noexcept {
    if (sysErr)
        *sysErr = 0;
    if (fd_ < 0)
        return 0;
    // The descriptor is gone whatever close says (also after EINTR on Linux).
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc == 0)
        return 0;
    if (sysErr)
        *sysErr = errno;
    return FsErrorFromErrno(errno);
}

FsDir &FsDir::operator=(FsDir &&other) noexcept {
    if (this != &other) {
        Close();
        dir_ = other.dir_;
        readError_ = other.readError_;
        other.dir_ = nullptr;
    }
    return *this;
}

int FsDir::Open(const std::string &path, bool noFollow) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    return Adopt(fd, fd < 0 ? FsErrorFromErrno(errno, path) : 0);
}

int FsDir::OpenAt(int dirFd, const char *name) {
    int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return Adopt(fd, fd < 0 ? FsErrorFromErrno(errno) : 0);
}

int FsDir::Adopt(int fd, int openErr) {
    Close();
    if (fd < 0)
        return openErr;
    dir_ = ::fdopendir(fd);
    if (dir_)
        return 0;
    const int e = errno;
    ::close(fd);
    return FsErrorFromErrno(e);
}

int FsDir::Fd() const {
    return dir_ ? ::dirfd(dir_) : -1;
}

bool FsDir::Next(FsDirEntry &entry) {
    readError_ = 0;
    if (!dir_)
        return false;
    for (;;) {
        errno = 0;
        struct dirent *e = ::readdir(dir_);
        if (!e) {
            readError_ = errno ? FsErrorFromErrno(errno) : 0;
            return false;
        }
        if (e->d_name[0] == '.' &&
            (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        entry.name = e->d_name;
        switch (e->d_type) {
        case DT_DIR:
            entry.kind = FsEntryKind::Directory;
            break;
        case DT_LNK:
            entry.kind = FsEntryKind::Link;
            break;
        case DT_UNKNOWN:
            entry.kind = FsEntryKind::Unknown;
            break;
        default:
            entry.kind = FsEntryKind::Other;
            break;
        }
        return true;
    }
}

void FsDir::Close() noexcept {
    if (dir_)
        ::closedir(dir_);
    dir_ = nullptr;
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
    std::string leaf = LinuxLeafOf(path);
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
    std::string leaf = LinuxLeafOf(path);
    if (leaf.size() > 1 && leaf[0] == '.') // hidden by its name already
        wantBits = (wantBits & ~FA_HIDDEN) | (cur & FA_HIDDEN);
    constexpr uint32_t kHS = FA_HIDDEN | FA_SYSTEM;
    if ((wantBits & kHS) == (cur & kHS))
        return 0; // the archive bit alone is not worth a write
    if (r == Stored::Unsupported)
        return FS_NOT_SUPPORTED;

    switch (store) {
    case FsAttrStore::Fat: {
        FsFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd)
            return ErrFromErrno(path);
        uint32_t a = (cur & ~uint32_t(kStoredBits)) | wantBits;
        return ::ioctl(fd.Get(), FAT_IOCTL_SET_ATTRIBUTES, &a) == 0 ? 0
                                                                    : FsErrorFromErrno(errno, path);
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

FsFd FsOpenRegular(const std::string &path, int flags, int &err, FsStat *st) {
    err = 0;
    // O_NONBLOCK keeps a FIFO from blocking the open; on the regular file
    // that is kept it changes nothing.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        err = FsErrorFromErrno(errno, path);
        return FsFd();
    }
    struct stat s;
    if (!KeepIfRegular(fd, s, err))
        return FsFd();
    if (st) {
        *st = FsStat{};
        FillStat(s, *st);
    }
    return FsFd(fd);
}

FsFd FsCreateRegular(const std::string &path, bool exclusive, int &err) {
    err = 0;
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (exclusive ? O_EXCL : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        err = FsErrorFromErrno(errno, path, FsCall::Create);
        return FsFd();
    }
    struct stat s;
    if (!KeepIfRegular(fd, s, err))
        return FsFd();
    FsFd owned(fd);
    if (!exclusive && s.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        err = FsErrorFromErrno(errno, path);
        return FsFd();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return owned;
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

namespace {

// The mode a new file gets: 0666 less the process's umask (read once: the
// umask call itself changes it for a moment).
mode_t NewFileMode() {
    static const mode_t mode = [] {
        mode_t mask = ::umask(022);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// The random part of a temporary name: kFsTempRandomDigits lower-case
// hexadecimal digits.
std::string TempRandomPart() {
    static std::mt19937_64 gen(std::random_device{}() ^ (uint64_t(::getpid()) << 32));
    static std::mutex genMutex;
    uint64_t value;
    {
        std::lock_guard lock(genMutex);
        value = gen();
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)value);
    return std::string(buf, kFsTempRandomDigits);
}

// ".qv~<pid>.<16 hex digits>" in `dir`.
std::string TempNameIn(const std::string &dir) {
    return LinuxJoin(dir, kFsTempPrefix + std::to_string(::getpid()) + "." + TempRandomPart());
}

} // namespace

std::string FsTempNameIn(const std::string &dir) {
    return TempNameIn(dir);
}

pid_t FsTempNamePid(const std::string &name) {
    // Exactly the form TempNameIn makes, and nothing else: the prefix, a
    // process id without leading zeros, ".", and the random part of its
    // fixed length in lower-case hex. A user's ".qv~1234.bak" is no match.
    const size_t prefix = std::strlen(kFsTempPrefix);
    if (name.compare(0, prefix, kFsTempPrefix) != 0)
        return -1;
    size_t i = prefix;
    int64_t pid = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - prefix < 10) {
        pid = pid * 10 + (name[i] - '0');
        ++i;
    }
    const size_t digits = i - prefix;
    if (digits == 0 || name[prefix] == '0' || pid > INT32_MAX || i >= name.size() || name[i] != '.')
        return -1;
    const std::string_view random = std::string_view(name).substr(i + 1);
    if (random.size() != kFsTempRandomDigits)
        return -1;
    for (char c : random)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return -1;
    return pid_t(pid);
}

namespace {

// A new temporary file beside the target, locked for as long as it is open.
// Returns the descriptor or -1 with errno set.
int MakeLockedTemp(const std::string &dir, std::string &name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = TempNameIn(dir);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return -1;
}

// An unnamed file in `dir` (O_TMPFILE) with the mode new files get. When it
// will pass through a temporary name (`locked`), it is locked like a
// temporary file, so that the lock lasts once it has that name. -1 with errno
// set; EOPNOTSUPP, EISDIR and EINVAL mean the file system cannot make one.
int MakeUnnamed(const std::string &dir, bool locked) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0 && locked)
        ::flock(fd, LOCK_EX);
    return fd;
}

bool NoUnnamedFiles(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// Links an unnamed file in under `path`; never replaces. errno on failure.
bool LinkUnnamed(int fd, const std::string &path) {
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return false;
    // No /proc: linking by the descriptor itself needs a privilege, but try.
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// The unnamed or temporary file for a target in `dir`.
int StageIn(const std::string &dir, const std::string &target, FsStagedFile &f) {
    f.fd = MakeUnnamed(dir, f.replacing);
    if (f.fd < 0 && NoUnnamedFiles(errno)) {
        f.fd = MakeLockedTemp(dir, f.temp);
        if (f.fd >= 0)
            ::fchmod(f.fd, NewFileMode());
    }
    if (f.fd >= 0)
        return 0;
    f.sysErr = errno;
    return FsErrorFromErrno(errno, target, FsCall::Create);
}

// Somebody else's entry in a sticky folder cannot be renamed over.
bool StickyForbids(const std::string &dir, const struct stat &entry) {
    uid_t me = ::geteuid();
    if (me == 0 || entry.st_uid == me)
        return false;
    struct stat d;
    return ::stat(dir.c_str(), &d) == 0 && (d.st_mode & S_ISVTX) && d.st_uid != me;
}

} // namespace

int FsNewFileBegin(const std::string &target, FsStagedFile &f) {
    f = FsStagedFile{};
    f.target = target;
    struct stat ls;
    if (::lstat(target.c_str(), &ls) == 0)
        return FS_FILE_EXISTS;
    if (errno != ENOENT) {
        f.sysErr = errno;
        return FsErrorFromErrno(errno, target, FsCall::Create);
    }
    return StageIn(LinuxParentOf(target), target, f);
}

int FsReplaceBegin(const std::string &target, bool append, FsStagedFile &f) {
    f = FsStagedFile{};
    f.target = target;
    f.replacing = true;
    struct stat ls;
    bool exists = ::lstat(target.c_str(), &ls) == 0;
    if (!exists && errno != ENOENT) {
        f.sysErr = errno;
        return ErrFromErrno(target);
    }
    const std::string dir = LinuxParentOf(target);
    if (exists && (S_ISDIR(ls.st_mode) || StickyForbids(dir, ls))) {
        f.sysErr = S_ISDIR(ls.st_mode) ? EISDIR : EPERM;
        return FS_ACCESS_DENIED;
    }
    FsFd old; // the old content an append starts from
    if (exists && append) {
        int err = 0;
        old = FsOpenRegular(target, O_RDONLY, err);
        if (!old)
            return err;
    }
    int err = StageIn(dir, target, f);
    if (err == 0 && exists && S_ISREG(ls.st_mode)) {
        ::fchmod(f.fd, ls.st_mode & 01777);
        if (::fchown(f.fd, ls.st_uid, ls.st_gid) != 0) {
            // Not ours to give away: the new file keeps our ownership.
        }
    }
    if (err == 0 && old)
        err = CopyContent(old.Get(), f.fd);
    if (err != 0)
        FsStagedAbort(f);
    return err;
}

int FsStagedCommit(FsStagedFile &f, bool sync) {
    if (f.fd < 0)
        return FS_INVALID_HANDLE;
    int err = 0;
    auto fail = [&](int e) {
        f.sysErr = e;
        err = FsErrorFromErrno(e, f.target, f.replacing ? FsCall::Rename : FsCall::Create);
    };
    if ((sync || f.replacing) && ::fsync(f.fd) != 0)
        fail(errno);
    bool named = false; // the final name holds the new content
    if (err == 0 && !f.replacing) {
        if (f.temp.empty()) {
            if (LinkUnnamed(f.fd, f.target))
                named = true;
            else
                fail(errno);
        } else if (::renameat2(AT_FDCWD, f.temp.c_str(), AT_FDCWD, f.target.c_str(),
                               RENAME_NOREPLACE) == 0) {
            named = true;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // No flag here: a hard link never replaces either.
            if (::link(f.temp.c_str(), f.target.c_str()) == 0)
                named = true;
            else
                fail(errno);
        } else {
            fail(errno);
        }
    } else if (err == 0) {
        // The unnamed file needs a name of its own before it can be renamed
        // over the old entry in one step.
        for (int attempt = 0; f.temp.empty() && attempt < 16; ++attempt) {
            std::string name = TempNameIn(LinuxParentOf(f.target));
            if (LinkUnnamed(f.fd, name))
                f.temp = name;
            else if (errno != EEXIST)
                break;
        }
        if (f.temp.empty())
            fail(errno);
        else if (::rename(f.temp.c_str(), f.target.c_str()) == 0)
            named = true;
        else
            fail(errno);
    }
    if (named && f.replacing)
        f.temp.clear(); // renamed away
    // Closing ends the lock; a new file that was not synced can still report
    // a late write error here, and then its name goes again.
    if (::close(f.fd) != 0 && named && !f.replacing && !sync) {
        fail(errno);
        ::unlink(f.target.c_str());
        named = false;
    }
    f.fd = -1;
    if (!f.temp.empty())
        ::unlink(f.temp.c_str());
    f.temp.clear();
    return err;
}

void FsStagedAbort(FsStagedFile &f) {
    if (f.fd >= 0)
        ::close(f.fd);
    f.fd = -1;
    if (!f.temp.empty())
        ::unlink(f.temp.c_str());
    f.temp.clear();
}

int FsSweepStaleTemps(const std::string &dir) {
    FsDir d;
    if (d.Open(dir) != 0)
        return 0;
    const int dfd = d.Fd();
    const uid_t me = ::geteuid();
    int removed = 0;
    FsDirEntry entry;
    while (d.Next(entry)) {
        const char *name = entry.name.c_str();
        pid_t pid = FsTempNamePid(entry.name);
        if (pid < 0 || pid == ::getpid())
            continue;
        struct stat st;
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me)
            continue;
        // The process that made it must be gone ...
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        // ... and a file must not be held by anybody (its lock is free).
        if (S_ISREG(st.st_mode)) {
            FsFd fd(::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd)
                continue;
            bool free = ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
            if (free && ::unlinkat(dfd, name, 0) == 0)
                ++removed;
        } else if (S_ISLNK(st.st_mode) && ::unlinkat(dfd, name, 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

bool FsLiesWithin(const std::string &path, const std::string &dir) {
    struct stat d;
    if (::stat(dir.c_str(), &d) != 0 || !S_ISDIR(d.st_mode))
        return false;
    std::string p = FsDeepestExisting(path);
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat s;
        if (::stat(p.c_str(), &s) == 0 && s.st_dev == d.st_dev && s.st_ino == d.st_ino)
            return true;
        if (p == "/" || p == "." || p.empty())
            return false;
        p = LinuxParentOf(p);
    }
    return false;
}

std::string FsDeepestExisting(const std::string &path) {
    std::string p = path.empty() ? "/" : path;
    for (;;) {
        if (IsDirPath(p) || p == "/" || p == ".")
            return p;
        p = LinuxParentOf(p);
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
    FsDir d;
    if (d.Open(byLabelDir) != 0)
        return false;
    FsDirEntry e;
    while (d.Next(e)) {
        const std::string &name = e.name;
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
        return true;
    }
    return false;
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
        rest.insert(0, LinuxLeafOf(p));
        rest.insert(0, 1, '/');
        p = LinuxParentOf(p);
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
        temp = TempNameIn(LinuxParentOf(path));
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
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0
                                                   : FsErrorFromErrno(errno, to, FsCall::Rename);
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

bool IsDiskFullErrno(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// Copies up to `max` bytes from offset `at` of `in` to the same offset of
// `out` through the buffer. Returns the bytes copied (0 at the end of the
// source) or -1 with the fault and errno in `sysErr`.
int64_t BufferedCopy(FsCopyStream &s, int in, int out, int64_t at, int64_t outAt, int64_t max,
                     FsCopyFault &fault, int &sysErr) {
    // Small at first (most files are small, and an empty one only needs to
    // show that it is), large once the data fills it.
    constexpr size_t kFirst = 64 << 10, kLarge = 1 << 20;
    if (!s.buffer || (s.bufferSize < kLarge && s.copied >= int64_t(s.bufferSize))) {
        s.bufferSize = s.buffer ? kLarge : kFirst;
        s.buffer.reset(new char[s.bufferSize]);
    }
    size_t want = size_t(std::min<int64_t>(max, int64_t(s.bufferSize)));
    ssize_t n;
    do
        n = ::pread(in, s.buffer.get(), want, off_t(at));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        sysErr = errno;
        fault = FsCopyFault::Read;
        return -1;
    }
    for (ssize_t done = 0; done < n;) {
        ssize_t w = ::pwrite(out, s.buffer.get() + done, size_t(n - done), off_t(outAt + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            sysErr = w < 0 ? errno : ENOSPC;
            fault = FsCopyFault::Write;
            return -1;
        }
        done += w;
    }
    return n;
}

// Copies up to `max` bytes from offset `at` of the source to `outAt` of the
// target, by copy_file_range while the kernel offers it. Same results as
// BufferedCopy.
int64_t CopyAt(FsCopyStream &s, int in, int out, int64_t at, int64_t outAt, int64_t max,
               FsCopyFault &fault, int &sysErr) {
    while (s.useCopyRange) {
        loff_t inOff = at, outOff = outAt;
        ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, size_t(max), 0);
        if (n > 0)
            return n;
        if (n == 0) {
            // The end, or a file system that reports 0 for files it cannot
            // copy this way (proc and the like): make sure by reading.
            if (s.copied != 0)
                return 0;
            s.useCopyRange = false;
            break;
        }
        if (errno == EINTR)
            continue;
        if (IsDiskFullErrno(errno)) {
            sysErr = errno;
            fault = FsCopyFault::Write;
            return -1;
        }
        // Not offered here, or a fault that read and write tell apart.
        s.useCopyRange = false;
    }
    return BufferedCopy(s, in, out, at, outAt, max, fault, sysErr);
}

} // namespace

FsCopyFault FsCopyStep(FsCopyStream &s, int in, int out, int64_t maxStep, bool &atEnd,
                       int &sysErr) {
    atEnd = false;
    sysErr = 0;
    FsCopyFault fault = FsCopyFault::None;
    if (s.sparse < 0) {
        struct stat st;
        s.sparse = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                           int64_t(st.st_blocks) * 512 < int64_t(st.st_size)
                       ? 1
                       : 0;
    }
    if (s.sparse == 1 && s.copied >= s.dataEnd) {
        // The next data region; everything up to it is a hole the target keeps.
        off_t data = ::lseek(in, off_t(s.copied), SEEK_DATA);
        if (data < 0 && errno != ENXIO) {
            s.sparse = 0; // no region map here: copy every byte
        } else {
            struct stat st;
            if (::fstat(in, &st) != 0) {
                sysErr = errno;
                return FsCopyFault::Read;
            }
            if (data < 0 || int64_t(data) >= int64_t(st.st_size)) {
                // Only a hole is left: the target ends where the source does.
                if (::ftruncate(out, off_t(s.outOffset + st.st_size)) != 0) {
                    sysErr = errno;
                    return FsCopyFault::Write;
                }
                s.copied = int64_t(st.st_size);
                atEnd = true;
                return FsCopyFault::None;
            }
            off_t hole = ::lseek(in, data, SEEK_HOLE);
            s.copied = int64_t(data);
            s.dataEnd = hole < 0 ? int64_t(st.st_size) : int64_t(hole);
        }
    }
    int64_t max = maxStep;
    if (s.sparse == 1)
        max = std::min<int64_t>(max, s.dataEnd - s.copied);
    if (s.expectedSize > 0 && s.copied >= s.expectedSize && s.sparse != 1) {
        atEnd = true;
        return FsCopyFault::None;
    }
    int64_t n = CopyAt(s, in, out, s.copied, s.outOffset + s.copied, max, fault, sysErr);
    if (n < 0)
        return fault;
    if (n == 0) {
        // The end of the source, also where it ends before the region or the
        // size it reported (it shrank, or it is a file of the kernel's).
        atEnd = true;
        if (s.sparse == 1 && ::ftruncate(out, off_t(s.outOffset + s.copied)) != 0) {
            sysErr = errno;
            return FsCopyFault::Write;
        }
        return FsCopyFault::None;
    }
    s.copied += n;
    return FsCopyFault::None;
}

// ---- Metadata a copy carries over ----

namespace {

// Extended attributes that are never copied: a security label belongs to
// where the file lies, not to its content.
bool CopiedXattr(const char *name) {
    return std::strcmp(name, "security.selinux") != 0;
}

bool IsAclXattr(const char *name) {
    return std::strcmp(name, "system.posix_acl_access") == 0 ||
           std::strcmp(name, "system.posix_acl_default") == 0;
}

// Copies every extended attribute the source has; the lost kinds come back.
unsigned CopyXattrs(int src, int dst) {
    ssize_t size = ::flistxattr(src, nullptr, 0);
    if (size <= 0)
        return 0;
    std::string names(size_t(size), '\0');
    size = ::flistxattr(src, names.data(), names.size());
    if (size <= 0)
        return 0;
    unsigned lost = 0;
    std::string value;
    for (size_t at = 0; at < size_t(size);) {
        const char *name = names.c_str() + at;
        at += std::strlen(name) + 1;
        if (!CopiedXattr(name))
            continue;
        ssize_t n = ::fgetxattr(src, name, nullptr, 0);
        if (n < 0)
            continue; // gone meanwhile, or not ours to read
        value.resize(size_t(n));
        n = ::fgetxattr(src, name, value.data(), value.size());
        if (n < 0)
            continue;
        if (::fsetxattr(dst, name, value.data(), size_t(n), 0) != 0)
            lost |= IsAclXattr(name) ? FS_LOST_ACL : FS_LOST_XATTRS;
    }
    return lost;
}

} // namespace

namespace {

struct timespec ToTimespec(int64_t ns) {
    struct timespec ts;
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        ts.tv_sec -= 1;
    }
    return ts;
}

} // namespace

unsigned FsCopyMetadata(int src, int dst, bool verify, const FsStat *srcStat,
                        const FsStat *dstOwner) {
    struct stat s;
    if (srcStat) {
        s = {};
        s.st_mode = srcStat->mode;
        s.st_uid = srcStat->uid;
        s.st_gid = srcStat->gid;
        s.st_atim = ToTimespec(srcStat->atimeNs);
        s.st_mtim = ToTimespec(srcStat->mtimeNs);
    } else if (::fstat(src, &s) != 0) {
        return FS_LOST_MODE | FS_LOST_OWNER | FS_LOST_TIMES;
    }
    unsigned lost = 0;
    struct stat d;
    bool known = dstOwner != nullptr;
    if (known) {
        d.st_uid = dstOwner->uid;
        d.st_gid = dstOwner->gid;
    }
    if ((known || ::fstat(dst, &d) == 0) && (d.st_uid != s.st_uid || d.st_gid != s.st_gid)) {
        // The owner where the user may give it (root), else at least the group.
        if (::fchown(dst, s.st_uid, s.st_gid) != 0 && ::fchown(dst, uid_t(-1), s.st_gid) != 0)
            lost |= FS_LOST_OWNER;
        else if (verify && (::fstat(dst, &d) != 0 || d.st_uid != s.st_uid || d.st_gid != s.st_gid))
            lost |= FS_LOST_OWNER;
    }
    // Files never get setuid or setgid; a directory keeps setgid, which only
    // hands its group on to what is made in it.
    const bool dir = S_ISDIR(s.st_mode);
    if (s.st_mode & (dir ? S_ISUID : S_ISUID | S_ISGID))
        lost |= FS_LOST_SETID;
    const mode_t mode = s.st_mode & (dir ? 03777 : 01777);
    if (::fchmod(dst, mode) != 0)
        lost |= FS_LOST_MODE;
    lost |= CopyXattrs(src, dst);
    struct timespec times[2] = {s.st_atim, s.st_mtim};
    if (::futimens(dst, times) != 0)
        lost |= FS_LOST_TIMES;
    // A file system without Unix permissions accepts the call and keeps its
    // own bits: only a look afterwards tells.
    if (verify && ::fstat(dst, &d) == 0 && (d.st_mode & 03777) != mode)
        lost |= FS_LOST_MODE;
    return lost;
}

unsigned FsCopyDirMetadata(const std::string &src, const std::string &dst, const FsStat &before) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FsFd d(::open(dst.c_str(), flags));
    if (!d)
        return FS_LOST_MODE | FS_LOST_OWNER | FS_LOST_TIMES | FS_LOST_XATTRS | FS_LOST_ACL;
    FsFd s(::open(src.c_str(), flags));
    unsigned lost;
    if (s) {
        lost = FsCopyMetadata(s.Get(), d.Get(), true);
    } else {
        // Not readable to us: what the name alone tells.
        lost = ::fchmod(d.Get(), before.mode & 01777) == 0 ? 0u : unsigned(FS_LOST_MODE);
        if (before.mode & (S_ISUID | S_ISGID))
            lost |= FS_LOST_SETID;
    }
    struct timespec times[2] = {ToTimespec(before.atimeNs), ToTimespec(before.mtimeNs)};
    if (::futimens(d.Get(), times) != 0)
        lost |= FS_LOST_TIMES;
    else
        lost &= ~unsigned(FS_LOST_TIMES);
    return lost;
}

// ---- Whole files, folders and names ----

int FsReadFile(const std::string &path, std::string &data) {
    data.clear();
    int err = 0;
    FsStat st;
    FsFd fd = FsOpenRegular(path, O_RDONLY, err, &st);
    if (!fd)
        return err;
    if (st.size > 0 && st.size < (uint64_t(1) << 30))
        data.reserve(size_t(st.size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            data.clear();
            return FsErrorFromErrno(errno);
        }
        if (n == 0)
            return 0;
        data.append(buf, size_t(n));
    }
}

int FsWriteAll(int fd, const void *data, size_t size, int *sysErr) {
    if (sysErr)
        *sysErr = 0;
    const char *p = static_cast<const char *>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : ENOSPC;
            if (sysErr)
                *sysErr = e;
            return FsErrorFromErrno(e);
        }
        done += size_t(n);
    }
    return 0;
}

int FsReplaceContent(const std::string &path, const std::string &data, int *sysErr) {
    if (sysErr)
        *sysErr = 0;
    const std::string dir = LinuxParentOf(path);
    static std::mutex sweptMutex;
    static std::set<std::string> swept;
    bool first;
    {
        std::lock_guard lock(sweptMutex);
        first = swept.insert(dir).second;
    }
    if (first)
        FsSweepStaleTemps(dir);
    FsStagedFile f;
    int err = FsReplaceBegin(path, false, f);
    if (err == 0) {
        int e = 0;
        err = FsWriteAll(f.fd, data.data(), data.size(), &e);
        if (err != 0) {
            f.sysErr = e;
            FsStagedAbort(f);
        } else {
            err = FsStagedCommit(f, true);
        }
    }
    if (sysErr)
        *sysErr = f.sysErr;
    return err;
}

int FsMakeDir(const std::string &path, mode_t mode, int *sysErr) {
    if (::mkdir(path.c_str(), mode) == 0) {
        if (sysErr)
            *sysErr = 0;
        return 0;
    }
    if (sysErr)
        *sysErr = errno;
    return FsErrorFromErrno(errno, path, FsCall::Create);
}

int FsRemoveDir(const std::string &path) {
    return ::rmdir(path.c_str()) == 0 ? 0 : ErrFromErrno(path);
}

int FsRemoveFile(const std::string &path) {
    struct stat s;
    if (::lstat(path.c_str(), &s) != 0)
        return ErrFromErrno(path);
    if (S_ISDIR(s.st_mode))
        return FS_ACCESS_DENIED;
    return ::unlink(path.c_str()) == 0 ? 0 : ErrFromErrno(path);
}

int FsTruncateFd(int fd, int64_t length, int *sysErr) {
    if (::ftruncate(fd, off_t(length)) == 0) {
        if (sysErr)
            *sysErr = 0;
        return 0;
    }
    if (sysErr)
        *sysErr = errno;
    return FsErrorFromErrno(errno);
}

int64_t FsReadFull(int fd, void *data, size_t size, int &err) {
    err = 0;
    char *p = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = FsErrorFromErrno(errno);
            break;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

int64_t FsWriteFull(int fd, const void *data, size_t size, int &err) {
    err = 0;
    const char *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? FsErrorFromErrno(errno) : FS_DISK_FULL;
            break;
        }
        done += size_t(n);
    }
    return int64_t(done);
}

int64_t FsSeek(int fd, int64_t offset, FsSeekFrom from, int &err) {
    const int whence = from == FsSeekFrom::Start     ? SEEK_SET
                       : from == FsSeekFrom::Current ? SEEK_CUR
                                                     : SEEK_END;
    const off_t pos = ::lseek(fd, off_t(offset), whence);
    err = pos < 0 ? FsErrorFromErrno(errno) : 0;
    return pos < 0 ? -1 : int64_t(pos);
}

int FsCloseFd(int fd) {
    return fd < 0 ? int(FS_INVALID_HANDLE) : FsFd(fd).Close();
}

int FsCreatePrivateFile(const std::string &path) {
    FsFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    return fd ? 0 : FsErrorFromErrno(errno, path, FsCall::Create);
}

FsFd FsCreateTempFile(const std::string &prefix, std::string &path, int &err) {
    std::string name = prefix + "XXXXXX";
    FsFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        err = FsErrorFromErrno(errno, name, FsCall::Create);
        path.clear();
        return fd;
    }
    err = 0;
    path = name;
    return fd;
}

std::string FsMakeTempDir(const std::string &prefix, int &err) {
    std::string path = prefix + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) {
        err = FsErrorFromErrno(errno, path, FsCall::Create);
        return {};
    }
    err = 0;
    return path;
}

std::string FsCurrentDir() {
    char *cwd = ::getcwd(nullptr, 0);
    std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

int FsCheckAccess(const std::string &path, FsAccess how) {
    const int mode = how == FsAccess::Read      ? R_OK
                     : how == FsAccess::Write   ? W_OK
                     : how == FsAccess::Execute ? X_OK
                                                : F_OK;
    return ::access(path.c_str(), mode) == 0 ? 0 : ErrFromErrno(path);
}

int64_t FsReadAt(int fd, void *data, size_t size, int64_t offset, int &err) {
    err = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, off_t(offset));
        if (n >= 0)
            return int64_t(n);
        if (errno != EINTR) {
            err = FsErrorFromErrno(errno);
            return -1;
        }
    }
}

FsFd FsOpenDevice(const std::string &path, bool blockOnly, int &err) {
    err = 0;
    FsFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        err = ErrFromErrno(path);
        return fd;
    }
    struct stat s;
    if (::fstat(fd.Get(), &s) != 0 || (blockOnly && !S_ISBLK(s.st_mode)) ||
        !(S_ISBLK(s.st_mode) || S_ISCHR(s.st_mode) || S_ISREG(s.st_mode))) {
        err = FS_ACCESS_DENIED;
        fd.Reset();
    }
    return fd;
}

// ---- Removing a folder with everything in it ----

namespace {

// Where an entry lies: its mount (by id where the kernel tells it, else by
// device) and whether it is the root of a mount.
struct MountPlace {
    uint64_t mountId = 0;
    dev_t dev = 0;
    bool byId = false;
    bool mountRoot = false;
    mode_t mode = 0;
};

// The place of `name` in the folder open at `dirFd` (the name itself, a
// link not followed). errno on failure.
bool PlaceOf(int dirFd, const char *name, MountPlace &p) {
    struct statx sx;
    unsigned want = STATX_TYPE | STATX_MODE;
#ifdef STATX_MNT_ID
    want |= STATX_MNT_ID;
#endif
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, want, &sx) != 0)
        return false;
    p.mode = mode_t(sx.stx_mode);
    p.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
#ifdef STATX_MNT_ID
    p.byId = (sx.stx_mask & STATX_MNT_ID) != 0;
    p.mountId = p.byId ? sx.stx_mnt_id : 0;
#endif
#ifdef STATX_ATTR_MOUNT_ROOT
    p.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                  (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#endif
    return true;
}

// Whether a folder found below the top lies in another mount than the top.
bool OtherMount(const MountPlace &top, const MountPlace &p) {
    if (p.mountRoot || p.dev != top.dev)
        return true;
    return top.byId && p.byId && p.mountId != top.mountId;
}

struct TreeRemoval {
    const FsRemoveTreeOptions &options;
    std::vector<FsNotRemoved> *left;
    MountPlace top;
    int firstErr = 0;

    void Leave(const std::string &path, int err, int sysErr) {
        if (firstErr == 0)
            firstErr = err;
        if (left)
            left->push_back({path, err, sysErr});
    }
    void LeaveErrno(const std::string &path) {
        const int e = errno;
        Leave(path, FsErrorFromErrno(e, path), e);
    }

    // Empties the folder open at `dirFd`. False when anything stayed.
    bool Empty(int dirFd, const std::string &path, const std::string &relative);
    // Removes the entry `name` of the folder open at `dirFd`.
    bool RemoveEntry(int dirFd, const std::string &name, const std::string &path,
                     const std::string &relative);
};

std::string Below(const std::string &dir, const std::string &name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool TreeRemoval::Empty(int dirFd, const std::string &path, const std::string &relative) {
    // The names first, so removing does not disturb the listing.
    std::vector<std::string> names;
    {
        FsDir list;
        int err = list.OpenAt(dirFd, ".");
        if (err != 0) {
            Leave(path, err, 0);
            return false;
        }
        FsDirEntry e;
        while (list.Next(e))
            names.push_back(std::move(e.name));
        if (list.ReadError() != 0) {
            Leave(path, list.ReadError(), 0);
            return false;
        }
    }
    bool all = true;
    for (const std::string &name : names)
        if (!RemoveEntry(dirFd, name, Below(path, name),
                         relative.empty() ? name : relative + "/" + name))
            all = false;
    return all;
}

bool TreeRemoval::RemoveEntry(int dirFd, const std::string &name, const std::string &path,
                              const std::string &relative) {
    MountPlace p;
    if (!PlaceOf(dirFd, name.c_str(), p)) {
        if (errno == ENOENT)
            return true; // gone meanwhile
        LeaveErrno(path);
        return false;
    }
    if (!S_ISDIR(p.mode)) {
        // Files of any kind and links: the name goes, whatever it points to.
        if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT)
            return true;
        LeaveErrno(path);
        return false;
    }
    if (!options.crossMounts && OtherMount(top, p)) {
        // Somebody else's file system (or a second view of one): its content
        // is not this removal's, and its mount point cannot go anyway.
        Leave(path, FS_SHARING_VIOLATION, EBUSY);
        return false;
    }
    const int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FsFd sub(::openat(dirFd, name.c_str(), dirFlags));
    int openErr = sub ? 0 : errno;
    if (!sub && options.forceWritable && openErr == EACCES &&
        ::fchmodat(dirFd, name.c_str(), (p.mode & 07777) | S_IRWXU, 0) == 0) {
        p.mode |= S_IRWXU;
        sub.Reset(::openat(dirFd, name.c_str(), dirFlags));
        openErr = sub ? 0 : errno;
    }
    if (!sub) {
        Leave(path, FsErrorFromErrno(openErr, path), openErr);
        return false;
    }
    if (options.forceWritable && (p.mode & S_IRWXU) != S_IRWXU)
        ::fchmod(sub.Get(), (p.mode & 07777) | S_IRWXU);
    const bool emptied = Empty(sub.Get(), path, relative);
    sub.Reset();
    if (!emptied)
        return false; // what stayed inside is listed already
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
        LeaveErrno(path);
        return false;
    }
    if (options.dirRemoved)
        options.dirRemoved(relative);
    return true;
}

} // namespace

int FsRemoveTree(const std::string &path, const FsRemoveTreeOptions &options,
                 std::vector<FsNotRemoved> *left) {
    TreeRemoval r{options, left, {}};
    if (!PlaceOf(AT_FDCWD, path.c_str(), r.top)) {
        r.LeaveErrno(path);
        return r.firstErr;
    }
    if (!S_ISDIR(r.top.mode)) {
        if (options.keepTop) {
            r.Leave(path, FS_PATH_NOT_FOUND, ENOTDIR);
            return r.firstErr;
        }
        // A link or a file as the top: the name itself goes.
        if (::unlink(path.c_str()) != 0)
            r.LeaveErrno(path);
        return r.firstErr;
    }
    const int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FsFd top(::open(path.c_str(), dirFlags));
    int openErr = top ? 0 : errno;
    if (!top && !options.keepTop && options.forceWritable && openErr == EACCES &&
        ::chmod(path.c_str(), (r.top.mode & 07777) | S_IRWXU) == 0) {
        r.top.mode |= S_IRWXU;
        top.Reset(::open(path.c_str(), dirFlags));
        openErr = top ? 0 : errno;
    }
    if (!top) {
        r.Leave(path, FsErrorFromErrno(openErr, path), openErr);
        return r.firstErr;
    }
    if (!options.keepTop && options.forceWritable && (r.top.mode & S_IRWXU) != S_IRWXU)
        ::fchmod(top.Get(), (r.top.mode & 07777) | S_IRWXU);
    const bool emptied = r.Empty(top.Get(), path, "");
    top.Reset();
    if (emptied && !options.keepTop) {
        if (::rmdir(path.c_str()) != 0)
            r.LeaveErrno(path);
        else if (options.dirRemoved)
            options.dirRemoved("");
    }
    return r.firstErr;
}

bool FsOnOtherMount(const std::string &parent, const std::string &child) {
    MountPlace up, p;
    if (!PlaceOf(AT_FDCWD, parent.c_str(), up) || !PlaceOf(AT_FDCWD, child.c_str(), p))
        return true;
    return OtherMount(up, p);
}

namespace {

// A mount point as the mount table writes it: blank, TAB, newline and
// backslash as three octal digits after a backslash.
std::string UnescapeMountField(const std::string &field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '7') {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::vector<std::string> FsMountsBelow(const std::string &dir) {
    std::vector<std::string> found;
    char *real = ::realpath(dir.c_str(), nullptr);
    if (!real)
        return found;
    std::string top = real;
    std::free(real);
    std::string prefix = top == "/" ? "/" : top + "/";
    std::string table;
    if (FsReadFile("/proc/self/mountinfo", table) != 0)
        return found;
    size_t pos = 0;
    while (pos < table.size()) {
        size_t end = table.find('\n', pos);
        if (end == std::string::npos)
            end = table.size();
        // id parent major:minor root mountpoint ...
        std::string line = table.substr(pos, end - pos);
        pos = end + 1;
        size_t field = 0, at = 0;
        while (field < 4 && at != std::string::npos) {
            at = line.find(' ', at);
            if (at != std::string::npos)
                ++at;
            ++field;
        }
        if (at == std::string::npos)
            continue;
        size_t stop = line.find(' ', at);
        std::string point = UnescapeMountField(
            line.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
        if (point.size() > prefix.size() && point.compare(0, prefix.size(), prefix) == 0)
            found.push_back(point);
    }
    return found;
}

bool FsIsPseudoFileSystem(const std::string &path) {
    struct statfs sf;
    if (::statfs(path.c_str(), &sf) != 0)
        return true;
    switch (static_cast<unsigned long>(sf.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case SECURITYFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case 0x19800202: // mqueue
    case HUGETLBFS_MAGIC:
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
    case 0x0187:     // autofs
    case BINFMTFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case NSFS_MAGIC:
        return true;
    case TMPFS_MAGIC:
        return path == "/dev"; // devtmpfs reports the tmpfs magic
    default:
        return false;
    }
}

int FsMountWatch::Open() {
    fd_.Reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    return fd_ ? 0 : FsErrorFromErrno(errno);
}

void FsMountWatch::TakeNotice() {
    if (!fd_)
        return;
    char buf[4096];
    ::lseek(fd_.Get(), 0, SEEK_SET);
    while (::read(fd_.Get(), buf, sizeof buf) > 0) {
    }
}

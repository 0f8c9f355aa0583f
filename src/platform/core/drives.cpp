// The drive table. It is built from the mount table and drives.ini:
//
//   C:          always "/"
//   A: to Z:    any letter the user gave a folder in drives.ini [Drives] ("E=/srv/data")
//   D: upward   each file system mounted below /media, /mnt or /run/media that has
//               no letter yet gets the next free one and keeps it: the letter is
//               written to drives.ini, so it comes back when the device returns
//
// A letter is in use while its folder is a mount point, or while its folder
// exists and -- for a folder below /media, /mnt or /run/media -- lies in a file
// system mounted there (an unplugged stick's left-over mount folder is not a drive).
//
// Mount table lines (/proc/self/mountinfo, fields separated by blanks, octal
// escapes such as "\040" for a blank inside the mount point):
//   36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue
//   (1)(2)(3)  (4)   (5)         (6)       (7)       (8)(9)  (10)      (11)
//   3 = major:minor of the device, 5 = mount point, 7 = optional fields ending
//   at "-", 9 = file system type, 10 = source.
#include "platform/core/drives.h"

#include "platform/core/ascii.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

using Comps = std::vector<std::string>;

struct Mount {
    std::string point;
    Comps comps;
    std::string fstype;
    std::string source;
    unsigned major = 0;
    unsigned minor = 0;
};

struct Table {
    bool loaded = false;
    std::vector<Mount> mounts;
    std::array<std::string, 26> folder;
    std::array<Comps, 26> folderComps;
    std::array<bool, 26> inUse{};
    std::array<int, 26> type{};
    int oemCodePage = 437;
};

std::recursive_mutex g_mutex;
Table g_table;

// Splits a Linux path into components; "." goes, ".." takes the previous one
// (never above the root).
Comps SplitLinux(const std::string &path, char sep = '/') {
    Comps comps;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find(sep, pos);
        if (next == std::string::npos)
            next = path.size();
        std::string c = path.substr(pos, next - pos);
        if (c == "..") {
            if (!comps.empty())
                comps.pop_back();
        } else if (!c.empty() && c != ".") {
            comps.push_back(std::move(c));
        }
        pos = next + 1;
    }
    return comps;
}

std::string JoinLinux(const Comps &comps, size_t from = 0) {
    std::string p;
    for (size_t i = from; i < comps.size(); ++i)
        p += "/" + comps[i];
    return p.empty() ? "/" : p;
}

bool HasPrefix(const Comps &path, const Comps &prefix) {
    if (prefix.size() > path.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (path[i] != prefix[i])
            return false;
    return true;
}

// Below /media, /mnt or /run/media (strictly: the roots themselves are not).
bool BelowAutoRoot(const Comps &comps) {
    static const Comps roots[] = {{"media"}, {"mnt"}, {"run", "media"}};
    for (const Comps &r : roots)
        if (comps.size() > r.size() && HasPrefix(comps, r))
            return true;
    return false;
}

std::string Unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out +=
                static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<Mount> ReadMounts() {
    const char *override = getenv("QUORVANE_MOUNTINFO");
    std::ifstream in(override && *override ? override : "/proc/self/mountinfo");
    std::vector<Mount> mounts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, point, options, f;
        if (!(fields >> id >> parent >> devno >> root >> point >> options))
            continue;
        while (fields >> f && f != "-") {
        }
        Mount m;
        if (f != "-" || !(fields >> m.fstype >> m.source))
            continue;
        m.point = Unescape(point);
        m.source = Unescape(m.source);
        if (m.point.empty() || m.point[0] != '/')
            continue;
        m.comps = SplitLinux(m.point);
        if (sscanf(devno.c_str(), "%u:%u", &m.major, &m.minor) != 2)
            m.major = m.minor = 0;
        mounts.push_back(std::move(m));
    }
    return mounts;
}

// The mount that holds a path: longest mount point that is a whole-component
// prefix; of equal ones the later (it lies over the earlier).
const Mount *Holder(const std::vector<Mount> &mounts, const Comps &path) {
    const Mount *best = nullptr;
    for (const Mount &m : mounts)
        if (HasPrefix(path, m.comps) && (!best || m.comps.size() >= best->comps.size()))
            best = &m;
    return best;
}

bool ReadFlag(const std::string &file) {
    std::ifstream in(file);
    int v = 0;
    return (in >> v) && v == 1;
}

// A block device is removable when the kernel says so for the disk (a
// partition asks its disk, the folder above it in sysfs).
bool RemovableDevice(const Mount &m) {
    if (m.source.rfind("/dev/", 0) != 0 || m.major == 0)
        return false;
    const char *sys = getenv("QUORVANE_SYSFS");
    std::string base = std::string(sys && *sys ? sys : "/sys") + "/dev/block/" +
                       std::to_string(m.major) + ":" + std::to_string(m.minor);
    struct stat st;
    if (stat((base + "/removable").c_str(), &st) == 0)
        return ReadFlag(base + "/removable");
    char real[PATH_MAX];
    if (!realpath(base.c_str(), real))
        return false;
    return ReadFlag(LinuxJoin(LinuxParentOf(real), "removable"));
}

int TypeOfMount(const Mount *m) {
    if (!m)
        return DRIVE_FIXED;
    const std::string &t = m->fstype;
    if (t == "iso9660" || t == "udf")
        return DRIVE_CDROM;
    if (t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "smbfs" || t == "sshfs" ||
        t == "fuse.sshfs")
        return DRIVE_REMOTE;
    if (t == "tmpfs" || t == "ramfs")
        return DRIVE_RAMDISK;
    if (RemovableDevice(*m))
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

bool IsDir(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Load(Table &t) {
    t = Table{};
    t.loaded = true;
    t.mounts = ReadMounts();
    std::string ini = ConfigDir() + "/drives.ini";

    for (const std::string &key : GetPrivateProfileKeys("Drives", ini)) {
        int d = key.size() == 1 ? DriveNumberOfLetter(key[0]) : -1;
        if (d < 0)
            continue;
        std::string value = GetPrivateProfileString("Drives", key, "", ini);
        if (d == 2 || value.empty() || value[0] != '/')
            continue; // C: is the root, always
        t.folderComps[d] = SplitLinux(value);
        t.folder[d] = JoinLinux(t.folderComps[d]);
    }
    t.folder[2] = "/";

    // New mounts below the automatic roots, in mount order.
    for (const Mount &m : t.mounts) {
        if (!BelowAutoRoot(m.comps))
            continue;
        bool known = false;
        for (const Comps &c : t.folderComps)
            known = known || c == m.comps;
        if (known)
            continue;
        for (int d = 3; d < 26; ++d) {
            if (!t.folder[d].empty())
                continue;
            t.folderComps[d] = m.comps;
            t.folder[d] = JoinLinux(m.comps);
            std::string key(1, static_cast<char>('A' + d));
            // Failing to record only means the letter is not kept across runs.
            WritePrivateProfileString("Drives", key.c_str(), t.folder[d].c_str(), ini);
            break;
        }
    }

    for (int d = 0; d < 26; ++d) {
        if (t.folder[d].empty()) {
            t.type[d] = DRIVE_NO_ROOT_DIR;
            continue;
        }
        const Mount *holder = Holder(t.mounts, t.folderComps[d]);
        bool mountPoint = holder && holder->comps == t.folderComps[d];
        bool use = d == 2 || mountPoint;
        if (!use) {
            if (BelowAutoRoot(t.folderComps[d]))
                use = holder && BelowAutoRoot(holder->comps) && IsDir(t.folder[d]);
            else
                use = IsDir(t.folder[d]);
        }
        t.inUse[d] = use;
        t.type[d] = use ? TypeOfMount(holder) : DRIVE_NO_ROOT_DIR;
    }

    int cp = GetPrivateProfileInt("Codepage", "OEM", 437, ini);
    t.oemCodePage = cp > 0 ? cp : 437;
}

Table &Loaded() {
    if (!g_table.loaded)
        Load(g_table);
    return g_table;
}

int DriveIndex(const std::string &p) {
    if (p.size() < 2 || p[1] != ':')
        return -1;
    return DriveNumberOfLetter(p[0]);
}

// "//server/share" (SMB) or "server:/share" (NFS) naming exactly that share.
bool SourceIsShare(const Mount &m, const std::string &server, const std::string &share) {
    const std::string &t = m.fstype;
    if (t == "cifs" || t == "smb3" || t == "smbfs") {
        if (m.source.rfind("//", 0) != 0)
            return false;
        Comps c = SplitLinux(m.source.substr(2));
        return c.size() == 2 && EqualNoCaseAscii(c[0], server) && EqualNoCaseAscii(c[1], share);
    }
    if (t == "nfs" || t == "nfs4") {
        size_t colon = m.source.find(':');
        if (colon == std::string::npos)
            return false;
        Comps c = SplitLinux(m.source.substr(colon + 1));
        return EqualNoCaseAscii(std::string_view(m.source).substr(0, colon), server) &&
               c.size() == 1 && c[0] == share;
    }
    return false;
}

// The path with symbolic links of its existing part resolved, so the file
// system that really holds it is found.
Comps ResolvedComps(const std::string &linuxPath) {
    Comps comps = SplitLinux(linuxPath);
    for (size_t keep = comps.size();; --keep) {
        char real[PATH_MAX];
        std::string head = JoinLinux(Comps(comps.begin(), comps.begin() + static_cast<long>(keep)));
        if (realpath(head.c_str(), real)) {
            Comps out = SplitLinux(real);
            out.insert(out.end(), comps.begin() + static_cast<long>(keep), comps.end());
            return out;
        }
        if (keep == 0)
            return comps;
    }
}

} // namespace

bool ProgramToLinux(const std::string &programPath, std::string &out) {
    // "/" would be read as a folder boundary, and a NUL byte would end the
    // name early: either way the Linux path would name another file.
    if (programPath.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return false;
    std::lock_guard lock(g_mutex);
    Table &t = Loaded();
    if (programPath.rfind("\\\\", 0) == 0) {
        // "\\server\share\rest": the server and share must be named as such
        // (not reached through ".."); the rest cannot climb above the share.
        std::string rest = programPath.substr(2);
        size_t a = rest.find('\\');
        if (a == std::string::npos)
            return false;
        size_t b = rest.find('\\', a + 1);
        std::string server = rest.substr(0, a);
        std::string share =
            rest.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (server.empty() || share.empty() || server == "." || server == ".." || share == "." ||
            share == "..")
            return false;
        Comps below = SplitLinux(b == std::string::npos ? std::string() : rest.substr(b + 1), '\\');
        for (const Mount &m : t.mounts) {
            if (!SourceIsShare(m, server, share))
                continue;
            Comps full = m.comps;
            full.insert(full.end(), below.begin(), below.end());
            out = JoinLinux(full);
            return true;
        }
        return false;
    }
    int d = DriveIndex(programPath);
    if (d < 0 || !t.inUse[d])
        return false;
    std::string rest = programPath.substr(2);
    if (!rest.empty() && rest[0] != '\\')
        return false; // "c:name" depends on a current directory
    Comps full = t.folderComps[d];
    Comps below = SplitLinux(rest, '\\');
    full.insert(full.end(), below.begin(), below.end());
    out = JoinLinux(full);
    return true;
}

std::string LinuxToProgram(const std::string &linuxPath) {
    if (linuxPath.empty() || linuxPath[0] != '/')
        return {};
    std::lock_guard lock(g_mutex);
    Table &t = Loaded();
    Comps comps = SplitLinux(linuxPath);
    int best = 2;
    for (int d = 0; d < 26; ++d)
        if (t.inUse[d] && HasPrefix(comps, t.folderComps[d]) &&
            t.folderComps[d].size() > t.folderComps[best].size())
            best = d;
    std::string out(1, static_cast<char>('a' + best));
    out += ":\\";
    for (size_t i = t.folderComps[best].size(); i < comps.size(); ++i) {
        if (i > t.folderComps[best].size())
            out += '\\';
        out += comps[i];
    }
    return out;
}

bool LinuxNameRepresentable(const std::string &name) {
    return name.find('\\') == std::string::npos;
}

std::string DriveFolder(int drive) {
    if (drive < 0 || drive >= 26)
        return {};
    std::lock_guard lock(g_mutex);
    Table &t = Loaded();
    return t.inUse[drive] ? t.folder[drive] : std::string();
}

int DriveType(int drive) {
    if (drive < 0 || drive >= 26)
        return DRIVE_NO_ROOT_DIR;
    std::lock_guard lock(g_mutex);
    return Loaded().type[drive];
}

std::string DriveRemoteName(int drive) {
    if (drive < 0 || drive >= 26)
        return {};
    std::lock_guard lock(g_mutex);
    Table &t = Loaded();
    if (!t.inUse[drive] || t.type[drive] != DRIVE_REMOTE)
        return {};
    const Mount *m = Holder(t.mounts, t.folderComps[drive]);
    return m ? m->source : std::string();
}

int DriveTypeOfPath(const std::string &programPath) {
    std::string linux;
    if (!ProgramToLinux(programPath, linux))
        return DRIVE_NO_ROOT_DIR;
    Comps comps = ResolvedComps(linux);
    std::lock_guard lock(g_mutex);
    return TypeOfMount(Holder(Loaded().mounts, comps));
}

uint32_t UsedDrives() {
    std::lock_guard lock(g_mutex);
    Table &t = Loaded();
    uint32_t bits = 0;
    for (int d = 0; d < 26; ++d)
        if (t.inUse[d])
            bits |= 1u << d;
    return bits;
}

void RescanDrives() {
    std::lock_guard lock(g_mutex);
    Load(g_table);
}

int OemCodePage() {
    std::lock_guard lock(g_mutex);
    return Loaded().oemCodePage;
}

// Drive and firmware questions answered from the kernel's files and ioctls.
#include "shared/hardware.h"

#include "platform/core/drives.h"
#include "platform/core/fsposix.h"

#include <linux/cdrom.h>
#include <sys/ioctl.h>

#include <sstream>
#include <vector>

namespace {

// Drives already asked and drives found to be CD-ROM drives (bit 0 = A:).
uint32_t g_cdTested = 0;
uint32_t g_cdFound = 0;

// Mount tables write blanks, TABs, newlines and backslashes as \ooo.
std::string UnescapeOctal(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k)
                if (i + k >= s.size() || s[i + k] < '0' || s[i + k] > '7')
                    octal = false;
            if (octal) {
                out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::vector<std::string> Fields(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    std::string w;
    while (in >> w)
        f.push_back(w);
    return f;
}

// The lines of a kernel or system file (none when it cannot be read).
std::istringstream LinesOf(const std::string &path) {
    std::string text;
    FsReadFile(path, text);
    return std::istringstream(text);
}

std::string StripSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// "UUID=..." and "LABEL=..." name a device through /dev/disk.
std::string FstabDevice(const std::string &source) {
    if (source.rfind("UUID=", 0) == 0)
        return "/dev/disk/by-uuid/" + source.substr(5);
    if (source.rfind("LABEL=", 0) == 0)
        return "/dev/disk/by-label/" + source.substr(6);
    return source;
}

} // namespace

std::string CdDeviceForFolder(const std::string &folder, const std::string &mountinfoPath,
                              const std::string &fstabPath) {
    std::string want = StripSlash(folder);
    std::string line;
    // mountinfo: id parent major:minor root mountpoint options [optional...] - fstype source
    // superoptions
    std::istringstream mounts = LinesOf(mountinfoPath);
    std::string found;
    while (std::getline(mounts, line)) {
        std::vector<std::string> f = Fields(line);
        if (f.size() < 5 || StripSlash(UnescapeOctal(f[4])) != want)
            continue;
        for (size_t i = 5; i + 2 < f.size(); ++i)
            if (f[i] == "-") {
                found =
                    UnescapeOctal(f[i + 2]); // the last mount over the folder is the visible one
                break;
            }
    }
    if (!found.empty())
        return found;
    // fstab: device mountpoint type options dump pass
    std::istringstream fstab = LinesOf(fstabPath);
    while (std::getline(fstab, line)) {
        std::vector<std::string> f = Fields(line);
        if (f.size() < 2 || f[0][0] == '#')
            continue;
        if (StripSlash(UnescapeOctal(f[1])) == want)
            return FstabDevice(UnescapeOctal(f[0]));
    }
    return {};
}

bool IsCdromDrive(char letter) {
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return false;
    uint32_t bit = 1u << (letter - 'A');
    if (!(g_cdTested & bit)) {
        g_cdTested |= bit;
        if (DriveType(letter - 'A') == DRIVE_CDROM)
            g_cdFound |= bit;
    }
    return (g_cdFound & bit) != 0;
}

void ResetCdromCacheForTests() {
    g_cdTested = g_cdFound = 0;
}

void CloseCdDoor(char letter) {
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return;
    std::string folder = DriveFolder(letter - 'A');
    if (folder.empty())
        return;
    std::string device = CdDeviceForFolder(folder, "/proc/self/mountinfo", "/etc/fstab");
    if (device.empty())
        return;
    // Opened without waiting: a drive opens even when it holds no disc or
    // its door is open.
    int err = 0;
    FsFd fd = FsOpenDevice(device, true, err);
    if (!fd)
        return;
    // Only a drive that answers as a CD-ROM drive gets the command: on other
    // SCSI block devices the same request would start and load the unit.
    if (ioctl(fd.Get(), CDROM_GET_CAPABILITY, 0) >= 0)
        ioctl(fd.Get(), CDROMCLOSETRAY, 0);
}

int FloppyFormFactorFromReport(const std::string &reportPath, int drive) {
    // The nvram driver reports the firmware's drive types, e.g.
    //   Floppy 0 type  : 3.5'' 1.44M
    //   Floppy 1 type  : none
    std::istringstream in = LinesOf(reportPath);
    std::string line, prefix = "Floppy " + std::to_string(drive) + " type";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        size_t colon = line.find(':');
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        if (value.find("5.25") != std::string::npos)
            return 1;
        if (value.find("3.5") != std::string::npos)
            return 2;
        return 0;
    }
    return 0;
}

int GetFloppyFormFactor(char letter) {
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    if (letter != 'A' && letter != 'B')
        return 0;
    return FloppyFormFactorFromReport("/proc/driver/nvram", letter - 'A');
}

bool VerifyFloppy(char) {
    return false;
}

uint8_t ReadCmosByteFrom(const std::string &nvramPath, uint8_t reg) {
    // The nvram device starts at CMOS register 14; the clock registers before
    // it are not exposed.
    if (reg < 14)
        return 0;
    int err = 0;
    FsFd fd = FsOpenDevice(nvramPath, false, err);
    if (!fd)
        return 0;
    uint8_t value = 0;
    if (FsReadAt(fd.Get(), &value, 1, reg - 14, err) != 1)
        value = 0;
    return value;
}

uint8_t ReadCmosByte(uint8_t reg) {
    return ReadCmosByteFrom("/dev/nvram", reg);
}

bool RealModeInterrupt(uint8_t, RealModeRegisters &) {
    return false;
}

bool SetLabelDos(const std::string &, const std::string &) {
    return false;
}

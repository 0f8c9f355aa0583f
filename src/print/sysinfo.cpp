// Facts about this machine (see sysinfo.h).
#include "print/sysinfo.h"

#include "platform/core/ascii.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Collects facts about the machine from small text files under /proc, /sys and /etc.
// ReadSystemFacts drives the work: ReadText fetches a file, giving empty text when reading fails,
// FieldOf picks a value from its "key: value" lines, and KbOf turns that into a number. A source
// that cannot be read does not stop the others. File paths are prefixed with root, so another
// directory tree can be read instead; the temporary folder and the user name do not depend on it.
std::string ReadText(const std::string &path) {
    std::string data;
    if (FsReadFile(path, data) != 0)
        return {};
    return data;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t'))
        ++start;
    return s.substr(start);
}

// The value of "key:" in a /proc file of "key: value" lines.
std::string FieldOf(const std::string &text, const std::string &key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        // Trimming drops the tabs that pad the keys in /proc/cpuinfo. The first match wins, so
        // with several processors the first one's value is returned, and a value may itself
        // contain colons.
        if (colon != std::string::npos && Trimmed(line.substr(0, colon)) == key)
            return Trimmed(line.substr(colon + 1));
    }
    return {};
}

// Parsing stops at the first non-digit, so "2048 kB" gives 2048. A missing or non-numeric value
// gives -1, which keeps it apart from a real 0.
int64_t KbOf(const std::string &value) {
    if (value.empty() || !IsAsciiDigit(value[0]))
        return -1;
    return std::strtoll(value.c_str(), nullptr, 10);
}

int CountUarts(const std::string &root) {
    int count = 0;
    for (int i = 0; i < 64; ++i) {
        const std::string type =
            Trimmed(ReadText(root + "/sys/class/tty/ttyS" + std::to_string(i) + "/type"));
        // The kernel can list ttyS ports that have no hardware behind them; those report type 0. A
        // port that does not exist reads as empty.
        if (!type.empty() && type != "0")
            ++count;
    }
    return count;
}

int CountParallel(const std::string &root) {
    int count = 0;
    for (int i = 0; i < 16; ++i) {
        FsStat st;
        if (FsStatPath(root + "/sys/class/parport/parport" + std::to_string(i), st) == 0)
            ++count;
    }
    return count;
}

std::string OsReleaseName(const std::string &root) {
    for (const char *file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::istringstream in(ReadText(root + file));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                // 12 is the length of "PRETTY_NAME=".
                std::string v = line.substr(12);
                // Quotes are removed only as a matching pair; the size test keeps a lone quote
                // character from counting as both ends.
                if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') &&
                    v.back() == v.front())
                    v = v.substr(1, v.size() - 2);
                return v;
            }
    }
    return {};
}

} // namespace

SystemFacts ReadSystemFacts(const std::string &root) {
    SystemFacts f;
    const std::string cpuinfo = ReadText(root + "/proc/cpuinfo");
    f.cpu = FieldOf(cpuinfo, "model name");
    if (f.cpu.empty())
        f.cpu = FieldOf(cpuinfo, "Processor"); // some ARM kernels
    {
        std::istringstream in(cpuinfo);
        std::string line;
        // Each logical processor has its own "processor" line. The match is case-sensitive, so the
        // "Processor" line used above as a name is not counted.
        while (std::getline(in, line))
            if (line.rfind("processor", 0) == 0 && line.find(':') != std::string::npos)
                ++f.cpuCount;
    }
    // The added spaces let the first and last flag match as whole words too, and keep a longer
    // flag that merely contains "fpu" from matching.
    const std::string flags = " " + FieldOf(cpuinfo, "flags") + " ";
    f.fpu = flags.find(" fpu ") != std::string::npos;

    const std::string dmi = root + "/sys/class/dmi/id/";
    for (const char *part : {"bios_vendor", "bios_version", "bios_date"}) {
        const std::string v = Trimmed(ReadText(dmi + part));
        // Parts that are missing are left out without leaving a double space.
        if (!v.empty())
            f.firmware += (f.firmware.empty() ? "" : " ") + v;
    }
    f.serialPorts = CountUarts(root);
    f.parallelPorts = CountParallel(root);

    const std::string meminfo = ReadText(root + "/proc/meminfo");
    f.memoryKb = KbOf(FieldOf(meminfo, "MemTotal"));
    f.swapKb = KbOf(FieldOf(meminfo, "SwapTotal"));
    // MemAvailable is the kernel's estimate of what programs can still get, including cache it can
    // reclaim.
    f.freeMemoryKb = KbOf(FieldOf(meminfo, "MemAvailable"));
    const std::string uptime = ReadText(root + "/proc/uptime");
    if (!uptime.empty() && IsAsciiDigit(uptime[0]))
        f.uptimeSeconds = std::strtod(uptime.c_str(), nullptr);

    f.kernel = Trimmed(ReadText(root + "/proc/sys/kernel/osrelease"));
    f.system = OsReleaseName(root);
    if (const char *tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
        f.tempDir = tmp;
    f.hostName = Trimmed(ReadText(root + "/proc/sys/kernel/hostname"));
    f.domainName = Trimmed(ReadText(root + "/proc/sys/kernel/domainname"));
    // The kernel reports "(none)" when no domain name is set.
    if (f.domainName == "(none)")
        f.domainName.clear();
    f.userName = CurrentUserName();
    return f;
}

std::string FormatUptime(double seconds) {
    if (seconds < 0)
        return {};
    const int64_t s = int64_t(seconds);
    char buf[64];
    // Hours are not split into days: 93784 seconds give "26h 03m 04s".
    std::snprintf(buf, sizeof buf, "%lldh %02lldm %02llds", (long long)(s / 3600),
                  (long long)(s / 60 % 60), (long long)(s % 60));
    return buf;
}

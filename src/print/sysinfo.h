// Facts about this machine for the system information dialog, read from
// /proc and /sys (never from hardware ports or firmware memory). A fact the
// system does not tell stays empty and the dialog leaves it off.
#pragma once

#include <cstdint>
#include <string>

struct SystemFacts {
    // Hardware
    std::string cpu;       // model name of the first processor
    int cpuCount = 0;      // processors online
    bool fpu = false;      // the processor has a floating-point unit
    std::string firmware;  // BIOS vendor, version and date
    int serialPorts = 0;   // serial ports with a UART behind them
    int parallelPorts = 0; // parallel ports
    int64_t memoryKb = -1; // MemTotal
    // Software
    std::string kernel;        // kernel release
    std::string system;        // the distribution's name
    int64_t swapKb = -1;       // SwapTotal
    int64_t freeMemoryKb = -1; // MemAvailable
    double uptimeSeconds = -1;
    std::string tempDir; // TMPDIR
    // Network
    std::string hostName;
    std::string domainName; // NIS domain; "(none)" when unset
    std::string userName;
};

// `root` prefixes every file read (tests hand in a folder of their own).
SystemFacts ReadSystemFacts(const std::string &root = {});

// "12h 03m 09s".
std::string FormatUptime(double seconds);

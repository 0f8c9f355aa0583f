// Small services below the file system: whether a drive is a CD-ROM drive,
// closing a CD-ROM door, the floppy form factor and the CMOS bytes. On Linux
// they read the drive table, /proc/self/mountinfo, /etc/fstab, /proc/driver/nvram
// and /dev/nvram, and close a door with the CDROMCLOSETRAY ioctl. What has no
// counterpart here (BIOS disk services, real-mode interrupts, DOS file control
// blocks) answers "not available": 0 or false, without touching anything.
#pragma once

#include <cstdint>
#include <string>

// Register record of a real-mode interrupt call.
struct RealModeRegisters {
    uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, flags = 0;
};

// True for a letter whose drive is a CD-ROM (iso9660/udf) drive. Each letter is
// asked once per run; later calls answer from the cache.
bool IsCdromDrive(char letter);
// Closes the door of the CD-ROM drive behind the letter (its mounted device,
// else the device /etc/fstab names for the drive's folder). Does nothing when
// no such device can be found or opened.
void CloseCdDoor(char letter);
// 1 for a 5.25-inch drive, 2 for a 3.5-inch drive, 0 otherwise or when the
// firmware's drive types cannot be read (A: and B: only).
int GetFloppyFormFactor(char letter);
// Wakes a floppy drive before it is read; there is nothing to do on Linux
// (the kernel's floppy driver handles disk changes). Always false.
bool VerifyFloppy(char letter);
// CMOS register from /dev/nvram (registers 14 and up, which the nvram driver
// exposes); 0 when it cannot be read.
uint8_t ReadCmosByte(uint8_t reg);
// There are no real-mode interrupts: always false, registers untouched.
bool RealModeInterrupt(uint8_t number, RealModeRegisters &regs);
// Volume labels are written by the file system layer; this DOS route does
// not exist here: always false.
bool SetLabelDos(const std::string &root, const std::string &label);

// Seams for tests: the same answers from given files instead of the system's.
// Device mounted at `folder` per a mountinfo file, else the device the fstab
// file names for it; empty when neither knows the folder.
std::string CdDeviceForFolder(const std::string &folder, const std::string &mountinfoPath,
                              const std::string &fstabPath);
// Floppy form factor of drive 0 or 1 from an nvram report ("Floppy 0 type : 3.5'' 1.44M").
int FloppyFormFactorFromReport(const std::string &reportPath, int drive);
uint8_t ReadCmosByteFrom(const std::string &nvramPath, uint8_t reg);
// Forgets the CD-ROM answers (tests only; the program keeps them for the run).
void ResetCdromCacheForTests();

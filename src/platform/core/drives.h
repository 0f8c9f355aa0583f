// The drive table: letters A: to Z: over the Linux file system tree, and the
// conversion between the program's path form ("c:\dir\name", "\\server\share")
// and Linux paths. C: is "/"; mounts below /media, /mnt and /run/media get the
// next free letter from D: upward when first seen and keep it (drives.ini [Drives]).
// A letter is in use while its folder is a mount point or an existing folder;
// a folder below /media, /mnt or /run/media counts only while a file system is
// mounted there (a left-over mount folder of an unplugged device is no drive).
//
// Paths: the drive letter is read without regard to case and written in lower
// case; "." and ".." are resolved in the text and never climb above the drive
// root (or a share); "c:", "c:\" and "c:\\" all name "/"; a trailing
// backslash is dropped. "c:name" (relative to a current directory) is refused.
//
// For tests only: QUORVANE_MOUNTINFO names a file in mountinfo format read in
// place of /proc/self/mountinfo, and QUORVANE_SYSFS a folder read in place of
// /sys (for the "removable" flags of block devices).
#pragma once

#include <cstdint>
#include <string>

// Drive types, numbered as the program tests them.
enum DriveKind : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// Program path -> Linux path. False (and `out` untouched) for a path with no
// drive the table knows, a UNC path with no mounted share, or a name holding
// "/" or a NUL byte.
bool ProgramToLinux(const std::string &programPath, std::string &out);
// Linux absolute path -> program path through the drive whose folder is its
// longest prefix (whole components: /media/usbx is not below /media/usb).
// Always succeeds for an absolute path (C: holds "/"); empty for a relative one.
std::string LinuxToProgram(const std::string &linuxPath);
// False for a Linux name (or path) holding a backslash. LinuxToProgram still
// converts such a name so that it can be shown, but in the program's form the
// backslash reads as a folder boundary: ProgramToLinux of the result names a
// different file. File operations refuse these names with an error.
bool LinuxNameRepresentable(const std::string &name);

// Folder of a drive (0 = A:), empty when the letter is not in use.
std::string DriveFolder(int drive);
// Type of a drive letter (0 = A:).
int DriveType(int drive);
// The remote name of a network drive (0 = A:): the source of the remote
// file system mounted at its folder ("server:/export", "//server/share");
// empty for other drives.
std::string DriveRemoteName(int drive);
// Type of the file system that holds a path in program form (symbolic links in
// the existing part of the path are followed); DRIVE_NO_ROOT_DIR when the path
// cannot be converted.
int DriveTypeOfPath(const std::string &programPath);
// Bit set of letters in use (bit 0 = A:).
uint32_t UsedDrives();
// Reads the mount table and drives.ini again (a device came or went).
void RescanDrives();
// Character set of stored OEM data (drives.ini [Codepage] OEM=, default 437).
int OemCodePage();

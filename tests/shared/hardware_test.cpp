/*
 * Feeds hand-written mount tables, a firmware report and a CMOS image to the hardware queries and
 * checks the answers. Functions that take a path read files written under root_, which keeps those
 * results independent of the machine. The variants without a path are compared with what the
 * machine itself offers, so some branches depend on whether a device is readable. The last test
 * pins down the calls that simply report failure here.
 */
#include "shared/hardware.h"

#include "platform/core/drives.h"
#include "strutil_sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using Hardware = SandboxTest;

TEST_F(Hardware, FindsTheDeviceBehindADriveFolder) {
    std::string mountinfo = root_ + "/mountinfo", fstab = root_ + "/fstab";
    // The number of optional fields before the lone "-" varies (none, shared:5, master:3), so the
    // device can't be found by counting columns from the left. Spaces in folders are written as
    // \040, and the broken last line must not spoil the lookup.
    std::ofstream(mountinfo)
        << "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
           "40 28 11:0 / /media/cdrom rw,relatime shared:5 - iso9660 /dev/sr0 ro\n"
           "41 28 11:1 / /media/my\\040disc ro master:3 - udf /dev/sr1 ro\n"
           "42 40 8:17 / /media/cdrom rw - vfat /dev/sdb1 rw\n"
           "broken line\n";
    // These folders are absent from mountinfo, so their devices must come from here. UUID= and
    // LABEL= become /dev/disk/by-uuid and by-label paths, and a trailing slash or tab separators
    // make no difference.
    std::ofstream(fstab) << "# device mount type\n"
                            "/dev/sr2 /mnt/dvd auto ro,noauto,user 0 0\n"
                            "UUID=1234-ABCD /mnt/uuid auto noauto 0 0\n"
                            "LABEL=MY_CD /mnt/label/ auto noauto 0 0\n"
                            "/dev/sr3\t/mnt/tab\\040name\tauto\tnoauto\t0\t0\n";
    struct Case {
        const char *folder, *device;
    } cases[] = {
        {"/media/cdrom", "/dev/sdb1"}, // the last mount over a folder is the one in use
        {"/media/cdrom/", "/dev/sdb1"},
        {"/media/my disc", "/dev/sr1"},
        {"/mnt/dvd", "/dev/sr2"},
        {"/mnt/uuid", "/dev/disk/by-uuid/1234-ABCD"},
        {"/mnt/label", "/dev/disk/by-label/MY_CD"},
        {"/mnt/tab name", "/dev/sr3"},
        {"/media", ""},
        {"/nowhere", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CdDeviceForFolder(c.folder, mountinfo, fstab), c.device) << c.folder;
    EXPECT_EQ(CdDeviceForFolder("/media/cdrom", root_ + "/missing", root_ + "/missing"), "");
}

TEST_F(Hardware, ReadsFloppyTypesFromTheFirmwareReport) {
    std::string report = root_ + "/nvram";
    std::ofstream(report) << "Checksum status: valid\n"
                             "# floppies     : 2\n"
                             "Floppy 0 type  : 3.5'' 1.44M\n"
                             "Floppy 1 type  : 5.25'' 1.2M\n";
    EXPECT_EQ(FloppyFormFactorFromReport(report, 0), 2);
    EXPECT_EQ(FloppyFormFactorFromReport(report, 1), 1);
    // Reopening truncates the report, so drive 1 has no line at all now and must give 0, just like
    // the "none" of drive 0.
    std::ofstream(report) << "Floppy 0 type  : none\n";
    EXPECT_EQ(FloppyFormFactorFromReport(report, 0), 0);
    EXPECT_EQ(FloppyFormFactorFromReport(report, 1), 0);
    EXPECT_EQ(FloppyFormFactorFromReport(root_ + "/missing", 0), 0);

    // Only A: and B: are floppy drives; on this machine the answer matches the report.
    EXPECT_EQ(GetFloppyFormFactor('C'), 0);
    EXPECT_EQ(GetFloppyFormFactor('1'), 0);
    if (access("/proc/driver/nvram", R_OK) != 0) {
        EXPECT_EQ(GetFloppyFormFactor('A'), 0);
        EXPECT_EQ(GetFloppyFormFactor('b'), 0);
    } else {
        EXPECT_EQ(GetFloppyFormFactor('a'), FloppyFormFactorFromReport("/proc/driver/nvram", 0));
    }
}

TEST_F(Hardware, ReadsCmosBytesFromTheNvramDevice) {
    std::string nvram = root_ + "/nvram.bin";
    std::string bytes;
    // Values run from 100 to 213. Those above 127 don't fit a signed char, so the reader must hand
    // them back as unsigned bytes.
    for (int i = 0; i < 114; ++i)
        bytes += char(i + 100);
    std::ofstream(nvram, std::ios::binary) << bytes;
    // Byte 0 of the device is CMOS index 14: index 0x10 is offset 2, value 102, and index 127 is
    // offset 113, value 213.
    EXPECT_EQ(ReadCmosByteFrom(nvram, 14), 100);
    EXPECT_EQ(ReadCmosByteFrom(nvram, 0x10), 102);
    EXPECT_EQ(ReadCmosByteFrom(nvram, 127), 213);
    EXPECT_EQ(ReadCmosByteFrom(nvram, 13), 0); // clock registers are not exposed
    EXPECT_EQ(ReadCmosByteFrom(nvram, 200), 0);
    EXPECT_EQ(ReadCmosByteFrom(root_ + "/missing", 14), 0);
    if (access("/dev/nvram", R_OK) != 0) {
        EXPECT_EQ(ReadCmosByte(0x10), 0);
    }
}

TEST_F(Hardware, CdromAnswersFollowTheDriveTable) {
    ResetCdromCacheForTests();
    for (int d = 0; d < 26; ++d) {
        char letter = char('A' + d);
        bool expected = DriveType(d) == DRIVE_CDROM;
        EXPECT_EQ(IsCdromDrive(letter), expected) << letter;
        EXPECT_EQ(IsCdromDrive(char('a' + d)), expected) << letter;
    }
    // '@' and '[' are the neighbours of 'A' and 'Z', which catches a range check that is off by
    // one.
    for (char c : {'0', '9', '@', '['})
        EXPECT_FALSE(IsCdromDrive(c)) << c;
}

TEST_F(Hardware, WhatHasNoCounterpartSaysNotAvailable) {
    // A refused interrupt must leave the registers as the caller set them.
    RealModeRegisters regs;
    regs.AX = 0x1500;
    regs.BX = 7;
    EXPECT_FALSE(RealModeInterrupt(0x2F, regs));
    EXPECT_EQ(regs.AX, 0x1500);
    EXPECT_EQ(regs.BX, 7);
    EXPECT_FALSE(VerifyFloppy('A'));
    EXPECT_FALSE(SetLabelDos("c:\\", "LABEL"));
    EXPECT_FALSE(SetLabelDos("c:\\", ""));
    // Letters without a CD-ROM device behind them: nothing to close, nothing happens.
    for (char c : {'C', 'Z', '3', 'q'})
        CloseCdDoor(c);
}

} // namespace

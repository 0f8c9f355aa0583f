#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::Shell;
using qvtest::WriteFile;

// A mount table as the kernel writes it: the root, removable and fixed disks,
// a CD, network shares, a RAM disk, a mount point with a blank (escaped as
// \040), an sshfs mount below the home folder and pseudo file systems.
const char kMounts[] = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                       "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                       "40 28 8:17 / /media/usb rw,nosuid shared:5 - vfat /dev/sdb1 rw,uid=1000\n"
                       "41 28 8:33 / /media/usbx rw - ext4 /dev/sdc1 rw\n"
                       "42 28 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
                       "43 28 0:50 / /mnt/share rw master:3 - cifs //FS/Public rw,vers=3.0\n"
                       "44 28 0:51 / /mnt/nfs rw - nfs4 srv:/export rw\n"
                       "45 28 8:49 / /run/media/u/My\\040Disk rw - ext4 /dev/sdd1 rw\n"
                       "46 28 0:52 / /mnt/ram rw - tmpfs tmpfs rw\n"
                       "47 28 0:53 / /home/u/remote rw - fuse.sshfs u@host: rw\n"
                       "48 28 0:54 / /media rw - tmpfs tmpfs rw\n";

class Drives : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-drives");
        ASSERT_FALSE(dir_.empty());
        config_ = dir_ + "/config";
        ini_ = config_ + "/drives.ini";
        setenv("QUORVANE_CONFIG_DIR", config_.c_str(), 1);
        setenv("QUORVANE_MOUNTINFO", (dir_ + "/mountinfo").c_str(), 1);
        // sysfs: sdb (disk of 8:17) is removable, sdc (disk of 8:33) is not.
        std::string sys = dir_ + "/sys";
        Shell("mkdir -p '" + sys + "/dev/block' '" + sys + "/block/sdb/sdb1' '" + sys +
              "/block/sdc/sdc1'");
        WriteFile(sys + "/block/sdb/removable", "1\n");
        WriteFile(sys + "/block/sdc/removable", "0\n");
        symlink("../../block/sdb/sdb1", (sys + "/dev/block/8:17").c_str());
        symlink("../../block/sdc/sdc1", (sys + "/dev/block/8:33").c_str());
        setenv("QUORVANE_SYSFS", sys.c_str(), 1);
        ResetLocationsForTests();
        SetMounts(kMounts);
    }
    void TearDown() override {
        qvtest::RemoveTree(dir_);
        unsetenv("QUORVANE_CONFIG_DIR");
        unsetenv("QUORVANE_MOUNTINFO");
        unsetenv("QUORVANE_SYSFS");
        ResetLocationsForTests();
        RescanDrives();
    }
    void SetMounts(const std::string &text) {
        WriteFile(dir_ + "/mountinfo", text);
        RescanDrives();
    }
    std::string IniValue(const char *key) {
        return GetPrivateProfileString("Drives", key, "", ini_);
    }

    std::string dir_, config_, ini_;
};

TEST_F(Drives, MountsGetLettersAndTypes) {
    struct Case {
        char letter;
        const char *folder;
        int type;
    } cases[] = {
        {'A', "", DRIVE_NO_ROOT_DIR},
        {'B', "", DRIVE_NO_ROOT_DIR},
        {'C', "/", DRIVE_FIXED},
        {'D', "/media/usb", DRIVE_REMOVABLE},
        {'E', "/media/usbx", DRIVE_FIXED},
        {'F', "/media/cd", DRIVE_CDROM},
        {'G', "/mnt/share", DRIVE_REMOTE},
        {'H', "/mnt/nfs", DRIVE_REMOTE},
        {'I', "/run/media/u/My Disk", DRIVE_FIXED},
        {'J', "/mnt/ram", DRIVE_RAMDISK},
        {'K', "", DRIVE_NO_ROOT_DIR},
        {'Z', "", DRIVE_NO_ROOT_DIR},
    };
    uint32_t used = 0;
    for (const Case &c : cases) {
        int d = c.letter - 'A';
        EXPECT_EQ(DriveFolder(d), c.folder) << c.letter;
        EXPECT_EQ(DriveType(d), c.type) << c.letter;
        if (*c.folder)
            used |= 1u << d;
    }
    EXPECT_EQ(UsedDrives(), used);
    EXPECT_EQ(DriveFolder(-1), "");
    EXPECT_EQ(DriveType(26), DRIVE_NO_ROOT_DIR);

    // The letters are recorded, and an independent reader finds them.
    EXPECT_EQ(Shell("crudini --get '" + ini_ + "' Drives D"), "/media/usb");
    EXPECT_EQ(Shell("crudini --get '" + ini_ + "' Drives I"), "/run/media/u/My Disk");
    EXPECT_EQ(IniValue("C"), "");
    EXPECT_EQ(IniValue("K"), "");
}

TEST_F(Drives, TypeOfPathFollowsTheFileSystemThatHoldsIt) {
    struct Case {
        const char *path;
        int type;
    } cases[] = {
        {"c:\\home\\u\\remote\\file.txt", DRIVE_REMOTE}, // sshfs below C:
        {"c:\\home\\u\\remoteX", DRIVE_FIXED},           // whole components only
        {"c:\\media\\cd\\setup.exe", DRIVE_CDROM},
        {"c:\\media\\other", DRIVE_RAMDISK}, // /media itself is a tmpfs here
        {"d:\\dir\\x", DRIVE_REMOVABLE},
        {"\\\\fs\\public\\x", DRIVE_REMOTE},
        {"\\\\nobody\\share", DRIVE_NO_ROOT_DIR},
        {"k:\\x", DRIVE_NO_ROOT_DIR},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DriveTypeOfPath(c.path), c.type) << c.path;
}

TEST_F(Drives, ConvertsProgramPathsToLinux) {
    struct Case {
        const char *program;
        const char *linux; // nullptr: refused
    } cases[] = {
        {"c:\\home\\u\\x.txt", "/home/u/x.txt"},
        {"C:\\Home\\U\\X.TXT", "/Home/U/X.TXT"}, // the letter ignores case, names keep it
        {"c:", "/"},
        {"c:\\", "/"},
        {"c:\\\\", "/"},
        {"c:\\dir\\", "/dir"},
        {"c:\\a\\\\b", "/a/b"},
        {"c:\\a\\.\\b\\..\\c", "/a/c"},
        {"c:\\..\\..\\etc", "/etc"},
        {"d:\\a", "/media/usb/a"},
        {"D:\\", "/media/usb"},
        {"d:\\..\\..\\etc\\passwd", "/media/usb/etc/passwd"}, // never above the drive root
        {"i:\\Photos", "/run/media/u/My Disk/Photos"},
        {"c:\\name with blanks\\a;b", "/name with blanks/a;b"},
        {"\\\\fs\\public\\docs\\a.txt", "/mnt/share/docs/a.txt"},
        {"\\\\FS\\PUBLIC", "/mnt/share"},
        {"\\\\fs\\public\\..\\..\\etc", "/mnt/share/etc"},
        {"\\\\srv\\export\\x", "/mnt/nfs/x"},
        {"\\\\srv\\EXPORT\\x", nullptr}, // NFS paths keep their case
        {"\\\\fs\\other\\x", nullptr},
        {"\\\\fs", nullptr},
        {"\\\\fs\\", nullptr},
        {"\\\\..\\public", nullptr},
        {"c:/etc", nullptr},
        {"c:\\a/b", nullptr},
        {"/etc/passwd", nullptr},
        {"k:\\x", nullptr},
        {"a:\\", nullptr},
        {"c:relative", nullptr},
        {"1:\\x", nullptr},
        {"relative\\x", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        std::string out = "untouched";
        bool ok = ProgramToLinux(c.program, out);
        EXPECT_EQ(ok, c.linux != nullptr) << c.program;
        EXPECT_EQ(out, c.linux ? c.linux : "untouched") << c.program;
    }
    // A NUL byte would end the Linux name early and so name another file.
    for (const std::string &withNul :
         {std::string("c:\\tmp\\a\0b", 10), std::string("c:\\tmp\0", 7),
          std::string("\\\\fs\\public\\a\0", 14)}) {
        std::string out = "untouched";
        EXPECT_FALSE(ProgramToLinux(withNul, out)) << withNul.size();
        EXPECT_EQ(out, "untouched");
    }
}

TEST_F(Drives, ConvertsLinuxPathsToProgramForm) {
    struct Case {
        const char *linux;
        const char *program;
    } cases[] = {
        {"/home/u/x.txt", "c:\\home\\u\\x.txt"},
        {"/", "c:\\"},
        {"//", "c:\\"},
        {"/home/u/", "c:\\home\\u"},
        {"/media/usb", "d:\\"},
        {"/media/usb/a/b", "d:\\a\\b"},
        {"/media/usbx/a", "e:\\a"}, // not below /media/usb
        {"/media/usb2", "c:\\media\\usb2"},
        {"/media", "c:\\media"},
        {"/run/media/u/My Disk/p.jpg", "i:\\p.jpg"},
        {"/mnt/share/./x/../y", "g:\\y"},
        {"/home/u/remote/f", "c:\\home\\u\\remote\\f"}, // sshfs has no letter of its own
        {"/tmp/back\\slash", "c:\\tmp\\back\\slash"},
        {"relative/path", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinuxToProgram(c.linux), c.program) << c.linux;

    // Round trip for every drive.
    for (const char *p : {"/srv/data/f", "/media/usb/x y", "/mnt/nfs/deep/er", "/media/cd"}) {
        std::string back;
        ASSERT_TRUE(ProgramToLinux(LinuxToProgram(p), back)) << p;
        EXPECT_EQ(back, p);
    }
}

TEST_F(Drives, NamesWithBackslashesCannotMakeTheRoundTrip) {
    EXPECT_TRUE(LinuxNameRepresentable("plain name.txt"));
    EXPECT_TRUE(LinuxNameRepresentable("/home/u/\xFF bytes"));
    EXPECT_FALSE(LinuxNameRepresentable("a\\b"));
    EXPECT_FALSE(LinuxNameRepresentable("/tmp/a\\b/c"));
    std::string back;
    ASSERT_TRUE(ProgramToLinux(LinuxToProgram("/tmp/a\\b"), back));
    EXPECT_NE(back, "/tmp/a\\b"); // the program form names /tmp/a/b instead
}

TEST_F(Drives, LettersAreKeptWhenDevicesGoAndCome) {
    // The stick and the CD go away, a new device arrives: it takes the next
    // free letter, not the stick's.
    std::string without = "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                          "41 28 8:33 / /media/usbx rw - ext4 /dev/sdc1 rw\n"
                          "50 28 8:65 / /media/new rw - ext4 /dev/sde1 rw\n";
    SetMounts(without);
    EXPECT_EQ(DriveFolder(3), "");
    EXPECT_EQ(DriveType(3), DRIVE_NO_ROOT_DIR);
    std::string out;
    EXPECT_FALSE(ProgramToLinux("d:\\x", out));
    EXPECT_EQ(LinuxToProgram("/media/usb/x"), "c:\\media\\usb\\x");
    EXPECT_EQ(DriveFolder(4), "/media/usbx");
    EXPECT_EQ(DriveFolder(10), "/media/new");
    EXPECT_EQ(IniValue("K"), "/media/new");
    EXPECT_EQ(IniValue("D"), "/media/usb");

    // The stick returns, also after the program started again.
    ResetLocationsForTests();
    SetMounts(kMounts + std::string("50 28 8:65 / /media/new rw - ext4 /dev/sde1 rw\n"));
    EXPECT_EQ(DriveFolder(3), "/media/usb");
    EXPECT_EQ(DriveType(3), DRIVE_REMOVABLE);
    EXPECT_EQ(DriveFolder(10), "/media/new");
    EXPECT_EQ(LinuxToProgram("/media/usb/x"), "d:\\x");
}

TEST_F(Drives, UserEntriesInDrivesIni) {
    std::string data = dir_ + "/data";
    mkdir(data.c_str(), 0700);
    mkdir(config_.c_str(), 0700);
    WriteFile(ini_, "; my drives\n"
                    "[Drives]\n"
                    "A=" +
                        data +
                        "/\n" // A: only when given; trailing slash ignored
                        "b=" +
                        dir_ +
                        "/missing\n"    // not there: not in use
                        "C=/tmp\n"      // C: is always the root
                        "D=/media/cd\n" // the CD takes D:, so the stick moves on
                        "Q=relative/path\n"
                        "[Codepage]\n"
                        "OEM=850\n");
    RescanDrives();
    EXPECT_EQ(DriveFolder(0), data);
    EXPECT_EQ(DriveType(0), DRIVE_FIXED);
    EXPECT_EQ(DriveFolder(1), "");
    EXPECT_EQ(DriveFolder(2), "/");
    EXPECT_EQ(DriveFolder(3), "/media/cd");
    EXPECT_EQ(DriveType(3), DRIVE_CDROM);
    EXPECT_EQ(DriveFolder(4), "/media/usb");
    EXPECT_EQ(DriveFolder(16), "");
    EXPECT_EQ(LinuxToProgram(data + "/f"), "a:\\f");
    EXPECT_EQ(OemCodePage(), 850);
    // The user's lines stay as they were.
    EXPECT_EQ(Shell("head -2 '" + ini_ + "'"), "; my drives\n[Drives]");
}

// Bytes that an 8-bit locale takes for letters ("\xE4" is "ä" and "\xC4"
// "Ä" in ISO-8859-1) name no drive: not as a key of drives.ini, not in a
// typed path. The engine tests run in such a locale too.
TEST_F(Drives, NonAsciiLettersAreNoDrives) {
    std::string data = dir_ + "/data";
    mkdir(data.c_str(), 0700);
    mkdir(config_.c_str(), 0700);
    WriteFile(ini_, "[Drives]\n"
                    "\xE4=" +
                        data +
                        "\n"
                        "\xC4=" +
                        data +
                        "\n"
                        "\xFF=" +
                        data +
                        "\n"
                        "F=" +
                        data + "\n");
    RescanDrives();
    for (int d = 0; d < 26; ++d) {
        if (d != 5) {
            EXPECT_NE(DriveFolder(d), data) << d;
        }
    }
    EXPECT_EQ(DriveFolder(5), data); // the ASCII line beside them still counts
    EXPECT_EQ(LinuxToProgram(data + "/x"), "f:\\x");
    for (const char *typed : {"\xE4:\\", "\xE4:\\x.txt", "\xC4:\\", "\xDF:\\", "\xFF:"}) {
        std::string out = "untouched";
        EXPECT_FALSE(ProgramToLinux(typed, out)) << typed;
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(DriveTypeOfPath(typed), DRIVE_NO_ROOT_DIR);
    }
    // The user's lines stay as they were.
    EXPECT_NE(Shell("cat '" + ini_ + "'").find("\xE4=" + data), std::string::npos);
}

TEST_F(Drives, OemCodePageDefault) {
    EXPECT_EQ(OemCodePage(), 437);
    mkdir(config_.c_str(), 0700);
    WriteFile(ini_, "[Codepage]\nOEM=junk\n");
    RescanDrives();
    EXPECT_EQ(OemCodePage(), 437);
}

TEST_F(Drives, LongestPrefixAmongNestedDrives) {
    SetMounts("28 1 254:0 / / rw - ext4 /dev/vda rw\n"
              "60 28 8:1 / /mnt/outer rw - ext4 /dev/sda1 rw\n"
              "61 60 8:2 / /mnt/outer/inner rw - xfs /dev/sda2 rw\n");
    // D: to J: stay with the devices seen before.
    EXPECT_EQ(LinuxToProgram("/mnt/outer/a"), "k:\\a");
    EXPECT_EQ(LinuxToProgram("/mnt/outer/inner/a"), "l:\\a");
    EXPECT_EQ(LinuxToProgram("/mnt/outer/innerX"), "k:\\innerX");
    std::string out;
    ASSERT_TRUE(ProgramToLinux("k:\\inner\\a", out));
    EXPECT_EQ(out, "/mnt/outer/inner/a");
}

} // namespace

// The file operations' options as the copy engine reads them: Netwarebugfix
// on a network drive (a mount table that calls the work folder's "net" a
// CIFS share), the loaded value and the engine's choice agreeing, and every
// option read afresh for each run; the hour offsets kept per host.
#include "fileops/opsettings.h"

#include "fileops/syncremote.h"
#include "fileops_testutil.h"

using namespace fotest;

namespace {

class NetworkDriveTest : public CopyMoveTest {
  protected:
    void SetUp() override {
        CopyMoveTest::SetUp();
        Mkdir("net");
        qvtest::WriteFile(L("mountinfo"), "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                          "60 28 0:70 / " +
                                              L("net") + " rw - cifs //fs/share rw\n");
        ::setenv("QUORVANE_MOUNTINFO", L("mountinfo").c_str(), 1);
        RescanDrives();
        ResetSettings();
    }
    void TearDown() override {
        ::unsetenv("QUORVANE_MOUNTINFO");
        RescanDrives();
        ResetSettings();
        CopyMoveTest::TearDown();
    }
    void Ini(const std::string &text) { qvtest::WriteFile(dir + "/config/QORVAN.INI", text); }
    // A file and a folder with a file moved from net/<src> to net/<dst>;
    // true when all three kept their inodes (were renamed).
    bool MoveRenames(const std::string &src, const std::string &dst) {
        Mkdir(src);
        Mkdir(src + "/tree");
        Write(src + "/file.txt", "file");
        Write(src + "/tree/inner.txt", "inner");
        Mkdir(dst);
        const std::string file = Inode(src + "/file.txt"), tree = Inode(src + "/tree"),
                          inner = Inode(src + "/tree/inner.txt");
        SourcePanel(src, {"tree/", "file.txt"}, {"tree", "file.txt"});
        TargetPanel(dst);
        Run(OpMove, P(dst));
        EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked[0].text;
        EXPECT_EQ(Shell("ls -A " + Quote(L(src))), "") << src;
        EXPECT_EQ(Read(dst + "/file.txt"), "file") << dst;
        EXPECT_EQ(Read(dst + "/tree/inner.txt"), "inner") << dst;
        const bool fileRenamed = Inode(dst + "/file.txt") == file;
        EXPECT_EQ(Inode(dst + "/tree") == tree, fileRenamed) << dst;
        EXPECT_EQ(Inode(dst + "/tree/inner.txt") == inner, fileRenamed) << dst;
        return fileRenamed;
    }
};

// Off by default and for every value but 1, in the loaded options as in the
// copy engine: a move on a network drive then renames. With 1 it copies and
// deletes, files and folder trees alike.
TEST_F(NetworkDriveTest, NetwarebugfixOnlyWhenExactlyOne) {
    ASSERT_EQ(DriveTypeOfPath(P("net")), DRIVE_REMOTE);
    struct {
        const char *ini;
        bool on;
    } cases[] = {
        {"", false},
        {"[Configuration]\nNetwarebugfix=0\n", false},
        {"[Configuration]\nNetwarebugfix=1\n", true},
        {"[Configuration]\nnetwarebugfix=1 ; copy\n", true},
        {"[Configuration]\nNetwarebugfix=2\n", false},
        {"[Configuration]\nNetwarebugfix=yes\n", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        Ini(c.ini);
        LoadSettings();
        EXPECT_EQ(bool(NetwareBugFix), c.on) << c.ini;
        const std::string tag = std::to_string(n++);
        EXPECT_EQ(MoveRenames("net/src" + tag, "net/dst" + tag), !c.on) << c.ini;
    }
}

// The engine reads the file at the start of each run, not the loaded value.
TEST_F(NetworkDriveTest, EveryRunReadsTheFileAfresh) {
    Ini("");
    LoadSettings();
    Ini("[Configuration]\nNetwarebugfix=1\n");
    EXPECT_FALSE(NetwareBugFix);
    EXPECT_FALSE(MoveRenames("net/a", "net/b"));
    NetwareBugFix = true; // a value in memory only
    Ini("");
    EXPECT_TRUE(MoveRenames("net/c", "net/d"));
}

// Off a network drive the switch changes nothing: moves rename.
TEST_F(NetworkDriveTest, LocalMovesRenameWhateverTheSwitch) {
    Ini("[Configuration]\nNetwarebugfix=1\n");
    EXPECT_TRUE(MoveRenames("local-src", "local-dst"));
}

// The hours a host's listed times are off, kept per host in [TimeZone] of
// the FTP settings file: 0 leaves no key, other hosts keep theirs, and the
// host names are taken as they are (read back by crudini).
class HostHourOffsets : public FileOpsTest {
  protected:
    void SetUp() override {
        FileOpsTest::SetUp();
        saved_ = FtpIniPath;
        FtpIniPath = "qvx_ftp.ini";
        file_ = dir + "/config/qvx_ftp.ini";
    }
    void TearDown() override {
        FtpIniPath = saved_;
        FileOpsTest::TearDown();
    }
    std::string Crudini(const std::string &host) {
        return qvtest::Shell("crudini --get '" + file_ + "' TimeZone '" + host + "' 2>&1");
    }
    std::string saved_, file_;
};

TEST_F(HostHourOffsets, KeptPerHostAndZeroIsNotStored) {
    qvtest::WriteFile(file_, "[TimeZone]\nold.example=-2\n[default]\nLowercaseUpload=1\n");
    struct {
        const char *host;
        int hours;
    } writes[] = {{"ftp.example.org", 3}, {"10.0.0.7", -5}, {"Ftp.Example.Org", 4}};
    for (const auto &w : writes)
        WriteHostHourOffset(w.host, w.hours);
    EXPECT_EQ(ReadHostHourOffset("ftp.example.org"), 4); // host names match in any case
    EXPECT_EQ(ReadHostHourOffset("10.0.0.7"), -5);
    EXPECT_EQ(ReadHostHourOffset("old.example"), -2);
    EXPECT_EQ(ReadHostHourOffset("unknown.example"), 0);
    EXPECT_EQ(ReadHostHourOffset(""), 0);
    EXPECT_EQ(Crudini("10.0.0.7"), "-5");

    WriteHostHourOffset("old.example", 0);
    EXPECT_NE(Crudini("old.example").find("not found"), std::string::npos);
    EXPECT_EQ(HostHourOffset.Parts(), (std::vector<std::string>{"ftp.example.org", "10.0.0.7"}));
    WriteHostHourOffset("", 7); // no host: nothing written
    EXPECT_EQ(HostHourOffset.Parts().size(), 2u);
    EXPECT_TRUE(LowercaseUploadSetting());
}

} // namespace

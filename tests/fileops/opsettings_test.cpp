// The file operations' options as the copy engine reads them: Netwarebugfix
// on a network drive (a mount table that calls the work folder's "net" a
// CIFS share), the loaded value and the engine's choice agreeing, and every
// option read afresh for each run.
#include "fileops/opsettings.h"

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

} // namespace

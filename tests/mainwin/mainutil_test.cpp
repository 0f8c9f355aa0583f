// Clean-up of a work folder an earlier run left behind in [Configuration] WipeDir.
#include "mainwin/mainutil.h"

#include "archive/tempdirs.h"
#include "platform/core/drives.h"
#include "platform/core/profile.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

class WipeDir : public PrivateTree {
  protected:
    std::string Ini() const { return (root_ / "config" / "QORVAN.INI").string(); }
    std::string KeyValue() const {
        return GetPrivateProfileString("Configuration", "WipeDir", "<none>", Ini());
    }
    // The folder holds a file and a filled subfolder, so it can only disappear if the deletion
    // goes through all levels.
    void MakeFolder(const fs::path &p) {
        fs::create_directories(p / "sub");
        std::ofstream(p / "sub" / "file.txt") << "x";
        std::ofstream(p / "top.txt") << "x";
    }
};

TEST_F(WipeDir, OnlyADirectWorkFolderChildOfThePrivateFolderIsDeleted) {
    const std::string base = GetTempBaseDir(); // program form, ends with "\"
    // The private tree's root lies outside the temp base, so a well-formed $qv name there tests
    // the location alone.
    const std::string outsideProgram = LinuxToProgram(root_.string());
    struct Case {
        const char *what;
        std::string value; // the WipeDir value
        fs::path folder;   // what must go or stay
        // The two results are independent: a refused folder stays on disk while its key is still
        // removed.
        bool deleted;
        bool keyGone;
    };
    // A value with a "$" loses its key whether or not the folder is deleted; only "work", which
    // has none, keeps it. The ".." case names $qv2, which would qualify if written directly, but
    // is refused because of the way it is reached.
    const Case cases[] = {
        {"numbered work folder", base + "$qv7", temp_ + "/$qv7", true, true},
        {"with a trailing backslash", base + "$qv8\\", temp_ + "/$qv8", true, true},
        {"name in other case", base + "$QV9", temp_ + "/$QV9", true, true},
        {"a link to a folder", base + "$qvlink", root_ / "target", false, true},
        {"through ..", base + "$qv1\\..\\$qv2", temp_ + "/$qv2", false, true},
        {"outside the private folder", outsideProgram + "\\$qvout", root_ / "$qvout", false, true},
        {"not a work folder name", base + "$abc", temp_ + "/$abc", false, true},
        {"last $ part not $qv", base + "$qv3\\sub$x", temp_ + "/$qv3/sub$x", false, true},
        {"nested work folder", base + "$qv4\\$qv5", temp_ + "/$qv4/$qv5", false, true},
        {"no $ at all", base + "work", temp_ + "/work", false, false},
    };
    fs::create_directories(root_ / "target");
    std::ofstream(root_ / "target" / "keep.txt") << "x";
    fs::create_directory_symlink(root_ / "target", temp_ + "/$qvlink");

    for (const Case &c : cases) {
        // The link's target already exists with keep.txt in it and is left as it is.
        if (c.folder != root_ / "target")
            MakeFolder(c.folder);
        // Each case overwrites the key of the one before. A failed write ends the test, because
        // WipeTempDir would otherwise act on a value that belongs to another case.
        ASSERT_TRUE(WritePrivateProfileString("Configuration", "WipeDir", c.value.c_str(), Ini()));
        WipeTempDir();
        EXPECT_EQ(!fs::exists(c.folder), c.deleted) << c.what;
        EXPECT_EQ(KeyValue() == "<none>", c.keyGone) << c.what;
    }
    // Neither the link nor what it points to may be touched, so both are checked after the last
    // case.
    EXPECT_TRUE(fs::exists(root_ / "target" / "keep.txt"));
    EXPECT_TRUE(fs::is_symlink(temp_ + "/$qvlink"));
}

TEST_F(WipeDir, EmptyOrMissingValueChangesNothing) {
    WriteConfig("QORVAN.INI", "[Configuration]\r\nWipeDir=\r\nother=1\r\n");
    WipeTempDir();
    EXPECT_EQ(GetPrivateProfileString("Configuration", "other", "", Ini()), "1");
    // With no settings file at all, the clean-up must not create one, for instance by writing to a
    // key that was never there.
    fs::remove(Ini());
    WipeTempDir();
    EXPECT_FALSE(fs::exists(Ini()));
}

} // namespace

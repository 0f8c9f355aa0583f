// The desktop's side of associations: desktop entries that run exactly the
// argument list they were given, mimeapps.list edited without losing other
// lines, and `xdg-mime query default` (the real tool) agreeing with what
// was written, in private data and config folders.
#include "platform/core/mimeapps.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

namespace {

class MimeApps : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-mimeapps");
        saved_.Clear(kVars);
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        // No system list may answer for the user's.
        setenv("XDG_CONFIG_DIRS", (dir_ + "/etc-xdg").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir_ + "/share:/usr/share").c_str(), 1);
    }
    void TearDown() override {
        saved_.Restore();
        qvtest::RemoveTree(dir_);
    }
    // What the desktop's own tool answers.
    std::string XdgMimeDefault(const std::string &mime) {
        return qvtest::Shell("XDG_CURRENT_DESKTOP= DE= xdg-mime query default '" + mime +
                             "' 2>/dev/null");
    }
    static constexpr const char *kVars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                            "XDG_DATA_DIRS"};
    qvtest::SavedEnv saved_;
    std::string dir_;
};

TEST(DesktopExec, WordsAreQuotedSoEachStaysOneArgument) {
    const struct {
        std::vector<std::string> argv;
        std::string exec;
    } cases[] = {
        {{"/usr/bin/gedit"}, "/usr/bin/gedit %f"},
        {{"/usr/bin/gedit", "--new-window"}, "/usr/bin/gedit --new-window %f"},
        {{"/opt/my tools/ed"}, "\"/opt/my tools/ed\" %f"},
        // $ ` " and the backslash escaped inside quotes; the string escape
        // then doubles every backslash once more.
        {{"/bin/x", "$(rm -rf ~)"}, "/bin/x \"\\\\$(rm -rf ~)\" %f"},
        {{"/bin/x", "a\"b"}, "/bin/x \"a\\\\\"b\" %f"},
        {{"/bin/x", "`id`"}, "/bin/x \"\\\\`id\\\\`\" %f"},
        {{"/bin/x", "c:\\dir"}, "/bin/x \"c:\\\\\\\\dir\" %f"},
        // A percent sign is doubled, so no field code comes of it.
        {{"/bin/x", "100%u"}, "/bin/x 100%%u %f"},
        {{"/bin/x", ""}, "/bin/x \"\" %f"},
        // "%1" stands where the file goes.
        {{"/bin/x", "-o", "%1", "--end"}, "/bin/x -o %f --end"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopExecLine(c.argv), c.exec) << c.argv.back();
    // Words that no entry can hold as they are: nothing is written.
    EXPECT_EQ(DesktopExecLine({"/bin/x", "line\nbreak"}), "");
    EXPECT_EQ(DesktopExecLine({"/bin/x", "tab\there"}), "");
    EXPECT_EQ(DesktopExecLine({"/bin/\xff\xfe"}), "");
    EXPECT_EQ(DesktopExecLine({}), "");
}

TEST(MimeAppsText, KeysAreSetAndRemovedInTheirGroupOnly) {
    const std::string list = "# mine\n[Added Associations]\ntext/plain=a.desktop;\n\n"
                             "[Default Applications]\ntext/plain=old.desktop;\n"
                             "image/png=eog.desktop;\n\n[Removed Associations]\nx/y=z;\n";
    EXPECT_EQ(MimeAppsWithKey(list, "Default Applications", "text/plain", "new.desktop;"),
              "# mine\n[Added Associations]\ntext/plain=a.desktop;\n\n"
              "[Default Applications]\ntext/plain=new.desktop;\nimage/png=eog.desktop;\n\n"
              "[Removed Associations]\nx/y=z;\n");
    EXPECT_EQ(MimeAppsWithKey(list, "Default Applications", "text/x-c", "c.desktop;"),
              "# mine\n[Added Associations]\ntext/plain=a.desktop;\n\n"
              "[Default Applications]\ntext/plain=old.desktop;\nimage/png=eog.desktop;\n"
              "text/x-c=c.desktop;\n\n[Removed Associations]\nx/y=z;\n");
    EXPECT_EQ(MimeAppsWithKey(list, "Default Applications", "text/plain", ""),
              "# mine\n[Added Associations]\ntext/plain=a.desktop;\n\n"
              "[Default Applications]\nimage/png=eog.desktop;\n\n[Removed Associations]\n"
              "x/y=z;\n");
    // A key that only begins like another is another key.
    EXPECT_EQ(MimeAppsWithKey("[Default Applications]\ntext/plain2=x;\n", "Default Applications",
                              "text/plain", "y;"),
              "[Default Applications]\ntext/plain2=x;\ntext/plain=y;\n");
    EXPECT_EQ(MimeAppsWithKey("", "Default Applications", "text/plain", "y;"),
              "[Default Applications]\ntext/plain=y;\n");
    EXPECT_EQ(MimeAppsWithKey("[Other]\na=b", "Default Applications", "text/plain", "y;"),
              "[Other]\na=b\n\n[Default Applications]\ntext/plain=y;\n");
}

TEST_F(MimeApps, TheDefaultIsWhatXdgMimeAnswers) {
    if (qvtest::Shell("command -v xdg-mime").empty())
        GTEST_SKIP() << "xdg-mime is not installed";
    EXPECT_EQ(MimeTypeOfExtension("txt"), "text/plain");
    EXPECT_EQ(MimeTypeOfExtension(".PNG"), "image/png");
    EXPECT_EQ(MimeTypeOfExtension("no-such-extension-anywhere"), "");

    std::string id;
    ASSERT_EQ(SetDesktopDefault("text/plain", {"/bin/cat", "-n"}, "cat", id), 0);
    EXPECT_EQ(id.rfind("quorvane-cat-", 0), 0u) << id;
    EXPECT_EQ(DesktopDefaultOf("text/plain"), id);
    EXPECT_EQ(XdgMimeDefault("text/plain"), id);
    const std::string entry = qvtest::ReadFile(dir_ + "/data/applications/" + id);
    EXPECT_NE(entry.find("\nExec=/bin/cat -n %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=text/plain;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos) << entry;
    EXPECT_EQ(qvtest::Shell("desktop-file-validate '" + dir_ + "/data/applications/" + id +
                            "' 2>&1 | grep -c error"),
              "0");

    // Another program replaces it; other types keep theirs.
    ASSERT_EQ(SetDesktopDefault("image/png", {"/bin/true"}, "", id), 0);
    std::string second;
    ASSERT_EQ(SetDesktopDefault("text/plain", {"/bin/more"}, "more", second), 0);
    EXPECT_NE(second, id);
    EXPECT_EQ(XdgMimeDefault("text/plain"), second);
    EXPECT_EQ(XdgMimeDefault("image/png"), id);

    // Clearing removes only this program's own entries.
    ASSERT_EQ(ClearDesktopDefault("text/plain"), 0);
    EXPECT_EQ(DesktopDefaultOf("text/plain"), "");
    EXPECT_EQ(XdgMimeDefault("image/png"), id);
    qvtest::WriteFile(dir_ + "/config/mimeapps.list",
                      qvtest::ReadFile(dir_ + "/config/mimeapps.list") +
                          "[Default Applications]\ntext/x-c=emacs.desktop;\n");
    ASSERT_EQ(ClearDesktopDefault("text/x-c"), 0);
    EXPECT_EQ(DesktopDefaultOf("text/x-c"), "emacs.desktop");

    // Relative programs and types that would break the list are refused.
    EXPECT_EQ(SetDesktopDefault("text/plain", {"cat"}, "", id), 87);
    EXPECT_EQ(SetDesktopDefault("text/plain\n[x]", {"/bin/cat"}, "", id), 87);
    EXPECT_EQ(id, "");
}

// A mimeapps.list that cannot be read as a file (here a FIFO) is never
// replaced: its other defaults would be lost.
TEST_F(MimeApps, AListThatCannotBeReadIsLeftAlone) {
    ASSERT_EQ(
        system(("mkdir -p '" + dir_ + "/config' && mkfifo '" + dir_ + "/config/mimeapps.list'")
                   .c_str()),
        0);
    std::string id;
    EXPECT_NE(SetDesktopDefault("text/plain", {"/bin/cat"}, "", id), 0);
    struct stat st;
    ASSERT_EQ(lstat((dir_ + "/config/mimeapps.list").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace

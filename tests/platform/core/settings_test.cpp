// Declared settings: defaults, the rules of each kind for values they do not
// accept, loading and reloading after the file changed (written by crudini,
// an independent ini writer), fresh reads beside loaded values, writing, and
// the registry of declarations.
#include "platform/core/settings.h"

#include "platform/core/locations.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvtest::Shell;

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-settings");
        ASSERT_FALSE(dir_.empty());
        qvtest::UsePrivateFolders(dir_);
        file_ = dir_ + "/config/test.ini";
    }
    void TearDown() override { qvtest::RemoveTree(dir_); }

    // A file holding `value` for [S] k, or no such key when `value` is null.
    void Ini(const char *value) {
        qvtest::WriteFile(file_, value ? std::string("[S]\nk=") + value + "\n" : "[S]\n");
    }
    void CrudiniSet(const std::string &key, const std::string &value) {
        ASSERT_EQ(Shell("crudini --set '" + file_ + "' S '" + key + "' '" + value + "'"), "");
    }
    std::string CrudiniGet(const std::string &key) {
        return Shell("crudini --get '" + file_ + "' S '" + key + "' 2>/dev/null");
    }
    SettingKey Key(const char *key = "k") { return {&file_, "S", key}; }

    std::string dir_, file_;
};

TEST_F(Settings, SwitchRules) {
    struct {
        const char *value;                                       // nullptr: no key
        bool nonZeroOff, nonZeroOn, exactlyOneOff, exactlyOneOn; // by default off / on
    } cases[] = {
        {nullptr, false, true, false, true},
        {"", false, true, false, true}, // no number: the default
        {"abc", false, true, false, true},
        {"0", false, false, false, false},
        {"1", true, true, true, true},
        {"2", true, true, false, false}, // on, but not exactly 1
        {"-1", true, true, false, false},
        {"1x", true, true, true, true}, // read up to the first non-digit
        {" 1 ", true, true, true, true},
        {"\"0\"", false, false, false, false}, // one pair of quotes is stripped
        {"01", true, true, true, true},
    };
    SwitchSetting nonZeroOff{Key(), false};
    SwitchSetting nonZeroOn{Key(), true};
    SwitchSetting exactlyOneOff{Key(), false, SwitchRule::ExactlyOne};
    SwitchSetting exactlyOneOn{Key(), true, SwitchRule::ExactlyOne};
    for (const auto &c : cases) {
        Ini(c.value);
        const char *label = c.value ? c.value : "(missing)";
        EXPECT_EQ(nonZeroOff.Read(), c.nonZeroOff) << label;
        EXPECT_EQ(nonZeroOn.Read(), c.nonZeroOn) << label;
        EXPECT_EQ(exactlyOneOff.Read(), c.exactlyOneOff) << label;
        EXPECT_EQ(exactlyOneOn.Read(), c.exactlyOneOn) << label;
    }
}

TEST_F(Settings, IntegersOutsideTheirRangeAreClampedOrRejected) {
    struct {
        const char *value;
        int clamped, rejected, unbounded;
    } cases[] = {
        {nullptr, 5, 5, 5},
        {"0", 0, 0, 0},
        {"10", 10, 10, 10},
        {"11", 10, 5, 11},
        {"-1", 0, 5, -1},
        {"999999", 10, 5, 999999},
        {"7th", 7, 7, 7},
        {"x7", 5, 5, 5},
        {"+3", 3, 3, 3},
        {"-0", 0, 0, 0},
        {"-2147483648", 0, 5, INT_MIN},
    };
    IntSetting clamped{Key(), 5, 0, 10, OutOfRange::Clamp};
    IntSetting rejected{Key(), 5, 0, 10, OutOfRange::Default};
    IntSetting unbounded{Key(), 5};
    for (const auto &c : cases) {
        Ini(c.value);
        const char *label = c.value ? c.value : "(missing)";
        EXPECT_EQ(clamped.Read(), c.clamped) << label;
        EXPECT_EQ(rejected.Read(), c.rejected) << label;
        EXPECT_EQ(unbounded.Read(), c.unbounded) << label;
    }
}

TEST_F(Settings, TextsAreCutAndUpperCasedInAscii) {
    TextSetting plain{Key(), "none"};
    TextSetting letters{Key(), "", 4, TextCase::Upper};
    struct {
        const char *value;
        const char *plain, *letters;
    } cases[] = {
        {nullptr, "none", ""},
        {"", "", ""}, // an empty value is a value
        {"abcdef", "abcdef", "ABCD"},
        {"a\xe4z", "a\xe4z", "A\xe4Z"}, // bytes past ASCII stay as they are, also in Latin-1
        {"\"  x \"", "  x ", "  X "},
        {"c:\\Prog Files\\v.exe -r", "c:\\Prog Files\\v.exe -r", "C:\\P"},
    };
    for (const auto &c : cases) {
        Ini(c.value);
        const char *label = c.value ? c.value : "(missing)";
        EXPECT_EQ(plain.Read(), c.plain) << label;
        EXPECT_EQ(letters.Read(), c.letters) << label;
    }
}

std::string g_runDefault = "first";
std::string RunDefault() {
    return g_runDefault;
}

TEST_F(Settings, ComputedDefaultsAreTakenAtLoadAndReset) {
    TextSetting t{Key(), RunDefault};
    EXPECT_EQ(t.Value(), ""); // nothing is computed while the program starts up
    Ini(nullptr);
    t.Load();
    EXPECT_EQ(t.Value(), "first");
    g_runDefault = "second";
    t.Reset();
    EXPECT_EQ(t.Value(), "second");
    EXPECT_EQ(t.Default(), "second");
    Ini("given");
    EXPECT_EQ(t.Read(), "given");
    g_runDefault = "first";
}

TEST_F(Settings, LettersOutsideTheChoiceLeaveTheValue) {
    LetterSetting mode{Key(), 'I', "IAX"};
    struct {
        const char *value;
        char expected;
    } steps[] = {
        {nullptr, 'I'}, {"auto", 'A'},  {"binary", 'A'}, // not allowed: stays
        {"", 'A'},      {"x", 'X'},     {"I", 'I'},
        {"\xe1", 'I'},  {"\"a\"", 'A'}, {nullptr, 'I'},
    };
    for (const auto &s : steps) {
        Ini(s.value);
        mode.Load();
        EXPECT_EQ(char(mode), s.expected) << (s.value ? s.value : "(missing)");
    }
    mode.Reset();
    EXPECT_EQ(char(mode), 'I');
}

TEST_F(Settings, LoadedValuesChangeOnlyWhenLoadedAgain) {
    Ini("1");
    SwitchSetting sw{Key("sw"), false};
    IntSetting n{Key("n"), 3, 0, 9};
    TextSetting t{Key("t"), "def"};
    CrudiniSet("sw", "1");
    CrudiniSet("n", "4");
    LoadSettings();
    EXPECT_TRUE(sw);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(t.Value(), "def");

    // Another program (or the settings dialogs) changes the file.
    CrudiniSet("sw", "0");
    CrudiniSet("n", "12");
    CrudiniSet("t", "new text");
    EXPECT_TRUE(sw); // the loaded values stay until the next load
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(sw.Read()); // while a fresh read sees the file as it is
    EXPECT_EQ(n.Read(), 3);
    EXPECT_EQ(t.Read(), "new text");
    LoadSettings();
    EXPECT_FALSE(sw);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t.Value(), "new text");

    // Assigning changes memory only; Save writes it for crudini to find.
    sw = true;
    n = 8;
    EXPECT_FALSE(sw.Read());
    ASSERT_TRUE(sw.Save());
    ASSERT_TRUE(n.Save());
    EXPECT_EQ(CrudiniGet("sw"), "1");
    EXPECT_EQ(CrudiniGet("n"), "8");
    ResetSettings();
    EXPECT_FALSE(sw);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t.Value(), "def");
}

// The variable that names the file is read at every access: a settings file
// named on the command line is the one read. Section and key match without
// regard to case.
TEST_F(Settings, TheFileIsNamedByItsVariableAtEachRead) {
    std::string name = file_;
    SwitchSetting sw{{&name, "s", "K"}, false};
    Ini("1");
    EXPECT_TRUE(sw.Read());
    name = dir_ + "/config/other.ini";
    EXPECT_FALSE(sw.Read());
    qvtest::WriteFile(name, "[s]\nk=1\n");
    EXPECT_TRUE(sw.Read());
    name = "other.ini"; // a bare name: the config directory
    EXPECT_TRUE(sw.Read());
}

TEST_F(Settings, AWriteThatCannotBeDoneIsReported) {
    std::string name = dir_ + "/no-such-folder/x.ini";
    IntSetting n{{&name, "S", "n"}, 1};
    EXPECT_FALSE(n.Write(2));
    EXPECT_EQ(n.Read(), 1);
    IntSetting badKey{{&file_, "S", "a=b"}, 1};
    EXPECT_FALSE(badKey.Write(2));
}

TEST_F(Settings, DeclarationsRegisterWhileTheyLive) {
    const size_t before = DeclaredSettings().size();
    {
        SwitchSetting a{Key("a"), false};
        IntSetting b{Key("b"), 0};
        const std::vector<Setting *> &all = DeclaredSettings();
        ASSERT_EQ(all.size(), before + 2);
        EXPECT_EQ(all[before], &a); // in the order of declaration
        EXPECT_EQ(all[before + 1], &b);
        EXPECT_STREQ(all[before + 1]->Key().key, "b");
        CrudiniSet("b", "6");
        LoadSettings();
        EXPECT_EQ(b, 6);
    }
    EXPECT_EQ(DeclaredSettings().size(), before);
    LoadSettings(); // nothing of the gone declarations is touched
}

// Settings kept per host (or per screen, entry, name) are one declaration
// with a "*"; crudini sees each part as its own key.
TEST_F(Settings, ScopedDeclarationsFillTheirPartAtEachAccess) {
    IntSetting zone{{&file_, "TimeZone", "*", SettingScope::PerHost}, 0, -24, 24};
    TextSetting screenFont{{&file_, "* screen", "Font", SettingScope::PerScreen}, "Sans"};
    qvtest::WriteFile(file_,
                      "[TimeZone]\nftp.a.example=3\nother=40\n[800x600 screen]\nfont=Mono\n");
    EXPECT_EQ(zone.ReadAt("ftp.a.example"), 3);
    EXPECT_EQ(zone.ReadAt("other"), 0); // out of range: the default
    EXPECT_EQ(zone.ReadAt("missing"), 0);
    EXPECT_EQ(screenFont.ReadAt("800x600"), "Mono");
    EXPECT_EQ(screenFont.ReadAt("1024x768"), "Sans");
    EXPECT_EQ(zone.Parts(), (std::vector<std::string>{"ftp.a.example", "other"}));
    EXPECT_EQ(screenFont.Parts(), (std::vector<std::string>{"800x600"}));

    ASSERT_TRUE(zone.WriteAt("b.example", -5));
    EXPECT_EQ(Shell("crudini --get '" + file_ + "' TimeZone b.example"), "-5");
    EXPECT_EQ(zone.Value(), 0); // a scoped declaration has no value of its own
    ASSERT_TRUE(zone.RemoveAt("ftp.a.example"));
    EXPECT_FALSE(zone.Present("ftp.a.example"));
    EXPECT_TRUE(zone.Present("b.example"));
    EXPECT_EQ(zone.Parts(), (std::vector<std::string>{"other", "b.example"}));

    std::string part;
    EXPECT_TRUE(zone.Owns("timezone", "Any.Host", &part));
    EXPECT_EQ(part, "Any.Host");
    EXPECT_TRUE(screenFont.Owns("640x480 SCREEN", "FONT", &part));
    EXPECT_EQ(part, "640x480");
    IntSetting filter{{&file_, "S", "Filter*", SettingScope::PerItem}, 0};
    EXPECT_TRUE(filter.Owns("S", "Filter12", &part));
    EXPECT_EQ(part, "12");
    EXPECT_TRUE(filter.Owns("S", "Filter", &part)); // the first entry may have no number
    EXPECT_EQ(part, "");
    EXPECT_FALSE(filter.Owns("S", "Filter1Color")); // entries are numbered with digits only
    EXPECT_EQ(FindSetting(file_, "TIMEZONE", "h", &part), &zone);
    EXPECT_EQ(FindSetting(file_, "Other", "h"), nullptr);
}

TEST_F(Settings, WritesRemovalsAndChangedLoadsAreAnnounced) {
    Ini("1");
    IntSetting n{Key("n"), 3, 0, 9, OutOfRange::Clamp};
    TextSetting t{Key("t"), "def"};
    IntSetting perHost{{&file_, "S", "h.*", SettingScope::PerHost}, 0};
    std::vector<std::pair<const Setting *, std::string>> seen;
    std::vector<int> valueSeen;
    SettingSubscription sub([&](const SettingChange &c) {
        seen.emplace_back(c.setting, c.part);
        if (c.Is(n))
            valueSeen.push_back(n); // the observer sees the new value
    });

    ASSERT_TRUE(n.Write(12));
    EXPECT_EQ(n, 9); // the value as the file now gives it
    EXPECT_EQ(CrudiniGet("n"), "12");
    ASSERT_TRUE(perHost.WriteAt("x.example", 2));
    ASSERT_TRUE(n.Remove());
    EXPECT_EQ(n, 3);
    LoadSettings(); // nothing changed in the file: nothing to announce
    CrudiniSet("t", "other");
    CrudiniSet("n", "4");
    LoadSettings();
    using Seen = std::vector<std::pair<const Setting *, std::string>>;
    EXPECT_EQ(seen, (Seen{{&n, ""}, {&perHost, "x.example"}, {&n, ""}, {&n, ""}, {&t, ""}}));
    EXPECT_EQ(valueSeen, (std::vector<int>{9, 3, 4}));

    // A failed write changes nothing and announces nothing.
    seen.clear();
    IntSetting badKey{Key("a=b"), 1};
    EXPECT_FALSE(badKey.Write(2));
    sub.Reset();
    ASSERT_TRUE(n.Write(5));
    EXPECT_TRUE(seen.empty());
}

TEST_F(Settings, ObserversMayEndSubscriptionsWhileCalled) {
    Ini("1");
    IntSetting n{Key("n"), 0};
    int first = 0, second = 0;
    SettingSubscription b;
    SettingSubscription a([&](const SettingChange &) {
        ++first;
        b.Reset(); // the next observer is not called any more
    });
    b = SettingSubscription([&](const SettingChange &) { ++second; });
    ASSERT_TRUE(n.Write(1));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    SettingSubscription moved = std::move(a);
    ASSERT_TRUE(n.Write(2));
    EXPECT_EQ(first, 2); // the moved subscription still holds
}

} // namespace

namespace {

// Several settings written at once: all or nothing, across files.
TEST_F(Settings, WrittenTogetherEitherAllOrNoneReachTheFiles) {
    std::string second = dir_ + "/config/second.ini";
    Ini("1");
    qvtest::WriteFile(second, "[T]\r\nx=old\r\n");
    IntSetting k{Key("k"), 0};
    SwitchSetting gone{Key("gone"), true};
    TextSetting x{{&second, "T", "x"}, ""};
    TextSetting shortcut{{&second, "Keys", "*", SettingScope::PerName}, ""};
    CrudiniSet("gone", "0");
    std::vector<std::pair<const Setting *, std::string>> seen;
    SettingSubscription sub([&](const SettingChange &c) { seen.emplace_back(c.setting, c.part); });

    // An edit the second file cannot hold (a key with "=") stops both
    // files before anything is written.
    const std::string firstBefore = qvtest::ReadFile(file_);
    std::string failed;
    EXPECT_FALSE(
        WriteSettings({{&k, "", "5"}, {&gone, "", "", true}, {&shortcut, "a=b", "cmd"}}, &failed));
    EXPECT_EQ(failed, second);
    EXPECT_EQ(qvtest::ReadFile(file_), firstBefore);
    EXPECT_EQ(qvtest::ReadFile(second), "[T]\r\nx=old\r\n");
    EXPECT_TRUE(seen.empty());

    // A file that cannot be written is found before anything is written.
    std::string blocked = file_ + "/below-a-file.ini";
    TextSetting inBlocked{{&blocked, "T", "x"}, ""};
    EXPECT_FALSE(WriteSettings({{&k, "", "6"}, {&inBlocked, "", "y"}}, &failed));
    EXPECT_EQ(failed, blocked);
    EXPECT_EQ(qvtest::ReadFile(file_), firstBefore);

    // Written: one replacing write per file, values loaded, each announced.
    ASSERT_TRUE(WriteSettings(
        {{&k, "", "7"}, {&gone, "", "", true}, {&x, "", "new"}, {&shortcut, "CS+F5", "cm_Copy"}}));
    EXPECT_EQ(CrudiniGet("k"), "7");
    EXPECT_EQ(CrudiniGet("gone"), "");
    EXPECT_EQ(k, 7);
    EXPECT_TRUE(gone);
    EXPECT_EQ(qvtest::ReadFile(second), "[T]\r\nx=new\r\n\r\n[Keys]\r\nCS+F5=cm_Copy\r\n");
    using Seen = std::vector<std::pair<const Setting *, std::string>>;
    EXPECT_EQ(seen, (Seen{{&k, ""}, {&gone, ""}, {&x, ""}, {&shortcut, "CS+F5"}}));
}

// The second file lies on a full file system: its write fails after the
// first file was written, and the first file gets its old bytes back. Runs
// in a child with a private mount namespace, so the small tmpfs is seen by
// nobody else.
TEST_F(Settings, AFullDiskPutsBackTheFilesAlreadyWritten) {
    const std::string full = dir_ + "/full";
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    qvtest::WriteFile(file_, "[S]\r\nk = 1\r\n; a comment\r\n");
    const std::string firstBefore = qvtest::ReadFile(file_);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
            mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        std::string second = full + "/second.ini";
        qvtest::WriteFile(second, "[T]\nx=old\n");
        // Fill the file system to the last block.
        {
            std::ofstream filler(full + "/filler", std::ios::binary);
            std::string block(4096, 'f');
            for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
            }
        }
        IntSetting k{Key("k"), 0};
        TextSetting x{{&second, "T", "x"}, ""};
        std::string failed;
        if (WriteSettings({{&k, "", "5"}, {&x, "", std::string(20000, 'n')}}, &failed))
            code = 1;
        else if (failed != second)
            code = 2;
        else if (qvtest::ReadFile(file_) != firstBefore)
            code = 3;
        else if (qvtest::ReadFile(second) != "[T]\nx=old\n")
            code = 4;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(qvtest::ReadFile(file_), firstBefore);
}

} // namespace

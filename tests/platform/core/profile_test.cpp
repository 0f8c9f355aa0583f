#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvtest::WriteFile;

using qvtest::Shell;

// crudini reads the files we write as an independent judge.
std::string Crudini(const std::string &file, const std::string &section, const std::string &key) {
    return Shell("crudini --get '" + file + "' '" + section + "' '" + key + "' 2>&1");
}

class Profile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-profile");
        ASSERT_FALSE(dir_.empty());
        config_ = dir_ + "/config";
        // An empty mount table: only C: exists.
        qvtest::UseMountTable(dir_, "");
    }
    void TearDown() override { qvtest::DropMountTable(dir_); }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    std::string dir_;
    std::string config_;
};

const char kSample[] = "; settings of the test\n"
                       "top=before any section\n"
                       "[Configuration]\n"
                       "Mainmenu=menu.mnu\n"
                       "  Spaced Key  =   padded value   \n"
                       "Quoted=\"  in quotes  \"\n"
                       "Single='single'\n"
                       "Half=\"only one\n"
                       "Inner=a \"b\" c\n"
                       "Double=\"\"x\"\"\n"
                       "Empty=\n"
                       "Dup=first\n"
                       "DUP=second\n"
                       "; Commented=no\n"
                       "just a line\n"
                       "=no key\n"
                       "Eq=a=b\n"
                       "\n"
                       "[ Second ]\n"
                       "Key=two\n"
                       "\xC4pfel=upper\n" // "Äpfel" and "äpfel" in ISO-8859-1
                       "\xE4pfel=lower\n"
                       "[configuration]\n"
                       "Late=hidden by the first section\n"
                       "Mainmenu=other\n";

TEST_F(Profile, ReadsWithWindowsRules) {
    std::string f = Path("sample.ini");
    WriteFile(f, kSample);
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"Configuration", "Mainmenu", "menu.mnu"},
        {"CONFIGURATION", "MAINMENU", "menu.mnu"}, // no regard to case
        {"Configuration", "Spaced Key", "padded value"},
        {"Configuration", "Quoted", "  in quotes  "}, // one pair stripped, inside kept
        {"Configuration", "Single", "single"},
        {"Configuration", "Half", "\"only one"},
        {"Configuration", "Inner", "a \"b\" c"},
        {"Configuration", "Double", "\"x\""},
        {"Configuration", "Empty", ""},
        {"Configuration", "Dup", "first"}, // first match wins
        {"Configuration", "Eq", "a=b"},
        {"Second", "Key", "two"},        // blanks around the name trimmed
        {"Second", "\xE4pfel", "lower"}, // case is ASCII case, whatever the locale
        {"SECOND", "\xC4PFEL", "upper"},
        {"Configuration", "Late", "<def>"}, // only the first section counts
        {"Configuration", "Commented", "<def>"},
        {"Configuration", "just a line", "<def>"},
        {"Configuration", "top", "<def>"},
        {"Missing", "Mainmenu", "<def>"},
        {"Configuration", "Missing", "<def>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<def>", f), c.expected)
            << c.section << "/" << c.key;

    std::string v;
    EXPECT_TRUE(GetPrivateProfileValue("configuration", "empty", f, v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(GetPrivateProfileValue("configuration", "nothing", f, v));
    EXPECT_EQ(GetPrivateProfileString("Configuration", "Mainmenu", "<def>", Path("absent.ini")),
              "<def>");
}

TEST_F(Profile, IntegersReadUpToTheFirstNonDigit) {
    std::string f = Path("int.ini");
    WriteFile(f, "[n]\na=12abc\nb=abc\nc=-5\nd=+7\ne=\nf= 42 \ng=99999999999\nh=-99999999999\n"
                 "i=0x10\nj=\"17\"\nk=-\nl=3.9\n");
    struct Case {
        const char *key;
        int expected;
    } cases[] = {{"a", 12}, {"b", -1},      {"c", -5},      {"d", 7}, {"e", -1},
                 {"f", 42}, {"g", INT_MAX}, {"h", INT_MIN}, {"i", 0}, {"j", 17},
                 {"k", -1}, {"l", 3},       {"missing", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(GetPrivateProfileInt("n", c.key, -1, f), c.expected) << c.key;
}

TEST_F(Profile, ListsSectionsAndKeysInFileOrder) {
    std::string f = Path("sample.ini");
    WriteFile(f, kSample);
    EXPECT_EQ(GetPrivateProfileSections(f), (std::vector<std::string>{"Configuration", "Second"}));
    EXPECT_EQ(GetPrivateProfileKeys("configuration", f),
              (std::vector<std::string>{"Mainmenu", "Spaced Key", "Quoted", "Single", "Half",
                                        "Inner", "Double", "Empty", "Dup", "Eq"}));
    EXPECT_TRUE(GetPrivateProfileKeys("none", f).empty());
    EXPECT_TRUE(GetPrivateProfileSections(Path("absent.ini")).empty());
}

TEST_F(Profile, WritesKeepEverythingElse) {
    std::string f = Path("keep.ini");
    const std::string original = "; header comment\n"
                                 "[Layout]\n"
                                 "Width = 80\n"
                                 "# not a key for us\n"
                                 "Height=25\n"
                                 "\n"
                                 "[Colors]\n"
                                 "Back=0\n";
    WriteFile(f, original);

    // Replacing a value touches only its line and keeps the stored spelling.
    ASSERT_TRUE(WritePrivateProfileString("layout", "WIDTH", "132", f));
    EXPECT_EQ(qvtest::ReadFile(f),
              "; header comment\n[Layout]\nWidth=132\n# not a key for us\nHeight=25\n\n"
              "[Colors]\nBack=0\n");
    // A new key goes after the section's last key.
    ASSERT_TRUE(WritePrivateProfileString("Layout", "Depth", "3", f));
    EXPECT_EQ(qvtest::ReadFile(f),
              "; header comment\n[Layout]\nWidth=132\n# not a key for us\nHeight=25\n"
              "Depth=3\n\n[Colors]\nBack=0\n");
    // A new section goes at the end after a blank line.
    ASSERT_TRUE(WritePrivateProfileString("New Section", "k", "v w", f));
    EXPECT_EQ(qvtest::ReadFile(f),
              "; header comment\n[Layout]\nWidth=132\n# not a key for us\nHeight=25\n"
              "Depth=3\n\n[Colors]\nBack=0\n\n[New Section]\nk=v w\n");

    for (auto [s, k, v] : std::array<std::array<const char *, 3>, 5>{{{"Layout", "Width", "132"},
                                                                      {"Layout", "Height", "25"},
                                                                      {"Layout", "Depth", "3"},
                                                                      {"Colors", "Back", "0"},
                                                                      {"New Section", "k", "v w"}}})
        EXPECT_EQ(Crudini(f, s, k), v) << s << "/" << k;

    // Writing the value a key already has changes nothing on disk.
    struct stat before, after;
    ASSERT_EQ(stat(f.c_str(), &before), 0);
    ASSERT_TRUE(WritePrivateProfileString("Layout", "Height", "25", f));
    ASSERT_EQ(stat(f.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(Profile, DeletesKeysAndSections) {
    std::string f = Path("del.ini");
    WriteFile(f, "[A]\nx=1\n; about y\ny=2\nX=3\n[B]\nz=4\n[a]\nw=5\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "X", nullptr, f));
    // Every spelling of the key in the visible section goes; the rest stays.
    EXPECT_EQ(qvtest::ReadFile(f), "[A]\n; about y\ny=2\n[B]\nz=4\n[a]\nw=5\n");
    EXPECT_EQ(GetPrivateProfileString("A", "x", "gone", f), "gone");

    // Deleting what is not there succeeds and writes nothing.
    ASSERT_TRUE(WritePrivateProfileString("A", "nothing", nullptr, f));
    ASSERT_TRUE(WritePrivateProfileString("Nothing", nullptr, nullptr, f));
    ASSERT_TRUE(WritePrivateProfileString("Nothing", "k", nullptr, Path("never.ini")));
    EXPECT_NE(access(Path("never.ini").c_str(), F_OK), 0);

    // A section goes with its comments; a second section of the name goes too.
    ASSERT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, f));
    EXPECT_EQ(qvtest::ReadFile(f), "[B]\nz=4\n");
    EXPECT_EQ(Crudini(f, "B", "z"), "4");

    // No section: nothing to do.
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, f));
}

TEST_F(Profile, CreatesNewFilesWithLfAndKeepsCrlfFiles) {
    std::string fresh = Path("fresh.ini");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", fresh));
    EXPECT_EQ(qvtest::ReadFile(fresh), "[S]\nk=v\n");
    EXPECT_EQ(Crudini(fresh, "S", "k"), "v");
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    std::string dos = Path("dos.ini");
    WriteFile(dos, "[S]\r\nk=old\r\nother=1\r\n");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", dos), "old");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "new", dos));
    ASSERT_TRUE(WritePrivateProfileString("T", "n", "1", dos));
    EXPECT_EQ(qvtest::ReadFile(dos), "[S]\r\nk=new\r\nother=1\r\n\r\n[T]\r\nn=1\r\n");

    // A file without a final line end, and one that starts with a byte-order mark.
    std::string bom = Path("bom.ini");
    WriteFile(bom, "\xEF\xBB\xBF[S]\nk=v");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", bom), "v");
    ASSERT_TRUE(WritePrivateProfileString("S", "j", "w", bom));
    EXPECT_EQ(qvtest::ReadFile(bom), "\xEF\xBB\xBF[S]\nk=v\nj=w\n");
}

TEST_F(Profile, ReplacementKeepsModeLinksAndHardLinks) {
    std::string f = Path("mode.ini");
    WriteFile(f, "[S]\nk=1\n");
    chmod(f.c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", f));
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(Shell("ls -A '" + dir_ + "' | grep -c '^\\.mode'"), "0");

    // A symbolic link stays a link; its target gets the new content.
    std::string target = Path("target.ini");
    std::string link = Path("link.ini");
    WriteFile(target, "[S]\nk=1\n");
    ASSERT_EQ(symlink("target.ini", link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "via link", link));
    struct stat lst;
    ASSERT_EQ(lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(Crudini(target, "S", "k"), "via link");

    // A dangling link: the file is created where it points.
    std::string dangling = Path("dangling.ini");
    ASSERT_EQ(symlink("made.ini", dangling.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "made", dangling));
    EXPECT_EQ(Crudini(Path("made.ini"), "S", "k"), "made");
    ASSERT_EQ(lstat(dangling.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));

    // A file with two names is never written in place: the new content comes
    // under the name written to, the other name keeps the old.
    std::string a = Path("a.ini");
    std::string b = Path("b.ini");
    WriteFile(a, "[S]\nk=1\n");
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "new", a));
    EXPECT_EQ(Crudini(a, "S", "k"), "new");
    EXPECT_EQ(Crudini(b, "S", "k"), "1");
}

// Writers killed with kill -9 while they rewrite a settings file (one with a
// second hard link too) never leave it empty or half written: every reading
// afterwards is one complete version. What a killed writer left beside it
// is gone after the next write.
TEST_F(Profile, KilledWritersNeverLeaveAPartialFile) {
    std::string f = Path("QORVAN.INI");
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += "[Section" + std::to_string(i) + "]\nkey=value number " + std::to_string(i) + "\n";
    WriteFile(f, big);
    ASSERT_EQ(::link(f.c_str(), Path("second-name").c_str()), 0);
    for (int round = 0; round < 20; ++round) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int n = 0;; ++n)
                WritePrivateProfileString("Section1", "key", std::to_string(n).c_str(), f);
        }
        usleep(2000 + 1500 * round);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // Complete: every line there, the last one too, only the one value changed.
        std::string text = qvtest::ReadFile(f);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6000) << "round " << round;
        EXPECT_EQ(text.rfind("[Section0]\nkey=value number 0\n", 0), 0u);
        EXPECT_TRUE(text.ends_with("[Section2999]\nkey=value number 2999\n"));
        EXPECT_EQ(qvtest::ReadFile(Path("second-name")), big);
    }
    // A temporary name a killed writer left (as a writer without unnamed
    // files would) goes with the next write of another run.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    std::string stale =
        Path(std::string(kFsTempPrefix) + std::to_string(gone) + ".0000000000000001");
    WriteFile(stale, "[S]\nhalf");
    pid_t pid = fork();
    if (pid == 0)
        _exit(WritePrivateProfileString("S", "k", "1", f) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(Shell("ls -A '" + dir_ + "' | grep -c '^\\.qv' || true"), "0");
}

TEST_F(Profile, RefusesEntriesThatWouldNotReadBack) {
    std::string f = Path("refuse.ini");
    WriteFile(f, "[S]\nk=1\n");
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"S", "k", "1\nevil=2"}, {"S", "k", "1\r[T]"}, {"S", "a\nb", "1"}, {"S\n[T]", "k", "1"},
        {"S]x", "k", "1"},       {"S", "a=b", "1"},    {"S", "[T]", "1"},  {"S", ";c", "1"},
        {"", "k", "1"},          {"S", "", "1"},       {"S", "  ", "1"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, f)) << c.key;
    EXPECT_EQ(qvtest::ReadFile(f), "[S]\nk=1\n");
}

TEST_F(Profile, SeesChangesMadeByOthers) {
    std::string f = Path("fresh.ini");
    WriteFile(f, "[S]\nk=1\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, f), 1);
    // Same size, new file under the name.
    WriteFile(Path("other"), "[S]\nk=2\n");
    ASSERT_EQ(rename(Path("other").c_str(), f.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, f), 2);
    // Same file, other size.
    WriteFile(f, "[S]\nk=345\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, f), 345);
    // Same file and size, other modification time.
    WriteFile(f, "[S]\nk=678\n");
    timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, f), 678);
    unlink(f.c_str());
    EXPECT_EQ(GetPrivateProfileInt("S", "k", -1, f), -1);
}

TEST_F(Profile, NeverReadsSomethingThatIsNotAFile) {
    std::string fifo = Path("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "def", fifo), "def");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", fifo));
    ASSERT_EQ(mkdir(Path("dir.ini").c_str(), 0700), 0);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "def", Path("dir.ini")), "def");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", Path("dir.ini")));
}

TEST_F(Profile, ResolvesNamesToPlaces) {
    struct Case {
        std::string file, expected;
    } cases[] = {
        {"QORVAN.INI", config_ + "/QORVAN.INI"}, // exact case kept
        {"qvx_ftp.ini", config_ + "/qvx_ftp.ini"},
        {"/etc/x.ini", "/etc/x.ini"},
        {"c:\\data\\x.ini", "/data/x.ini"},
        {"C:\\", "/"},
        {"d:\\x.ini", ""}, // no D: here
        {"sub/x.ini", ""},
        {"c:/x.ini", ""},
        {"..", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolveProfilePath(c.file), c.expected) << c.file;
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", "d:\\x.ini"));

    // Bare names and WIN.INI meet in the config directory, which is created 0700.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", "QORVAN.INI"));
    EXPECT_EQ(Crudini(config_ + "/QORVAN.INI", "S", "k"), "v");
    ASSERT_TRUE(WriteProfileString("windows", "load", "x"));
    EXPECT_EQ(GetProfileString("Windows", "LOAD", ""), "x");
    EXPECT_EQ(GetProfileInt("windows", "none", 9), 9);
    EXPECT_EQ(Crudini(config_ + "/win.ini", "windows", "load"), "x");
    struct stat st;
    ASSERT_EQ(stat(config_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Runs `fn` in a child process as the unprivileged user "nobody"; returns its
// exit status (0 when fn returned true).
template <typename Fn> int AsNobody(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(3);
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

TEST_F(Profile, WriteFailuresAreReported) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    chmod(dir_.c_str(), 0755);
    // Neither the folder nor the file may be written: false, file unchanged.
    std::string locked = Path("locked.ini");
    WriteFile(locked, "[S]\nk=1\n");
    chmod(locked.c_str(), 0644);
    EXPECT_EQ(AsNobody([&] { return WritePrivateProfileString("S", "k", "2", locked); }), 1);
    EXPECT_EQ(qvtest::ReadFile(locked), "[S]\nk=1\n");
    EXPECT_EQ(AsNobody([&] { return WritePrivateProfileString("S", "k", "2", Path("new.ini")); }),
              1);

    // A file that cannot be read is never rewritten from what little is known
    // of it, even where the folder would allow the replacement.
    chmod(dir_.c_str(), 0777);
    std::string hidden = Path("hidden.ini");
    WriteFile(hidden, "[S]\nk=1\nkeep=me\n");
    chmod(hidden.c_str(), 0600);
    EXPECT_EQ(AsNobody([&] { return WritePrivateProfileString("S", "k", "2", hidden); }), 1);
    EXPECT_EQ(qvtest::ReadFile(hidden), "[S]\nk=1\nkeep=me\n");
    EXPECT_EQ(AsNobody([&] { return GetPrivateProfileString("S", "k", "d", hidden) == "d"; }), 0);
    chmod(dir_.c_str(), 0755);

    // The file may be written but not the folder: a settings file is never
    // rewritten in place (a kill would leave it half written), so the write
    // fails and the file stays as it was.
    std::string open = Path("open.ini");
    WriteFile(open, "[S]\nk=1\n");
    chmod(open.c_str(), 0666);
    EXPECT_EQ(AsNobody([&] { return WritePrivateProfileString("S", "k", "2", open); }), 1);
    EXPECT_EQ(qvtest::ReadFile(open), "[S]\nk=1\n");
}

// The start-up check of a settings file says "usable" exactly where a write
// succeeds, and names the failing step otherwise; as root and as a user the
// folder or file keeps out.
TEST_F(Profile, CheckOfASettingsFileAgreesWithWriting) {
    WriteFile(Path("plain.ini"), "[S]\nk=1\n");
    mkdir(Path("folder.ini").c_str(), 0755);
    mkdir(Path("other").c_str(), 0755);
    symlink((dir_ + "/other/target.ini").c_str(), Path("link.ini").c_str());
    struct Case {
        std::string file;
        ProfileFileUse use;
        int sysErr;
        bool asNobody;
    } cases[] = {
        {Path("plain.ini"), ProfileFileUse::Usable, 0, false},
        {Path("absent.ini"), ProfileFileUse::Usable, 0, false},
        {Path("link.ini"), ProfileFileUse::Usable, 0, false},
        {Path("missing/my.ini"), ProfileFileUse::Unwritable, ENOENT, false},
        {Path("folder.ini"), ProfileFileUse::Unreadable, EISDIR, false},
        {"sub/my.ini", ProfileFileUse::Unplaceable, 0, false},
        {"q:\\nowhere\\my.ini", ProfileFileUse::Unplaceable, 0, false},
        {Path("locked.ini"), ProfileFileUse::Unwritable, EACCES, true},
        {Path("new.ini"), ProfileFileUse::Unwritable, EACCES, true},
        {Path("hidden/h.ini"), ProfileFileUse::Unreadable, EACCES, true},
    };
    const bool root = geteuid() == 0;
    if (root) {
        chmod(dir_.c_str(), 0755);
        WriteFile(Path("locked.ini"), "[S]\nk=1\n");
        chmod(Path("locked.ini").c_str(), 0644);
        mkdir(Path("hidden").c_str(), 0700);
        WriteFile(Path("hidden/h.ini"), "[S]\nk=1\n");
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto agrees = [&] {
            int err = -1;
            const ProfileFileUse use = CheckProfileFile(c.file, err);
            const bool wrote = WritePrivateProfileString("S", "k", "2", c.file);
            return use == c.use && err == c.sysErr && wrote == (use == ProfileFileUse::Usable);
        };
        if (!c.asNobody) {
            EXPECT_TRUE(agrees());
        } else if (root) {
            EXPECT_EQ(AsNobody(agrees), 0);
        }
    }
    EXPECT_EQ(Crudini(dir_ + "/other/target.ini", "S", "k"), "2");
}

} // namespace

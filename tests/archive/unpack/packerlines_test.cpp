// Command lines of the external packers: what a stand-in packer receives
// (each name exactly one argument or one list line, whatever its bytes,
// nothing run by a shell), real zip/unzip, arj and jlha runs built from the
// lines and checked with the packers' own listings, and the names that are
// refused before anything starts.
#include "archive/archivetestutil.h"
#include "archive/commands/packerlines.h"
#include "archive/packersettings.h"
#include "platform/core/locations.h"
#include "shared/strutil.h"
#include "shared/texts.h"
#include "testutil/sandbox.h"

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvarc::ArchiveTest;

struct ScriptedDialogs : DialogProvider {
    std::vector<DialogRequest> asked;
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        return IDOK;
    }
};

// Names that a shell or a packer could misread.
const std::vector<std::string> kOddNames = {
    "two words.txt", "quo\"te'd.txt",   "semi;colon.txt",  "$(touch pwned).txt",
    "-leading.txt",  "back\\slash.txt", "n\xe9-latin1.txt"};

class PackerLinesTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        SetDialogProvider(&dialogs_);
        src_ = root_ + "/src";
        ::mkdir(src_.c_str(), 0755);
        ::mkdir((root_ + "/out").c_str(), 0755);
        record_ = root_ + "/record";
        // The stand-in packer: its folder, then its arguments separated by
        // NUL bytes; a copy of the list file named by an argument "!..." or
        // "@..."; its secret environment.
        script_ = root_ + "/stand-in";
        qvtest::WriteFile(script_,
                          "#!/bin/sh\n"
                          "out='" +
                              record_ +
                              "'\n"
                              "pwd > \"$out.dir\"\n"
                              ": > \"$out\"\n"
                              "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out\";\n"
                              "  case \"$a\" in !*|@*) cp \"${a#?}\" \"$out.list\";; esac\n"
                              "done\n"
                              "printf '%s' \"$ARJ_SW$UNZIP$RAR\" > \"$out.env\"\n"
                              "exit 0\n");
        ::chmod(script_.c_str(), 0755);
    }
    void TearDown() override {
        for (TextSetting *s :
             {&ZipPackerCommand, &ZipUnpackerCommand, &ArjPackerCommand, &LhaPackerCommand,
              &RarPackerCommand, &Uc2PackerCommand, &AcePackerCommand})
            s->Reset();
        SetDialogProvider(nullptr);
        ArchiveTest::TearDown();
    }
    void UseStandIn() {
        for (TextSetting *s :
             {&ZipPackerCommand, &ZipUnpackerCommand, &ArjPackerCommand, &LhaPackerCommand,
              &RarPackerCommand, &Uc2PackerCommand, &AcePackerCommand})
            *s = QuoteCommandWord(script_);
    }
    std::vector<std::string> RecordedArgs() {
        std::vector<std::string> args;
        const std::string all = qvtest::ReadFile(record_);
        size_t start = 0;
        for (size_t nul; (nul = all.find('\0', start)) != std::string::npos; start = nul + 1)
            args.push_back(all.substr(start, nul - start));
        return args;
    }
    std::vector<std::string> RecordedList() {
        std::vector<std::string> lines;
        std::stringstream ss(qvtest::ReadFile(record_ + ".list"));
        for (std::string line; std::getline(ss, line);)
            lines.push_back(line);
        return lines;
    }
    void MakeFiles(const std::vector<std::string> &names) {
        for (const std::string &n : names) {
            const size_t slash = n.rfind('/');
            if (slash != std::string::npos)
                qvtest::Shell("mkdir -p '" + src_ + "/" + n.substr(0, slash) + "'");
            qvtest::WriteFile(src_ + "/" + n, "content of " + n + "\n");
        }
    }
    // The names an archive holds, one a line, from the packer's own listing.
    std::vector<std::string> Lines(const std::string &cmd) {
        int status = 0;
        std::stringstream ss(qvtest::Shell(cmd, &status));
        EXPECT_EQ(status, 0) << cmd;
        std::vector<std::string> lines;
        for (std::string line; std::getline(ss, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    PackerJob Job(int type, PackerAction action, std::vector<std::string> names) {
        PackerJob job;
        job.packerType = type;
        job.action = action;
        job.archive = root_ + "/out/archive";
        job.folder = IsPack(action) ? src_ : root_ + "/out/x";
        job.names = std::move(names);
        return job;
    }
    static bool IsPack(PackerAction a) { return a == PackerAction::Add || a == PackerAction::Move; }
    bool Exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

    ScriptedDialogs dialogs_;
    std::string src_, record_, script_;
};

// Every packer and every action: each odd name reaches the stand-in as
// exactly one argument or exactly one line of its list, and nothing the
// names hold is run.
TEST_F(PackerLinesTest, EachNameIsOneArgumentOrOneListLineForEveryPacker) {
    UseStandIn();
    MakeFiles(kOddNames);
    const int types[] = {PACKER_ZIP, PACKER_ARJ, PACKER_LZH, PACKER_RAR, PACKER_UC2, PACKER_ACE};
    const PackerAction actions[] = {PackerAction::Add,     PackerAction::Move,
                                    PackerAction::Extract, PackerAction::ExtractFlat,
                                    PackerAction::Test,    PackerAction::Delete};
    for (int type : types)
        for (PackerAction action : actions) {
            const std::string what =
                std::to_string(type) + "/" + std::to_string(static_cast<int>(action));
            std::vector<std::string> names = kOddNames;
            if (type == PACKER_ARJ && IsPack(action)) // refused, see below
                names.erase(std::remove(names.begin(), names.end(), "back\\slash.txt"),
                            names.end());
            if (type == PACKER_ZIP && !IsPack(action))
                names.push_back("star*[x]?.txt"); // unzip and zip -d read patterns
            ::unlink(record_.c_str());
            ::unlink((record_ + ".list").c_str());
            PackerJob job = Job(type, action, names);
            job.password = "s3cret";
            const PackerOutcome out = RunPackerJob(job, 0, 0);
            ASSERT_EQ(out.spawnResult, SPAWN_STARTED) << what;
            EXPECT_EQ(out.exitCode, 0) << what;
            const std::vector<std::string> args = RecordedArgs();
            const std::vector<std::string> list = RecordedList();
            for (const std::string &n : names) {
                // Listed names are "\"-separated: a backslash is a folder
                // boundary there.
                std::string expect = n;
                if (!IsPack(action) && type != PACKER_UC2) // UC2 keeps the DOS form
                    std::replace(expect.begin(), expect.end(), '\\', '/');
                if (type == PACKER_ZIP && !IsPack(action)) {
                    const std::string plain = expect;
                    expect.clear();
                    for (char c : plain) {
                        if (c == '\\' || c == '*' || c == '?' || c == '[')
                            expect += '\\';
                        expect += c;
                    }
                }
                const auto count = [&](const std::vector<std::string> &v) {
                    return std::count_if(v.begin(), v.end(), [&](const std::string &a) {
                        return a == expect || a == "./" + expect || a == "   " + expect;
                    });
                };
                if (type == PACKER_UC2 && action == PackerAction::Test) {
                    continue; // the whole archive is tested
                }
                EXPECT_EQ(count(args) + count(list), 1) << what << " " << n;
            }
            // No argument holds the password; it waits in the environment.
            for (const std::string &a : args) {
                EXPECT_EQ(a.find("s3cret"), std::string::npos) << what << " " << a;
            }
            EXPECT_FALSE(Exists(src_ + "/pwned")) << what;
            EXPECT_FALSE(Exists(root_ + "/pwned")) << what;
            // Packing runs in the source folder; the list file and its work
            // folder are gone after the run.
            if (IsPack(action)) {
                EXPECT_EQ(qvtest::ReadFile(record_ + ".dir"), src_ + "\n") << what;
            }
            for (const std::string &a : args) {
                if (!a.empty() && (a[0] == '!' || a[0] == '@')) {
                    EXPECT_FALSE(Exists(a.substr(1))) << what;
                }
            }
            EXPECT_TRUE(dialogs_.asked.empty()) << what;
        }
}

TEST_F(PackerLinesTest, PasswordsTravelInTheEnvironmentOfThePackersThatReadOne) {
    UseStandIn();
    const struct {
        int type;
        const char *env;
    } cases[] = {{PACKER_ARJ, "-gs3 cret"}, {PACKER_ZIP, "-P s3 cret"}, {PACKER_RAR, "-ps3 cret"}};
    for (const auto &c : cases) {
        PackerJob job = Job(c.type, PackerAction::Extract, {"a.txt"});
        job.password = "s3 cret";
        ASSERT_EQ(RunPackerJob(job, 0, 0).exitCode, 0);
        EXPECT_EQ(qvtest::ReadFile(record_ + ".env"), c.env) << c.type;
    }
}

// Names that are not plain names below the folder, names ARJ would read
// as patterns, and an empty selection never reach a packer.
TEST_F(PackerLinesTest, NamesThatAreNotPlainAreRefusedBeforeAnythingRuns) {
    UseStandIn();
    const struct {
        int type;
        PackerAction action;
        std::string name;
        int text;
    } cases[] = {
        {PACKER_ZIP, PackerAction::Add, "../outside", 9415},
        {PACKER_ZIP, PackerAction::Add, "/etc/passwd", 9415},
        {PACKER_LZH, PackerAction::Add, "a/../../b", 9415},
        {PACKER_ZIP, PackerAction::Extract, "..\\..\\evil", 9415},
        {PACKER_ARJ, PackerAction::Delete, "\\abs", 9415},
        {PACKER_ARJ, PackerAction::Add, "two\nlines", 9415},
        {PACKER_ARJ, PackerAction::Extract, "line\rbreak", 9415},
        {PACKER_UC2, PackerAction::Add, "a\nb", 9415},
        {PACKER_ARJ, PackerAction::Add, "star*.txt", 9416},
        {PACKER_ARJ, PackerAction::Test, "what?.txt", 9416},
        {PACKER_ARJ, PackerAction::Delete, "x[1].txt", 9416},
        {PACKER_ARJ, PackerAction::Add, "back\\slash.txt", 9416},
        {PACKER_ZIP, PackerAction::Add, "", 9415},
    };
    for (const auto &c : cases) {
        dialogs_.asked.clear();
        ::unlink(record_.c_str());
        const PackerOutcome out = RunPackerJob(Job(c.type, c.action, {"fine.txt", c.name}), 0, 0);
        EXPECT_NE(out.spawnResult, SPAWN_STARTED) << c.name;
        EXPECT_FALSE(Exists(record_)) << c.name;
        ASSERT_EQ(dialogs_.asked.size(), 1u) << c.name;
        EXPECT_EQ(dialogs_.asked[0].text, TextById(c.text)) << c.name;
    }
    dialogs_.asked.clear();
    EXPECT_NE(RunPackerJob(Job(PACKER_ARJ, PackerAction::Delete, {}), 0, 0).spawnResult,
              SPAWN_STARTED);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, TextById(9418));
    // The work folders of the refused runs are gone too.
    EXPECT_EQ(qvtest::Shell("ls -A '" + PrivateTempDir() + "' | grep -c '^\\$qv[0-9]' || true"),
              "0");
}

// A selection whose names do not fit on one command line is refused whole
// with a message; it is never cut to what fits.
TEST_F(PackerLinesTest, ACommandLineThatWouldHaveToBeCutIsNotRun) {
    UseStandIn();
    std::vector<std::string> names;
    for (int i = 0; i < 4000; ++i)
        names.push_back(std::string(900, 'n') + std::to_string(i));
    const PackerOutcome out = RunPackerJob(Job(PACKER_ZIP, PackerAction::Delete, names), 0, 0);
    EXPECT_NE(out.spawnResult, SPAWN_STARTED);
    EXPECT_FALSE(Exists(record_));
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, FormatTextArgs(TextById(9801), script_));
    // ARJ reads the same names from its list file.
    dialogs_.asked.clear();
    EXPECT_EQ(RunPackerJob(Job(PACKER_ARJ, PackerAction::Delete, names), 0, 0).exitCode, 0);
    EXPECT_EQ(RecordedList().size(), names.size());
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(PackerLinesTest, ArjPacksDeletesAndUnpacksOddNamesThroughItsListFile) {
    // ARJ reads a backslash as a folder boundary: such names are refused.
    std::vector<std::string> odd = kOddNames;
    odd.erase(std::remove(odd.begin(), odd.end(), "back\\slash.txt"), odd.end());
    MakeFiles(odd);
    MakeFiles({"sub/inner.txt", "sub/deeper/deep.txt"});
    std::vector<std::string> names = odd;
    names.push_back("sub");
    PackerJob pack = Job(PACKER_ARJ, PackerAction::Add, names);
    pack.archive = root_ + "/out/odd.arj";
    const PackerOutcome packed = RunPackerJob(pack, 0, 0);
    ASSERT_EQ(packed.spawnResult, SPAWN_STARTED);
    ASSERT_EQ(packed.exitCode, 0);
    std::vector<std::string> expect = odd;
    expect.push_back("sub/deeper/deep.txt");
    expect.push_back("sub/inner.txt");
    std::sort(expect.begin(), expect.end());
    // "arj v" shows each full name on a line of its own after its number.
    const std::string listCmd =
        "arj v '" + pack.archive + "' | sed -n 's/^ *[0-9][0-9]*) //p' | sed 's/^\\.\\///'";
    EXPECT_EQ(Lines(listCmd), expect);
    EXPECT_FALSE(Exists(src_ + "/pwned"));

    // Delete two of them, one with a leading "-".
    PackerJob del = Job(PACKER_ARJ, PackerAction::Delete, {"-leading.txt", "semi;colon.txt"});
    del.archive = pack.archive;
    ASSERT_EQ(RunPackerJob(del, 0, 0).exitCode, 0);
    expect.erase(std::remove_if(expect.begin(), expect.end(),
                                [](const std::string &n) {
                                    return n == "-leading.txt" || n == "semi;colon.txt";
                                }),
                 expect.end());
    EXPECT_EQ(Lines(listCmd), expect);

    // Unpack a file and a folder with their paths, then test them.
    PackerJob unpack = Job(PACKER_ARJ, PackerAction::Extract, {"two words.txt", "sub\\"});
    unpack.archive = pack.archive;
    ::mkdir(unpack.folder.c_str(), 0755);
    ASSERT_EQ(RunPackerJob(unpack, 0, 0).exitCode, 0);
    EXPECT_EQ(qvtest::ReadFile(unpack.folder + "/two words.txt"), "content of two words.txt\n");
    EXPECT_EQ(qvtest::ReadFile(unpack.folder + "/sub/deeper/deep.txt"),
              "content of sub/deeper/deep.txt\n");
    EXPECT_FALSE(Exists(unpack.folder + "/n\xe9-latin1.txt"));
    unpack.action = PackerAction::Test;
    EXPECT_EQ(RunPackerJob(unpack, 0, 0).exitCode, 0);
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(PackerLinesTest, ArjPacksTheListedFileOnlyNotItsNamesakesInSubfolders) {
    MakeFiles({"a.txt", "sub/a.txt", "other/sub/a.txt"});
    PackerJob pack = Job(PACKER_ARJ, PackerAction::Add, {"a.txt", "other"});
    pack.archive = root_ + "/out/names.arj";
    ASSERT_EQ(RunPackerJob(pack, 0, 0).exitCode, 0);
    EXPECT_EQ(Lines("arj v '" + pack.archive + "' | sed -n 's/^ *[0-9][0-9]*) //p'"),
              (std::vector<std::string>{"a.txt", "other/sub/a.txt"}));
}

TEST_F(PackerLinesTest, ArjUnpacksAnEncryptedArchiveWithThePasswordFromItsEnvironment) {
    MakeFiles({"secret.txt"});
    int status = 0;
    qvtest::Shell("cd '" + src_ + "' && arj a -gpa55word ../out/enc.arj secret.txt >/dev/null",
                  &status);
    ASSERT_EQ(status, 0);
    PackerJob job = Job(PACKER_ARJ, PackerAction::Extract, {"secret.txt"});
    job.archive = root_ + "/out/enc.arj";
    job.password = "pa55word";
    ::mkdir(job.folder.c_str(), 0755);
    ASSERT_EQ(RunPackerJob(job, 0, 0).exitCode, 0);
    EXPECT_EQ(qvtest::ReadFile(job.folder + "/secret.txt"), "content of secret.txt\n");
}

TEST_F(PackerLinesTest, ZipPacksUnpacksTestsAndDeletesOddNames) {
    std::vector<std::string> names = kOddNames;
    names.push_back("star*[x]?.txt");
    MakeFiles(names);
    MakeFiles({"star-other.txt"}); // what the pattern would also catch
    MakeFiles({"sub/inner.txt"});
    names.push_back("sub");
    PackerJob pack = Job(PACKER_ZIP, PackerAction::Add, names);
    pack.archive = root_ + "/out/odd.zip";
    ASSERT_EQ(RunPackerJob(pack, 0, 0).exitCode, 0);
    std::vector<std::string> expect = kOddNames;
    expect.insert(expect.end(), {"star*[x]?.txt", "sub/", "sub/inner.txt"});
    std::sort(expect.begin(), expect.end());
    const std::string listCmd = "unzip -Z1 '" + pack.archive + "'";
    EXPECT_EQ(Lines(listCmd), expect);
    EXPECT_FALSE(Exists(src_ + "/pwned"));
    int status = 0;
    qvtest::Shell("unzip -tq '" + pack.archive + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);

    // Unpacking the pattern-like name brings that one file only.
    PackerJob unpack = Job(PACKER_ZIP, PackerAction::Extract, {"star*[x]?.txt", "-leading.txt"});
    unpack.archive = pack.archive;
    ASSERT_EQ(RunPackerJob(unpack, 0, 0).exitCode, 0);
    EXPECT_EQ(Lines("cd '" + unpack.folder + "' && ls -A"),
              (std::vector<std::string>{"-leading.txt", "star*[x]?.txt"}));
    unpack.action = PackerAction::Test;
    unpack.names = {"sub\\"};
    EXPECT_EQ(RunPackerJob(unpack, 0, 0).exitCode, 0);

    PackerJob del = Job(PACKER_ZIP, PackerAction::Delete, {"star*[x]?.txt", "sub\\"});
    del.archive = pack.archive;
    ASSERT_EQ(RunPackerJob(del, 0, 0).exitCode, 0);
    expect.erase(std::remove_if(expect.begin(), expect.end(),
                                [](const std::string &n) {
                                    return n == "star*[x]?.txt" || n.rfind("sub/", 0) == 0;
                                }),
                 expect.end());
    EXPECT_EQ(Lines(listCmd), expect);
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(PackerLinesTest, ZipWithoutRecursingTakesTheFolderFilesOnly) {
    MakeFiles({"dir/top.txt", "dir/below/not.txt"});
    PackerJob pack = Job(PACKER_ZIP, PackerAction::Add, {"dir"});
    pack.archive = root_ + "/out/flat.zip";
    pack.recurse = false;
    ASSERT_EQ(RunPackerJob(pack, 0, 0).exitCode, 0);
    EXPECT_EQ(Lines("unzip -Z1 '" + pack.archive + "'"), std::vector<std::string>{"dir/top.txt"});
}

// A folder moved into a ZIP by zip itself: a link inside it is stored as a
// link and only the link goes; the folder it points to keeps its files.
TEST_F(PackerLinesTest, ZipMovesALinkInsideAFolderAsALink) {
    MakeFiles({"dir/own.txt"});
    qvtest::Shell("mkdir -p '" + root_ + "/other' && echo keep > '" + root_ +
                  "/other/k.txt' && ln -s ../../other '" + src_ + "/dir/to-other' && ln -s " +
                  "../../other/k.txt '" + src_ + "/dir/to-file'");
    PackerJob pack = Job(PACKER_ZIP, PackerAction::Move, {"dir"});
    pack.archive = root_ + "/out/moved.zip";
    ASSERT_EQ(RunPackerJob(pack, 0, 0).exitCode, 0);
    EXPECT_EQ(Lines("unzip -Z1 '" + pack.archive + "'"),
              (std::vector<std::string>{"dir/", "dir/own.txt", "dir/to-file", "dir/to-other"}));
    EXPECT_EQ(qvtest::ReadFile(root_ + "/other/k.txt"), "keep\n");
    EXPECT_EQ(qvtest::Shell("zipinfo '" + pack.archive + "' dir/to-other | cut -c1"), "l");
    EXPECT_FALSE(Exists(src_ + "/dir"));
}

TEST_F(PackerLinesTest, JlhaPacksOddNamesThatLhasaListsAndDeletesThem) {
    std::vector<std::string> names = kOddNames;
    // jlha cannot open names that are not UTF-8.
    names.erase(std::remove(names.begin(), names.end(), "n\xe9-latin1.txt"), names.end());
    MakeFiles(names);
    MakeFiles({"sub/inner.txt"});
    names.push_back("sub");
    PackerJob pack = Job(PACKER_LZH, PackerAction::Add, names);
    pack.archive = root_ + "/out/odd.lzh";
    ASSERT_EQ(RunPackerJob(pack, 0, 0).exitCode, 0);
    const std::string listCmd = "lhasa -l '" + pack.archive +
                                "' | sed -n 's/^\\[generic\\] .* [A-Z][a-z][a-z] [ 0-9][0-9] "
                                "[ 0-9][0-9]:*[0-9][0-9] //p'";
    std::vector<std::string> expect(names.begin(), names.end() - 1);
    expect.push_back("sub/inner.txt");
    std::sort(expect.begin(), expect.end());
    std::vector<std::string> listed = Lines(listCmd);
    EXPECT_EQ(listed, expect);
    EXPECT_FALSE(Exists(src_ + "/pwned"));

    PackerJob del = Job(PACKER_LZH, PackerAction::Delete, {"semi;colon.txt"});
    del.archive = pack.archive;
    ASSERT_EQ(RunPackerJob(del, 0, 0).exitCode, 0);
    expect.erase(std::remove(expect.begin(), expect.end(), "semi;colon.txt"), expect.end());
    EXPECT_EQ(Lines(listCmd), expect);
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(PackerLinesTest, Uc2ScriptsFollowTheirLayout) {
    UseStandIn();
    const struct {
        PackerAction action;
        bool overwrite;
        std::vector<std::string> names;
        std::vector<std::string> script;
    } cases[] = {
        {PackerAction::Test, false, {}, {"T A"}},
        {PackerAction::Extract,
         false,
         {"docs\\a.txt", "b.txt"},
         {"E A ##T/", "   docs\\a.txt", "   b.txt"}},
        {PackerAction::ExtractFlat, true, {"a.txt"}, {"EF A #T/", "   a.txt"}},
        {PackerAction::Extract,
         false,
         {"docs\\", "b.txt"},
         {"ES A ##T/", "docs\\*.*", "& E A #T/", "   b.txt"}},
        {PackerAction::Delete, false, {"a.txt"}, {"ds A", "a.txt"}},
        {PackerAction::Delete,
         false,
         {"d\\", "a.txt"},
         {"ds A", "d\\*.*", "& ds A", "a.txt", "& $RED A"}},
    };
    for (const auto &c : cases) {
        PackerJob job = Job(PACKER_UC2, c.action, c.names);
        job.archive = "A";
        job.folder = "T";
        job.overwrite = c.overwrite;
        ASSERT_EQ(RunPackerJob(job, 0, 0).exitCode, 0);
        EXPECT_EQ(RecordedList(), c.script) << c.script[0];
        ASSERT_EQ(RecordedArgs().size(), 1u);
        EXPECT_EQ(RecordedArgs()[0][0], '@');
    }
}

TEST_F(PackerLinesTest, SwitchesTypedBehindANameAreSplitOff) {
    qvtest::WriteFile(root_ + "/has -x in it.zip", "");
    const struct {
        std::string text, name;
        std::vector<std::string> switches;
    } cases[] = {
        {"x.zip -ex", "x.zip", {"-ex"}},
        {"x.zip -&v", "x.zip", {"-&v"}},
        {"\"my archive.zip\" -ex -r", "my archive.zip", {"-ex", "-r"}},
        {"plain.zip", "plain.zip", {}},
        {"a - b.zip", "a - b.zip", {}},
        {"dir /sw", "dir", {"/sw"}},
        {root_ + "/has -x in it.zip", root_ + "/has -x in it.zip", {}},
    };
    for (const auto &c : cases) {
        std::string name;
        std::vector<std::string> switches;
        SplitPackerSwitches(c.text, name, switches);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(switches, c.switches) << c.text;
    }
}

TEST_F(PackerLinesTest, Uc2VersionOneIsRecognisedByItsSize) {
    const std::string v1 = root_ + "/uc";
    qvtest::WriteFile(v1, std::string(117501, 'x'));
    EXPECT_TRUE(CheckUc2Version(0, v1));
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, TextById(174));
    qvtest::WriteFile(v1, std::string(117502, 'x'));
    EXPECT_FALSE(CheckUc2Version(0, v1));
    EXPECT_FALSE(CheckUc2Version(0, "no-such-uc2-program"));
    EXPECT_EQ(dialogs_.asked.size(), 1u);
}

// Adding through a copy of the archive beside it: the copy takes the
// archive's name only when arj ended well and the archive is still the one
// that was copied. A killed packer, an archive changed meanwhile and a
// program killed before the rename leave the old archive byte for byte; a
// new archive appears whole; a link stays a link to the file that gets the
// new content; nobody may add to an archive it may not write. Nothing stays
// beside the archives (what a killed program left goes with the next run).
TEST_F(PackerLinesTest, AddingWorksOnACopyThatReplacesTheArchiveOnlyWhenComplete) {
    MakeFiles({"a.txt", "b.txt"});
    const std::string out = root_ + "/out";
    auto script = [&](const std::string &name, const std::string &text) {
        qvtest::WriteFile(root_ + "/" + name, "#!/bin/sh\n" + text);
        ::chmod((root_ + "/" + name).c_str(), 0755);
        return root_ + "/" + name;
    };
    const std::string killed = script("killed-arj", "arj \"$@\" >/dev/null 2>&1 &\nsleep 0.05\n"
                                                    "kill -9 $! 2>/dev/null\nkill -9 $$\n");
    const std::string changing =
        script("changing-arj", "printf x >> '" + out + "/c.arj'\nexec arj \"$@\"\n");
    const std::string killing =
        script("killing-arj", "arj \"$@\" >/dev/null 2>&1\nkill -9 $PPID\n");
    qvtest::Shell("cd '" + src_ + "' && for n in t k c p; do arj a '" + out +
                  "'/$n.arj a.txt >/dev/null; done && cp '" + out + "/t.arj' '" + out +
                  "/target.arj' && ln -s target.arj '" + out + "/link.arj'");
    auto names = [&](const std::string &archive) {
        return Lines("arj v '" + out + "/" + archive + "' | sed -n 's/^ *[0-9][0-9]*) //p'");
    };
    auto beside = [&] { return qvtest::Shell("LC_ALL=C ls -A '" + out + "' | tr '\\n' ' '"); };
    const std::string all = "c.arj k.arj link.arj p.arj t.arj target.arj ";
    const std::string withNew = "c.arj k.arj link.arj n.arj p.arj t.arj target.arj ";
    const std::vector<std::string> both = {"a.txt", "b.txt"};
    struct Case {
        const char *archive;
        std::string packer;
        bool inChild;                   // run by a process the packer kills before the rename
        int exitCode;                   // of the run (-1: some failure)
        std::string ls;                 // the folder afterwards
        std::vector<std::string> holds; // after a run that ended well
    } cases[] = {
        {"t.arj", "arj", false, 0, all, both},
        {"n.arj", "arj", false, 0, withNew, {"b.txt"}},
        {"link.arj", "arj", false, 0, withNew, both},
        {"k.arj", killed, false, -1, withNew, {}},
        {"c.arj", changing, false, kPackerNotPlaced, withNew, {}},
        {"p.arj", killing, true, -1, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        dialogs_.asked.clear();
        ArjPackerCommand = QuoteCommandWord(c.packer);
        const std::string path = out + "/" + c.archive;
        const std::string before = Exists(path) ? qvtest::ReadFile(path) : "";
        PackerJob job = Job(PACKER_ARJ, PackerAction::Add, {"b.txt"});
        job.archive = path;
        if (c.inChild) {
            const int status = qvtest::RunInChild([&] {
                RunPackerJobOnCopy(job, 0, 0);
                return 0;
            });
            EXPECT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(qvtest::ReadFile(path), before);
            // Its side folder stays until the next run there.
            EXPECT_NE(beside(), withNew);
            continue;
        }
        const PackerOutcome outcome = RunPackerJobOnCopy(job, 0, 0);
        if (c.exitCode == -1)
            EXPECT_NE(outcome.exitCode, 0);
        else
            EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(dialogs_.asked.empty(), c.exitCode == 0);
        if (c.exitCode == 0)
            EXPECT_EQ(names(c.archive), c.holds);
        else if (c.packer == changing)
            EXPECT_EQ(qvtest::ReadFile(path), before + "x"); // the other writer's change
        else
            EXPECT_EQ(qvtest::ReadFile(path), before);
        EXPECT_EQ(beside(), c.ls);
    }
    // The link is still a link, and the file it names holds both.
    struct stat st {};
    ASSERT_EQ(::lstat((out + "/link.arj").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(names("target.arj"), both);
    // The next run sweeps what the killed program left.
    ArjPackerCommand = "arj";
    PackerJob again = Job(PACKER_ARJ, PackerAction::Add, {"b.txt"});
    again.archive = out + "/p.arj";
    EXPECT_EQ(RunPackerJobOnCopy(again, 0, 0).exitCode, 0);
    EXPECT_EQ(beside(), withNew);
    // An archive the user may not write: refused before anything runs.
    ::chmod(root_.c_str(), 0755);
    ::chmod(out.c_str(), 0777);
    ::chmod((out + "/t.arj").c_str(), 0444);
    const std::string locked = qvtest::ReadFile(out + "/t.arj");
    const int refused = qvtest::RunAsNobody([&] {
        dialogs_.asked.clear();
        PackerJob job = Job(PACKER_ARJ, PackerAction::Add, {"a.txt"});
        job.archive = out + "/t.arj";
        const PackerOutcome o = RunPackerJobOnCopy(job, 0, 0);
        return o.spawnResult != SPAWN_STARTED && dialogs_.asked.size() == 1 ? 0 : 1;
    });
    if (refused == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "no unprivileged user";
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(qvtest::ReadFile(out + "/t.arj"), locked);
}

} // namespace

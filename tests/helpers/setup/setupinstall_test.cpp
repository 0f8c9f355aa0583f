// Installing from a setup information file: archives member by member with
// the version folders and the language filter, the backups of the settings
// file on a second installation, and the program group as desktop entries
// that desktop-file-validate accepts whatever the names hold.
#include "helpers/setup/setupinstall.h"

#include "testutil/mounts.h"
#include "testutil/sandbox.h"
#include "testutil/scopedtz.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>

namespace setupinstall_test {

class SetupInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-setupinstall");
        ASSERT_FALSE(dir_.empty());
        for (const char *d : {"/dist", "/target", "/config", "/files"})
            ::mkdir((dir_ + d).c_str(), 0755);
        run_.inf.file = dir_ + "/dist/qvsetup.inf";
        run_.installerDir = dir_ + "/dist";
        run_.target = dir_ + "/target";
        run_.configDir = dir_ + "/config";
    }
    void TearDown() override { qvtest::RemoveTree(dir_); }

    // An archive `name` in the distribution, made with Debian's zip from
    // files laid out as `members` (name -> content).
    void MakeArchive(const std::string &name, const std::map<std::string, std::string> &members) {
        const std::string stage = dir_ + "/files/" + name + ".d";
        std::string list;
        for (const auto &[member, content] : members) {
            const std::string path = stage + "/" + member;
            qvtest::Shell("mkdir -p '" + path.substr(0, path.rfind('/')) + "'");
            qvtest::WriteFile(path, content);
            list += " '" + member + "'";
        }
        int status = 0;
        qvtest::Shell("cd '" + stage + "' && zip -q -X -D '" + run_.installerDir + "/" + name +
                          "'" + list,
                      &status);
        ASSERT_EQ(status, 0);
    }

    std::string dir_;
    SetupRun run_;
};

TEST_F(SetupInstall, VersionFoldersAndTheLanguageFilterChooseTheMembers) {
    MakeArchive("program.zip", {{"qorvan16", "main"},
                                {"32/only32.so", "32"},
                                {"16/only16.dll", "16"},
                                {"language/qvrn_deu.lng", "de"},
                                {"language/qvrn_eng.lng", "en"}});
    qvtest::WriteFile(run_.inf.file, "[LangName]\nE=qvrn_eng\nlangdir=language\n"
                                     "[install]\n1=program.zip,Z\n");
    run_.versionBits = 2;
    run_.langFilter = "qvrn_eng";
    std::string failed;
    std::vector<std::string> refused;
    std::vector<int> percents;
    run_.progress = [&](const std::string &, int, int p) {
        percents.push_back(p);
        return true;
    };
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_TRUE(refused.empty());
    const auto files = qvtest::FilesBelow(run_.target, "");
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"qorvan16", "main"},
                                                         {"only32.so", "32"},
                                                         {"language/", ""},
                                                         {"language/qvrn_eng.lng", "en"}}));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // Every language when the filter is empty.
    run_.langFilter.clear();
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone);
    EXPECT_EQ(qvtest::ReadFile(run_.target + "/language/qvrn_deu.lng"), "de");
}

// An entry naming a self-extracting archive (a DOS program in front, the
// offsets adjusted with zip -A) installs its members; one whose offsets were
// not adjusted fails as unreadable with nothing written.
TEST_F(SetupInstall, ASelfExtractingArchiveIsInstalledFromItsEntry) {
    MakeArchive("inner.zip", {{"qorvan16", "main"}, {"help/readme.txt", "read me"}});
    const std::string data = qvtest::ReadFile(run_.installerDir + "/inner.zip");
    // "MZ", 144 bytes in the last of 2 pages: the DOS image ends at 656.
    std::string stub(656, 'x');
    stub.replace(0, 6, std::string("MZ\x90\x00\x02\x00", 6));
    qvtest::WriteFile(run_.installerDir + "/setup.exe", stub + data);
    qvtest::WriteFile(run_.installerDir + "/raw.exe", stub + data);
    int status = 0;
    qvtest::Shell("zip -q -A '" + run_.installerDir + "/setup.exe'", &status);
    ASSERT_EQ(status, 0);
    qvtest::WriteFile(run_.inf.file, "[install]\n1=setup.exe,Z\n");
    std::string failed;
    std::vector<std::string> refused;
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(
        qvtest::FilesBelow(run_.target),
        (std::map<std::string, std::string>{{"qorvan16", "main"}, {"help/readme.txt", "read me"}}));
    EXPECT_EQ(ZipArchiveSize(run_, run_.installerDir + "/setup.exe"), 11u);
    qvtest::RemoveTree(run_.target);
    ::mkdir(run_.target.c_str(), 0755);
    qvtest::WriteFile(run_.inf.file, "[install]\n1=raw.exe,Z\n");
    EXPECT_EQ(InstallEntries(run_, failed, refused), InstallReadError);
    EXPECT_EQ(failed, run_.installerDir + "/raw.exe");
    EXPECT_TRUE(qvtest::FilesBelow(run_.target, true).empty());
}

// The job's bar from the items' bars: each item starts at the share done
// before it, the last one a percent higher, so a job of one item is full
// when the item reports 99.
TEST_F(SetupInstall, TheJobsBarFollowsTheItems) {
    struct Row {
        uint64_t total, done, size;
        int item, job;
    };
    const Row rows[] = {
        {100, 0, 100, 0, 1},
        {100, 0, 100, 99, 100},
        {100, 0, 100, 100, 100},
        {100, 0, 50, 100, 50},
        {100, 50, 50, 0, 51},
        {100, 50, 50, 98, 100},
        {300, 100, 100, 50, 49},
        {0, 0, 0, 50, 100},
        {100, 40, 0, 50, 40},
        // Sizes far beyond 32 bits.
        {uint64_t(1) << 40, uint64_t(1) << 39, uint64_t(1) << 39, 50, 76},
    };
    for (const Row &r : rows) {
        JobProgress job;
        job.SetJobTotal(r.total);
        job.BeginProgressItem(r.done, r.size);
        EXPECT_EQ(job.TotalPercent(r.item), r.job)
            << r.total << " " << r.done << " " << r.size << " " << r.item;
    }
}

// A plain file is copied with its permission bits (never setuid) and time;
// stopped, killed or on a full disk, the target is the old file or absent,
// never a part.
TEST_F(SetupInstall, PlainFilesAreCopiedWholeOrNotAtAll) {
    const std::string source = run_.installerDir + "/tool", target = run_.target + "/tool";
    std::string big(3 << 20, 'b');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = char(i * 13);
    qvtest::WriteFile(source, big);
    ASSERT_EQ(::chmod(source.c_str(), 04755), 0);
    const timespec stamp[2] = {{1262304000, 0}, {1262304000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), stamp, 0), 0);
    uint64_t done = 0;
    ASSERT_EQ(CopyPlainFile(run_, source, target, done, 2 * big.size()), InstallDone);
    EXPECT_EQ(done, big.size());
    EXPECT_EQ(qvtest::ReadFile(target), big);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1262304000);
    // The same file under two names: nothing is copied.
    EXPECT_EQ(CopyPlainFile(run_, target, target, done, 0), InstallSameFile);
    EXPECT_EQ(qvtest::ReadFile(target), big);
    EXPECT_EQ(CopyPlainFile(run_, source + ".gone", target, done, 0), InstallReadError);
    // Stopped after its first block: the old file stays; a new one is absent.
    qvtest::WriteFile(target, "old");
    int calls = 0;
    run_.progress = [&calls](const std::string &, int, int) { return ++calls < 3; };
    EXPECT_EQ(CopyPlainFile(run_, source, target, done, 0), InstallAborted);
    EXPECT_EQ(qvtest::FilesBelow(run_.target),
              (std::map<std::string, std::string>{{"tool", "old"}}));
    calls = 0;
    EXPECT_EQ(CopyPlainFile(run_, source, run_.target + "/new", done, 0), InstallAborted);
    EXPECT_EQ(qvtest::FilesBelow(run_.target),
              (std::map<std::string, std::string>{{"tool", "old"}}));
    // Killed halfway.
    const int killed = qvtest::RunInChild([&] {
        run_.progress = [](const std::string &, int item, int) {
            if (item >= 50)
                qvtest::KillSelf();
            return true;
        };
        uint64_t d = 0;
        CopyPlainFile(run_, source, target, d, 0);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_EQ(qvtest::FilesBelow(run_.target, true),
              (std::map<std::string, std::string>{{"tool", "old"}}));
    // A full disk (a 1 MB tmpfs of a private mount namespace).
    run_.progress = nullptr;
    const std::string small = run_.target + "/small";
    ::mkdir(small.c_str(), 0755);
    const int status = qvtest::RunInChild([&] {
        std::string why;
        if (!qvtest::UsePrivateMounts(&why) ||
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
            return int(qvtest::kCannotChangeUser);
        uint64_t d = 0;
        if (CopyPlainFile(run_, source, small + "/tool", d, 0) != InstallDiskFull)
            return 1;
        return qvtest::FilesBelow(small, true).empty() ? 0 : 2;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "no private mounts";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Kind M: archives stored inside an archive are installed in place, the one
// the entry names (in any case) or every stored one; a compressed inner
// archive is not read as one. Each member's own bar reaches 100.
TEST_F(SetupInstall, ArchivesInsideAnArchiveAreInstalledInPlace) {
    MakeArchive("inner1.zip", {{"one.txt", "first"}, {"sub/deep.txt", "deep"}});
    MakeArchive("inner2.zip", {{"two.txt", "second"}});
    MakeArchive("packed.zip", {{"three.txt", "third"}});
    int status = 0;
    qvtest::Shell("cd '" + run_.installerDir +
                      "' && zip -q -0 -X -D outer.zip inner1.zip inner2.zip" +
                      " && zip -q -9 -X -D outer.zip packed.zip",
                  &status);
    ASSERT_EQ(status, 0);
    struct Row {
        const char *entry;
        std::map<std::string, std::string> files;
    } rows[] = {
        {"outer.zip,M,INNER2.ZIP", {{"two.txt", "second"}}},
        {"outer.zip,m",
         {{"one.txt", "first"}, {"sub/", ""}, {"sub/deep.txt", "deep"}, {"two.txt", "second"}}},
        {"outer.zip,M,packed.zip", {}},
        {"outer.zip,M,nothere.zip", {}},
    };
    for (const Row &row : rows) {
        qvtest::RemoveTree(run_.target);
        ::mkdir(run_.target.c_str(), 0755);
        qvtest::WriteFile(run_.inf.file, std::string("[install]\n1=") + row.entry + "\n");
        std::map<std::string, int> itemEnd;
        run_.progress = [&](const std::string &name, int item, int) {
            if (!name.empty())
                itemEnd[name] = item;
            return true;
        };
        std::string failed;
        std::vector<std::string> refused;
        EXPECT_EQ(InstallEntries(run_, failed, refused), InstallDone) << row.entry << failed;
        EXPECT_EQ(qvtest::FilesBelow(run_.target, ""), row.files) << row.entry;
        for (const auto &[name, item] : itemEnd)
            EXPECT_EQ(item, 100) << name;
    }
    // The size pass counts what the entry installs.
    EXPECT_EQ(ZipMemberSize(run_, run_.installerDir + "/outer.zip", "inner2.zip"), 6u);
    EXPECT_EQ(ZipMemberSize(run_, run_.installerDir + "/outer.zip", ""), 5u + 4u + 6u);
}

// An inner archive's hostile names are refused as an outer one's are.
TEST_F(SetupInstall, AnInnerArchiveCannotWriteOutsideTheTarget) {
    // The inner archive is made by Python's zipfile, which keeps a name as
    // given; the outer one by Debian's zip, stored.
    const std::string stage = dir_ + "/files/evil";
    qvtest::Shell("mkdir -p '" + stage + "'");
    qvtest::WriteFile(stage + "/make.py",
                      "import zipfile\n"
                      "z = zipfile.ZipFile('inner.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                      "z.writestr('../x.txt', b'evil')\n"
                      "z.writestr('ok.txt', b'evil')\n"
                      "z.close()\n");
    int status = 0;
    qvtest::Shell("cd '" + stage + "' && python3 make.py && zip -q -0 -X -D '" + run_.installerDir +
                      "/outer.zip' inner.zip",
                  &status);
    ASSERT_EQ(status, 0);
    qvtest::WriteFile(run_.inf.file, "[install]\n1=outer.zip,M\n");
    std::string failed;
    std::vector<std::string> refused;
    EXPECT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(refused, std::vector<std::string>{"../x.txt"});
    EXPECT_EQ(qvtest::FilesBelow(run_.target, ""),
              (std::map<std::string, std::string>{{"ok.txt", "evil"}}));
    EXPECT_NE(::access((dir_ + "/x.txt").c_str(), F_OK), 0);
}

// The version check: the build's manifest beside a file gives its version
// (compared number by number); without one, the later modification time.
TEST_F(SetupInstall, VersionsComeFromTheManifestOrTheFilesTimes) {
    const auto stamp = [](const std::string &path, time_t when) {
        const timespec t[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
    };
    const struct {
        const char *sourceVersion; // manifest beside the source; "" none
        const char *targetVersion; // "-": no target at all
        time_t sourceTime, targetTime;
        int expected;
    } rows[] = {
        {"", "-", 100, 0, 0},          {"1.2", "-", 100, 0, 0},       {"", "", 200, 100, 2},
        {"", "", 100, 200, -2},        {"", "1.0", 100, 100, -2},     {"1.2", "", 100, 200, 1},
        {"1.10", "1.9", 100, 200, 1},  {"1.9", "1.10", 200, 100, -1}, {"1.2", "1.2", 200, 100, -1},
        {"1.2.1", "1.2", 100, 100, 1}, {"1.x", "1.0", 200, 100, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.sourceVersion) + " over " + row.targetVersion);
        qvtest::RemoveTree(dir_ + "/new");
        qvtest::RemoveTree(dir_ + "/old");
        ::mkdir((dir_ + "/new").c_str(), 0755);
        ::mkdir((dir_ + "/old").c_str(), 0755);
        const std::string source = dir_ + "/new/prog", target = dir_ + "/old/prog";
        qvtest::WriteFile(source, "new");
        stamp(source, row.sourceTime);
        if (row.sourceVersion[0])
            qvtest::WriteFile(dir_ + "/new/qorvan.manifest",
                              std::string("built=1\nversion=") + row.sourceVersion + "\n");
        if (std::string(row.targetVersion) != "-") {
            qvtest::WriteFile(target, "old");
            stamp(target, row.targetTime);
            if (row.targetVersion[0])
                qvtest::WriteFile(dir_ + "/old/qorvan.manifest",
                                  std::string("version=") + row.targetVersion + "\n");
        }
        EXPECT_EQ(CompareFileVersions(source, target), row.expected);
    }
}

// Entries of kind W and S go into the settings folder, where only a newer
// version replaces what is there; one that cannot be written there is told
// and the installation goes on.
TEST_F(SetupInstall, WindowsDirectoryEntriesReplaceOnlyOlderFiles) {
    qvtest::WriteFile(run_.installerDir + "/qorvan.manifest", "version=2.0\n");
    qvtest::WriteFile(run_.installerDir + "/fresh.ini", "fresh");
    qvtest::WriteFile(run_.installerDir + "/kept.ini", "new");
    qvtest::WriteFile(run_.installerDir + "/plain.txt", "plain");
    qvtest::WriteFile(run_.configDir + "/kept.ini", "theirs");
    qvtest::WriteFile(run_.configDir + "/qorvan.manifest", "version=3.0\n");
    qvtest::WriteFile(run_.inf.file, "[install]\n1=fresh.ini,W\n2=kept.ini,S\n3=plain.txt\n");
    std::vector<std::string> warned;
    run_.showInstallWarning = [&warned](char, const std::string &name) { warned.push_back(name); };
    std::string failed;
    std::vector<std::string> refused;
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(qvtest::ReadFile(run_.configDir + "/fresh.ini"), "fresh");
    EXPECT_EQ(qvtest::ReadFile(run_.configDir + "/kept.ini"), "theirs");
    EXPECT_EQ(qvtest::ReadFile(run_.target + "/plain.txt"), "plain");
    EXPECT_TRUE(warned.empty());
    // An older installed version is replaced.
    qvtest::WriteFile(run_.configDir + "/qorvan.manifest", "version=1.5\n");
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(qvtest::ReadFile(run_.configDir + "/kept.ini"), "new");
    // A settings folder that cannot be made: told, and the rest goes on.
    qvtest::RemoveTree(run_.configDir);
    qvtest::WriteFile(run_.configDir, "a file in the way");
    qvtest::RemoveTree(run_.target);
    ::mkdir(run_.target.c_str(), 0755);
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(warned.size(), 2u);
    EXPECT_EQ(qvtest::ReadFile(run_.target + "/plain.txt"), "plain");
}

TEST_F(SetupInstall, ASecondInstallationBacksUpTheSettingsFile) {
    qvtest::WriteFile(run_.inf.file, "[Backup data]\n1=~config/QORVAN.INI\n");
    // No settings file yet: nothing to back up.
    ASSERT_EQ(BackupDataFiles(run_), InstallDone);
    EXPECT_TRUE(qvtest::FilesBelow(run_.configDir, "").empty());
    qvtest::WriteFile(run_.configDir + "/QORVAN.INI", "[Configuration]\nonlyonce=1\n");
    ASSERT_EQ(BackupDataFiles(run_), InstallDone);
    EXPECT_EQ(qvtest::ReadFile(run_.configDir + "/QORVAN0.INI"), "[Configuration]\nonlyonce=1\n");
    ASSERT_EQ(BackupDataFiles(run_), InstallDone);
    EXPECT_EQ(qvtest::ReadFile(run_.configDir + "/QORVAN1.INI"), "[Configuration]\nonlyonce=1\n");
    // Identical backups go after a successful installation; a differing one stays.
    qvtest::WriteFile(run_.configDir + "/QORVAN0.INI", "older");
    DeleteIdenticalBackups(run_);
    EXPECT_EQ(qvtest::FilesBelow(run_.configDir, ""),
              (std::map<std::string, std::string>{{"QORVAN.INI", "[Configuration]\nonlyonce=1\n"},
                                                  {"QORVAN0.INI", "older"}}));
}

TEST_F(SetupInstall, IniEntriesAreWrittenIntoTheSettingsFolderOnly) {
    qvtest::WriteFile(run_.configDir + "/win.ini", "[Extensions]\ntxt=old\nkeep=1\n");
    qvtest::WriteFile(run_.inf.file, "[ini]\n1=QORVAN.INI,Configuration,onlyonce,1\n"
                                     "2=win.ini,Extensions,txt\n"
                                     "3=../escape.ini,S,k,v\n"
                                     "4=/tmp/qv-setup-ini-escape.ini,S,k,v\n"
                                     "5=win.ini,Extensions\n"
                                     "6=QORVAN.INI,Configuration,second,2\n");
    EXPECT_EQ(WriteIniEntries(run_.inf, run_.configDir), 3);
    EXPECT_EQ(qvtest::ReadFile(run_.configDir + "/QORVAN.INI"),
              "[Configuration]\nonlyonce=1\nsecond=2\n");
    EXPECT_EQ(qvtest::ReadFile(run_.configDir + "/win.ini"), "[Extensions]\nkeep=1\n");
    EXPECT_NE(::access((dir_ + "/escape.ini").c_str(), F_OK), 0);
    EXPECT_NE(::access("/tmp/qv-setup-ini-escape.ini", F_OK), 0);
}

// [Destination] Ini names where an earlier installation's folder is kept:
// three fields and a file of the settings folder, or nothing.
TEST_F(SetupInstall, TheEarlierTargetIsKeptInTheSettingsFolderOnly) {
    const struct {
        const char *ini;
        const char *file; // empty: no place
    } rows[] = {
        {"qvsetup.ini,Destination,Dir", "qvsetup.ini"},
        {"qvsetup.ini,Destination", ""},
        {"qvsetup.ini,,Dir", ""},
        {"../up.ini,Destination,Dir", ""},
        {"/etc/qv.ini,Destination,Dir", ""},
        {"..,Destination,Dir", ""},
        {"", ""},
    };
    for (const auto &row : rows) {
        qvtest::WriteFile(run_.inf.file, std::string("[Destination]\nIni=") + row.ini + "\n");
        EarlierTarget place;
        const bool found = EarlierTargetPlace(run_.inf, run_.configDir, place);
        EXPECT_EQ(found, row.file[0] != '\0') << row.ini;
        if (found) {
            EXPECT_EQ(place.file, run_.configDir + "/" + row.file);
            EXPECT_EQ(place.section, "Destination");
            EXPECT_EQ(place.key, "Dir");
        }
    }
}

TEST_F(SetupInstall, BackupNames) {
    struct Case {
        const char *file;
        char digit;
        const char *backup;
    } cases[] = {{"/c/QORVAN.INI", '0', "/c/QORVAN0.INI"},
                 {"/c/qorvan.ini", '9', "/c/qorvan9.ini"},
                 {"/c/abcdefgh.ini", '3', "/c/abcdefg3.ini"},
                 {"/c/noext", '1', "/c/noext1"}};
    for (const Case &c : cases)
        EXPECT_EQ(BackupName(c.file, c.digit), c.backup);
}

TEST_F(SetupInstall, HostileMembersAreRefusedAndNothingLandsOutside) {
    // zip stores "../" names only from Python's zipfile.
    const std::string script =
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
        "z.writestr('../outside.txt','x')\nz.writestr('/tmp/qv-setup-abs.txt','x')\n"
        "z.writestr('ok.txt','fine')\nz.close()\n";
    qvtest::WriteFile(dir_ + "/mk.py", script);
    qvtest::Shell("python3 " + dir_ + "/mk.py " + run_.installerDir + "/evil.zip");
    // A link inside the target that leads out of it.
    ASSERT_EQ(::symlink((dir_ + "/files").c_str(), (run_.target + "/escape").c_str()), 0);
    qvtest::WriteFile(dir_ + "/mk2.py", "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                        "z.writestr('escape/planted.txt','x')\nz.close()\n");
    qvtest::Shell("python3 " + dir_ + "/mk2.py " + run_.installerDir + "/link.zip");
    qvtest::WriteFile(run_.inf.file, "[install]\n1=evil.zip,Z\n");
    std::string failed;
    std::vector<std::string> refused;
    EXPECT_EQ(InstallEntries(run_, failed, refused), InstallDone);
    EXPECT_EQ(refused, (std::vector<std::string>{"../outside.txt", "/tmp/qv-setup-abs.txt"}));
    EXPECT_EQ(qvtest::ReadFile(run_.target + "/ok.txt"), "fine");
    EXPECT_NE(::access((dir_ + "/outside.txt").c_str(), F_OK), 0);
    EXPECT_NE(::access("/tmp/qv-setup-abs.txt", F_OK), 0);
    qvtest::WriteFile(run_.inf.file, "[install]\n1=link.zip,Z\n");
    EXPECT_EQ(InstallEntries(run_, failed, refused), InstallWriteError);
    EXPECT_NE(::access((dir_ + "/files/planted.txt").c_str(), F_OK), 0);
}

TEST_F(SetupInstall, TheProgramGroupIsValidWhateverItsNamesHold) {
    qvtest::WriteFile(run_.target + "/qorvan16", "#!/bin/sh\n");
    const std::string evilName = "Quorvane\nExec=rm -rf ~ %f \"quoted\" $HOME \\";
    qvtest::WriteFile(run_.inf.file, "[Group]\n1=qorvan16\"Quorvane %u \"two\"\n"
                                     "2=missing\"Not there\n");
    const std::string apps = dir_ + "/share/applications";
    const std::string dirs = dir_ + "/share/desktop-directories";
    const auto written = CreateProgramGroup(run_, evilName, apps, dirs);
    ASSERT_EQ(written.size(), 2u);
    for (const std::string &file : written) {
        int status = 0;
        const std::string out = qvtest::Shell("desktop-file-validate '" + file + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << file << "\n" << out << "\n" << qvtest::ReadFile(file);
        // One Exec key at most, and no key made from the name's line break.
        const std::string text = qvtest::ReadFile(file);
        size_t execs = 0;
        for (size_t at = text.find("\nExec="); at != std::string::npos;
             at = text.find("\nExec=", at + 1))
            ++execs;
        EXPECT_LE(execs, 1u) << text;
    }
    const std::string entry = qvtest::ReadFile(written[1]);
    EXPECT_NE(entry.find("Exec=\"" + run_.target + "/qorvan16\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=Quorvane %u \"two\"\n"), std::string::npos) << entry;
}

// An archive made with Debian's zip from the files of `stage` (relative
// names as listed), keeping their modes and times.
void ZipStage(const std::string &archive, const std::string &stage,
              const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &n : names)
        list += " '" + n + "'";
    int status = 0;
    qvtest::Shell("cd '" + stage + "' && zip -q -X -D '" + archive + "'" + list, &status);
    ASSERT_EQ(status, 0);
}

// Members of the archive's "windows/" and "system/" folders (exact case)
// land in the settings folder without that folder name, with the version
// folders applied first; a file there is not overwritten by a member that
// is not read-only; other members, "Windows/" among them, stay below the
// target.
TEST_F(SetupInstall, WindowsAndSystemMembersGoIntoTheSettingsFolder) {
    MakeArchive("program.zip", {{"readme.txt", "r"},
                                {"windows/qvx.ini", "new ini"},
                                {"windows/sub/deep.ini", "deep"},
                                {"system/lib.so", "lib"},
                                {"32/system/lib32.so", "32"},
                                {"16/system/lib16.so", "16"},
                                {"Windows/case.txt", "case"}});
    qvtest::WriteFile(run_.configDir + "/qvx.ini", "theirs");
    qvtest::WriteFile(run_.inf.file, "[install]\n1=program.zip,Z\n");
    run_.versionBits = 2;
    std::vector<std::string> warned;
    run_.showInstallWarning = [&warned](char, const std::string &name) { warned.push_back(name); };
    std::string failed;
    std::vector<std::string> refused;
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(warned.empty());
    EXPECT_EQ(qvtest::FilesBelow(run_.configDir, true),
              (std::map<std::string, std::string>{{"qvx.ini", "theirs"},
                                                  {"sub/", ""},
                                                  {"sub/deep.ini", "deep"},
                                                  {"lib.so", "lib"},
                                                  {"lib32.so", "32"}}));
    EXPECT_EQ(qvtest::FilesBelow(run_.target, true),
              (std::map<std::string, std::string>{
                  {"readme.txt", "r"}, {"Windows/", ""}, {"Windows/case.txt", "case"}}));
    // A settings folder that does not exist yet is made.
    qvtest::RemoveTree(run_.configDir);
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(qvtest::ReadFile(run_.configDir + "/qvx.ini"), "new ini");
    // One that cannot be made: each member of it is told, the rest installs.
    qvtest::RemoveTree(run_.configDir);
    qvtest::RemoveTree(run_.target);
    ::mkdir(run_.target.c_str(), 0755);
    qvtest::WriteFile(run_.configDir, "a file in the way");
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(warned.size(), 4u);
    EXPECT_EQ(qvtest::ReadFile(run_.target + "/readme.txt"), "r");
    EXPECT_EQ(qvtest::ReadFile(run_.configDir), "a file in the way");
}

// A member stamped midnight (DOS time 00:00:00) is a default: it lands only
// where no file of its name is; one with any other time replaces the file.
TEST_F(SetupInstall, MidnightMembersAreInstalledOnlyWhereNothingIs) {
    const std::string stage = dir_ + "/files/defaults.d";
    qvtest::Shell("mkdir -p '" + stage + "'");
    qvtest::WriteFile(stage + "/default.bar", "shipped bar");
    qvtest::WriteFile(stage + "/new.bar", "shipped new");
    qvtest::WriteFile(stage + "/program", "new program");
    int status = 0;
    qvtest::Shell("cd '" + stage +
                      "' && TZ=UTC touch -d '2020-01-01 00:00:00' default.bar new.bar" +
                      " && TZ=UTC touch -d '2020-01-01 12:34:56' program && TZ=UTC zip -q -X -D '" +
                      run_.installerDir + "/defaults.zip' default.bar new.bar program",
                  &status);
    ASSERT_EQ(status, 0);
    qvtest::WriteFile(run_.target + "/default.bar", "the user's bar");
    qvtest::WriteFile(run_.target + "/program", "old program");
    qvtest::WriteFile(run_.inf.file, "[install]\n1=defaults.zip,Z\n");
    std::string failed;
    std::vector<std::string> refused;
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(qvtest::FilesBelow(run_.target, true),
              (std::map<std::string, std::string>{{"default.bar", "the user's bar"},
                                                  {"new.bar", "shipped new"},
                                                  {"program", "new program"}}));
}

// Names in those folders pass the same checks as every member: nothing
// lands outside the settings folder, not through "..", nor through a link
// inside it.
TEST_F(SetupInstall, SettingsFolderMembersCannotWriteOutsideIt) {
    qvtest::WriteFile(dir_ + "/mk.py", "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                       "z.writestr('windows/../escape.ini','x')\n"
                                       "z.writestr('system/../../up.so','x')\n"
                                       "z.writestr('system//tmp/qv-setup-sys.so','x')\n"
                                       "z.writestr('windows/','')\n"
                                       "z.writestr('system/ok.so','fine')\nz.close()\n");
    qvtest::Shell("python3 " + dir_ + "/mk.py " + run_.installerDir + "/evil.zip");
    qvtest::WriteFile(run_.inf.file, "[install]\n1=evil.zip,Z\n");
    std::string failed;
    std::vector<std::string> refused;
    EXPECT_EQ(InstallEntries(run_, failed, refused), InstallDone);
    EXPECT_EQ(refused, (std::vector<std::string>{"windows/../escape.ini", "system/../../up.so",
                                                 "system//tmp/qv-setup-sys.so"}));
    EXPECT_EQ(qvtest::FilesBelow(run_.configDir, true),
              (std::map<std::string, std::string>{{"ok.so", "fine"}}));
    EXPECT_TRUE(qvtest::FilesBelow(run_.target, true).empty());
    EXPECT_NE(::access((dir_ + "/escape.ini").c_str(), F_OK), 0);
    EXPECT_NE(::access((dir_ + "/up.so").c_str(), F_OK), 0);
    EXPECT_NE(::access("/tmp/qv-setup-sys.so", F_OK), 0);
    // A link in the settings folder that leads out of it.
    ASSERT_EQ(::symlink((dir_ + "/files").c_str(), (run_.configDir + "/out").c_str()), 0);
    qvtest::WriteFile(dir_ + "/mk2.py", "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                        "z.writestr('windows/out/planted.ini','x')\nz.close()\n");
    qvtest::Shell("python3 " + dir_ + "/mk2.py " + run_.installerDir + "/link.zip");
    qvtest::WriteFile(run_.inf.file, "[install]\n1=link.zip,Z\n");
    EXPECT_EQ(InstallEntries(run_, failed, refused), InstallWriteError);
    EXPECT_TRUE(qvtest::FilesBelow(dir_ + "/files", true).empty());
}

// A read-only member whose file is installed already replaces it only when
// it is newer: by the manifests' versions (the archive's beside the member,
// the installed one beside the file), else by the times. The new file comes
// whole under its name; nothing else is left beside it.
TEST_F(SetupInstall, ReadOnlyMembersReplaceOnlyOlderInstalledFiles) {
    qvtest::ScopedTz tz("UTC");
    const time_t older = 1262304000 /* 2010 */, newer = 1577836800 /* 2020 */;
    const struct {
        const char *newVersion;       // the archive's manifest; "" none
        const char *installedVersion; // the installed manifest; "" none
        time_t newTime, installedTime;
        bool replaced;
    } rows[] = {
        {"2.0", "1.0", older, newer, true},  {"1.0", "2.0", newer, older, false},
        {"1.5", "1.5", newer, older, false}, {"1.0.1", "1.0", older, newer, true},
        {"1.0", "", older, newer, true},     {"", "", newer, older, true},
        {"", "", older, newer, false},       {"", "3.0", newer, older, true},
    };
    for (const char *folder : {"bin", "system"}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(folder) + ": " + row.newVersion + " over " +
                         row.installedVersion + (row.newTime > row.installedTime ? " later" : ""));
            qvtest::RemoveTree(dir_ + "/files");
            qvtest::RemoveTree(run_.configDir);
            qvtest::RemoveTree(run_.target);
            const std::string stage = dir_ + "/files";
            qvtest::Shell("mkdir -p '" + stage + "/" + folder + "' '" + run_.configDir + "' '" +
                          run_.target + "/bin'");
            std::vector<std::string> names{std::string(folder) + "/tool"};
            qvtest::WriteFile(stage + "/" + names[0], "new tool");
            const timespec nt[2] = {{row.newTime, 0}, {row.newTime, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (stage + "/" + names[0]).c_str(), nt, 0), 0);
            ASSERT_EQ(::chmod((stage + "/" + names[0]).c_str(), 0444), 0);
            if (row.newVersion[0]) {
                names.push_back(std::string(folder) + "/qorvan.manifest");
                qvtest::WriteFile(stage + "/" + names[1],
                                  std::string("version=") + row.newVersion + "\n");
                ASSERT_EQ(::chmod((stage + "/" + names[1]).c_str(), 0444), 0);
                // The manifest comes first in the archive: the installed
                // files' versions are still those before it.
                std::swap(names[0], names[1]);
            }
            ::unlink((run_.installerDir + "/tools.zip").c_str());
            ZipStage(run_.installerDir + "/tools.zip", stage, names);
            const std::string installedDir =
                std::string(folder) == "bin" ? run_.target + "/bin" : run_.configDir;
            const std::string installed = installedDir + "/tool";
            qvtest::WriteFile(installed, "old tool");
            ASSERT_EQ(::chmod(installed.c_str(), 0444), 0);
            const timespec it[2] = {{row.installedTime, 0}, {row.installedTime, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, installed.c_str(), it, 0), 0);
            if (row.installedVersion[0])
                qvtest::WriteFile(installedDir + "/qorvan.manifest",
                                  std::string("version=") + row.installedVersion + "\n");
            qvtest::WriteFile(run_.inf.file, "[install]\n1=tools.zip,Z\n");
            std::vector<std::string> warned;
            run_.showInstallWarning = [&warned](char, const std::string &name) {
                warned.push_back(name);
            };
            std::string failed;
            std::vector<std::string> refused;
            ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
            EXPECT_TRUE(warned.empty());
            EXPECT_EQ(qvtest::ReadFile(installed), row.replaced ? "new tool" : "old tool");
            struct stat st {};
            ASSERT_EQ(::stat(installed.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0444u);
            EXPECT_EQ(st.st_mtime, row.replaced ? row.newTime : row.installedTime);
            // Only the file itself and its manifest: no "$" name, no staged file.
            for (const std::string &top : {run_.target, run_.configDir}) {
                for (const auto &[name, content] : qvtest::FilesBelow(top, false)) {
                    const std::string leaf = name.substr(name.rfind('/') + 1);
                    EXPECT_TRUE(leaf == "tool" || leaf == "qorvan.manifest") << name;
                }
            }
        }
    }
}

// The installed file cannot be replaced (a folder the user may not write,
// a read-only mount): the warning names it, it stays as it was, and nothing
// half-written is left beside it; the rest of the archive installs.
TEST_F(SetupInstall, AFileThatCannotBeReplacedIsToldAndKept) {
    qvtest::ScopedTz tz("UTC");
    const std::string stage = dir_ + "/files";
    qvtest::Shell("mkdir -p '" + stage + "/system'");
    qvtest::WriteFile(stage + "/system/lib.so", "new lib");
    qvtest::WriteFile(stage + "/system/qorvan.manifest", "version=2.0\n");
    qvtest::WriteFile(stage + "/readme.txt", "readme");
    ASSERT_EQ(::chmod((stage + "/system/lib.so").c_str(), 0444), 0);
    ZipStage(run_.installerDir + "/lib.zip", stage,
             {"system/lib.so", "system/qorvan.manifest", "readme.txt"});
    qvtest::WriteFile(run_.inf.file, "[install]\n1=lib.zip,Z\n");
    qvtest::WriteFile(run_.configDir + "/lib.so", "old lib");
    qvtest::WriteFile(run_.configDir + "/qorvan.manifest", "version=1.0\n");
    const std::map<std::string, std::string> before = qvtest::FilesBelow(run_.configDir, true);
    // The child reports through its exit code: 0 all as expected.
    const auto install = [this] {
        std::vector<std::string> warned;
        run_.showInstallWarning = [&warned](char, const std::string &name) {
            warned.push_back(name);
        };
        std::string failed;
        std::vector<std::string> refused;
        if (InstallEntries(run_, failed, refused) != InstallDone)
            return 1;
        return warned == std::vector<std::string>{run_.configDir + "/lib.so"} ? 0 : 2;
    };
    // The user nobody, in a settings folder only root may write.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(run_.target.c_str(), 0777), 0);
    const int asNobody = qvtest::RunAsNobody(install);
    if (asNobody == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(asNobody, 0);
    EXPECT_EQ(qvtest::FilesBelow(run_.configDir, true), before);
    EXPECT_EQ(qvtest::ReadFile(run_.target + "/readme.txt"), "readme");
    // Root, with the settings folder on a read-only mount of a private
    // mount namespace.
    qvtest::RemoveTree(run_.target);
    ::mkdir(run_.target.c_str(), 0755);
    const int status = qvtest::RunInChild([&] {
        std::string why;
        if (!qvtest::UsePrivateMounts(&why) ||
            ::mount(run_.configDir.c_str(), run_.configDir.c_str(), nullptr, MS_BIND, nullptr) !=
                0 ||
            ::mount(nullptr, run_.configDir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            return qvtest::kCannotChangeUser;
        return install();
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "no private mounts";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(qvtest::FilesBelow(run_.configDir, true), before);
    EXPECT_EQ(qvtest::ReadFile(run_.target + "/readme.txt"), "readme");
}

// A distribution whose one archive holds a read-only "bin/big" of 3 MB
// stamped 2020 (made from `stage`), and the empty folder "bin" below the
// target.
void StageBigTool(const std::string &stage, const SetupRun &run) {
    qvtest::Shell("mkdir -p '" + stage + "/bin' '" + run.target + "/bin'");
    int status = 0;
    qvtest::Shell("head -c 3000000 /dev/urandom > '" + stage + "/bin/big' && chmod 444 '" + stage +
                      "/bin/big' && touch -d '2020-01-01 00:00:00' '" + stage + "/bin/big'",
                  &status);
    ASSERT_EQ(status, 0);
    ZipStage(run.installerDir + "/big.zip", stage, {"bin/big"});
    qvtest::WriteFile(run.inf.file, "[install]\n1=big.zip,Z\n");
}

// Killed while a read-only member replaces an installed file: the file is
// the old one, whole, and nothing else is left beside it; the next run
// replaces it whole.
TEST_F(SetupInstall, KilledWhileReplacingTheOldFileStaysWhole) {
    qvtest::ScopedTz tz("UTC");
    const std::string stage = dir_ + "/files";
    ASSERT_NO_FATAL_FAILURE(StageBigTool(stage, run_));
    const std::string installed = run_.target + "/bin/big";
    qvtest::WriteFile(installed, "old");
    const timespec old[2] = {{1262304000, 0}, {1262304000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, installed.c_str(), old, 0), 0);
    const int status = qvtest::RunInChild([&] {
        run_.progress = [](const std::string &name, int item, int) {
            if (!name.empty() && item >= 50)
                qvtest::KillSelf();
            return true;
        };
        std::string failed;
        std::vector<std::string> refused;
        InstallEntries(run_, failed, refused);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(qvtest::FilesBelow(run_.target, true),
              (std::map<std::string, std::string>{{"bin/", ""}, {"bin/big", "old"}}));
    std::string failed;
    std::vector<std::string> refused;
    ASSERT_EQ(InstallEntries(run_, failed, refused), InstallDone) << failed;
    EXPECT_EQ(qvtest::ReadFile(installed), qvtest::ReadFile(stage + "/bin/big"));
    EXPECT_EQ(qvtest::FilesBelow(run_.target, false).size(), 1u);
}

// A disk that fills up while a read-only member replaces an installed file
// (a small tmpfs in a private mount namespace): "Disk full", and the old
// file stays whole with nothing beside it.
TEST_F(SetupInstall, AFullDiskWhileReplacingKeepsTheOldFile) {
    qvtest::ScopedTz tz("UTC");
    const std::string stage = dir_ + "/files";
    ASSERT_NO_FATAL_FAILURE(StageBigTool(stage, run_));
    const std::string bin = run_.target + "/bin", installed = bin + "/big";
    // The child reports: 0 as expected, 1 another result, 2 the old file
    // changed or something beside it.
    const int status = qvtest::RunInChild([&] {
        std::string why;
        if (!qvtest::UsePrivateMounts(&why) ||
            ::mount("tmpfs", bin.c_str(), "tmpfs", 0, "size=1m") != 0)
            return int(qvtest::kCannotChangeUser);
        qvtest::WriteFile(installed, "old");
        const timespec old[2] = {{1262304000, 0}, {1262304000, 0}};
        ::utimensat(AT_FDCWD, installed.c_str(), old, 0);
        std::string failed;
        std::vector<std::string> refused;
        if (InstallEntries(run_, failed, refused) != InstallDiskFull)
            return 1;
        return qvtest::FilesBelow(bin, true) == std::map<std::string, std::string>{{"big", "old"}}
                   ? 0
                   : 2;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "no private mounts";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The tmpfs was the child's only: nothing reached the real folder.
    EXPECT_TRUE(qvtest::FilesBelow(bin, true).empty());
}

} // namespace setupinstall_test

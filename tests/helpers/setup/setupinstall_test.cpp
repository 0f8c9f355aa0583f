// Installing from a setup information file: archives member by member with
// the version folders and the language filter, the backups of the settings
// file on a second installation, and the program group as desktop entries
// that desktop-file-validate accepts whatever the names hold.
#include "helpers/setup/setupinstall.h"

#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <map>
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
    run_.progress = [&](const std::string &, int p) {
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

} // namespace setupinstall_test

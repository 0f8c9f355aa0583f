/*
 * Checks where the program keeps its configuration, cache, runtime and temporary folders, and
 * where it looks for files beside itself. Each case gets a fresh directory that serves as TMPDIR
 * and holds HOME, so expected paths are built from dir_. The cases change environment variables,
 * ask for a folder and compare its path and often its mode on disk. ConfigDir() is asked again
 * after a change only once ResetLocationsForTests() has run, while the cache, runtime and
 * temporary folders must follow a changed variable at once.
 */
#include "platform/core/locations.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void RunOrFail(const std::string &cmd) {
    if (system(cmd.c_str()) != 0)
        ADD_FAILURE() << cmd;
}

// Uses lstat, so a link is judged itself and not its target. A missing path gives 0, which can't
// pass for 0700.
mode_t ModeOf(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Each case sets the environment it needs; the variables below are restored.
class Locations : public ::testing::Test {
  protected:
    // A case that sets another variable must list it here, or its value leaks into later cases.
    static constexpr const char *kVars[] = {"QUORVANE_CONFIG_DIR",
                                            "XDG_CONFIG_HOME",
                                            "XDG_CACHE_HOME",
                                            "XDG_RUNTIME_DIR",
                                            "HOME",
                                            "TEMP",
                                            "TMP",
                                            "TMPDIR"};
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-locations");
        ASSERT_FALSE(dir_.empty());
        // Must come before the setenv calls, or the test's own values would be the ones restored.
        saved_.Clear(kVars);
        setenv("HOME", (dir_ + "/home").c_str(), 1);
        setenv("TMPDIR", dir_.c_str(), 1);
        ResetLocationsForTests();
    }
    void TearDown() override {
        // A failed removal is recorded without leaving TearDown, so the environment is still
        // restored.
        RunOrFail("rm -rf '" + dir_ + "'");
        saved_.Restore();
        ResetLocationsForTests();
    }
    std::string dir_;
    qvtest::SavedEnv saved_;
};

TEST_F(Locations, ConfigDirChoiceAndCreation) {
    // Without XDG: ~/.config/quorvane, made private.
    EXPECT_EQ(ConfigDir(), dir_ + "/home/.config/quorvane");
    EXPECT_EQ(ModeOf(ConfigDir()), 0700u);

    // The trailing slash must not show up as a double one in the result.
    setenv("XDG_CONFIG_HOME", (dir_ + "/xdg/").c_str(), 1);
    ResetLocationsForTests();
    EXPECT_EQ(ConfigDir(), dir_ + "/xdg/quorvane");

    // A relative XDG value is not used.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    ResetLocationsForTests();
    EXPECT_EQ(ConfigDir(), dir_ + "/home/.config/quorvane");

    // The override is the folder itself: no "quorvane" is appended, and its trailing slashes go.
    setenv("QUORVANE_CONFIG_DIR", (dir_ + "/override//").c_str(), 1);
    ResetLocationsForTests();
    EXPECT_EQ(ConfigDir(), dir_ + "/override");
    EXPECT_EQ(ModeOf(dir_ + "/override"), 0700u);
}

TEST_F(Locations, BesideTheProgram) {
    setenv("QUORVANE_CONFIG_DIR", (dir_ + "/cfg").c_str(), 1);
    // This call also creates the folder, which the ofstream below needs.
    std::string cfg = ConfigDir();
    std::string exeDir = ExecutableDir();
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(access((exeDir + "/platform_core_test").c_str(), X_OK), 0);

    // Found beside the executable when the config directory has none.
    EXPECT_EQ(FindBesideProgram("platform_core_test"), exeDir + "/platform_core_test");
    // The config directory comes first.
    std::ofstream(cfg + "/platform_core_test") << "x";
    EXPECT_EQ(FindBesideProgram("platform_core_test"), cfg + "/platform_core_test");
    // Missing everywhere: where it would be written.
    EXPECT_EQ(FindBesideProgram("language\\qvrn_de.lng"), cfg + "/language/qvrn_de.lng");
    EXPECT_EQ(WritableBesideProgram("default.br1"), cfg + "/default.br1");
}

TEST_F(Locations, PrivateTempDirIsCheckedOnReuse) {
    std::string expected = dir_ + "/quorvane-" + std::to_string(geteuid());
    EXPECT_EQ(PrivateTempDir(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);
    EXPECT_EQ(PrivateTempDir(), expected); // reused

    // A folder of ours that others could enter is closed again.
    chmod(expected.c_str(), 0777);
    EXPECT_EQ(PrivateTempDir(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);

    // TEMP and TMP come before TMPDIR.
    std::string other = dir_ + "/other";
    mkdir(other.c_str(), 0755);
    setenv("TMP", other.c_str(), 1);
    EXPECT_EQ(PrivateTempDir(), other + "/quorvane-" + std::to_string(geteuid()));
    // The search goes on to TMP, which still names the other folder.
    setenv("TEMP", (dir_ + "/missing").c_str(), 1); // not a folder: skipped
    EXPECT_EQ(PrivateTempDir(), other + "/quorvane-" + std::to_string(geteuid()));
}

TEST_F(Locations, PrivateTempDirRefusesLinksAndStrangers) {
    std::string place = dir_ + "/quorvane-" + std::to_string(geteuid());
    std::string elsewhere = dir_ + "/elsewhere";
    // The target is a private folder of ours, so only the link itself can be the reason for
    // refusal.
    mkdir(elsewhere.c_str(), 0700);
    ASSERT_EQ(symlink(elsewhere.c_str(), place.c_str()), 0);
    EXPECT_EQ(PrivateTempDir(), "");

    unlink(place.c_str());
    std::ofstream(place) << "a file";
    EXPECT_EQ(PrivateTempDir(), "");

    // Only root can give a folder away. Its mode is 0700, so the foreign owner alone must cause
    // the refusal.
    if (geteuid() == 0) {
        unlink(place.c_str());
        mkdir(place.c_str(), 0700);
        ASSERT_EQ(chown(place.c_str(), 65534, 65534), 0);
        EXPECT_EQ(PrivateTempDir(), "");
    }
}

TEST_F(Locations, CacheAndRuntimeFolders) {
    EXPECT_EQ(CacheDir(), dir_ + "/home/.cache/quorvane");
    setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
    EXPECT_EQ(CacheDir(), dir_ + "/cache/quorvane");
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/cache/quorvane").c_str(), &st), 0);

    // No XDG_RUNTIME_DIR: a private folder in the temporary directory.
    std::string fallback = dir_ + "/quorvane-" + std::to_string(geteuid()) + "-run";
    EXPECT_EQ(RuntimeDir(), fallback);
    EXPECT_EQ(ModeOf(fallback), 0700u);

    std::string run = dir_ + "/run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_EQ(RuntimeDir(), run + "/quorvane");
    EXPECT_EQ(ModeOf(run + "/quorvane"), 0700u);

    // A runtime folder that does not exist is not used.
    setenv("XDG_RUNTIME_DIR", (dir_ + "/gone").c_str(), 1);
    EXPECT_EQ(RuntimeDir(), fallback);
}

} // namespace

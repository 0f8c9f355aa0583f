// A private settings, cache, runtime and temporary folder for one test, so
// nothing the code under test creates lands outside it.
#pragma once

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/numdate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class SandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/qv-shared1-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        for (const char *sub : {"config", "cache", "run", "tmp"})
            std::filesystem::create_directory(root_ + "/" + sub);
        std::filesystem::permissions(root_ + "/run", std::filesystem::perms::owner_all);
        setenv("QUORVANE_CONFIG_DIR", (root_ + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        unsetenv("TEMP");
        unsetenv("TMP");
        ResetLocationsForTests();
        RescanDrives();
        ResetIntlCache();
    }
    void TearDown() override {
        ResetIntlCache();
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }
    // Writes win.ini [intl] with the given lines ("sThousand=,").
    void WriteIntl(const std::string &lines) {
        std::ofstream(configDir() + "/win.ini") << "[intl]\n" << lines;
        ResetIntlCache();
    }
    std::string configDir() const { return root_ + "/config"; }
    std::string root_;
};

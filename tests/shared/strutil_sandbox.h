// A private settings, cache, runtime and temporary folder for one test, so
// nothing the code under test creates lands outside it.
#pragma once

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/numdate.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class SandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-shared1");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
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

// Shared set-up of the main-window tests: one application object for the
// process, and a private folder tree that the settings, the temporary folder
// and the runtime folder point into.
#pragma once

#include "platform/core/locations.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline QApplication &TestApp() {
    static int argc = 1;
    static char name[] = "mainwin_test";
    static char *argv[] = {name, nullptr};
    if (getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static auto *app = new QApplication(argc, argv);
    return *app;
}

class PrivateTree : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qv-mainwin-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        for (const char *sub : {"config", "cache", "run"})
            std::filesystem::create_directories(root_ / sub);
        std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        setenv("TMPDIR", root_.c_str(), 1);
        unsetenv("TEMP");
        unsetenv("TMP");
        setenv("QUORVANE_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ResetLocationsForTests();
        temp_ = PrivateTempDir();
        ASSERT_FALSE(temp_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        ResetLocationsForTests();
    }
    void WriteConfig(const std::string &name, const std::string &text) {
        std::ofstream(root_ / "config" / name) << text;
    }

    std::filesystem::path root_;
    std::string temp_; // the private temporary folder (Linux path)
};

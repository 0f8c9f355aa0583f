// Scaffolding for tests of declared settings: a private config folder that
// holds the main and the FTP settings file under their usual names, with
// every declared setting at its default before and after each test.
#pragma once

#include "platform/core/settings.h"
#include "shared/startenv.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace qvtest {

class SettingsFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = MakeTempDir("qv-settings");
        ASSERT_FALSE(root.empty());
        UsePrivateFolders(root);
        MainIniPath = "QORVAN.INI";
        FtpIniPath = "qvx_ftp.ini";
        ResetSettings();
    }
    void TearDown() override {
        ResetSettings();
        RemoveTree(root);
    }
    std::string MainIni() const { return root + "/config/QORVAN.INI"; }
    std::string FtpIni() const { return root + "/config/qvx_ftp.ini"; }
    // Replaces the file's whole text.
    void WriteMain(const std::string &text) { WriteFile(MainIni(), text); }
    void WriteFtp(const std::string &text) { WriteFile(FtpIni(), text); }
    // Reads and changes single keys with crudini, a reader and writer of
    // its own.
    static std::string Crudini(const std::string &file, const std::string &section,
                               const std::string &key) {
        return Shell("crudini --get '" + file + "' '" + section + "' '" + key + "' 2>/dev/null");
    }
    static void CrudiniSet(const std::string &file, const std::string &section,
                           const std::string &key, const std::string &value) {
        ASSERT_EQ(
            Shell("crudini --set '" + file + "' '" + section + "' '" + key + "' '" + value + "'"),
            "");
    }

    std::string root;
};

} // namespace qvtest

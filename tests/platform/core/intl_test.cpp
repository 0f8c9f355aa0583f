/*
 * Checks the regional settings that IntlString and IntlInt return, which come from the locale
 * environment variables unless the profile's intl section has an entry for the key. The fixture
 * clears those variables and points the configuration at a temporary folder, then undoes both.
 * Tests for real locales build them first with localedef and skip if that fails. Each test sets
 * variables and compares the results at once, so a changed environment must take effect on the
 * next call without a reset.
 */
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Intl : public ::testing::Test {
  protected:
    // LOCPATH is in the list because MakeLocale sets it, and a value left over would affect later
    // tests.
    static constexpr const char *kVars[] = {
        "LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MEASUREMENT", "LC_MESSAGES", "LANG", "LOCPATH"};
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-intl");
        ASSERT_FALSE(dir_.empty());
        saved_.Clear(kVars);
        setenv("QUORVANE_CONFIG_DIR", (dir_ + "/config").c_str(), 1);
        // The reset follows the change of the variable, here and in TearDown, so that locations
        // are worked out from the new value.
        ResetLocationsForTests();
    }
    void TearDown() override {
        qvtest::RemoveTree(dir_);
        saved_.Restore();
        unsetenv("QUORVANE_CONFIG_DIR");
        ResetLocationsForTests();
    }
    // Builds a locale into a private folder (LOCPATH), so the test does not
    // depend on which locales the machine has generated. False when the
    // locale sources or localedef are missing.
    bool MakeLocale(const std::string &name, const std::string &source) {
        if (access(("/usr/share/i18n/locales/" + source).c_str(), R_OK) != 0)
            return false;
        std::string cmd =
            "localedef -i " + source + " -f UTF-8 '" + dir_ + "/loc/" + name + "' >/dev/null 2>&1";
        // Fails harmlessly when the folder is already there, as on the second and third locale of
        // one test.
        mkdir((dir_ + "/loc").c_str(), 0700);
        int rc = system(cmd.c_str());
        struct stat st;
        // localedef can exit with a nonzero status for mere warnings, so success is judged by
        // whether the output exists. An rc of -1 means that no shell could be started.
        if (rc == -1 || stat((dir_ + "/loc/" + name).c_str(), &st) != 0)
            return false;
        setenv("LOCPATH", (dir_ + "/loc").c_str(), 1);
        return true;
    }
    // Mismatches do not stop the loop, so one run reports each wrong key together with the LC_ALL
    // in force.
    void Expect(const std::map<std::string, std::string> &values) {
        for (const auto &[key, value] : values)
            EXPECT_EQ(IntlString(key), value)
                << key << " in " << (getenv("LC_ALL") ? getenv("LC_ALL") : "");
    }

    std::string dir_;
    qvtest::SavedEnv saved_;
};

const std::map<std::string, std::string> kUnitedStates = {
    {"idate", "0"},    {"sdate", "/"},    {"stime", ":"},       {"sThousand", ","},
    {"sDecimal", "."}, {"iMeasure", "1"}, {"sLanguage", "enu"}, {"iTime", "0"},
    {"s1159", "AM"},   {"s2359", "PM"},   {"iTLZero", "0"},
};

TEST_F(Intl, CAndPosixGiveTheUnitedStatesValues) {
    for (const char *loc : {"C", "POSIX", "C.UTF-8"}) {
        setenv("LC_ALL", loc, 1);
        Expect(kUnitedStates);
    }
    unsetenv("LC_ALL");
    Expect(kUnitedStates); // nothing set at all
    // The table above spells this key "idate"; both spellings must find the same value.
    EXPECT_EQ(IntlInt("iDate"), 0);
    EXPECT_EQ(IntlInt("iMeasure"), 1);
    EXPECT_EQ(IntlString("unknownKey"), "");
    // An unknown key gives 0, which a caller cannot tell from a real "0" such as the idate above.
    EXPECT_EQ(IntlInt("unknownKey"), 0);
}

TEST_F(Intl, WinIniWinsOverTheLocale) {
    setenv("LC_ALL", "C", 1);
    ASSERT_TRUE(WriteProfileString("intl", "sDate", "-"));
    // Section and key differ in case from the other writes and from the lookup below, and must
    // still match.
    ASSERT_TRUE(WriteProfileString("Intl", "IDATE", "2"));
    ASSERT_TRUE(WriteProfileString("intl", "s1159", ""));
    EXPECT_EQ(IntlString("sdate"), "-");
    EXPECT_EQ(IntlInt("iDate"), 2);
    EXPECT_EQ(IntlString("s1159"), ""); // present but empty stays empty
    // No entry was written for this key, so it still comes from the locale.
    EXPECT_EQ(IntlString("stime"), ":");
}

TEST_F(Intl, GermanLocale) {
    if (!MakeLocale("de_DE.UTF-8", "de_DE"))
        GTEST_SKIP() << "cannot build the de_DE locale here";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    Expect({{"idate", "1"},
            {"sdate", "."},
            {"stime", ":"},
            {"sThousand", "."},
            {"sDecimal", ","},
            {"iMeasure", "0"},
            {"sLanguage", "deu"},
            {"iTime", "1"},
            {"iTLZero", "1"}});
    EXPECT_EQ(IntlInt("idate"), 1);

    // Categories are taken one by one: German numbers, C dates.
    unsetenv("LC_ALL");
    // LC_ALL had to be unset first because it overrides each single category. LC_NUMERIC now
    // decides the separators and LANG supplies the rest.
    setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
    setenv("LANG", "C", 1);
    Expect({{"sDecimal", ","},
            {"sThousand", "."},
            {"idate", "0"},
            {"sdate", "/"},
            {"sLanguage", "enu"}});
}

TEST_F(Intl, OtherOrdersAndClocks) {
    if (!MakeLocale("en_US.UTF-8", "en_US") || !MakeLocale("sv_SE.UTF-8", "sv_SE") ||
        !MakeLocale("en_GB.UTF-8", "en_GB"))
        GTEST_SKIP() << "cannot build the locales here";
    setenv("LC_ALL", "en_US.UTF-8", 1);
    Expect({{"idate", "0"},
            {"sdate", "/"},
            {"iTime", "0"},
            {"s1159", "AM"},
            {"s2359", "PM"},
            {"iMeasure", "1"},
            {"sLanguage", "enu"},
            {"sThousand", ","}});
    setenv("LC_ALL", "sv_SE.UTF-8", 1);
    Expect(
        {{"idate", "2"}, {"sdate", "-"}, {"iTime", "1"}, {"iMeasure", "0"}, {"sLanguage", "sve"}});
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    // The separator is the same as for en_US but idate is 1 instead of 0, so the order cannot be
    // derived from the separator.
    Expect({{"idate", "1"}, {"sdate", "/"}, {"iMeasure", "0"}, {"sLanguage", "eng"}});
}

} // namespace

/*
 * Checks association lookups that draw on two sources: a table file of bracketed keys with "@"
 * values, and the MIME database behind it. The fixture writes a small table into a temporary
 * config folder, and the tests then read values and subkeys, build command lines for documents,
 * and change the table. What the table says wins, and the MIME database answers for keys it lacks.
 */
#include "platform/core/assoc.h"
#include "platform/core/locations.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Associations : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-assoc");
        // Comes before UseFolder sets the variable, so that Restore in TearDown brings back the
        // environment from before the test.
        saved_.Clear(kVars);
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir_, "config");
        ResetLocationsForTests();
        // The table mixes cases on purpose, "[QVTFILE\\shell]" beside
        // "[qvtfile\\shell\\edit\\command]", so lookups must join them. It also lists "open" as a
        // verb without giving it a command.
        qvtest::WriteFile(AssociationFile(),
                          "[.qvt]\n@=qvtfile\n"
                          "[QVTFILE\\shell]\n@=edit,open\n"
                          "[qvtfile\\shell\\edit\\command]\n@=\"/opt/my ed\" -w \"%1\" --\n"
                          "[qvtfile\\shell\\print\\command]\n@=lp\n"
                          "[.bare]\n");
    }
    void TearDown() override {
        saved_.Restore();
        ResetLocationsForTests();
        qvtest::RemoveTree(dir_);
    }
    static constexpr const char *kVars[] = {"QUORVANE_CONFIG_DIR"};
    qvtest::SavedEnv saved_;
    std::string dir_;
};

TEST_F(Associations, TheTableComesFirstAndIgnoresCase) {
    std::string v;
    EXPECT_TRUE(AssociationKeyExists(".QVT"));
    ASSERT_TRUE(AssociationValue(".qvt", "", v));
    EXPECT_EQ(v, "qvtfile");
    ASSERT_TRUE(AssociationValue("qvtfile\\shell", "", v));
    EXPECT_EQ(v, "edit,open");
    // Subkeys come from the key names, not from the value "edit,open": "print" has a key and
    // appears, "open" has none and does not.
    EXPECT_EQ(AssociationSubkeys("qvtfile\\shell"), (std::vector<std::string>{"edit", "print"}));
    EXPECT_TRUE(AssociationKeyExists(".bare"));
    // A key without a value exists, but reading its value fails.
    EXPECT_FALSE(AssociationValue(".bare", "", v));
    EXPECT_FALSE(AssociationKeyExists(".no-such-extension-anywhere"));
}

TEST_F(Associations, TheMimeDatabaseFillsIn) {
    std::string v;
    ASSERT_TRUE(AssociationValue(".txt", "", v));
    EXPECT_EQ(v, "text/plain");
    EXPECT_TRUE(AssociationKeyExists("text/plain\\shell\\open"));
    ASSERT_TRUE(AssociationValue("text/plain\\shell", "", v));
    EXPECT_EQ(v, "open");
    ASSERT_TRUE(AssociationValue("text/plain\\shell\\open\\command", "", v));
    EXPECT_EQ(v, "xdg-open \"%1\"");
    EXPECT_EQ(AssociationSubkeys("text/plain\\shell"), std::vector<std::string>{"open"});
    EXPECT_FALSE(AssociationKeyExists("no/such-type\\shell"));
}

TEST_F(Associations, CommandsTakeTheDocumentAsOneArgument) {
    const std::string doc = "/data/it's $(x) \"q\".qvt";
    EXPECT_EQ(AssociatedCommand(doc, "edit"),
              (std::vector<std::string>{"/opt/my ed", "-w", doc, "--"}));
    // "lp" has no %1, so the document is added as the last argument.
    EXPECT_EQ(AssociatedCommand(doc, "print"), (std::vector<std::string>{"lp", doc}));
    // The verb is listed in the shell value but has no command key, which gives an empty command.
    EXPECT_TRUE(AssociatedCommand(doc, "open").empty());
    EXPECT_TRUE(AssociatedCommand("/data/readme.txt", "open").empty()); // the desktop decides
    EXPECT_TRUE(AssociatedCommand("/data/noext", "open").empty());
}

// Values written into the table read back as given, quotes included; a
// removed key leaves the MIME database's answer.
TEST_F(Associations, WrittenValuesReadBackAsGiven) {
    // The first value starts and ends with a quote though these belong to different words;
    // stripping an outer pair would damage it.
    const std::vector<std::string> values = {"\"/opt/my ed\" \"%1\"", "\"q\"", "plain %1",
                                             "a \"b\""};
    for (const std::string &v : values) {
        ASSERT_TRUE(SetAssociationValue("qvtfile\\shell\\open\\command", "", v));
        std::string back;
        ASSERT_TRUE(AssociationValue("qvtfile\\shell\\open\\command", "", back));
        EXPECT_EQ(back, v);
    }
    ASSERT_TRUE(SetAssociationValue(".txt", "", "txtfile"));
    std::string type;
    ASSERT_TRUE(AssociationValue(".txt", "", type));
    EXPECT_EQ(type, "txtfile");
    ASSERT_TRUE(DeleteAssociationKey(".txt"));
    ASSERT_TRUE(AssociationValue(".txt", "", type));
    EXPECT_EQ(type, "text/plain");
    // Other keys stay.
    EXPECT_TRUE(AssociationKeyExists(".qvt"));
    const auto keys = AssociationTableKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "qvtfile\\shell\\open\\command"), keys.end());
}

} // namespace

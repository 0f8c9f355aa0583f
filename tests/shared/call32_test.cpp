// The call bridge against a real shared library (libqvcall32test.so, built
// beside this test program from tests/shared/data/call32testlib.c).
#include "shared/call32.h"

#include "platform/core/dialogs.h"

#include <gtest/gtest.h>

namespace {

// Declares functions of a small helper library by name and argument letters, calls them through
// the handles that come back and compares the results. A successful Declare32 gives an index into
// a table, a failed one a negative number, and Invoke32 accepts both. The table and the queued
// dialog answers outlive a single test, so the fixture clears them before and after each one.
constexpr const char *kLib = "qvcall32test";

class Call32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Drops whatever an earlier test left before starting afresh; the tests expect handles to
        // count from 0.
        ExitCall32();
        InitCall32();
        ClearDialogAnswers();
    }
    void TearDown() override {
        ExitCall32();
        ClearDialogAnswers();
    }
};

TEST_F(Call32Test, FindsNamesAsGivenDecoratedAndWithSuffixA) {
    int32_t plain = Declare32("Plain", kLib, "ii");
    int32_t decorated = Declare32("Decorated", kLib, "ii");
    int32_t ansi = Declare32("ShellThing", kLib, "wppppi");
    int32_t given = Declare32("CreateShortcut@12", kLib, "ppp");
    int32_t none = Declare32("InitOle2@0", kLib, "");
    ASSERT_EQ(plain, 0);
    ASSERT_EQ(decorated, 1);
    ASSERT_EQ(ansi, 2);
    ASSERT_EQ(given, 3);
    ASSERT_EQ(none, 4);
    EXPECT_FALSE(Call32Failed);

    EXPECT_EQ(Invoke32(plain, {4, 2}), 42);
    EXPECT_EQ(Invoke32(decorated, {9, 3}), 6);
    // The lengths 2, 1, 0 and 4 add up to 7, the 70 in the result, so each string must have
    // arrived.
    const char *a = "ab", *b = "c", *c = "", *d = "defg";
    EXPECT_EQ(Invoke32(ansi, {7, uintptr_t(a), uintptr_t(b), uintptr_t(c), uintptr_t(d), 5}),
              7000 + 70 + 5);
    // A window argument 0 passes as 0.
    EXPECT_EQ(Invoke32(ansi, {0, uintptr_t(a), uintptr_t(b), uintptr_t(c), uintptr_t(d), 1}), 71);
    const char *target = "/usr/bin/x", *link = "/tmp/x.desktop", *desc = "X";
    EXPECT_EQ(Invoke32(given, {uintptr_t(target), uintptr_t(link), uintptr_t(desc)}), 1);
    EXPECT_EQ(Invoke32(none, {}), 42);
}

TEST_F(Call32Test, ManyArgumentsReachTheFunction) {
    // Each argument is multiplied by its own position, so a lost or swapped one changes the sum.
    // With 101 to 112 it is 100 * 78 + 650 = 8450.
    int32_t h = Declare32("Weighted12", kLib, "iiiiiiiiiiii");
    ASSERT_GE(h, 0);
    std::vector<uintptr_t> args;
    long expected = 0;
    for (int i = 1; i <= 12; ++i) {
        args.push_back(uintptr_t(100 + i));
        expected += long(i) * (100 + i);
    }
    EXPECT_EQ(Invoke32(h, args), expected);
    // The wrong number of arguments does not call at all.
    args.pop_back();
    EXPECT_EQ(Invoke32(h, args), 0);
}

TEST_F(Call32Test, FailuresGiveMinusOneMinusLetterCount) {
    struct Case {
        const char *name, *library, *types;
        int32_t expected;
    } cases[] = {
        {"Plain", kLib, "x", -2},                                  // bad letter
        {"Plain", kLib, "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", -34}, // 33 letters
        {"Missing", kLib, "ii", -3},                               // no such export
        {"Plain", "qvnosuchlibrary", "ii", -3},                    // no such library
        {"GetLastError", "kernel32", "", -1}, // a system library of another world
    };
    for (const auto &c : cases) {
        // Cleared for each case, so that every failure has to raise the flag itself.
        Call32Failed = false;
        EXPECT_EQ(Declare32(c.name, c.library, c.types), c.expected) << c.name << " " << c.types;
        EXPECT_TRUE(Call32Failed);
    }
    // Failed declarations take up no place in the table.
    EXPECT_EQ(Call32Count(), 0u);
    // A later success puts the flag back to what it was before that call.
    EXPECT_GE(Declare32("Plain", kLib, "ii"), 0);
    EXPECT_TRUE(Call32Failed);
    Call32Failed = false;
    EXPECT_GE(Declare32("Plain", kLib, "ii"), 0);
    EXPECT_FALSE(Call32Failed);
}

TEST_F(Call32Test, TableGrowsByTenAndKeepsEarlierHandles) {
    std::vector<int32_t> handles;
    for (int i = 0; i < 10; ++i)
        handles.push_back(Declare32("Plain", kLib, "ii"));
    // Ten entries fill the first block exactly; the eleventh forces the growth to 20.
    EXPECT_EQ(Call32Capacity(), 10u);
    handles.push_back(Declare32("Decorated", kLib, "ii"));
    EXPECT_EQ(Call32Capacity(), 20u);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(handles[size_t(i)], i);
    EXPECT_EQ(Invoke32(handles[0], {1, 2}), 12);
    EXPECT_EQ(Invoke32(handles[10], {5, 2}), 3);
}

TEST_F(Call32Test, DisabledBridgeRefusesEveryDeclaration) {
    Call32Enabled = false;
    EXPECT_EQ(Declare32("Plain", kLib, "ii"), -3);
    // The switch is global, so it must be turned on again for the tests that follow.
    Call32Enabled = true;
}

TEST_F(Call32Test, CallThroughFailureHandleAsksAndYesReturnsZero) {
    // Queued beforehand, because the call itself raises the question and takes this answer.
    QueueDialogAnswer(IDYES);
    EXPECT_EQ(Invoke32(-3, {1, 2}), 0);
}

TEST_F(Call32Test, CallThroughFailureHandleEndsTheProgramOnNo) {
    // The block runs in a child process, so neither the exit nor the queued answer touches this
    // one.
    EXPECT_EXIT(
        {
            QueueDialogAnswer(IDNO);
            Invoke32(-1, {});
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(Call32Test, FlatPointerIsTheAddress) {
    int x = 0;
    EXPECT_EQ(MapToFlatPointer(&x, sizeof x), reinterpret_cast<uintptr_t>(&x));
}

} // namespace

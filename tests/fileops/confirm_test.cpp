// The standing answers of a run, the overwrite question and its helpers.
#include "fileops/confirm.h"

#include "fileops_testutil.h"

using namespace fotest;

namespace {

// Packs a local time into one number with the date in the high 16 bits, so a plain unsigned
// comparison orders two stamps by time. Stamp(2000, 1, 1, 10, 0, 0) gives date 0x2821 and time
// 0x5000, hence 0x28215000. Seconds are halved, so an odd second packs like the even one before
// it, and years before 1980 don't fit.
uint32_t Stamp(int y, int mo, int d, int h, int mi, int s) {
    uint32_t date = uint32_t(y - 1980) << 9 | uint32_t(mo) << 5 | uint32_t(d);
    uint32_t time = uint32_t(h) << 11 | uint32_t(mi) << 5 | uint32_t(s / 2);
    return date << 16 | time;
}

// In the rows decided by version, the times point the other way, so an answer taken from the dates
// would fail. Times count only when the versions are equal or one side has none (0, 0). The last
// row is two seconds apart, a single step in the packed format, and still not newer.
TEST(IsSourceNewer, VersionsAsOneNumberThenTimes) {
    const uint32_t older = Stamp(2000, 1, 1, 10, 0, 0), newer = Stamp(2001, 1, 1, 10, 0, 0);
    struct Case {
        const char *name;
        uint32_t sMS, sLS, tMS, tLS, sTime, tTime;
        bool newerResult;
    } cases[] = {
        {"1.0.0.5 is not newer than 2.0.0.1", 0x10000, 5, 0x20000, 1, newer, older, false},
        {"2.0.0.1 is newer than 1.0.0.5", 0x20000, 1, 0x10000, 5, older, newer, true},
        {"same major, higher build", 0x10002, 0x30000, 0x10002, 0x20000, older, newer, true},
        {"high bit of the build counts as unsigned", 0x10000, 0x80000000u, 0x10000, 1, older, newer,
         true},
        {"equal versions fall back to times", 0x10000, 1, 0x10000, 1, newer, older, true},
        {"equal versions, older source", 0x10000, 1, 0x10000, 1, older, newer, false},
        {"a side without version: times", 0, 0, 0x90000, 0, newer, older, true},
        {"within two seconds is not newer", 0, 0, 0, 0, Stamp(2000, 1, 1, 10, 0, 2), older, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSourceNewer(c.sMS, c.sLS, c.tMS, c.tLS, c.sTime, c.tTime), c.newerResult)
            << c.name;
}

// A bare name or relative path lands in the old target's folder, a leading backslash restarts at
// the drive or at \\srv\share, and a full path replaces everything.
TEST(NewTargetName, Table) {
    struct Case {
        const char *target, *answer, *result;
    } cases[] = {
        {"d:\\dir\\old.txt", "new.txt", "d:\\dir\\new.txt"},
        {"d:\\dir\\old.txt", "\\top.txt", "d:\\top.txt"},
        {"d:\\dir\\old.txt", "e:\\x\\y.txt", "e:\\x\\y.txt"},
        {"d:\\dir\\old.txt", "sub\\n.txt", "d:\\dir\\sub\\n.txt"},
        {"\\\\srv\\share\\a\\old", "\\r", "\\\\srv\\share\\r"},
        {"d:\\dir\\old.txt", "\\\\srv\\s\\f", "\\\\srv\\s\\f"},
    };
    for (const Case &c : cases) {
        // The answer is applied in place, so each row works on its own copy of the target.
        std::string t = c.target;
        ApplyNewTargetName(t, c.answer);
        EXPECT_EQ(t, c.result) << c.target << " + " << c.answer;
    }
}

TEST(RetryButtons, SkipAllOnTheSecondRow) {
    EXPECT_EQ(BuildRetryButtonList(), "&Skip;&Retry\tS&kip all;&Abort");
}

class ConfirmTest : public FileOpsTest {};

// A null column leaves its key out of the file, which differs from "0": without OverwriteFiles the
// flags stay 0, while "0" sets CF_OVERWRITE_ALL. Even with all three at "0", skip all and
// overwrite older stay unset.
TEST_F(ConfirmTest, ReadConfirmationsFromSettings) {
    struct Case {
        const char *files, *readOnly, *hidSys;
        uint32_t flags;
    } cases[] = {
        {nullptr, nullptr, nullptr, 0},
        {"0", nullptr, nullptr, CF_OVERWRITE_ALL},
        {"1", "0", nullptr, CF_READONLY_CONFIGURED | CF_READONLY_RUN},
        {"1", "1", "0", CF_HIDSYS_CONFIGURED | CF_HIDSYS_RUN},
        {"0", "0", "0", 0x7F & ~uint32_t(CF_SKIP_ALL | CF_OVERWRITE_OLDER)},
    };
    for (const Case &c : cases) {
        ::unlink((dir + "/config/QORVAN.INI").c_str());
        std::string text = "[Confirmation]\n";
        if (c.files)
            text += std::string("OverwriteFiles=") + c.files + "\n";
        if (c.readOnly)
            text += std::string("OverwriteReadonly=") + c.readOnly + "\n";
        if (c.hidSys)
            text += std::string("OverwriteHidSys=") + c.hidSys + "\n";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the settings are read.
        std::ofstream(dir + "/config/QORVAN.INI") << text;
        // Starting with all bits set shows that old flags are cleared, not merely added to.
        uint32_t flags = 0xFFFFFFFF;
        ReadConfirmations(flags);
        EXPECT_EQ(flags, c.flags) << text;
    }
}

TEST_F(ConfirmTest, PromptShowsSizesAndDates) {
    Write("src.txt", "12345");
    Shell("head -c 1234567 /dev/zero > " + Quote(L("dst.txt")));
    Shell("touch -d '2003-04-05 06:07:08' " + Quote(L("src.txt")));
    Shell("touch -d '1999-12-31 23:59:58' " + Quote(L("dst.txt")));
    std::string target = P("dst.txt");
    uint32_t flags = 0;
    // Answers count the buttons from 101 in the order of the list checked below, so 103 is Skip.
    dialogs.Answer(103);
    EXPECT_EQ(OverwritePrompt(progress.handle, P("src.txt"), target, false, false, false, 0, 0, 0,
                              0, true, true, flags),
              OA_SKIP);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const std::string &t = dialogs.asked[0].text;
    EXPECT_NE(t.find("1,234,567 Byte, "), std::string::npos) << t;
    // The smaller size is padded on the left so that both numbers line up.
    EXPECT_NE(t.find("          5 Byte, "), std::string::npos) << t;
    EXPECT_NE(t.find("1999"), std::string::npos) << t;
    EXPECT_NE(t.find("2003"), std::string::npos) << t;
    EXPECT_NE(t.find("With file: "), std::string::npos);
    EXPECT_EQ(
        dialogs.asked[0].buttons,
        (std::vector<std::string>{"&Overwrite", "Overwrite &all", "&Skip", "\t&Cancel",
                                  "Overwrite all ol&der", "S&kip all", "\t&Rename", "A&ppend"}));
}

TEST_F(ConfirmTest, OverwriteAllOlderAndSkipAllAreRemembered) {
    Write("s", "s");
    Write("t-old", "t");
    Write("t-close", "t");
    Write("t-new", "t");
    Shell("touch -d '2010-01-01 12:00:00' " + Quote(L("s")));
    Shell("touch -d '2009-01-01 12:00:00' " + Quote(L("t-old")));
    Shell("touch -d '2010-01-01 11:59:59' " + Quote(L("t-close")));
    Shell("touch -d '2011-01-01 12:00:00' " + Quote(L("t-new")));
    uint32_t flags = 0;
    // The flags are captured by reference, so what one call remembers decides the next.
    auto ask = [&](const char *t) {
        std::string target = P(t);
        return OverwritePrompt(progress.handle, P("s"), target, false, false, false, 0, 0, 0, 0,
                               true, true, flags);
    };
    // Only one answer is queued for three calls; the later two must be settled by the remembered
    // flag without a dialog.
    dialogs.Answer(105);
    EXPECT_EQ(ask("t-old"), OA_OVERWRITE);
    EXPECT_TRUE(flags & CF_OVERWRITE_OLDER);
    EXPECT_EQ(ask("t-close"), OA_SKIP); // less than 2 seconds apart
    EXPECT_EQ(ask("t-new"), OA_SKIP);
    EXPECT_EQ(dialogs.asked.size(), 1u);
    dialogs.Answer(106);
    // Clearing the flags forgets overwrite older, so the next call asks again and receives 106,
    // skip all.
    flags = 0;
    EXPECT_EQ(ask("t-old"), OA_SKIP);
    flags |= CF_OVERWRITE_OLDER;
    EXPECT_EQ(ask("t-old"), OA_SKIP); // Skip all wins over Overwrite all older
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

// The queued answers come back in order as plain button numbers, not as OA_ values. The last
// argument selects the hidden or system wording instead of the read-only one.
TEST_F(ConfirmTest, ProtectedTargetTexts) {
    dialogs.Answer(102);
    dialogs.Answer(101);
    EXPECT_EQ(ConfirmOverwriteProtected(0, "c:\\x\\ro.txt", false), 102);
    EXPECT_EQ(ConfirmOverwriteProtected(0, "c:\\x\\.h", true), 101);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    // The name is shown in its Unix form, without the drive letter.
    EXPECT_EQ(dialogs.asked[0].text,
              "The file /x/ro.txt\ris READ ONLY!\rDo you want to overwrite it anyway?");
    EXPECT_NE(dialogs.asked[1].text.find("HIDDEN or SYSTEM"), std::string::npos);
    EXPECT_EQ(dialogs.asked[1].buttons,
              (std::vector<std::string>{"&Overwrite", "&All", "&Skip", "&Cancel"}));
}

} // namespace

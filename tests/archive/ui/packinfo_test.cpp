// The properties of a packed file: the texts of each packer's methods, the
// ratio and the attributes, and the dialog closed with each of its keys.
#include "archive/ui/packinfo.h"

#include "fileops/ui/testutil.h"
#include "shared/widgets/dlgservices.h"
#include "testutil/sandbox.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Checks the text helpers of the packed file dialog directly, then the dialog itself. The first
// test runs tables of packer types, methods and sizes through the helpers and compares the exact
// strings. The second fills one ZIP entry, shows it once for each closing key, copies the label
// texts while the form is up and compares them after the call returns with that key's result. Both
// rely on the same attribute and ratio rules.
TEST(PackedFileTexts, MethodsRatiosAndAttributes) {
    struct Method {
        int type, method;
        const char *want;
    } methods[] = {
        {PACKER_ZIP, 0, "stored "}, {PACKER_ZIP, 8, "deflated"},     {PACKER_ZIP, 3, "reduced"},
        {PACKER_ZIP, 12, "12"},     {PACKER_ARJ, 1, "1: best"},      {PACKER_LZH, 5, "-lh5-"},
        {PACKER_LZH, 8, "-lz4-"},   {PACKER_RAR, 0x33, "3: normal"}, {PACKER_RAR, 9, "9"},
        {PACKER_TAR, 0, "0"},
    };
    for (const Method &m : methods)
        EXPECT_EQ(MethodText(m.type, m.method), m.want) << m.type << " " << m.method;
    struct Ratio {
        int type;
        uint64_t size, packed;
        const char *want;
    } ratios[] = {
        {PACKER_ZIP, 0, 0, "0%"},   {PACKER_ZIP, 1000, 250, "75%"},
        {PACKER_ZIP, 3, 2, "34%"},  {PACKER_ZIP, 100, UINT64_MAX, "?"},
        {PACKER_UC2, 100, 50, "?"}, {PACKER_ZIP, 10, 12, "-20%"},
    };
    // The percentage is the share saved: 100 minus the truncated packed share. Size 3 packed to 2
    // gives 200 / 3 = 66 and so 34%, while 10 grown to 12 gives 100 - 120 = -20%. An empty entry
    // must yield 0% without a division by zero.
    for (const Ratio &r : ratios) {
        ArchiveEntry e;
        e.type = r.type;
        e.size = r.size;
        e.packedSize = r.packed;
        EXPECT_EQ(RatioText(e), r.want) << r.size << " " << r.packed;
    }
    EXPECT_EQ(AttributeText(0), "----");
    // The letters have fixed places in the order r, a, h, s. 0x27 is 0x20 + 4 + 2 + 1, which sets
    // all four.
    EXPECT_EQ(AttributeText(0x27), "rahs");
    EXPECT_EQ(AttributeText(0x20), "-a--");
    EXPECT_EQ(PackerNameOfType(PACKER_LZH), "lha");
    EXPECT_EQ(PackerNameOfType(PACKER_GZIP), "gz");
}

TEST(PackedFileInfo, ShowsTheEntryAndClosesWithEachButton) {
    const std::string dir = StartWindowTest("qv-packinfo");
    ASSERT_FALSE(dir.empty());
    ArchiveEntry e;
    e.type = PACKER_ZIP;
    e.name = "sub\\report.txt";
    e.size = 12345;
    e.packedSize = 2469;
    e.method = 8;
    e.attributes = 0x21;
    // DOS date: years since 1980 from bit 9, month from bit 5, day below. 9 March 2024 gives 44, 3
    // and 9.
    e.dosDate = uint16_t((2024 - 1980) << 9 | 3 << 5 | 9);
    // DOS time counts seconds in steps of two, so the 10 here means 13:05:20.
    e.dosTime = uint16_t(13 << 11 | 5 << 5 | 10);
    e.crc = 0x1234abcd;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int want;
    } cases[] = {
        {Qt::Key_U, Qt::AltModifier, 1},
        {Qt::Key_A, Qt::AltModifier, 2},
        {Qt::Key_Escape, Qt::NoModifier, 0},
        {Qt::Key_Return, Qt::NoModifier, 0},
    };
    for (const Case &c : cases) {
        std::map<std::string, std::string> shown;
        // Registered before the dialog opens, because the call below returns only once the key has
        // closed it. The labels are read before the key is sent.
        OnForm<TDLGPACKERINFO>([&](TDLGPACKERINFO *f) {
            for (QLabel *l : f->findChildren<QLabel *>())
                if (l->objectName().startsWith("packed_"))
                    shown[StdStr(l->objectName())] = StdStr(l->text());
            PressKey(f, c.key, c.mods);
        });
        EXPECT_EQ(ShowPackedFileInfo(0, e), c.want) << c.key;
        EXPECT_EQ(shown["packed_file"], "sub\\report.txt");
        EXPECT_EQ(shown["packed_packer"], "zip");
        // 2469 is exactly a fifth of 12345, so 80% is saved.
        EXPECT_EQ(shown["packed_compression"], "80%");
        EXPECT_EQ(shown["packed_method"], "deflated");
        EXPECT_EQ(shown["packed_attr"], "ra--");
        EXPECT_EQ(shown["packed_crc"], "1234ABCD");
        EXPECT_NE(shown["packed_orgsize"].find(" Bytes"), std::string::npos);
        EXPECT_NE(shown["packed_date"].find("2024"), std::string::npos);
    }
    qvtest::RemoveTree(dir);
}

} // namespace

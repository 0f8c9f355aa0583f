// Archive handling's options from [Packer] of the main settings file.
#include "archive/packersettings.h"

#include "testutil/settingsfiles.h"

namespace {

using PackerSettings = qvtest::SettingsFilesTest;

TEST_F(PackerSettings, ZipLikeDirectoryOnlyWhenExactlyOne) {
    struct {
        const char *packer; // text of [Packer]
        bool zipLikeDirectory, expertMode;
    } cases[] = {
        {"", true, false},
        {"ZIPlikeDirectory=1\nExpertMode=1\n", true, true},
        {"ZIPlikeDirectory=2\nExpertMode=2\n", false, true},
        {"ZIPlikeDirectory=0\nExpertMode=0\n", false, false},
        {"ziplikedirectory=on\nexpertmode=on\n", true, false}, // no number: the defaults
    };
    for (const auto &c : cases) {
        WriteMain(std::string("[Packer]\n") + c.packer);
        LoadSettings();
        EXPECT_EQ(bool(ZipLikeDirectory), c.zipLikeDirectory) << c.packer;
        EXPECT_EQ(bool(ExpertMode), c.expertMode) << c.packer;
    }
    // The same keys in [Configuration] are somebody else's.
    WriteMain("[Configuration]\nZIPlikeDirectory=0\nExpertMode=1\n");
    LoadSettings();
    EXPECT_TRUE(ZipLikeDirectory);
    EXPECT_FALSE(ExpertMode);
}

} // namespace

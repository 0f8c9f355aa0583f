// The remote transfers' options from the FTP settings file, which the
// command line may name.
#include "remote/ftpsettings.h"

#include "testutil/settingsfiles.h"

namespace {

using FtpSettings = qvtest::SettingsFilesTest;

TEST_F(FtpSettings, TransferModeTakesTheFirstLetterOfIAndAAndX) {
    struct {
        const char *value; // nullptr: no key
        char mode;         // after loading in this order
    } steps[] = {
        {nullptr, 'I'}, {"auto", 'A'}, {"Binary", 'A'}, // "B" is no mode: the last one stays
        {"x", 'X'},     {"", 'X'},     {"ascii", 'A'},  {"Image", 'I'}, {nullptr, 'I'},
    };
    for (const auto &s : steps) {
        WriteFtp(s.value ? std::string("[General]\ntransfermode=") + s.value + "\n" : "");
        LoadSettings();
        EXPECT_EQ(char(TransferMode), s.mode) << (s.value ? s.value : "(missing)");
    }
}

TEST_F(FtpSettings, ComeFromTheFtpFileTheCommandLineNamed) {
    WriteMain("[General]\ntransfermode=A\nWarnWrongMode=0\n");
    WriteFtp("[General]\nWarnWrongMode=0\n");
    LoadSettings();
    EXPECT_EQ(char(TransferMode), 'I');
    EXPECT_FALSE(WarnWrongMode);

    qvtest::WriteFile(root + "/other-ftp.ini", "[general]\nTRANSFERMODE=x\n");
    FtpIniPath = root + "/other-ftp.ini";
    LoadSettings();
    EXPECT_EQ(char(TransferMode), 'X');
    EXPECT_TRUE(WarnWrongMode);
    CrudiniSet(FtpIniPath, "general", "WarnWrongMode", "0");
    LoadSettings();
    EXPECT_FALSE(WarnWrongMode);
}

} // namespace

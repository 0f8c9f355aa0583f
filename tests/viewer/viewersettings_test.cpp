// The viewer's and editor's options; the editor's default comes from the
// environment at each load.
#include "viewer/viewersettings.h"

#include "testutil/settingsfiles.h"

#include <array>

namespace {

// Each test writes a settings file and compares what the program's options then hold with expected
// values, mostly row by row from a table. The program and viewer type options are checked after
// LoadSettings, the Lister ones straight through Read, and the font text goes to its parser
// without a file. This fixture also keeps the two editor variables of the calling shell from
// deciding a result.
class ViewerSettings : public qvtest::SettingsFilesTest {
  protected:
    void SetUp() override {
        env_.Clear(std::array{"VISUAL", "EDITOR"});
        SettingsFilesTest::SetUp();
    }
    void TearDown() override {
        SettingsFilesTest::TearDown();
        // Restored last, mirroring SetUp, since the editor test changes both variables with
        // setenv.
        env_.Restore();
    }
    qvtest::SavedEnv env_;
};

TEST_F(ViewerSettings, EditorDefaultsToVisualThenEditorThenXdgOpen) {
    // An empty variable counts as unset: "" and "nano" give nano. Arguments stay part of the
    // value, as in "vim -p".
    struct {
        const char *visual, *editor; // nullptr: not set
        const char *program;
    } cases[] = {
        {nullptr, nullptr, "xdg-open"},      {"", "", "xdg-open"},
        {"vim -p", "nano", "vim -p"},        {"", "nano", "nano"},
        {nullptr, "emacs -nw", "emacs -nw"},
    };
    WriteMain("");
    for (const auto &c : cases) {
        for (auto [name, value] : {std::pair{"VISUAL", c.visual}, std::pair{"EDITOR", c.editor}})
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        LoadSettings();
        EXPECT_EQ(EditorProgram.Value(), c.program) << c.program;
    }
    // EDITOR still holds "emacs -nw" from the last row, so this shows the file winning over the
    // environment, with single backslashes kept.
    WriteMain("[Configuration]\nEditor=c:\\usr\\bin\\mousepad\n");
    LoadSettings();
    EXPECT_EQ(EditorProgram.Value(), "c:\\usr\\bin\\mousepad");
}

TEST_F(ViewerSettings, ViewerAndViewerType) {
    WriteMain("");
    LoadSettings();
    EXPECT_EQ(ViewerProgram.Value(), "none");
    EXPECT_EQ(ViewerType, 1);
    CrudiniSet(MainIni(), "Configuration", "Viewer", "xdg-open");
    CrudiniSet(MainIni(), "Configuration", "Viewertype", "2");
    LoadSettings();
    EXPECT_EQ(ViewerProgram.Value(), "xdg-open");
    EXPECT_EQ(ViewerType, 2);
}

} // namespace

namespace {

TEST(ListerFontText, FaceSizeBoldItalicAndCharacterSet) {
    // Fields after the height may be left out: in "Terminal,12,255" the 255 is still the charset.
    // The long face name is cut to 31 characters.
    struct {
        const char *text;
        bool parsed;
        const char *face;
        int height;
        bool bold, italic;
        int charset;
    } cases[] = {
        {"Courier New,-13,b,i,238", true, "Courier New", -13, true, true, 238},
        {"Terminal,12,255", true, "Terminal", 12, false, false, 255},
        {"Arial,big", true, "Arial", 8, false, false, 1}, // no number: 8
        {"Arial", true, "Arial", 8, false, false, 1},
        {"Fixedsys,9,Italic", true, "Fixedsys", 9, false, true, 1},
        {"", false, "", 8, false, false, 1},
        {"A very long face name that goes on and on,10", true, "A very long face name that goes",
         10, false, false, 1},
    };
    for (auto &c : cases) {
        // Fresh for each row, so nothing parsed earlier can pass for a default.
        ListerFontDesc desc;
        EXPECT_EQ(ParseListerFontText(c.text, desc), c.parsed) << c.text;
        EXPECT_EQ(desc.face, c.face) << c.text;
        EXPECT_EQ(desc.height, c.height) << c.text;
        EXPECT_EQ(desc.bold, c.bold) << c.text;
        EXPECT_EQ(desc.italic, c.italic) << c.text;
        EXPECT_EQ(desc.charset, c.charset) << c.text;
    }
}

class ListerSection : public qvtest::SettingsFilesTest {};

TEST_F(ListerSection, WidthsAreHeldToTheirRanges) {
    // Numbers out of range move to the nearest bound, 1000 to 512, while text that is no number
    // gives 81 or 75.
    struct {
        const char *text, *bin;
        int textWidth, binWidth;
    } cases[] = {
        {"1", "1", 2, 2},
        {"1000", "300", 512, 256},
        {"100", "80", 100, 80},
        {"x", "y", 81, 75},
    };
    for (auto &c : cases) {
        WriteMain(std::string("[Lister]\ntextwidth=") + c.text + "\nbinwidth=" + c.bin + "\n");
        EXPECT_EQ(ListerTextWidth.Read(), c.textWidth) << c.text;
        EXPECT_EQ(ListerBinWidth.Read(), c.binWidth) << c.bin;
    }
    // Without a [Lister] section, each read gives its default.
    WriteMain("");
    EXPECT_EQ(ListerStartup.Read(), 0);
    EXPECT_EQ(ListerX.Read(), kListerNoPosition);
    EXPECT_TRUE(ListerWrap.Read());
    EXPECT_FALSE(ListerShrinkBitmap.Read());
}

} // namespace

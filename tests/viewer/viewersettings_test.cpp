// The viewer's and editor's options; the editor's default comes from the
// environment at each load.
#include "viewer/viewersettings.h"

#include "testutil/settingsfiles.h"

#include <array>

namespace {

class ViewerSettings : public qvtest::SettingsFilesTest {
  protected:
    void SetUp() override {
        env_.Clear(std::array{"VISUAL", "EDITOR"});
        SettingsFilesTest::SetUp();
    }
    void TearDown() override {
        SettingsFilesTest::TearDown();
        env_.Restore();
    }
    qvtest::SavedEnv env_;
};

TEST_F(ViewerSettings, EditorDefaultsToVisualThenEditorThenXdgOpen) {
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

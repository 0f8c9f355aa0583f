// The viewer's and editor's options (see viewersettings.h).
#include "viewer/viewersettings.h"

#include "shared/settingfiles.h"

#include <cstdlib>

namespace {

std::string DefaultEditor() {
    for (const char *var : {"VISUAL", "EDITOR"}) {
        const char *v = std::getenv(var);
        if (v != nullptr && *v != '\0')
            return v;
    }
    return "xdg-open";
}

} // namespace

TextSetting ViewerProgram{ConfigKey("Viewer"), "none"};
TextSetting EditorProgram{ConfigKey("Editor"), DefaultEditor};
IntSetting ViewerType{ConfigKey("Viewertype"), 1};

// The main window's options (see mainsettings.h).
#include "mainwin/mainsettings.h"

#include "panel/panelsettings.h"
#include "shared/settingfiles.h"

SwitchSetting PanelsVertical{ConfigKey("PanelsVertical"), false};
SwitchSetting ActiveRight{ConfigKey("ActiveRight"), false};
IntSetting RestrictInterface{ConfigKey("RestrictInterface"), 0};
SwitchSetting OnlyOnce{ConfigKey("onlyonce"), false};
SwitchSetting DeviceChange{ConfigKey("DeviceChange"), true};
SwitchSetting AlignedExtension{ConfigKey("Aligned extension"), true};
IntSetting Tips{ConfigKey("Tips"), 3};
IntSetting ShowIcons{ConfigKey("Showicons"), 2};
IntSetting ShowExeAndLnkIcons{ConfigKey("ShowEXEandLNKicons"), 2};

IntSetting AltSearch{ConfigKey("AltSearch"), 0};
SwitchSetting SpaceMovesDown{ConfigKey("spacemovesdown"), false};
SwitchSetting CmdUpDown{ConfigKey("CmdUpDown"), false};
SwitchSetting AutoTreeChange{ConfigKey("autotreechange"), false};
SwitchSetting InplaceRename{ConfigKey("InplaceRename"), true};
SwitchSetting SingleClickStart{ConfigKey("SingleClickStart"), false};
SwitchSetting UseRightButton{ConfigKey("UseRightButton"), true, SwitchRule::ExactlyOne};
SwitchSetting LongNamesToDos{ConfigKey("longnamestodos"), false};

void SavePanelsAndArrangement(bool force) {
    if (SavePanelSettings(force))
        PanelsVertical.Save();
}

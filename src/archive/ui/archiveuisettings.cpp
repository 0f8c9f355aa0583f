// The pack and unpack dialogs' switches (see archiveuisettings.h).
#include "archive/ui/archiveuisettings.h"

#include "shared/settingfiles.h"

// Ties each remembered dialog choice to its key and fallback value; a switch the dialog returns
// unchanged leaves the settings file alone.
IntSetting LastUsedPacker{MainKey("Packer", "LastUsedPacker"), 1};
SwitchSetting PackPathNames{MainKey("Packer", "ZIPDirectoryOfFile"), true};
SwitchSetting PackRecurse{MainKey("Packer", "ZIPRecurseSubdirs"), true};

void WriteSwitchIfChanged(const SwitchSetting &setting, bool before, bool now) {
    if (before != now)
        setting.Write(now);
}

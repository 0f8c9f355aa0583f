// Archive handling's options from [Packer] of the main settings file.
#pragma once

#include "platform/core/settings.h"

// Opening a file inside an archive skips the properties dialog.
extern SwitchSetting ExpertMode;
// On only when exactly 1: archives open like folders when entered.
extern SwitchSetting ZipLikeDirectory;
// The external packers' commands: the program, optionally followed by
// switches of its own (words as SplitCommandWords reads them).
extern TextSetting ZipPackerCommand;
extern TextSetting ZipUnpackerCommand;
extern TextSetting ArjPackerCommand;
extern TextSetting LhaPackerCommand;
extern TextSetting RarPackerCommand;
extern TextSetting Uc2PackerCommand;
extern TextSetting AcePackerCommand;

// Archive handling's options from [Packer] of the main settings file.
#pragma once

#include "platform/core/settings.h"

// Opening a file inside an archive skips the properties dialog.
extern SwitchSetting ExpertMode;
// On only when exactly 1: archives open like folders when entered.
extern SwitchSetting ZipLikeDirectory;

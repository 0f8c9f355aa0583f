// Archive handling's options (see packersettings.h).
#include "archive/packersettings.h"

#include "shared/settingfiles.h"

SwitchSetting ExpertMode{MainKey("Packer", "ExpertMode"), false};
SwitchSetting ZipLikeDirectory{MainKey("Packer", "ZIPlikeDirectory"), true, SwitchRule::ExactlyOne};

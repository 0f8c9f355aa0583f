// The file operations' options (see opsettings.h).
#include "fileops/opsettings.h"

#include "shared/settingfiles.h"

SwitchSetting NetwareBugFix{ConfigKey("Netwarebugfix"), false, SwitchRule::ExactlyOne};
SwitchSetting CountMarked{ConfigKey("CountMarked"), true};
SwitchSetting SizeCheck{ConfigKey("SizeCheck"), true};
SwitchSetting UseFindForTime{ConfigKey("UseFindForTime"), false};
SwitchSetting UseTrash{ConfigKey("UseTrash"), true};

// The remote transfers' options (see ftpsettings.h).
#include "remote/ftpsettings.h"

#include "shared/settingfiles.h"

LetterSetting TransferMode{FtpKey("General", "transfermode"), 'I', "IAX"};
SwitchSetting WarnWrongMode{FtpKey("General", "WarnWrongMode"), true};

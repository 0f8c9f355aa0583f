// The file operations' options (see opsettings.h).
#include "fileops/opsettings.h"

#include "shared/settingfiles.h"

// Ties the options of copies, moves, deletes, synchronizing and FTP transfers to their places in
// the settings files, each with the value given beside its key.
SwitchSetting NetwareBugFix{ConfigKey("Netwarebugfix"), false, SwitchRule::ExactlyOne};
SwitchSetting CountMarked{ConfigKey("CountMarked"), true};
SwitchSetting SizeCheck{ConfigKey("SizeCheck"), true};
SwitchSetting UseFindForTime{ConfigKey("UseFindForTime"), false};
SwitchSetting UseTrash{ConfigKey("UseTrash"), true};

SwitchSetting ConfirmOverwriteReadonly{MainKey("Confirmation", "OverwriteReadonly"), true};
SwitchSetting ConfirmOverwriteHidSys{MainKey("Confirmation", "OverwriteHidSys"), true};
SwitchSetting ConfirmOverwriteFiles{MainKey("Confirmation", "OverwriteFiles"), true};
SwitchSetting ConfirmMouseActions{MainKey("Confirmation", "MouseActions"), true};
SwitchSetting ConfirmDeleteDirs{MainKey("Confirmation", "deleteDirs"), true};

IntSetting SyncFlags{ConfigKey("SyncFlags"), 0};
// As a bit mask, -1 has all bits set, so no row kind starts hidden.
IntSetting SyncButtons{ConfigKey("SyncButtons"), -1};
SwitchSetting FirstFtpSync{ConfigKey("FirstFTPSync"), true};
TextSetting SyncTabs{{&MainIniPath, "*", "SyncTabs", SettingScope::PerScreen}, ""};

// The "*" stands in the key's place here but in the section's place for SyncTabs; the scope beside
// it tells what varies, the host or the screen.
IntSetting HostHourOffset{{&FtpIniPath, "TimeZone", "*", SettingScope::PerHost}, 0};
SwitchSetting LowercaseUpload{FtpKey("default", "LowercaseUpload"), false};

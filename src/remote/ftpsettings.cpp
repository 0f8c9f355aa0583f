// The remote transfers' options (see ftpsettings.h).
#include "remote/ftpsettings.h"

#include "shared/settingfiles.h"

LetterSetting TransferMode{FtpKey("General", "transfermode"), 'I', "IAX"};
SwitchSetting WarnWrongMode{FtpKey("General", "WarnWrongMode"), true};
TextSetting EmailAddress{FtpKey("General", "e-mail"), ""};
SwitchSetting PassiveModeDefault{FtpKey("default", "pasvmode"), false};

IntSetting FirewallMethod{{&FtpIniPath, "firewall", "Method*", SettingScope::PerItem}, -1};
TextSetting FirewallHost{{&FtpIniPath, "firewall", "host*", SettingScope::PerItem}, ""};
TextSetting FirewallUser{{&FtpIniPath, "firewall", "username*", SettingScope::PerItem}, ""};
TextSetting HttpProxyHost{{&FtpIniPath, "firewall", "httphost*", SettingScope::PerItem}, ""};
TextSetting HttpProxyUser{{&FtpIniPath, "firewall", "httpuser*", SettingScope::PerItem}, ""};

std::string FirewallPart(int n) {
    return n >= 2 ? std::to_string(n) : std::string();
}

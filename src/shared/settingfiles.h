// The program's settings files as places for declared settings
// (platform/core/settings.h): the main settings file and the FTP settings
// file, whose names the command line may change (startenv.h), and the
// system's files.
#pragma once

#include "platform/core/settings.h"
#include "shared/startenv.h"

inline SettingKey MainKey(const char *section, const char *key) {
    return {&MainIniPath, section, key};
}
// [Configuration] of the main settings file, where most options live.
inline SettingKey ConfigKey(const char *key) {
    return MainKey("Configuration", key);
}
inline SettingKey FtpKey(const char *section, const char *key) {
    return {&FtpIniPath, section, key};
}

// The system's own settings files the program reads (in the config
// directory): WIN.INI and SYSTEM.INI.
inline const std::string WinIniFile = "win.ini";
inline const std::string SystemIniFile = "system.ini";
inline SettingKey WinKey(const char *section, const char *key,
                         SettingScope scope = SettingScope::Global) {
    return {&WinIniFile, section, key, scope};
}

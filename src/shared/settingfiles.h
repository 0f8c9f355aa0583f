// The program's settings files as places for declared settings
// (platform/core/settings.h): the main settings file and the FTP settings
// file, whose names the command line may change (startenv.h).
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

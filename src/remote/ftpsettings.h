// The remote transfers' options, from [General] of the FTP settings file
// (qvx_ftp.ini unless the command line names another).
#pragma once

#include "platform/core/settings.h"

#include <string>

// Transfer mode: 'I' binary, 'A' text, 'X' chosen by the file's extension.
// The first letter of "transfermode", any case; a value starting with another
// letter leaves the mode as it was.
extern LetterSetting TransferMode;
// Warn when a file goes in a mode that does not suit it.
extern SwitchSetting WarnWrongMode;

// [firewall]: the definitions by number, the first without one ("Method",
// "Method2", ...; FirewallPart gives the part): the method (-1 none, 5 an
// HTTP proxy), the host and the user name.
extern IntSetting FirewallMethod;
extern TextSetting FirewallHost;
extern TextSetting FirewallUser;
// The HTTP proxy of a definition ("httphost", "httphost2", ...) and its
// user name.
extern TextSetting HttpProxyHost;
extern TextSetting HttpProxyUser;
std::string FirewallPart(int n);

// [General] e-mail: the password of anonymous log-ons.
extern TextSetting EmailAddress;
// [default] pasvmode: passive mode of URL connections and new sessions.
extern SwitchSetting PassiveModeDefault;

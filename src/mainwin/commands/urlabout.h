// The product's web site (cm_VisitHomepage), the help and the about box (cm_About).
// The web site's address is [Configuration] Homepage of the main settings
// file; only an http or https address is handed to the desktop's opener
// (xdg-open), as one argument.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

class TQORVANMAIN;

// True for "http://host..." and "https://host..." (scheme in any case) with
// a host and no blank or control character.
bool IsWebAddress(const std::string &address);

// Hands `target` (a Linux path or an address) to the desktop's opener; when
// there is none, or it does not start, `noOpener` or `failed` is said in a
// box. True when it started.
bool OpenWithDesktopOrSay(HWND owner, const std::string &target, const std::string &noOpener,
                          const std::string &failed);

// The program's help (F1, Help -> Index and the dialogs' Help buttons): the
// help file beside the program, handed to the desktop's opener; a box says
// when it is not there or nothing can show it.
void ShowProgramHelp(HWND owner);

void VisitHomepage(TQORVANMAIN &w);
void ShowAboutBox(TQORVANMAIN &w);

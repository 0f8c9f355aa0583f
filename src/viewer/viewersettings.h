// The viewer's and editor's options ([Configuration] of the main settings
// file): the user's own viewer and editor programs and which keys choose
// the internal viewer.
#pragma once

#include "platform/core/settings.h"

// The external viewer program; "none" for the internal viewer.
extern TextSetting ViewerProgram;
// The editor program; by default $VISUAL, else $EDITOR, else xdg-open.
extern TextSetting EditorProgram;
// 0, 1 or 2: which keys choose the internal viewer.
extern IntSetting ViewerType;

// ---- The viewer's own section [Lister] ----

// Start mode (bits 0-3: 0 detect, 1 text, 2 binary, 3 hex) and start font
// (bits 4-7: 0 detect, 1 ANSI, 2 ASCII, 3 variable).
extern IntSetting ListerStartup;
// Screen fonts of the kinds ANSI, ASCII and variable: "face,size[,b][,i][,charset]".
extern TextSetting ListerFont1, ListerFont2, ListerFont3;
extern IntSetting ListerTextWidth; // 2..512, default 81
extern IntSetting ListerBinWidth;  // 2..256, default 75
extern SwitchSetting ListerBmpStartup, ListerMultimedia, ListerHtmlAsText, ListerLinkBraces;
// Pictures Qt cannot read are handed to the outside image viewer (IView)
// named by IViewPath.
extern SwitchSetting ListerIView;
extern TextSetting ListerIViewPath;
// WIN.INI [mci extensions]: each key is an extension (without the dot) of
// files the viewer plays as media.
extern TextSetting ListerMciExtensions;
extern SwitchSetting ListerWrap, ListerWordWrap, ListerShrinkBitmap;
extern IntSetting ListerTabWidth;     // default 8
extern IntSetting ListerMaximized;    // 1: open maximised
extern IntSetting ListerSearchGoBack; // rows shown above a search hit, 0..256, default 3
// The normal window position; kListerNoPosition when not saved.
constexpr int kListerNoPosition = -32000;
extern IntSetting ListerX, ListerY, ListerDx, ListerDy;

// What a font text of [Lister] says.
struct ListerFontDesc {
    std::string face; // at most 31 characters
    int height = 8;   // the size as written: logical height (negative: character height)
    bool bold = false;
    bool italic = false;
    int charset = 1; // 1: the default set
};
// Splits "face,size[,b][,i][,charset]"; false for an empty text.
bool ParseListerFontText(const std::string &text, ListerFontDesc &desc);

// The settings of printing: the margins, header and font of printed lists
// ([PrintDir]) and the margins and fonts of the viewer's printing
// ([Lister]). Lengths are tenths of a millimetre.
#pragma once

#include "platform/core/settings.h"

extern IntSetting PrintLeftMargin;
extern IntSetting PrintRightMargin;
extern IntSetting PrintTopMargin;
extern IntSetting PrintBottomMargin;
extern IntSetting PrintHeaderMargin;
extern TextSetting PrintHeaderText; // "%d" title, "%p" page, "%t" pages, "%%"
extern TextSetting PrintFontName;
extern IntSetting PrintFontSize;
extern TextSetting PrintFontFlags; // "B", "I", both or empty

extern IntSetting ListerLeftMargin;
extern IntSetting ListerRightMargin;
extern IntSetting ListerTopMargin;
extern IntSetting ListerBottomMargin;
extern TextSetting ListerPrintFixedFont;    // "face,size[,B][,I]"; empty: the default
extern TextSetting ListerPrintVariableFont; // likewise

// The header template a fresh installation prints.
std::string DefaultPrintHeader();

// The viewer's screen fonts: made from the [Lister] font texts, or the
// system's fixed, DOS and proportional fonts when there is none.
#pragma once

#include "viewer/listercharsets.h"
#include "viewer/listercore.h"

#include <QFont>

#include <string>

struct ListerFont {
    QFont font;
    int charWidth = 8;   // average character width in pixels
    int lineHeight = 16; // character height plus external leading
    bool oem = false;    // bytes show through the OEM table
    const ListerCharTable &Table() const { return oem ? OemCharTable() : AnsiCharTable(); }
};

// The font of a kind from `text` ("face,size[,b][,i][,charset]"); an empty
// text reads the kind's key of [Lister] (Font1..Font3).
ListerFont CreateListerFont(ListerFontKind kind, const std::string &text = {});

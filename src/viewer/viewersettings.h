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

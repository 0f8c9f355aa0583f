// Helpers of the main window. This part holds the unit's start and exit
// procedures and the clean-up of a work folder that an earlier run could not
// delete (its path was left in [Configuration] "WipeDir").
#pragma once

#include <string>

// Main settings file the program runs with.
std::string MainSettingsFile();

// The text before the command line: the panel's folder (in a tree view the
// folder under the caret) and ">" in place of a trailing "\"; empty without
// a path. All-capital 8.3 names are lowered with Small83Names on.
std::string CommandPromptText(int side);

// Deletes the work folder named by [Configuration] "WipeDir" of `iniFile`
// and then the key. Only a folder that is a direct child of the private
// temporary folder, whose name begins "$qv", which is a real folder (not a
// link) and whose path holds no "." or ".." component is deleted; the key
// goes whenever its value holds a "$", deleted or not. A value without "$"
// is left alone.
void WipeTempDir();

// Unit procedures (registered by the program start).
void MainUtilStart();
void MainUtilExit();

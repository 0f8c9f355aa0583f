// Paths in the editors' fields: the bar and menu files keep the program's
// form, the user reads and types Linux paths.
#pragma once

#include <string>

// A path as a field shows it; a path in quotes keeps them.
std::string ShownFieldPath(const std::string &path);
// A typed path in the program's form; text that is no path stays as typed.
std::string StoredFieldPath(const std::string &typed);
// A command as a field shows it: the folder of a "cd" command as a Linux
// path ("cd c:\tmp" shows as "cd /tmp"), other commands as they are.
std::string ShownFieldCommand(const std::string &command);
// A typed command as the file keeps it.
std::string StoredFieldCommand(const std::string &typed);

// The desktop's side of file associations: which program the freedesktop
// conventions open a MIME type with. A program the user associates here gets
// a desktop entry of its own in $XDG_DATA_HOME/applications (hidden from
// menus) and becomes the type's entry in the [Default Applications] group
// of $XDG_CONFIG_HOME/mimeapps.list, which is where `xdg-mime query
// default` and the desktops look first. Only entries this program made
// ("quorvane-" names) are ever removed again.
#pragma once

#include <string>
#include <vector>

// $XDG_DATA_HOME ($HOME/.local/share when unset) and $XDG_CONFIG_HOME
// ($HOME/.config).
std::string XdgDataHome();
std::string XdgConfigHome();

// The MIME type of an extension ("txt" or ".txt") by the shared MIME
// database's name patterns; "" when it knows none.
std::string MimeTypeOfExtension(const std::string &ext);

// The Exec value of a desktop entry that runs `argv` on one file: each word
// quoted as the Desktop Entry format asks ("%" doubled, words with reserved
// characters in double quotes with \" \` \$ \\ inside); a later word that
// is exactly "%1" becomes the file ("%f"), else "%f" is appended; the whole
// escaped as a string value. Empty when a word cannot be written (a
// control character, bytes that are not UTF-8), since an altered word
// would start another program.
std::string DesktopExecLine(const std::vector<std::string> &argv);

// `text` (a mimeapps.list) with `key` in [group] set to `value`, or removed
// when `value` is empty; other lines stay as they were, a missing group is
// added at the end.
std::string MimeAppsWithKey(const std::string &text, const std::string &group,
                            const std::string &key, const std::string &value);
// The first desktop entry [Default Applications] of
// $XDG_CONFIG_HOME/mimeapps.list names for `mime`; "" when none.
std::string DesktopDefaultOf(const std::string &mime);

// Makes `argv` (argv[0] an absolute path) the desktop's default for `mime`:
// writes the entry (its id in `desktopId`), then mimeapps.list. 0, or the
// file layer's error number; 87 for an argument vector no entry can hold.
int SetDesktopDefault(const std::string &mime, const std::vector<std::string> &argv,
                      const std::string &name, std::string &desktopId);
// Removes the default of `mime` from mimeapps.list when it is an entry of
// this program. 0 or the error number.
int ClearDesktopDefault(const std::string &mime);

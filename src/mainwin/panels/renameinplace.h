// Renaming a panel entry in place: an edit over its row, Enter renames,
// Esc (or Tab, or leaving the edit) cancels. A local rename never replaces
// an entry of the new name, and the parts of a name the user did not touch
// keep their exact bytes, so names that are not valid UTF-8 survive.
#pragma once

#include <QString>

#include <string>

// The text the edit shows for a name's bytes: valid UTF-8 as it is, each
// byte of an invalid sequence as U+FFFD.
QString NameToEditText(const std::string &name);

// The bytes of the edited text: what the user left at the start and at the
// end of the shown text keeps the original bytes; only the changed middle is
// taken from the edit (as UTF-8).
std::string EditTextToName(const std::string &original, const QString &edited);

// Where a local rename goes, worked out from the panel's folder (program
// form with its trailing "\", empty for a result list whose names carry
// their folders), the entry's name and the new text: the last component of
// the text is a rename mask over the old name ("*.bak"), ".." alone keeps the
// name one folder up, a text beginning with "x:" or "\" is a full path, and
// a target that is an existing folder other than the entry receives it.
struct RenameTarget {
    std::string oldPath; // full path of the entry
    std::string newPath; // full path it gets
};
RenameTarget WorkOutRenameTarget(const std::string &panelDir, const std::string &entryName,
                                 const std::string &newText);

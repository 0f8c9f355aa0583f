// Drive filter of the drive boxes (see drivefilter.h).
#include "mainwin/bars/drivefilter.h"

#include "panel/panel.h"
#include "panel/panelsettings.h"
#include "platform/core/ascii.h"

#include <QComboBox>

namespace {

// A text shorter than three characters gives '\0', which is no letter, so MarkListedDrives sets no
// bit for it.
char EntryLetter(const QString &text) {
    return text.size() >= 3 ? char(text.at(2).toLatin1()) : '\0';
}

} // namespace

void RemoveDisallowedDrives(QComboBox *combo) {
    // Runs from the last entry to the first, because removeItem moves the later entries down;
    // counting upwards would skip the entry after each removed one.
    for (int i = combo->count() - 1; i >= 0; --i)
        if (!IsDriveAllowed(EntryLetter(combo->itemText(i))))
            combo->removeItem(i);
}

uint32_t MarkListedDrives(const QComboBox *combo) {
    uint32_t listed = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const char l = LowerAsciiChar(EntryLetter(combo->itemText(i)));
        // Keeps the shift within 0 to 25; 'c' sets bit 2.
        if (l >= 'a' && l <= 'z')
            listed |= 1u << (l - 'a');
    }
    return listed;
}

std::string AllowedDefaultRoot(const std::string &root) {
    if (root.empty() || IsDriveAllowed(root[0]))
        return root;
    for (char c : AllowedDrives.Value()) {
        const char up = UpperAsciiChar(c);
        if (IsAsciiUpper(up)) {
            std::string moved = root;
            // Only the letter changes: "c:\" becomes "d:\" when the first letter in Allowed is D.
            moved[0] = LowerAsciiChar(up);
            return moved;
        }
    }
    return root;
}

// The installer's setup information file (qvsetup.inf beside qvsetup): a
// settings-format file that directs one installation. Sections named with
// a "?" ("install?", "Group?") take the chosen language's letter.
#pragma once

#include <string>
#include <vector>

struct SetupInfo {
    std::string file;   // the setup information file (Linux path)
    int language = 1;   // 1 English, 2 German, 3 French (others read as English)
    std::string letter; // the chosen language's letter; empty for none
};

// A plain key; `def` when the key or the file is missing.
std::string SetupValue(const SetupInfo &inf, const std::string &section, const std::string &key,
                       const std::string &def);
int SetupInt(const SetupInfo &inf, const std::string &section, const std::string &key, int def);
// A key of a language section ("install?", "Group?"): read from the
// section with the language's letter; for any language but the first a key
// missing there is read from the letterless base section.
std::string LookupSetupValue(const SetupInfo &inf, const std::string &section,
                             const std::string &key, const std::string &def);
// The comma-separated fields of a value, untrimmed.
std::vector<std::string> SetupFields(const std::string &value);

// A settings file the installer may write: a plain name (no folder, not
// "." or "..") in the settings folder.
bool IsSettingsFileName(const std::string &name);

// [Destination] Ini: the settings file, section and key that hold the
// target folder of an earlier installation. False when it has fewer than
// three fields or its file is not a plain name of the settings folder.
struct EarlierTarget {
    std::string file; // in the settings folder (Linux path)
    std::string section, key;
};
bool EarlierTargetPlace(const SetupInfo &inf, const std::string &configDir, EarlierTarget &place);
// The folder kept there ("" when none), and keeping `target` there.
std::string ReadEarlierTarget(const EarlierTarget &place);
bool WriteEarlierTarget(const EarlierTarget &place, const std::string &target);

// Writes the entries of "ini?" (at most 101, each: settings file, section,
// key, value) into the settings files of `configDir`: an entry without a key
// is passed over, one without a value deletes the key. A file must be a
// plain name (no folder), so an entry cannot write anywhere else. Returns
// the entries written.
int WriteIniEntries(const SetupInfo &inf, const std::string &configDir);

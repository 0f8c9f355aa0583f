// The installer's setup information file (see setupinf.h).
#include "helpers/setup/setupinf.h"

#include "platform/core/profile.h"

namespace {

// Reads the setup information file through the profile functions and carries its settings entries
// over into the settings folder. Numbered keys hold comma-separated fields, which SetupFields
// takes apart. A file name from such a field is joined to the settings folder only after
// IsSettingsFileName has accepted it. EarlierTargetPlace must succeed before its result is passed
// to ReadEarlierTarget or WriteEarlierTarget.
constexpr const char *kMissing = "?!?!?!";

// Only the first "?" is replaced. With the letter "d", "install?" becomes "installd"; with an
// empty letter it becomes "install".
std::string SectionFor(const SetupInfo &inf, const std::string &section) {
    std::string s = section;
    const size_t q = s.find('?');
    if (q != std::string::npos)
        s.replace(q, 1, inf.letter);
    return s;
}

} // namespace

std::string SetupValue(const SetupInfo &inf, const std::string &section, const std::string &key,
                       const std::string &def) {
    return GetPrivateProfileString(section, key, def, inf.file);
}

int SetupInt(const SetupInfo &inf, const std::string &section, const std::string &key, int def) {
    return GetPrivateProfileInt(section, key, def, inf.file);
}

std::string LookupSetupValue(const SetupInfo &inf, const std::string &section,
                             const std::string &key, const std::string &def) {
    // The marker as default tells a missing key from one that is present but empty: an empty value
    // is returned as it is and does not lead to the base section.
    const std::string value =
        GetPrivateProfileString(SectionFor(inf, section), key, kMissing, inf.file);
    if (value != kMissing)
        return value;
    if (inf.language == 1)
        return def;
    std::string base = section;
    const size_t q = base.find('?');
    if (q != std::string::npos)
        base.erase(q, 1);
    return GetPrivateProfileString(base, key, def, inf.file);
}

// There is at least one field, even for an empty value, so callers may read the first without a
// check. Empty fields are kept: "a,,b" gives three and "a," gives two.
std::vector<std::string> SetupFields(const std::string &value) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t comma = value.find(',', at);
        fields.push_back(
            value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return fields;
}

bool IsSettingsFileName(const std::string &name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// `place` is changed only on success.
bool EarlierTargetPlace(const SetupInfo &inf, const std::string &configDir, EarlierTarget &place) {
    const std::vector<std::string> f = SetupFields(SetupValue(inf, "Destination", "Ini", ""));
    if (f.size() < 3 || !IsSettingsFileName(f[0]) || f[1].empty() || f[2].empty())
        return false;
    place = {configDir + "/" + f[0], f[1], f[2]};
    return true;
}

std::string ReadEarlierTarget(const EarlierTarget &place) {
    return GetPrivateProfileString(place.section, place.key, "", place.file);
}

bool WriteEarlierTarget(const EarlierTarget &place, const std::string &target) {
    return WritePrivateProfileString(place.section.c_str(), place.key.c_str(), target.c_str(),
                                     place.file);
}

int WriteIniEntries(const SetupInfo &inf, const std::string &configDir) {
    int written = 0;
    // The first missing or empty number ends the list, so entries after a gap are not reached.
    for (int n = 1; n <= 101; ++n) {
        const std::string value = LookupSetupValue(inf, "ini?", std::to_string(n), "");
        if (value.empty())
            break;
        const std::vector<std::string> f = SetupFields(value);
        if (f.size() < 3 || f[2].empty() || !IsSettingsFileName(f[0]))
            continue;
        const std::string file = configDir + "/" + f[0];
        // A missing fourth field passes null, which deletes the key, while "x.ini,S,K," has an
        // empty fourth field and stores an empty value. Both count as written.
        if (WritePrivateProfileString(f[1].c_str(), f[2].c_str(),
                                      f.size() > 3 ? f[3].c_str() : nullptr, file))
            ++written;
    }
    return written;
}

// Settings files with the semantics the program was written against:
// sections and keys match without regard to case, the first match wins,
// one pair of enclosing quotes is stripped on read, a missing key gives the
// default, integers are read up to the first non-digit, and writing no value
// deletes a key (no key: the whole section). Unrelated lines survive a rewrite.
// Every write goes to a temporary file that is renamed over the old one.
//
// A file name without a folder ("QORVAN.INI") lives in the config directory;
// a name in the program's path form ("c:\x\y.ini") goes through the drive
// table; an absolute Linux path is taken as it is.
#pragma once

#include <string>
#include <vector>

// Returns the value, or `def` when the key (or file) is missing.
std::string GetPrivateProfileString(const std::string &section, const std::string &key,
                                    const std::string &def, const std::string &file);
// True with the value when the key exists (also when its value is empty);
// lets a caller tell a missing key from one that holds the default.
bool GetPrivateProfileValue(const std::string &section, const std::string &key,
                            const std::string &file, std::string &value);
// Integer value: optional sign and leading digits; `def` when missing or no digits.
int GetPrivateProfileInt(const std::string &section, const std::string &key, int def,
                         const std::string &file);
// key == nullptr deletes the section (every section of that name); value ==
// nullptr deletes the key from the section that lookups see; section ==
// nullptr has nothing to flush and succeeds. A symbolic link is kept and its
// target rewritten; the file keeps its mode and line ends (new files: LF).
// Returns false when the file could not be written, and for entries that
// would not read back as written: a line break anywhere, "]" in the section
// name, "=" in the key, or a key starting with "[" or ";".
bool WritePrivateProfileString(const char *section, const char *key, const char *value,
                               const std::string &file);
// One change of a settings file: a key set to `value`, a key removed, or
// (`wholeSection`) a section removed.
struct ProfileEdit {
    std::string section;
    std::string key;
    std::string value;
    bool remove = false;
    bool wholeSection = false;
};
// Makes all `edits`, in order, in one replacing write of the file: either
// every one of them reaches the file or none does. False, with the file as
// it was, when one of them is invalid (as for WritePrivateProfileString) or
// the file could not be written.
bool WritePrivateProfileEdits(const std::vector<ProfileEdit> &edits, const std::string &file);
// The same for several files: all new texts are made before anything is
// written, and when a file cannot be written, the files written before it
// get their old text back (one that did not exist is removed again). False
// with that file's name in `failedFile`.
struct ProfileFileEdits {
    std::string file;
    std::vector<ProfileEdit> edits;
};
bool WritePrivateProfileFiles(const std::vector<ProfileFileEdits> &files,
                              std::string *failedFile = nullptr);
// Keys of a section in file order (first spelling); empty when missing.
std::vector<std::string> GetPrivateProfileKeys(const std::string &section, const std::string &file);
// Section names in file order.
std::vector<std::string> GetPrivateProfileSections(const std::string &file);

// WIN.INI ("win.ini" in the config directory).
std::string GetProfileString(const std::string &section, const std::string &key,
                             const std::string &def);
int GetProfileInt(const std::string &section, const std::string &key, int def);
bool WriteProfileString(const char *section, const char *key, const char *value);

// Resolves a settings file name to the Linux path it is read from and written to;
// empty when the name cannot be placed (a relative path with folders, a drive
// not in use). Reads of such a name give the default; writes fail.
std::string ResolveProfilePath(const std::string &file);

// Whether a settings file can serve: its name must place it, an existing file
// must be a regular file that can be read, and the folder it is written to
// (that of a link's target) must take new files, since every write replaces
// the file. `sysErr` receives the system's error number of the failed step
// (0 where there is none, as for an unplaceable name).
enum class ProfileFileUse { Usable, Unplaceable, Unreadable, Unwritable };
ProfileFileUse CheckProfileFile(const std::string &file, int &sysErr);

// WIN.INI [intl] value, with the user's locale as the default for a missing key:
// idate, sdate, stime, sThousand, sDecimal, iMeasure, sLanguage, iTime, s1159, s2359, iTLZero.
std::string IntlString(const std::string &key);
int IntlInt(const std::string &key);

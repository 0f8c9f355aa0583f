// Settings declared beside the code that uses them. Each subsystem declares
// its keys as objects of the classes below (settings file, section, key,
// default and the values it accepts) in its own files; a declaration
// registers itself, and LoadSettings() reads every declared setting into
// its value at start and again after the settings dialogs changed the file.
// Code that must see the file as it is now, once per run of an operation,
// asks Read(), which leaves the loaded value alone.
//
// Values follow the settings files' rules (profile.h): a missing key gives
// the default and integers are read up to the first non-digit, so "2x" is 2
// and "x" is the default. What a declaration does with a value it does not
// accept is part of the declaration:
//
//   SwitchSetting  NonZero: every value but 0 is on; ExactlyOne: only 1 is.
//   IntSetting     below `lo` or above `hi`: Clamp to the nearer bound, or
//                  the Default.
//   TextSetting    cut to `maxLength` bytes, optionally upper-cased (ASCII).
//   LetterSetting  the first character, upper-cased (ASCII), when it is one
//                  of the allowed letters; anything else (also an empty
//                  value) leaves the setting as it was.
//
// The objects hold the loaded value and convert to it, so readers write
// `if (AlwaysToRoot)`; assigning one changes the value in memory only (a
// menu switch, a test), Save() and Write() change the file and the value.
//
// Settings kept once per host, per screen layout, per named or numbered
// entry are declared once with a "*" in the section or the key; the part
// that fills it is given at each access (ReadAt, WriteAt, RemoveAt) and
// Parts() lists the ones the file holds. Such a declaration has no loaded
// value of its own.
//
// Every change through a declaration is announced: a write or removal, and
// a load that found a value other than the one held. Owners that keep what
// a setting gave them (a font, a colour, a layout) subscribe
// (SettingSubscription) and apply the change while the program runs.
// Observers are called on the thread that made the change, after it is in
// the file.
#pragma once

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What fills the "*" of a scoped declaration's section or key.
enum class SettingScope {
    Global,    // no "*": one value for the program
    PerHost,   // a remote host's name
    PerScreen, // the screen layout's section name (size and font metrics)
    PerItem,   // an entry's number in a list
    PerName,   // a name the user gave (a stored search, a shortcut)
};

// Where a setting lives. `file` points at the variable that names the
// settings file (MainIniPath, FtpIniPath: profile.h resolves the name), read
// at every access, so a file named on the command line is honoured.
struct SettingKey {
    const std::string *file;
    const char *section;
    const char *key;
    SettingScope scope = SettingScope::Global;
};

// A section and key with the part of a scoped declaration filled in.
struct SettingPlace {
    std::string section;
    std::string key;
};

// One declared setting; the typed classes below say what it holds.
class Setting {
  public:
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;

    const SettingKey &Key() const { return key_; }
    SettingScope Scope() const { return key_.scope; }
    bool Scoped() const { return key_.scope != SettingScope::Global; }
    const std::string &File() const { return *key_.file; }
    // The section and key for `part` ("*" replaced; unscoped: as declared).
    SettingPlace Place(const std::string &part = {}) const;
    // Whether `section` and `key` (any case) are this declaration's, and
    // for a scoped one which part they name.
    bool Owns(const std::string &section, const std::string &key,
              std::string *part = nullptr) const;
    // The parts the file holds keys for (scoped declarations; for a "*" in
    // the section, the sections that hold the key), in file order.
    std::vector<std::string> Parts() const;
    // Whether the file holds the key (also with an empty value).
    bool Present(const std::string &part = {}) const;
    // Deletes the key, so reads give the default again.
    bool RemoveAt(const std::string &part) const;
    bool Remove() const { return RemoveAt({}); }
    // Deletes the whole section `part` names, with every key in it
    // (declarations with a "*" in the section only; false for others).
    bool RemoveSectionAt(const std::string &part) const;
    // The value in the file as text, as a settings editor shows it.
    std::string RawAt(const std::string &part = {}) const;
    // Reads the file into the value; true when the value changed (scoped
    // declarations hold none and report no change).
    virtual bool Load() = 0;
    // Back to the default.
    virtual void Reset() = 0;

  protected:
    explicit Setting(const SettingKey &key); // registers the declaration
    ~Setting();                              // and withdraws it
    bool WriteText(const std::string &part, const std::string &value) const;

  private:
    SettingKey key_;
};

// One change of a declared setting: which declaration, and the part of a
// scoped one.
struct SettingChange {
    const Setting *setting;
    std::string part;
    bool Is(const Setting &s) const { return setting == &s; }
};

// Calls `observer` for every change of a declared setting while it lives.
class SettingSubscription {
  public:
    SettingSubscription() = default;
    explicit SettingSubscription(std::function<void(const SettingChange &)> observer);
    SettingSubscription(SettingSubscription &&other) noexcept;
    SettingSubscription &operator=(SettingSubscription &&other) noexcept;
    ~SettingSubscription();
    void Reset();

  private:
    long id_ = 0;
};

// Tells the observers that `setting` (at `part`) changed; the writes and
// loads below do it themselves.
void AnnounceSettingChange(const Setting &setting, const std::string &part = {});

// The declaration that owns `section` and `key` of `file` (the file's name as
// the declarations name it), or null; `part` receives the scoped part.
const Setting *FindSetting(const std::string &file, const std::string &section,
                           const std::string &key, std::string *part = nullptr);

// A setting holding a value of type T: the value loaded last (or assigned),
// the declared default, and Read() for the file's value now.
template <class T> class TypedSetting : public Setting {
  public:
    // The file's value now, by the declaration's rules.
    T ReadAt(const std::string &part) const { return ReadWith(part, Default()); }
    T Read() const { return ReadAt({}); }
    // The same with a default given here, for a default that follows
    // another setting or the caller's situation.
    virtual T ReadWith(const std::string &part, const T &def) const = 0;
    // Writes `v` to the file and, unscoped, takes the value as the file now
    // gives it; false when the file could not be written.
    bool WriteAt(const std::string &part, const T &v) const {
        if (!WriteText(part, Text(v)))
            return false;
        if (!Scoped())
            value_ = ReadAt(part);
        AnnounceSettingChange(*this, part);
        return true;
    }
    bool Write(const T &v) const { return WriteAt({}, v); }
    bool Save() const { return Write(value_); }
    bool Load() override {
        if (Scoped())
            return false;
        T v = Read();
        if (v == value_)
            return false;
        value_ = std::move(v);
        return true;
    }
    void Reset() override { value_ = Default(); }
    virtual T Default() const { return def_; }
    // `v` as the file holds it.
    virtual std::string Text(const T &v) const = 0;

    const T &Value() const { return value_; }
    operator const T &() const { return value_; }
    TypedSetting &operator=(T v) {
        value_ = std::move(v);
        return *this;
    }

  protected:
    TypedSetting(const SettingKey &key, T def) : Setting(key), def_(def), value_(std::move(def)) {}
    T def_;
    mutable T value_; // a write through the declaration is the value too
};

enum class SwitchRule {
    NonZero,    // on for every value but 0
    ExactlyOne, // on only for 1
};

class SwitchSetting final : public TypedSetting<bool> {
  public:
    SwitchSetting(const SettingKey &key, bool def, SwitchRule rule = SwitchRule::NonZero);
    using TypedSetting::operator=;
    // The default when the key is missing or holds no number.
    bool ReadWith(const std::string &part, const bool &def) const override;
    // "1" or "0".
    std::string Text(const bool &on) const override { return on ? "1" : "0"; }
    SwitchRule Rule() const { return rule_; }

  private:
    SwitchRule rule_;
};

enum class OutOfRange {
    Clamp,   // the nearer bound
    Default, // the declared default
};

class IntSetting final : public TypedSetting<int> {
  public:
    IntSetting(const SettingKey &key, int def, int lo = INT_MIN, int hi = INT_MAX,
               OutOfRange rule = OutOfRange::Default);
    using TypedSetting::operator=;
    int ReadWith(const std::string &part, const int &def) const override;
    std::string Text(const int &v) const override { return std::to_string(v); }
    int Lowest() const { return lo_; }
    int Highest() const { return hi_; }
    OutOfRange Rule() const { return rule_; }

  private:
    int lo_, hi_;
    OutOfRange rule_;
};

enum class TextCase {
    AsWritten,
    Upper, // ASCII letters upper-cased
};

class TextSetting final : public TypedSetting<std::string> {
  public:
    TextSetting(const SettingKey &key, std::string def, size_t maxLength = std::string::npos,
                TextCase textCase = TextCase::AsWritten);
    // A default that depends on the run (the environment, the default root):
    // taken at each read, load and reset, never during static
    // initialisation, so the value is empty until the first load or reset.
    TextSetting(const SettingKey &key, std::string (*def)(), size_t maxLength = std::string::npos,
                TextCase textCase = TextCase::AsWritten);
    using TypedSetting::operator=;
    std::string ReadWith(const std::string &part, const std::string &def) const override;
    std::string Text(const std::string &v) const override { return v; }
    std::string Default() const override;
    size_t MaxLength() const { return maxLength_; }
    TextCase Case() const { return case_; }

  private:
    std::string Form(std::string v) const;

    std::string (*defFn_)() = nullptr;
    size_t maxLength_;
    TextCase case_;
};

class LetterSetting final : public TypedSetting<char> {
  public:
    // `allowed` holds the accepted letters in upper case; `def` is one of them.
    LetterSetting(const SettingKey &key, char def, const char *allowed);
    using TypedSetting::operator=;
    // The file's letter, or the value held when the file has none allowed.
    char ReadWith(const std::string &part, const char &def) const override;
    std::string Text(const char &c) const override { return std::string(1, c); }
    const char *Allowed() const { return allowed_; }

  private:
    const char *allowed_;
};

// One change of a declared setting written by WriteSettings: the text the
// file is to hold at `part`, or the key removed, or the whole section that
// holds it removed with every key in it.
struct SettingEdit {
    const Setting *setting;
    std::string part;
    std::string text;
    bool remove = false;
    bool wholeSection = false;
};
// Writes several settings at once, each file in one replacing write: the
// files are checked before anything is written, and when a file still
// fails, the files already written get their keys back, so either every
// edit is in the files or none is. The written settings are loaded and
// announced. False with the failed file's name in `failedFile`.
bool WriteSettings(const std::vector<SettingEdit> &edits, std::string *failedFile = nullptr);

// Every declaration alive, in the order they registered (within a source
// file, the order of declaration).
const std::vector<Setting *> &DeclaredSettings();
// Reads every declared setting from its file and announces the ones whose
// value changed.
void LoadSettings();
// Every declared setting back to its default (tests start from there).
void ResetSettings();

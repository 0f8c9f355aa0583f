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
// menu switch, a test), Save() and Write() change the file.
#pragma once

#include <climits>
#include <string>
#include <utility>
#include <vector>

// Where a setting lives. `file` points at the variable that names the
// settings file (MainIniPath, FtpIniPath: profile.h resolves the name), read
// at every access, so a file named on the command line is honoured.
struct SettingKey {
    const std::string *file;
    const char *section;
    const char *key;
};

// One declared setting; the typed classes below say what it holds.
class Setting {
  public:
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;

    const SettingKey &Key() const { return key_; }
    // Reads the file into the value.
    virtual void Load() = 0;
    // Back to the default.
    virtual void Reset() = 0;

  protected:
    explicit Setting(const SettingKey &key); // registers the declaration
    ~Setting();                              // and withdraws it
    const std::string &File() const { return *key_.file; }
    bool WriteText(const std::string &value) const;

  private:
    SettingKey key_;
};

// A setting holding a value of type T: the value loaded last (or assigned),
// the declared default, and Read() for the file's value now.
template <class T> class TypedSetting : public Setting {
  public:
    // The file's value now, by the declaration's rules.
    virtual T Read() const = 0;
    // Writes `v` to the file; false when the file could not be written.
    virtual bool Write(const T &v) const = 0;
    bool Save() const { return Write(value_); }
    void Load() override { value_ = Read(); }
    void Reset() override { value_ = Default(); }
    virtual T Default() const { return def_; }

    const T &Value() const { return value_; }
    operator const T &() const { return value_; }
    TypedSetting &operator=(T v) {
        value_ = std::move(v);
        return *this;
    }

  protected:
    TypedSetting(const SettingKey &key, T def) : Setting(key), def_(def), value_(std::move(def)) {}
    T def_;
    T value_;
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
    bool Read() const override;
    // "1" or "0".
    bool Write(const bool &on) const override { return WriteText(on ? "1" : "0"); }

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
    int Read() const override;
    bool Write(const int &v) const override { return WriteText(std::to_string(v)); }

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
    std::string Read() const override;
    bool Write(const std::string &v) const override { return WriteText(v); }
    std::string Default() const override;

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
    char Read() const override;
    bool Write(const char &c) const override { return WriteText(std::string(1, c)); }

  private:
    const char *allowed_;
};

// Every declaration alive, in the order they registered (within a source
// file, the order of declaration).
const std::vector<Setting *> &DeclaredSettings();
// Reads every declared setting from its file.
void LoadSettings();
// Every declared setting back to its default (tests start from there).
void ResetSettings();

// Declared settings (see settings.h): the registry of declarations and the
// reading rules of each kind.
#include "platform/core/settings.h"

#include "platform/core/ascii.h"
#include "platform/core/profile.h"

#include <algorithm>
#include <string_view>

namespace {

// Never destroyed: declarations at namespace scope withdraw themselves while
// the program ends, in whatever order their files were initialised.
std::vector<Setting *> &Registry() {
    static auto *list = new std::vector<Setting *>;
    return *list;
}

} // namespace

Setting::Setting(const SettingKey &key) : key_(key) {
    Registry().push_back(this);
}

Setting::~Setting() {
    std::vector<Setting *> &list = Registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool Setting::WriteText(const std::string &value) const {
    return WritePrivateProfileString(key_.section, key_.key, value.c_str(), File());
}

SwitchSetting::SwitchSetting(const SettingKey &key, bool def, SwitchRule rule)
    : TypedSetting(key, def), rule_(rule) {}

bool SwitchSetting::Read() const {
    const int v = GetPrivateProfileInt(Key().section, Key().key, def_ ? 1 : 0, File());
    return rule_ == SwitchRule::ExactlyOne ? v == 1 : v != 0;
}

IntSetting::IntSetting(const SettingKey &key, int def, int lo, int hi, OutOfRange rule)
    : TypedSetting(key, def), lo_(lo), hi_(hi), rule_(rule) {}

int IntSetting::Read() const {
    const int v = GetPrivateProfileInt(Key().section, Key().key, def_, File());
    if (v >= lo_ && v <= hi_)
        return v;
    if (rule_ == OutOfRange::Default)
        return def_;
    return v < lo_ ? lo_ : hi_;
}

TextSetting::TextSetting(const SettingKey &key, std::string def, size_t maxLength,
                         TextCase textCase)
    : TypedSetting(key, std::move(def)), maxLength_(maxLength), case_(textCase) {
    def_ = value_ = Form(def_);
}

TextSetting::TextSetting(const SettingKey &key, std::string (*def)(), size_t maxLength,
                         TextCase textCase)
    : TypedSetting(key, {}), defFn_(def), maxLength_(maxLength), case_(textCase) {}

std::string TextSetting::Default() const {
    return Form(defFn_ ? defFn_() : def_);
}

std::string TextSetting::Read() const {
    return Form(GetPrivateProfileString(Key().section, Key().key, Default(), File()));
}

std::string TextSetting::Form(std::string v) const {
    if (v.size() > maxLength_)
        v.resize(maxLength_);
    if (case_ == TextCase::Upper)
        for (char &c : v)
            c = UpperAsciiChar(c);
    return v;
}

LetterSetting::LetterSetting(const SettingKey &key, char def, const char *allowed)
    : TypedSetting(key, def), allowed_(allowed) {}

char LetterSetting::Read() const {
    const std::string v =
        GetPrivateProfileString(Key().section, Key().key, std::string(1, def_), File());
    if (v.empty())
        return value_;
    const char c = UpperAsciiChar(v[0]);
    return c != '\0' && std::string_view(allowed_).find(c) != std::string_view::npos ? c : value_;
}

const std::vector<Setting *> &DeclaredSettings() {
    return Registry();
}

void LoadSettings() {
    for (Setting *s : Registry())
        s->Load();
}

void ResetSettings() {
    for (Setting *s : Registry())
        s->Reset();
}

// Declared settings (see settings.h): the registry of declarations and the
// reading rules of each kind.
#include "platform/core/settings.h"

#include "platform/core/ascii.h"
#include "platform/core/profile.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

// Never destroyed: declarations at namespace scope withdraw themselves while
// the program ends, in whatever order their files were initialised.
std::vector<Setting *> &Registry() {
    static auto *list = new std::vector<Setting *>;
    return *list;
}

using Observer = std::function<void(const SettingChange &)>;

// Subscriptions by number. Numbers start at 1, because 0 in a SettingSubscription means "none".
// The functions are shared so that an announcement's copy of the list keeps them alive while a
// subscription is being removed.
struct Observers {
    std::mutex lock;
    long lastId = 0;
    std::vector<std::pair<long, std::shared_ptr<Observer>>> list;
};

// Never destroyed, like the registry: a subscription that ends while the program ends still needs
// the lock and the list.
Observers &TheObservers() {
    static auto *o = new Observers;
    return *o;
}

// Splits a declared section or key at its "*".
bool Split(const char *pattern, std::string_view &head, std::string_view &tail) {
    const std::string_view p(pattern);
    // Only the first "*" divides the pattern; a later one would stay in the tail as an ordinary
    // character.
    const size_t star = p.find('*');
    if (star == std::string_view::npos)
        return false;
    // Both views point into `pattern`, which must outlive them.
    head = p.substr(0, star);
    tail = p.substr(star + 1);
    return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i]))
            return false;
    return true;
}

// Whether `text` matches `pattern` (any case); `part` receives what the "*"
// stands for.
bool Match(const char *pattern, SettingScope scope, const std::string &text, std::string *part) {
    std::string_view head, tail;
    // Without a "*" the whole text is compared and `part` is left as it was; Owns relies on that
    // to tell which of its two patterns had the star.
    if (!Split(pattern, head, tail))
        return EqualNoCase(pattern, text);
    // The length test comes first: it keeps the subtraction below from wrapping and stops head and
    // tail from sharing characters. "ab*ba" would otherwise accept "aba", which begins with "ab"
    // and ends with "ba".
    if (text.size() < head.size() + tail.size() ||
        !EqualNoCase(std::string_view(text).substr(0, head.size()), head) ||
        !EqualNoCase(std::string_view(text).substr(text.size() - tail.size()), tail))
        return false;
    // What lies between head and tail: for "ColorFilter*" and "ColorFilter12" that is 13 - 11 - 0
    // = 2 characters, "12".
    std::string p = text.substr(head.size(), text.size() - head.size() - tail.size());
    // An entry's number holds digits only: "ColorFilter*" does not own
    // "ColorFilter1Color".
    if (scope == SettingScope::PerItem &&
        !std::all_of(p.begin(), p.end(), [](char c) { return IsAsciiDigit(c); }))
        return false;
    // A screen layout's name begins with its width ("1024x768 (8x16)"): a
    // section "*" owns no other section's keys.
    if (scope == SettingScope::PerScreen && (p.empty() || !IsAsciiDigit(p[0])))
        return false;
    if (part)
        *part = std::move(p);
    return true;
}

// The reverse of Match: "ColorFilter*" with "3" gives "ColorFilter3". A pattern without a "*"
// comes back unchanged and the part is ignored.
std::string Fill(const char *pattern, const std::string &part) {
    std::string_view head, tail;
    if (!Split(pattern, head, tail))
        return pattern;
    return std::string(head) + part + std::string(tail);
}

} // namespace

// The registry keeps this object's address, so a setting must stay where it was built until its
// destructor takes the address out again.
Setting::Setting(const SettingKey &key) : key_(key) {
    Registry().push_back(this);
}

Setting::~Setting() {
    std::vector<Setting *> &list = Registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The part is offered to both patterns, and the one without a "*" ignores it.
SettingPlace Setting::Place(const std::string &part) const {
    return {Fill(key_.section, part), Fill(key_.key, part)};
}

bool Setting::Owns(const std::string &section, const std::string &key, std::string *part) const {
    std::string a, b;
    if (!Match(key_.section, key_.scope, section, &a) || !Match(key_.key, key_.scope, key, &b))
        return false;
    // A starred section fills `a`; otherwise the star, if there is one, was in the key and filled
    // `b`. The caller's `part` is written only when section and key both match.
    if (part)
        *part = !a.empty() ? a : b;
    return true;
}

// Finds the parts in use by reading the file. With a starred section it walks the sections and
// keeps those that hold the key; with a starred key it walks the keys of the one fixed section.
std::vector<std::string> Setting::Parts() const {
    std::vector<std::string> parts;
    std::string part;
    if (std::string_view(key_.section).find('*') != std::string_view::npos) {
        for (const std::string &section : GetPrivateProfileSections(File())) {
            std::string value;
            if (Match(key_.section, key_.scope, section, &part) &&
                GetPrivateProfileValue(section, key_.key, File(), value))
                parts.push_back(part);
        }
        return parts;
    }
    // An unscoped setting gives an empty list, not a list with one empty part.
    if (!Scoped())
        return parts;
    for (const std::string &key : GetPrivateProfileKeys(key_.section, File()))
        if (Match(key_.key, key_.scope, key, &part))
            parts.push_back(part);
    return parts;
}

bool Setting::Present(const std::string &part) const {
    const SettingPlace at = Place(part);
    std::string value;
    return GetPrivateProfileValue(at.section, at.key, File(), value);
}

// Skips the rules of ReadWith, so a number out of range or a text too long comes back as it is in
// the file.
std::string Setting::RawAt(const std::string &part) const {
    const SettingPlace at = Place(part);
    return GetPrivateProfileString(at.section, at.key, "", File());
}

bool Setting::RemoveAt(const std::string &part) const {
    const SettingPlace at = Place(part);
    if (!WritePrivateProfileString(at.section.c_str(), at.key.c_str(), nullptr, File()))
        return false;
    // Loaded before the announcement, so that observers reading the setting see the value after
    // the removal. A failed write does neither.
    const_cast<Setting *>(this)->Load(); // the loaded value follows
    AnnounceSettingChange(*this, part);
    return true;
}

bool Setting::RemoveSectionAt(const std::string &part) const {
    // A section with a fixed name may hold other settings' keys, so only a starred section with
    // its part given can be removed whole.
    if (std::string_view(key_.section).find('*') == std::string_view::npos || part.empty())
        return false;
    const SettingPlace at = Place(part);
    if (!WritePrivateProfileString(at.section.c_str(), nullptr, nullptr, File()))
        return false;
    AnnounceSettingChange(*this, part);
    return true;
}

// Only writes: reloading and announcing are left to the caller.
bool Setting::WriteText(const std::string &part, const std::string &value) const {
    const SettingPlace at = Place(part);
    return WritePrivateProfileString(at.section.c_str(), at.key.c_str(), value.c_str(), File());
}

SettingSubscription::SettingSubscription(std::function<void(const SettingChange &)> observer) {
    Observers &o = TheObservers();
    std::lock_guard<std::mutex> hold(o.lock);
    id_ = ++o.lastId;
    o.list.emplace_back(id_, std::make_shared<Observer>(std::move(observer)));
}

// The source is left with 0, so just one of the two objects will remove the observer.
SettingSubscription::SettingSubscription(SettingSubscription &&other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

SettingSubscription &SettingSubscription::operator=(SettingSubscription &&other) noexcept {
    // Without this test a self-assignment would end the subscription: Reset would set the number
    // to 0 and the exchange would then read that 0.
    if (this != &other) {
        Reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

SettingSubscription::~SettingSubscription() {
    Reset();
}

void SettingSubscription::Reset() {
    // Covers a moved-from object and a second Reset.
    if (id_ == 0)
        return;
    Observers &o = TheObservers();
    std::lock_guard<std::mutex> hold(o.lock);
    auto &list = o.list;
    list.erase(
        std::remove_if(list.begin(), list.end(), [this](const auto &e) { return e.first == id_; }),
        list.end());
    id_ = 0;
}

// Works on a copy of the list and calls the observers with the lock free, so an observer may
// itself subscribe, unsubscribe or announce without a deadlock. One added during the round is
// first called at the next announcement.
void AnnounceSettingChange(const Setting &setting, const std::string &part) {
    Observers &o = TheObservers();
    std::vector<std::pair<long, std::shared_ptr<Observer>>> now;
    {
        std::lock_guard<std::mutex> hold(o.lock);
        now = o.list;
    }
    const SettingChange change{&setting, part};
    for (const auto &[id, observer] : now) {
        {
            // One that ended its subscription meanwhile is not called.
            std::lock_guard<std::mutex> hold(o.lock);
            if (std::none_of(o.list.begin(), o.list.end(),
                             [id = id](const auto &e) { return e.first == id; }))
                continue;
        }
        (*observer)(change);
    }
}

// The earliest declared setting wins when several own the same key. When none does, `part` is left
// unchanged.
const Setting *FindSetting(const std::string &file, const std::string &section,
                           const std::string &key, std::string *part) {
    for (const Setting *s : Registry())
        if (EqualNoCase(s->File(), file) && s->Owns(section, key, part))
            return s;
    return nullptr;
}

SwitchSetting::SwitchSetting(const SettingKey &key, bool def, SwitchRule rule)
    : TypedSetting(key, def), rule_(rule) {}

bool SwitchSetting::ReadWith(const std::string &part, const bool &def) const {
    const SettingPlace at = Place(part);
    // The default travels as 1 or 0, so a missing key gives `def` under both rules. A stored 2 is
    // off under ExactlyOne and on otherwise.
    const int v = GetPrivateProfileInt(at.section, at.key, def ? 1 : 0, File());
    return rule_ == SwitchRule::ExactlyOne ? v == 1 : v != 0;
}

IntSetting::IntSetting(const SettingKey &key, int def, int lo, int hi, OutOfRange rule)
    : TypedSetting(key, def), lo_(lo), hi_(hi), rule_(rule) {}

int IntSetting::ReadWith(const std::string &part, const int &def) const {
    const SettingPlace at = Place(part);
    const int v = GetPrivateProfileInt(at.section, at.key, def, File());
    // Both bounds are allowed values. With 1 to 10, a stored 50 gives `def` under
    // OutOfRange::Default and 10 otherwise; a stored 0 gives `def` or 1. A default used for a
    // missing key passes through the same test.
    if (v >= lo_ && v <= hi_)
        return v;
    if (rule_ == OutOfRange::Default)
        return def;
    return v < lo_ ? lo_ : hi_;
}

TextSetting::TextSetting(const SettingKey &key, std::string def, size_t maxLength,
                         TextCase textCase)
    : TypedSetting(key, std::move(def)), maxLength_(maxLength), case_(textCase) {
    // Done in the body because Form needs maxLength_ and case_, which are set only after the base
    // class has taken the raw default.
    def_ = value_ = Form(def_);
}

// The function is not called here, so it may depend on things not ready when the setting is
// declared; Default calls it anew each time.
TextSetting::TextSetting(const SettingKey &key, std::string (*def)(), size_t maxLength,
                         TextCase textCase)
    : TypedSetting(key, {}), defFn_(def), maxLength_(maxLength), case_(textCase) {}

std::string TextSetting::Default() const {
    return Form(defFn_ ? defFn_() : def_);
}

std::string TextSetting::ReadWith(const std::string &part, const std::string &def) const {
    const SettingPlace at = Place(part);
    // Form is applied to whatever the lookup returns, so a default used for a missing key is cut
    // and upper-cased too.
    return Form(GetPrivateProfileString(at.section, at.key, def, File()));
}

// With a limit of 3 and TextCase::Upper, "abcd" becomes "ABC". The limit counts bytes.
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

char LetterSetting::ReadWith(const std::string &part, const char &def) const {
    const SettingPlace at = Place(part);
    const std::string v = GetPrivateProfileString(at.section, at.key, std::string(1, def), File());
    // `def` serves a missing key; an empty or disallowed entry keeps the value already loaded.
    if (v.empty())
        return value_;
    const char c = UpperAsciiChar(v[0]);
    // The letter is upper-cased before the search, so `allowed` must list capitals. With "ABC",
    // the entry "bravo" gives 'B'.
    return c != '\0' && std::string_view(allowed_).find(c) != std::string_view::npos ? c : value_;
}

const std::vector<Setting *> &DeclaredSettings() {
    return Registry();
}

// Loads everything before announcing anything, so an observer that reads other settings too finds
// them all up to date.
void LoadSettings() {
    std::vector<Setting *> changed;
    for (Setting *s : Registry())
        if (s->Load())
            changed.push_back(s);
    for (Setting *s : changed)
        AnnounceSettingChange(*s);
}

void ResetSettings() {
    for (Setting *s : Registry())
        s->Reset();
}

// Groups the edits by file, checks the files, writes them, and only then reloads and announces. A
// false return comes before any reload or announcement.
bool WriteSettings(const std::vector<SettingEdit> &edits, std::string *failedFile) {
    // The files in the order the edits first name them, with their edits.
    std::vector<ProfileFileEdits> files;
    for (const SettingEdit &e : edits) {
        const std::string &file = e.setting->File();
        auto at = std::find_if(files.begin(), files.end(),
                               [&](const ProfileFileEdits &f) { return f.file == file; });
        if (at == files.end()) {
            files.push_back({file, {}});
            // push_back may have moved the elements, so the old iterator cannot be used.
            at = files.end() - 1;
        }
        const SettingPlace place = e.setting->Place(e.part);
        // Removing a whole section also sets the plain remove flag.
        at->edits.push_back(
            {place.section, place.key, e.text, e.remove || e.wholeSection, e.wholeSection});
    }
    for (const ProfileFileEdits &f : files) {
        int sysErr = 0;
        // All files are checked before the first is written, so one found unusable here leaves the
        // others untouched.
        if (CheckProfileFile(f.file, sysErr) != ProfileFileUse::Usable) {
            if (failedFile)
                *failedFile = f.file;
            return false;
        }
    }
    if (!WritePrivateProfileFiles(files, failedFile))
        return false;
    // Goes by edit, not by setting: a setting edited for two parts is announced twice, once with
    // each part.
    for (const SettingEdit &e : edits) {
        if (!e.setting->Scoped())
            const_cast<Setting *>(e.setting)->Load();
        AnnounceSettingChange(*e.setting, e.part);
    }
    return true;
}

// Stored sessions, passwords and server types (see ftpsessions.h).
#include "remote/ftpsessions.h"

#include "platform/core/ascii.h"
#include "platform/core/secretstore.h"
#include "platform/core/settings.h"
#include "remote/ftpsettings.h"
#include "shared/historylist.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"

#include <algorithm>

namespace {

constexpr size_t kMaxPassword = 121;

SettingKey SessionKey(const char *key) {
    return {&FtpIniPath, "*", key, SettingScope::PerName};
}

// One section per session, named by the session.
TextSetting SessionHost{SessionKey("host"), ""};
TextSetting SessionUser{SessionKey("username"), ""};
SwitchSetting SessionAnonymous{SessionKey("anonymous"), false};
TextSetting SessionPasswordRef{SessionKey("PasswordRef"), ""};
TextSetting SessionScrambled{SessionKey("password"), ""};
TextSetting SessionDirectory{SessionKey("directory"), ""};
TextSetting SessionLocalDir{SessionKey("localdir"), ""};
TextSetting SessionInitCommands{SessionKey("InitCommands"), ""};
TextSetting SessionHostType{SessionKey("hosttype"), ""};
IntSetting SessionFirewall{SessionKey("firewall"), 0, 0, 999};
SwitchSetting SessionPassive{SessionKey("pasvmode"), false};

// [connections]: the list and the last choice.
TextSetting SessionListEntry{{&FtpIniPath, "connections", "*", SettingScope::PerItem}, ""};
TextSetting SessionListDefault{FtpKey("connections", "default"), ""};

// [firewall]: the choice made last and the references to the passwords.
IntSetting FirewallDefault{FtpKey("firewall", "default"), 0, 0, 999};
TextSetting FirewallScrambled{{&FtpIniPath, "firewall", "password*", SettingScope::PerItem}, ""};
TextSetting FirewallPasswordRef{{&FtpIniPath, "firewall", "PasswordRef*", SettingScope::PerItem},
                                ""};
TextSetting HttpProxyScrambled{{&FtpIniPath, "firewall", "httppass*", SettingScope::PerItem}, ""};
TextSetting HttpProxyPasswordRef{{&FtpIniPath, "firewall", "HttpPassRef*", SettingScope::PerItem},
                                 ""};

// One section per server type.
TextSetting ServerTemplate1{SessionKey("Template1"), ""};
TextSetting ServerTemplate2{SessionKey("Template2"), ""};

const char *const kReserved[] = {"General",  "default",  "connections",  "OldConnections",
                                 "firewall", "TimeZone", "Configuration"};

bool Same(const std::string &a, const std::string &b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Writes a text key, or deletes it when the text is empty.
bool WriteOrRemove(const TextSetting &s, const std::string &part, const std::string &value) {
    return value.empty() ? s.RemoveAt(part) : s.WriteAt(part, value);
}

// A password put into the Secret Service under the reference the file
// holds (a new one when it holds none); the older scrambled key goes.
PasswordKept KeepPassword(const TextSetting &ref, const TextSetting &scrambled,
                          const std::string &part, const std::string &label,
                          const std::string &password) {
    std::string id = ref.ReadAt(part);
    scrambled.RemoveAt(part);
    if (password.empty()) {
        if (IsSecretRef(id))
            ClearSecret(id);
        ref.RemoveAt(part);
        return PasswordKept::None;
    }
    if (!IsSecretRef(id))
        id = NewSecretRef();
    if (StoreSecret(id, label, password.substr(0, kMaxPassword)) == SecretStatus::Done) {
        ref.WriteAt(part, id);
        return PasswordKept::SecretService;
    }
    ref.RemoveAt(part);
    return PasswordKept::NotStored;
}

std::string FetchPassword(const TextSetting &ref, const TextSetting &scrambled,
                          const std::string &part) {
    const std::string id = ref.ReadAt(part);
    std::string password;
    if (IsSecretRef(id) && LookupSecret(id, password) == SecretStatus::Done)
        return password;
    return UnscramblePassword(scrambled.ReadAt(part));
}

void ForgetPassword(const TextSetting &ref, const std::string &part) {
    const std::string id = ref.ReadAt(part);
    if (IsSecretRef(id))
        ClearSecret(id);
}

} // namespace

std::string SessionSectionName(const std::string &name) {
    std::string out = name;
    for (char &c : out) {
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
        else if (c == '=')
            c = '-';
    }
    return out;
}

bool IsReservedSection(const std::string &name) {
    return std::any_of(std::begin(kReserved), std::end(kReserved),
                       [&](const char *r) { return Same(name, r); });
}

std::vector<std::string> SessionNames() {
    std::vector<std::string> names;
    for (int i = 1;; ++i) {
        std::string name = SessionListEntry.ReadAt(std::to_string(i));
        if (name.empty())
            break;
        names.push_back(std::move(name));
    }
    return names;
}

int SessionKeyOf(const std::string &name) {
    const std::vector<std::string> names = SessionNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (Same(names[i], name))
            return int(i + 1);
    return 0;
}

std::string DefaultSessionName() {
    return SessionListDefault.Read();
}

bool SetDefaultSessionName(const std::string &name) {
    return WriteOrRemove(SessionListDefault, {}, name);
}

bool SessionExists(const std::string &name) {
    const std::string section = SessionSectionName(name);
    return !section.empty() && !IsReservedSection(section) && !SessionHost.ReadAt(section).empty();
}

bool ReadSession(const std::string &name, StoredSession &s) {
    const std::string section = SessionSectionName(name);
    s = StoredSession{};
    s.name = name;
    if (section.empty() || IsReservedSection(section))
        return false;
    s.host = SessionHost.ReadAt(section);
    if (s.host.empty())
        return false;
    s.user = SessionUser.ReadAt(section);
    s.anonymous = SessionAnonymous.ReadWith(section, Same(s.user, "anonymous"));
    s.directory = SessionDirectory.ReadAt(section);
    s.localDir = SessionLocalDir.ReadAt(section);
    s.initCommands = SessionInitCommands.ReadAt(section);
    s.hostType = SessionHostType.ReadAt(section);
    s.firewall = SessionFirewall.ReadAt(section);
    s.passive = SessionPassive.ReadAt(section);
    s.password = FetchPassword(SessionPasswordRef, SessionScrambled, section);
    if (s.password.empty() && s.anonymous)
        s.password = EmailAddress.Read();
    return true;
}

bool WriteSession(const StoredSession &s, PasswordKept *kept) {
    const std::string section = SessionSectionName(s.name);
    if (section.empty() || IsReservedSection(section) || s.host.empty())
        return false;
    bool ok = SessionHost.WriteAt(section, s.host);
    ok = WriteOrRemove(SessionUser, section, s.user) && ok;
    ok = (s.anonymous ? SessionAnonymous.WriteAt(section, true)
                      : SessionAnonymous.RemoveAt(section)) &&
         ok;
    ok = WriteOrRemove(SessionDirectory, section, s.directory) && ok;
    ok = WriteOrRemove(SessionLocalDir, section, s.localDir) && ok;
    ok = WriteOrRemove(SessionInitCommands, section, s.initCommands) && ok;
    ok = WriteOrRemove(SessionHostType, section, s.hostType) && ok;
    ok = (s.firewall > 0 ? SessionFirewall.WriteAt(section, s.firewall)
                         : SessionFirewall.RemoveAt(section)) &&
         ok;
    ok = SessionPassive.WriteAt(section, s.passive) && ok;
    const PasswordKept where = KeepPassword(SessionPasswordRef, SessionScrambled, section,
                                            "Quorvane FTP session " + s.name, s.password);
    if (kept != nullptr)
        *kept = where;
    return ok;
}

int AddSessionName(const std::string &name) {
    const int key = int(SessionNames().size()) + 1;
    return SessionListEntry.WriteAt(std::to_string(key), name) ? key : 0;
}

int RenameSession(const std::string &oldName, const std::string &newName) {
    const int key = SessionKeyOf(oldName);
    if (key == 0)
        return 0;
    SessionListEntry.WriteAt(std::to_string(key), newName);
    const std::string oldSection = SessionSectionName(oldName);
    if (!Same(oldSection, SessionSectionName(newName)) && !IsReservedSection(oldSection)) {
        ForgetPassword(SessionPasswordRef, oldSection);
        SessionHost.RemoveSectionAt(oldSection);
    }
    return key;
}

bool SetSessionServerType(const std::string &name, const std::string &type) {
    if (!SessionExists(name))
        return false;
    return WriteOrRemove(SessionHostType, SessionSectionName(name), type);
}

bool DeleteSession(const std::string &name) {
    const std::string section = SessionSectionName(name);
    if (!section.empty() && !IsReservedSection(section) && SessionExists(name)) {
        ForgetPassword(SessionPasswordRef, section);
        SessionHost.RemoveSectionAt(section);
    }
    const std::vector<std::string> names = SessionNames();
    const int key = SessionKeyOf(name);
    if (key == 0)
        return false;
    for (size_t i = size_t(key); i < names.size(); ++i)
        SessionListEntry.WriteAt(std::to_string(i), names[i]);
    return SessionListEntry.RemoveAt(std::to_string(names.size()));
}

// ---- Passwords ----

namespace {
// The older form: each byte mixed with a running key, as two hexadecimal
// digits.
unsigned char ScrambleKey(size_t i) {
    static const char key[] = "Quorvane";
    return static_cast<unsigned char>(key[i % 8] + 7 * i);
}
} // namespace

std::string ScramblePassword(const std::string &plain) {
    static const char digits[] = "0123456789ABCDEF";
    const std::string text = plain.substr(0, kMaxPassword);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]) ^ ScrambleKey(i);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string UnscramblePassword(const std::string &stored) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        const char u = UpperAsciiChar(c);
        return u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
    };
    if (stored.size() % 2 != 0 || stored.size() > 2 * kMaxPassword)
        return {};
    std::string out;
    for (size_t i = 0; i < stored.size(); i += 2) {
        const int hi = hex(stored[i]), lo = hex(stored[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        out += char((hi * 16 + lo) ^ ScrambleKey(i / 2));
    }
    return out;
}

std::string ReadFirewallPassword(int n) {
    return n > 0 ? FetchPassword(FirewallPasswordRef, FirewallScrambled, FirewallPart(n))
                 : std::string();
}

std::string ReadHttpProxyPassword(int n) {
    return n > 0 ? FetchPassword(HttpProxyPasswordRef, HttpProxyScrambled, FirewallPart(n))
                 : std::string();
}

PasswordKept WriteFirewallPassword(int n, const std::string &password) {
    if (n <= 0)
        return PasswordKept::None;
    return KeepPassword(FirewallPasswordRef, FirewallScrambled, FirewallPart(n),
                        "Quorvane FTP firewall " + std::to_string(n), password);
}

PasswordKept WriteHttpProxyPassword(int n, const std::string &password) {
    if (n <= 0)
        return PasswordKept::None;
    return KeepPassword(HttpProxyPasswordRef, HttpProxyScrambled, FirewallPart(n),
                        "Quorvane HTTP proxy " + std::to_string(n), password);
}

// ---- Server types ----

std::vector<std::string> ServerTypeNames() {
    std::vector<std::string> names;
    for (std::string &name : ServerTemplate1.Parts())
        if (!IsReservedSection(name) && !ServerTemplate1.ReadAt(name).empty())
            names.push_back(std::move(name));
    return names;
}

bool ReadServerType(const std::string &name, ServerTypeDef &def) {
    def = ServerTypeDef{name, {}, {}};
    if (name.empty() || IsReservedSection(name))
        return false;
    def.template1 = ServerTemplate1.ReadAt(name);
    def.template2 = ServerTemplate2.ReadAt(name);
    return !def.template1.empty();
}

namespace {
std::string StoredTemplate(std::string t) {
    if (!t.empty() && t[0] == ' ')
        t[0] = '-';
    return t;
}
} // namespace

bool WriteServerType(const ServerTypeDef &def) {
    const std::string section = SessionSectionName(def.name);
    if (section.empty() || IsReservedSection(section) || def.template1.empty() ||
        SessionExists(section))
        return false;
    bool ok = ServerTemplate1.WriteAt(section, StoredTemplate(def.template1));
    ok = WriteOrRemove(ServerTemplate2, section, StoredTemplate(def.template2)) && ok;
    return ok;
}

bool DeleteServerType(const std::string &name) {
    if (name.empty() || IsReservedSection(name) || SessionExists(name) ||
        ServerTemplate1.ReadAt(name).empty())
        return false;
    return ServerTemplate1.RemoveSectionAt(name);
}

std::vector<ServerTypeDef> ServerTypesOfFile(const std::string &file) {
    // The other file read through the same declarations: the variable
    // naming the FTP settings file names the other one meanwhile.
    struct Swap {
        std::string saved;
        explicit Swap(const std::string &other) : saved(FtpIniPath) { FtpIniPath = other; }
        ~Swap() { FtpIniPath = saved; }
    } swap(file);
    std::vector<ServerTypeDef> defs;
    for (const std::string &name : ServerTemplate1.Parts()) {
        if (IsReservedSection(name))
            continue;
        ServerTypeDef def{name, ServerTemplate1.ReadAt(name), ServerTemplate2.ReadAt(name)};
        if (!def.template1.empty())
            defs.push_back(std::move(def));
    }
    return defs;
}

int ImportServerTypes(const std::string &file,
                      const std::function<bool(const std::string &name)> &overwrite) {
    const std::vector<ServerTypeDef> defs = ServerTypesOfFile(file);
    for (const ServerTypeDef &def : defs) {
        if (def.template1 == "-") {
            DeleteServerType(def.name);
            continue;
        }
        if (SessionExists(def.name))
            continue;
        ServerTypeDef existing;
        if (ReadServerType(def.name, existing) && !overwrite(def.name))
            continue;
        WriteServerType(def);
    }
    return int(defs.size());
}

// ---- The quick-connect history and defaults ----

std::vector<std::string> QuickConnectHistory() {
    return ReadHistoryList("OldConnections", FtpIniPath);
}

bool AddQuickConnectHistory(const std::string &urlWithoutPassword) {
    std::vector<std::string> list = QuickConnectHistory();
    AddToHistory(list, urlWithoutPassword);
    return WriteHistoryList("OldConnections", FtpIniPath, list);
}

int DefaultFirewallNr() {
    return FirewallDefault.Read();
}

bool SetDefaultFirewallNr(int n) {
    return n > 0 ? FirewallDefault.Write(n) : FirewallDefault.Remove();
}

bool DefaultPassiveMode() {
    return PassiveModeDefault.Read();
}

bool SetDefaultPassiveMode(bool on) {
    return PassiveModeDefault.Write(on);
}

std::string StoredEmailAddress() {
    return EmailAddress.Read();
}

bool SetStoredEmailAddress(const std::string &address) {
    return WriteOrRemove(EmailAddress, {}, address);
}

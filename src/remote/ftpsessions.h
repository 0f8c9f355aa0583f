// Stored FTP sessions, firewall passwords and server types in the FTP
// settings file.
//
// [connections] lists the sessions by number ("1", "2", ... up to the first
// empty one) and names the one selected last ("default"); each session has
// a section of its name, which is a session when its "host" is not empty.
// A section with a "Template1" is a server type. The program's own sections
// ([General], [default], [connections], [OldConnections], [firewall],
// [TimeZone]) are never taken as a session or server type, never written
// as one and never deleted as one.
//
// Passwords never stand in the file: they go to the desktop's Secret
// Service, and the section keeps only a reference to them ("PasswordRef").
// With no service answering, a password is not stored at all (the log-on
// asks for it). A password in the older scrambled form ("password") is
// still read, and leaves the file on the next save.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The texts a session holds; `password` only in memory.
struct StoredSession {
    std::string name;
    std::string host; // name, optionally ":" and a port
    std::string user;
    std::string password;
    std::string directory;    // remote start directory
    std::string localDir;     // local folder the other panel shows
    std::string initCommands; // sent after the log-on
    std::string hostType;     // server type; "$$def" define it; empty automatic
    bool anonymous = false;
    int firewall = 0; // firewall definition from 1; 0 none
    bool passive = false;
};

// What became of a password that was to be stored.
enum class PasswordKept {
    None,          // there was no password
    SecretService, // in the Secret Service; the file holds the reference
    NotStored,     // no Secret Service answered: asked for when connecting
};

// The name as a section name: "[" becomes "(", "]" ")" and "=" "-".
std::string SessionSectionName(const std::string &name);
// Whether `name` names one of the program's own sections (any case).
bool IsReservedSection(const std::string &name);

// [connections] 1, 2, ... up to the first empty entry.
std::vector<std::string> SessionNames();
// The key number of the session (compared ignoring case); 0 when none.
int SessionKeyOf(const std::string &name);
// [connections] default: the session selected last.
std::string DefaultSessionName();
bool SetDefaultSessionName(const std::string &name);

// Whether `name` is a stored session: its section has a host.
bool SessionExists(const std::string &name);
// Reads the session; false when it has no host. The password comes from
// the Secret Service (or the older scrambled key); a session without one
// that logs on anonymously gets [General] e-mail.
bool ReadSession(const std::string &name, StoredSession &s);
// Writes every key of the session's section (the name cut as
// SessionSectionName does). False when the name is empty or reserved or the
// file could not be written; `kept` says where the password went.
bool WriteSession(const StoredSession &s, PasswordKept *kept = nullptr);
// Adds the name at the first empty [connections] key; its number.
int AddSessionName(const std::string &name);
// Replaces the name under its [connections] key (found ignoring case) and
// deletes the old section when the section name changed; the key number
// (0 when the old name is not listed).
int RenameSession(const std::string &oldName, const std::string &newName);
// Sets the server type ("hosttype") of a stored session; false when there
// is no such session.
bool SetSessionServerType(const std::string &name, const std::string &type);
// Deletes the session's section and its stored password, moves every later
// [connections] entry down by one key and deletes the last key.
bool DeleteSession(const std::string &name);

// ---- Passwords ----

// A password's stored form of older files: reversible, text only, for at
// most 121 characters (longer texts are cut).
std::string ScramblePassword(const std::string &plain);
std::string UnscramblePassword(const std::string &stored);

// Firewall definition n (from 1): its FTP log-on password and its HTTP
// proxy password, from the Secret Service or the older scrambled keys.
std::string ReadFirewallPassword(int n);
std::string ReadHttpProxyPassword(int n);
PasswordKept WriteFirewallPassword(int n, const std::string &password);
PasswordKept WriteHttpProxyPassword(int n, const std::string &password);

// ---- Server types ----

struct ServerTypeDef {
    std::string name;
    std::string template1, template2;
};
// The sections that hold a Template1, in file order (reserved ones left out).
std::vector<std::string> ServerTypeNames();
bool ReadServerType(const std::string &name, ServerTypeDef &def);
// Writes Template1 and Template2 (deleted when empty); a template beginning
// with a blank has "-" in its place. False for an empty or reserved name
// and for a section that is a stored session.
bool WriteServerType(const ServerTypeDef &def);
// Deletes the section when it is a server type and nothing else.
bool DeleteServerType(const std::string &name);
// The server types of another settings file: its sections with a Template1.
std::vector<ServerTypeDef> ServerTypesOfFile(const std::string &file);
// Copies the server types of `file` in: a Template1 of "-" deletes the type
// of that name; an existing type is replaced only when `overwrite` says so.
// The number of server-type sections the file held.
int ImportServerTypes(const std::string &file,
                      const std::function<bool(const std::string &name)> &overwrite);

// ---- The quick-connect history ----

// [OldConnections] 0..19, newest first.
std::vector<std::string> QuickConnectHistory();
// Adds `url` without its password at the top.
bool AddQuickConnectHistory(const std::string &urlWithoutPassword);

// [firewall] default: the definition chosen last (0 none).
int DefaultFirewallNr();
bool SetDefaultFirewallNr(int n);
// [default] pasvmode: passive mode of new sessions and URL connections.
bool DefaultPassiveMode();
bool SetDefaultPassiveMode(bool on);
// [General] e-mail.
std::string StoredEmailAddress();
bool SetStoredEmailAddress(const std::string &address);

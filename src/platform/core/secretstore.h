// Passwords kept by the desktop's Secret Service (the freedesktop secrets
// interface that gnome-keyring, KWallet and others serve), reached through
// libsecret. The settings files hold only a reference to such a password:
// a random name that finds it again.
//
// Every call talks to the session's message bus; with no bus or no service
// on it the calls fail and say so (`SecretStatus::NoService`), never wait
// for one to appear.
#pragma once

#include <string>

enum class SecretStatus {
    Done,      // stored, found or removed
    NotFound,  // the service answered, but holds nothing under the reference
    NoService, // no message bus or no Secret Service on it
    Failed,    // the service refused (a locked collection the user left locked)
};

// A new reference: "qv-" and 32 random hexadecimal digits.
std::string NewSecretRef();
// Whether `ref` has the form NewSecretRef gives.
bool IsSecretRef(const std::string &ref);

// Stores `secret` under `ref`, replacing what it held; `label` is what the
// desktop's password manager shows.
SecretStatus StoreSecret(const std::string &ref, const std::string &label,
                         const std::string &secret);
// The secret stored under `ref`.
SecretStatus LookupSecret(const std::string &ref, std::string &secret);
// Removes the secret stored under `ref` (Done also when none was there).
SecretStatus ClearSecret(const std::string &ref);

// The attributes that find a stored secret: "application" is always
// "quorvane", "ref" the reference (`secret-tool lookup application quorvane
// ref REF` shows it).
constexpr const char *kSecretApplication = "quorvane";

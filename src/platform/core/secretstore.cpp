// Passwords through libsecret (see secretstore.h).
#include "platform/core/secretstore.h"

#include <libsecret/secret.h>

#include <random>

namespace {

// Stores, finds and removes passwords with libsecret's blocking calls, each item addressed by the
// application name and a reference. NewSecretRef makes the reference, which the caller keeps and
// hands to the other calls. StoreSecret, LookupSecret and ClearSecret first ask BusNamed whether a
// session bus can be expected, then call libsecret with the one shared schema, and StatusOf turns
// a reported error into a SecretStatus. Nothing is remembered between calls.
const SecretSchema *Schema() {
    static const SecretSchema schema = {"org.quorvane.Password",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"ref", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// A bus or service that is not there reports a D-Bus or I/O error; a
// service that refused (a prompt dismissed, a locked collection) another.
SecretStatus StatusOf(GError *error) {
    if (error == nullptr)
        return SecretStatus::Done;
    const bool missing = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                         (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_PROTOCOL);
    // StatusOf owns the error: `missing` is worked out before this line frees it, and callers must
    // not touch the error afterwards.
    g_error_free(error);
    return missing ? SecretStatus::NoService : SecretStatus::Failed;
}

// Without a session bus address GLib would try to start a bus of its own
// (X11 autolaunch); no bus named means no service.
bool BusNamed() {
    const char *address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0')
        return true;
    const char *runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return false;
    gchar *socket = g_build_filename(runtime, "bus", nullptr);
    // Only the socket's existence is tested; if nobody answers on it, the libsecret call that
    // follows reports the error.
    const bool there = g_file_test(socket, G_FILE_TEST_EXISTS);
    g_free(socket);
    return there;
}

} // namespace

std::string NewSecretRef() {
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string ref = "qv-";
    // 32 digits of 4 bits each carry 128 random bits, so references need no check against those in
    // use.
    for (int i = 0; i < 32; ++i)
        ref += digits[random() % 16];
    return ref;
}

bool IsSecretRef(const std::string &ref) {
    // 3 characters of prefix and 32 digits make 35. Upper-case digits are refused below, as
    // NewSecretRef makes none.
    if (ref.size() != 35 || ref.compare(0, 3, "qv-") != 0)
        return false;
    for (size_t i = 3; i < ref.size(); ++i)
        if (!((ref[i] >= '0' && ref[i] <= '9') || (ref[i] >= 'a' && ref[i] <= 'f')))
            return false;
    return true;
}

SecretStatus StoreSecret(const std::string &ref, const std::string &label,
                         const std::string &secret) {
    if (!BusNamed())
        return SecretStatus::NoService;
    GError *error = nullptr;
    secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                               nullptr, &error, "application", kSecretApplication, "ref",
                               ref.c_str(), nullptr);
    return StatusOf(error);
}

SecretStatus LookupSecret(const std::string &ref, std::string &secret) {
    // Cleared first, so every result but Done leaves the caller an empty string.
    secret.clear();
    if (!BusNamed())
        return SecretStatus::NoService;
    GError *error = nullptr;
    gchar *found = secret_password_lookup_sync(Schema(), nullptr, &error, "application",
                                               kSecretApplication, "ref", ref.c_str(), nullptr);
    // The error is tested before the pointer: a null `found` means "nothing stored" only when no
    // error was set.
    if (error != nullptr)
        return StatusOf(error);
    if (found == nullptr)
        return SecretStatus::NotFound;
    secret = found;
    // Wipes libsecret's buffer before freeing it, which g_free would not do.
    secret_password_free(found);
    return SecretStatus::Done;
}

SecretStatus ClearSecret(const std::string &ref) {
    if (!BusNamed())
        return SecretStatus::NoService;
    GError *error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "application", kSecretApplication, "ref",
                               ref.c_str(), nullptr);
    // Finding nothing to remove sets no error, so that case comes out as Done.
    return StatusOf(error);
}

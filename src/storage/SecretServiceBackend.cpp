// Before any Qt header: glib uses "signals" as a name, which Qt defines as a keyword.
#include <libsecret/secret.h>

#include "SecretBackend.h"

namespace burnboard {

namespace {

const SecretSchema* schema() {
    // Matching on the attributes alone lets `secret-tool lookup service … account …` find the items.
    static const SecretSchema value = {"app.burnboard.APIKey",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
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
    return &value;
}

int takeError(GError* error) {
    if (!error)
        return 0;
    const int code = error->code != 0 ? error->code : -1;
    g_error_free(error);
    return code;
}

class SecretServiceBackend final : public SecretBackend {
public:
    int store(const QByteArray& service, const QByteArray& account, const QByteArray& secret) override {
        GError* error = nullptr;
        SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
        const QByteArray label = "Burnboard " + account;
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr,
                                          &error, "service", service.constData(), "account", account.constData(),
                                          nullptr);
        secret_value_unref(value);
        return takeError(error);
    }

    int lookup(const QByteArray& service, const QByteArray& account, std::optional<QByteArray>& secret) override {
        GError* error = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(
            schema(), nullptr, &error, "service", service.constData(), "account", account.constData(), nullptr);
        if (const int status = takeError(error)) {
            if (value)
                secret_value_unref(value);
            return status;
        }
        secret.reset();
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            secret = QByteArray(bytes, static_cast<qsizetype>(length));
            secret_value_unref(value);
        }
        return 0;
    }

    int remove(const QByteArray& service, const QByteArray& account) override {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", service.constData(), "account",
                                   account.constData(), nullptr);
        return takeError(error);
    }
};

} // namespace

SecretBackend& SecretBackend::platform() {
    static SecretServiceBackend backend;
    return backend;
}

} // namespace burnboard

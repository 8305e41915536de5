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

    // Plain D-Bus calls rather than libsecret's, which unlock what they touch; short, since they
    // run where the interface waits and a keyring that does not answer must not hold it up.
    int find(const QByteArray& service, const QByteArray& account, Presence& presence) override {
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", service.constData());
        g_variant_builder_add(&attributes, "{ss}", "account", account.constData());
        GVariant* reply = nullptr;
        if (const int status = call(servicePath, serviceInterface, "SearchItems", g_variant_new("(a{ss})", &attributes),
                                    G_VARIANT_TYPE("(aoao)"), reply))
            return status;
        GVariant* unlocked = nullptr;
        GVariant* locked = nullptr;
        g_variant_get(reply, "(@ao@ao)", &unlocked, &locked);
        presence = g_variant_n_children(unlocked) > 0 ? Presence::readable
                   : g_variant_n_children(locked) > 0 ? Presence::locked
                                                      : Presence::absent;
        g_variant_unref(unlocked);
        g_variant_unref(locked);
        g_variant_unref(reply);
        return 0;
    }

    int storeIsLocked(bool& locked) override {
        GVariant* reply = nullptr;
        if (const int status = call(servicePath, serviceInterface, "ReadAlias", g_variant_new("(s)", "default"),
                                    G_VARIANT_TYPE("(o)"), reply))
            return status;
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        const QByteArray collection(path);
        g_variant_unref(reply);
        // No default collection yet: making one asks for a password.
        if (collection == "/") {
            locked = true;
            return 0;
        }
        if (const int status = call(collection.constData(), "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                                    G_VARIANT_TYPE("(v)"), reply))
            return status;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        locked = !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return 0;
    }

private:
    static constexpr const char* servicePath = "/org/freedesktop/secrets";
    static constexpr const char* serviceInterface = "org.freedesktop.Secret.Service";

    // Takes `parameters`; on success `reply` is the caller's to release.
    static int call(const char* path, const char* interface, const char* method, GVariant* parameters,
                    const GVariantType* replyType, GVariant*& reply) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) {
            g_variant_unref(g_variant_ref_sink(parameters));
            return takeError(error);
        }
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, parameters,
                                            replyType, G_DBUS_CALL_FLAGS_NONE, 5'000, nullptr, &error);
        g_object_unref(bus);
        return reply ? 0 : takeError(error);
    }
};

} // namespace

SecretBackend& SecretBackend::platform() {
    static SecretServiceBackend backend;
    return backend;
}

} // namespace burnboard

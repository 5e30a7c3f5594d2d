#include "platform/secret_store.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace trovalen::platform {
namespace {

constexpr const char* kServiceName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";

// Secrets are found by this schema and one attribute, the secret's name.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      "com.trovalen.zeza.Credential",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}

PlatformError take_error(GError*& error) {
  PlatformError out{
      PlatformErrorKind::secret_service, error != nullptr && error->message != nullptr ? error->message : "?", {}, 0};
  g_clear_error(&error);
  return out;
}

// The name to look a secret up by.
class Attributes {
 public:
  explicit Attributes(std::string_view name) : name_(name), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("name"), name_.data());
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* table() const { return table_; }

 private:
  std::string name_;
  GHashTable* table_;
};

class SecretServiceStore final : public SecretStore {
 public:
  // Takes both references: the session bus connection and the service client that uses it.
  SecretServiceStore(GDBusConnection* bus, SecretService* service) : bus_(bus), service_(service) {}
  ~SecretServiceStore() override {
    g_object_unref(service_);
    g_object_unref(bus_);
  }
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  std::expected<std::optional<std::string>, PlatformError> get(std::string_view name) override {
    const Attributes attributes(name);
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(service_, credential_schema(), attributes.table(), nullptr, &error);
    if (error != nullptr) {
      if (value != nullptr) secret_value_unref(value);
      return std::unexpected(take_error(error));
    }
    if (value == nullptr) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> result(std::in_place, bytes != nullptr ? bytes : "", length);
    secret_value_unref(value);
    return result;
  }

  std::expected<void, PlatformError> set(std::string_view name, std::string_view value) override {
    const Attributes attributes(name);
    const std::string label = fmt::format("Trovalen ZEZA : {}", name);
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored =
        secret_service_store_sync(service_, credential_schema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), secret, nullptr, &error);
    secret_value_unref(secret);
    if (error != nullptr) return std::unexpected(take_error(error));
    if (!stored) return std::unexpected(PlatformError{PlatformErrorKind::secret_not_stored, {}, {}, 0});
    return {};
  }

  std::expected<void, PlatformError> remove(std::string_view name) override {
    const Attributes attributes(name);
    GError* error = nullptr;
    // Answers false without an error when nothing was stored under the name.
    secret_service_clear_sync(service_, credential_schema(), attributes.table(), nullptr, &error);
    if (error != nullptr) return std::unexpected(take_error(error));
    return {};
  }

 private:
  GDBusConnection* bus_;
  SecretService* service_;
};

// Cancels a blocking GIO call when the deadline passes.
class Watchdog {
 public:
  Watchdog(GCancellable* cancellable, std::chrono::milliseconds timeout)
      : thread_([this, cancellable, timeout] {
          std::unique_lock lock(mutex_);
          if (!done_changed_.wait_for(lock, timeout, [this] { return done_; })) g_cancellable_cancel(cancellable);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

// Whether a Secret Service answers on the bus at `address` within the timeout. Connecting, the
// bus handshake and the call are all bounded, so a silent bus cannot hang the caller; the probe
// uses a private connection so that nothing is left behind when no service is there.
bool secret_service_answers(const char* address, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  GCancellable* cancellable = g_cancellable_new();
  bool answered = false;
  {
    Watchdog watchdog(cancellable, timeout);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &error);
    g_clear_error(&error);
    if (connection != nullptr) {
      g_dbus_connection_set_exit_on_close(connection, FALSE);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() > 0) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection, kServiceName, kServicePath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(left.count()), cancellable, &error);
        g_clear_error(&error);
        if (reply != nullptr) {
          answered = true;
          g_variant_unref(reply);
        }
      }
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
  }
  g_object_unref(cancellable);
  return answered;
}

}  // namespace

std::unique_ptr<SecretStore> secret_service_store(std::chrono::milliseconds probe_timeout) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return nullptr;
  if (!secret_service_answers(address, probe_timeout)) return nullptr;
  // The Secret Service client always uses the shared session connection, which by default ends
  // the whole process when the bus goes away; a lost keyring must only make its calls fail.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) {
    g_clear_error(&error);
    g_object_unref(bus);
    return nullptr;
  }
  return std::make_unique<SecretServiceStore>(bus, service);
}

std::unique_ptr<SecretStore> default_secret_store(std::chrono::milliseconds probe_timeout) {
  if (auto service = secret_service_store(probe_timeout)) return service;
  auto file = default_secret_file();
  if (!file) return nullptr;
  return std::make_unique<FileSecretStore>(std::move(*file));
}

}  // namespace trovalen::platform

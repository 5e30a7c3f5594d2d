// The Secret Service store against a private D-Bus session bus (dbus-daemon started by the test)
// and a small fake Secret Service on it that speaks the real protocol with plain sessions.
#include "fakes/private_session_bus.h"
#include "fakes/temp_dir.h"
#include "platform/secret_store.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kCollectionPath = "/org/freedesktop/secrets/collection/login";
constexpr const char* kDefaultAliasPath = "/org/freedesktop/secrets/aliases/default";

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="Lock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/><arg type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="SetAlias">
      <arg type="s" direction="in"/><arg type="o" direction="in"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/>
    </method>
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/><arg type="b" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="GetSecret">
      <arg type="o" direction="in"/><arg type="(oayays)" direction="out"/>
    </method>
    <method name="SetSecret"><arg type="(oayays)" direction="in"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

using PrivateBus = trovalen::testing::PrivateSessionBus;

// A Secret Service with one collection ("login", the "default" alias), always unlocked, plain
// sessions only; runs its own main loop on its own thread.
class FakeSecretService {
 public:
  struct Item {
    std::map<std::string, std::string> attributes;
    std::string label;
    std::string value;
  };

  explicit FakeSecretService(const std::string& address) : address_(address) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    state_changed_.wait(lock, [this] { return ready_ || failed_; });
  }
  ~FakeSecretService() {
    if (loop_ != nullptr) {
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    }
    thread_.join();
  }
  FakeSecretService(const FakeSecretService&) = delete;
  FakeSecretService& operator=(const FakeSecretService&) = delete;

  bool ready() const { return ready_; }

  // The items now held, by path.
  std::map<std::string, Item> items() {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::vector<std::string> session_algorithms() {
    std::lock_guard lock(mutex_);
    return algorithms_;
  }

 private:
  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    bool ok = connection_ != nullptr && node_ != nullptr;
    if (ok) {
      g_dbus_connection_set_exit_on_close(connection_, FALSE);
      ok = register_object(kServicePath, "org.freedesktop.Secret.Service") &&
           register_object(kCollectionPath, "org.freedesktop.Secret.Collection") &&
           register_object(kDefaultAliasPath, "org.freedesktop.Secret.Collection");
    }
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
          nullptr, &error);
      guint32 result = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      ok = result == 1;  // primary owner
    }
    g_clear_error(&error);
    if (ok) loop_ = g_main_loop_new(context_, FALSE);
    {
      std::lock_guard lock(mutex_);
      ready_ = ok;
      failed_ = !ok;
    }
    state_changed_.notify_all();
    if (ok) {
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
    }
    if (connection_ != nullptr) {
      for (guint id : registrations_) g_dbus_connection_unregister_object(connection_, id);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    if (node_ != nullptr) g_dbus_node_info_unref(node_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  bool register_object(const std::string& path, const char* interface) {
    static const GDBusInterfaceVTable vtable = {&FakeSecretService::on_call, &FakeSecretService::on_get, nullptr, {}};
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node_, interface);
    const guint id =
        g_dbus_connection_register_object(connection_, path.c_str(), info, &vtable, this, nullptr, nullptr);
    if (id == 0) return false;
    registrations_.push_back(id);
    return true;
  }

  static GVariant* paths(const std::vector<std::string>& list) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
    for (const auto& path : list) g_variant_builder_add(&builder, "o", path.c_str());
    return g_variant_builder_end(&builder);
  }

  static std::map<std::string, std::string> string_map(GVariant* dict) {
    std::map<std::string, std::string> out;
    GVariantIter iter;
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    g_variant_iter_init(&iter, dict);
    while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) out[key] = value;
    return out;
  }

  static GVariant* secret_struct(const std::string& session, const std::string& value) {
    return g_variant_new("(o@ay@ays)", session.c_str(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1), "text/plain");
  }

  std::vector<std::string> matching(const std::map<std::string, std::string>& wanted) {
    std::vector<std::string> found;
    for (const auto& [path, item] : items_) {
      bool all = true;
      for (const auto& [key, value] : wanted) {
        const auto it = item.attributes.find(key);
        all = all && it != item.attributes.end() && it->second == value;
      }
      if (all) found.push_back(path);
    }
    return found;
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar* object_path, const gchar* interface,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<FakeSecretService*>(self)->handle(object_path, interface, method, parameters, invocation);
  }

  void handle(const std::string& path, const std::string& interface, const std::string& method, GVariant* parameters,
              GDBusMethodInvocation* invocation) {
    std::unique_lock lock(mutex_);
    if (interface == "org.freedesktop.Secret.Service") {
      if (method == "OpenSession") {
        const gchar* algorithm = nullptr;
        GVariant* input = nullptr;
        g_variant_get(parameters, "(&sv)", &algorithm, &input);
        g_variant_unref(input);
        algorithms_.push_back(algorithm);
        if (std::string_view(algorithm) != "plain") {
          return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                            "only plain sessions");
        }
        const std::string session = std::string(kServicePath) + "/session/s" + std::to_string(++next_session_);
        register_object(session, "org.freedesktop.Secret.Session");
        return g_dbus_method_invocation_return_value(invocation,
                                                     g_variant_new("(vo)", g_variant_new_string(""), session.c_str()));
      }
      if (method == "ReadAlias") {
        const gchar* alias = nullptr;
        g_variant_get(parameters, "(&s)", &alias);
        const char* target = std::string_view(alias) == "default" ? kCollectionPath : "/";
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", target));
      }
      if (method == "CreateCollection") {
        // The one collection already carries the "default" alias, so it is the answer.
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", kCollectionPath, "/"));
      }
      if (method == "SearchItems") {
        GVariant* wanted = g_variant_get_child_value(parameters, 0);
        const auto found = matching(string_map(wanted));
        g_variant_unref(wanted);
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@ao)", paths(found), paths({})));
      }
      if (method == "Unlock") {
        GVariant* objects = g_variant_get_child_value(parameters, 0);
        GVariant* reply = g_variant_new("(@aoo)", objects, "/");
        g_variant_unref(objects);
        return g_dbus_method_invocation_return_value(invocation, reply);
      }
      if (method == "GetSecrets") {
        GVariant* wanted = nullptr;
        const gchar* session = nullptr;
        g_variant_get(parameters, "(@ao&o)", &wanted, &session);
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
        GVariantIter iter;
        const gchar* item_path = nullptr;
        g_variant_iter_init(&iter, wanted);
        while (g_variant_iter_next(&iter, "&o", &item_path)) {
          const auto it = items_.find(item_path);
          if (it == items_.end()) continue;
          g_variant_builder_add(&builder, "{o@(oayays)}", item_path, secret_struct(session, it->second.value));
        }
        g_variant_unref(wanted);
        return g_dbus_method_invocation_return_value(invocation,
                                                     g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&builder)));
      }
    } else if (interface == "org.freedesktop.Secret.Collection" && method == "CreateItem") {
      GVariant* properties = nullptr;
      GVariant* secret = nullptr;
      gboolean replace = FALSE;
      g_variant_get(parameters, "(@a{sv}@(oayays)b)", &properties, &secret, &replace);
      Item item;
      if (GVariant* attributes =
              g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"))) {
        item.attributes = string_map(attributes);
        g_variant_unref(attributes);
      }
      if (GVariant* label =
              g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Label", G_VARIANT_TYPE_STRING)) {
        item.label = g_variant_get_string(label, nullptr);
        g_variant_unref(label);
      }
      GVariant* bytes = g_variant_get_child_value(secret, 2);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
      item.value.assign(data != nullptr ? data : "", size);
      g_variant_unref(bytes);
      g_variant_unref(secret);
      g_variant_unref(properties);

      std::string item_path;
      if (replace) {
        for (const auto& [existing, held] : items_) {
          if (held.attributes == item.attributes) item_path = existing;
        }
      }
      if (item_path.empty()) {
        item_path = std::string(kCollectionPath) + "/" + std::to_string(++next_item_);
        register_object(item_path, "org.freedesktop.Secret.Item");
        item_registrations_[item_path] = registrations_.back();
      }
      items_[item_path] = std::move(item);
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", item_path.c_str(), "/"));
    } else if (interface == "org.freedesktop.Secret.Item") {
      const auto it = items_.find(path);
      if (it == items_.end()) {
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.NoSuchObject",
                                                          "no such item");
      }
      if (method == "Delete") {
        items_.erase(it);
        g_dbus_connection_unregister_object(connection_, item_registrations_[path]);
        std::erase(registrations_, item_registrations_[path]);
        item_registrations_.erase(path);
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/"));
      }
      if (method == "GetSecret") {
        const gchar* session = nullptr;
        g_variant_get(parameters, "(&o)", &session);
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@(oayays))", secret_struct(session, it->second.value)));
      }
    } else if (interface == "org.freedesktop.Secret.Session" && method == "Close") {
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    lock.unlock();
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               ("not in the fake: " + interface + "." + method).c_str());
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar* object_path, const gchar* interface,
                          const gchar* property, GError**, gpointer self) {
    return static_cast<FakeSecretService*>(self)->property(object_path, interface, property);
  }

  GVariant* property(const std::string& path, const std::string& interface, const std::string& name) {
    std::lock_guard lock(mutex_);
    if (interface == "org.freedesktop.Secret.Service") return paths({kCollectionPath});
    if (name == "Locked") return g_variant_new_boolean(FALSE);
    if (name == "Created" || name == "Modified") return g_variant_new_uint64(0);
    if (interface == "org.freedesktop.Secret.Collection") {
      if (name == "Label") return g_variant_new_string("Login");
      std::vector<std::string> list;
      for (const auto& [item_path, item] : items_) list.push_back(item_path);
      return paths(list);
    }
    const auto it = items_.find(path);
    const Item empty;
    const Item& item = it == items_.end() ? empty : it->second;
    if (name == "Label") return g_variant_new_string(item.label.c_str());
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [key, value] : item.attributes)
      g_variant_builder_add(&builder, "{ss}", key.c_str(), value.c_str());
    return g_variant_builder_end(&builder);
  }

  std::string address_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable state_changed_;
  bool ready_ = false;
  bool failed_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::vector<guint> registrations_;
  std::map<std::string, guint> item_registrations_;
  std::map<std::string, Item> items_;
  std::vector<std::string> algorithms_;
  int next_session_ = 0;
  int next_item_ = 0;
};

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The buses live in folders whose names hold what a TMPDIR may (a space, a comma, a semicolon, a
// quote, an accent), which the bus's address must carry escaped; short, as a socket's path is.
constexpr const char* kOddFolder = "a b,c;'é";

TEST(SecretServiceStore, BusWithoutSecretServiceFallsBackToTheFile) {
  TempDir temp;
  PrivateBus bus(temp / kOddFolder);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  ScopedVariable appdata("APPDATA", (temp / "Roaming").string());
  EXPECT_EQ(secret_service_store(), nullptr);
  auto store = default_secret_store();
  EXPECT_NE(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
}

// The Secret Service client reaches the service through the process's shared session connection,
// which stays tied to the first bus it met: this test is the only one here that creates it.
TEST(SecretServiceStore, StoresReadsAndRemovesThroughTheService) {
  TempDir temp;
  PrivateBus bus(temp / kOddFolder);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeSecretService service(bus.address());
  ASSERT_TRUE(service.ready());
  ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  ScopedVariable appdata("APPDATA", (temp / "Roaming").string());

  auto store = default_secret_store();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(dynamic_cast<FileSecretStore*>(store.get()), nullptr);

  auto missing = store->get("sign_api_key");
  ASSERT_TRUE(missing.has_value()) << missing.error().detail;
  EXPECT_EQ(*missing, std::nullopt);

  auto stored = store->set("sign_api_key", "k-123 é");
  ASSERT_TRUE(stored.has_value()) << stored.error().detail;
  ASSERT_TRUE(store->set("other", "o-1").has_value());
  auto items = service.items();
  ASSERT_EQ(items.size(), 2u);
  bool found = false;
  for (const auto& [path, item] : items) {
    if (item.attributes.at("name") != "sign_api_key") continue;
    found = true;
    EXPECT_EQ(item.value, "k-123 é");
    EXPECT_EQ(item.attributes.at("xdg:schema"), "com.trovalen.zeza.Credential");
    EXPECT_EQ(item.label, "Trovalen ZEZA : sign_api_key");
  }
  EXPECT_TRUE(found);

  ASSERT_TRUE(store->set("sign_api_key", "k-456").has_value());  // replaces, no second item
  EXPECT_EQ(service.items().size(), 2u);
  auto read = store->get("sign_api_key");
  ASSERT_TRUE(read.has_value()) << read.error().detail;
  EXPECT_EQ(*read, std::optional<std::string>("k-456"));

  auto removed = store->remove("sign_api_key");
  ASSERT_TRUE(removed.has_value()) << removed.error().detail;
  EXPECT_TRUE(store->remove("sign_api_key").has_value());  // already gone: still a success
  EXPECT_EQ(store->get("sign_api_key").value_or("failed"), std::nullopt);
  EXPECT_EQ(service.items().size(), 1u);
  EXPECT_EQ(store->get("other").value_or(std::nullopt), "o-1");

  // Nothing was written to the file that serves when no Secret Service answers.
  EXPECT_FALSE(fs::exists(temp / "Roaming" / "com.trovalen.zeza-credentials"));
}

}  // namespace
}  // namespace trovalen::platform

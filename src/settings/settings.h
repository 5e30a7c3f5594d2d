// The general settings ("settings.json"): the record, its store with the change pattern
// (copy, write, replace only when the write succeeded), and the reduced view the interface gets.
// The signing-service key lives in the user's secret store, never in the file.
#pragma once

#include "base/json_mapping.h"
#include "base/secret_text.h"
#include "platform/error.h"

#include <boost/describe/class.hpp>

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::platform {
class SecretStore;
}

namespace trovalen {

// The maker's hosted overlay site, where shared overlays are published and framed from.
inline constexpr std::string_view kDefaultHostedBaseUrl = "https://overlays.trovalen.app";

struct AppSettings {
  std::optional<std::string> tiktok_username;
  std::optional<SecretText> sign_api_key;
  std::vector<std::string> force_send;
  bool sounds_muted = false;
  std::optional<std::string> sound_output_device;
  bool auto_connect = true;
  bool close_to_tray = true;
  bool tray_notice_shown = false;
  json::OrderedMap<std::string> game_folders;
  bool tests_on_pages = true;
  json::OrderedMap<std::string> mod_versions;
  // The maker's hosted overlay site, which may frame the overlay pages.
  std::string hosted_base_url = std::string(kDefaultHostedBaseUrl);

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(AppSettings, (),
                      (tiktok_username, sign_api_key, force_send, sounds_muted, sound_output_device, auto_connect,
                       close_to_tray, tray_notice_shown, game_folders, tests_on_pages, mod_versions, hosted_base_url))

// What the settings commands return to the interface: no key, no internal bookkeeping; and the
// system the program runs on, whose name the pages' texts use ("windows", "linux").
struct SettingsView {
  std::optional<std::string> tiktok_username;
  bool sounds_muted = false;
  std::optional<std::string> sound_output_device;
  bool auto_connect = true;
  bool close_to_tray = true;
  bool tests_on_pages = true;
  std::string system;
};
BOOST_DESCRIBE_STRUCT(SettingsView, (),
                      (tiktok_username, sounds_muted, sound_output_device, auto_connect, close_to_tray, tests_on_pages,
                       system))

SettingsView settings_view(const AppSettings& settings);

inline constexpr std::string_view kSettingsFileName = "settings.json";

// Games the application no longer supports; their saved settings are dropped at start-up.
inline constexpr std::array<std::string_view, 1> kRetiredGameIds = {"fs25"};

// Name of the signing-service key in the user's secret store.
inline constexpr std::string_view kSignKeySecretName = "com.trovalen.zeza/sign_api_key";

// Drops the settings of retired games; returns the ids noted from `force_send` and
// `game_folders`, sorted, without duplicates (a `mod_versions` entry is dropped silently).
std::vector<std::string> prune_retired_games(AppSettings& settings);

// Writes the record to `path` (pretty JSON, keys in order, the key as null unless
// `keep_key_in_file`, which holds while the secret store could not take it).
[[nodiscard]] std::expected<void, std::string> save_app_settings(const std::filesystem::path& path,
                                                                 const AppSettings& settings, bool keep_key_in_file);

// The settings handle of the application: the path (fixed) and the current record behind one mutex.
class SettingsStore {
 public:
  SettingsStore(std::filesystem::path path, AppSettings settings, std::shared_ptr<platform::SecretStore> secrets,
                bool key_in_file);

  const std::filesystem::path& path() const { return path_; }

  // A copy of the current record.
  AppSettings snapshot() const;

  // Copies the record, applies `change`, writes the copy while the lock is held, and makes it
  // current only when the write succeeded. The error is the save error's text, unprefixed.
  [[nodiscard]] std::expected<AppSettings, std::string> update(const std::function<void(AppSettings&)>& change);

 private:
  std::filesystem::path path_;
  std::shared_ptr<platform::SecretStore> secrets_;
  mutable std::mutex mutex_;
  AppSettings settings_;
  bool key_in_file_ = false;
};

struct SettingsLoad {
  std::shared_ptr<SettingsStore> store;
  std::optional<std::string> notice;  // at most one start-up warning
};

// Loads "settings.json" from the data folder (missing: defaults, silently; unreadable: set aside,
// ".bak" taken back or defaults, with one notice), drops retired games, and moves a key found in
// the file to the secret store, leaving no copy of it in the file, its ".bak" or a set-aside file.
// `secrets` may be null (no secret store at all: the key then stays in the file).
// A failure of the secret store as the log and the user read it.
[[nodiscard]] std::string secret_store_error_text(const platform::PlatformError& error);

SettingsLoad load_app_settings(const std::filesystem::path& data_folder,
                               std::shared_ptr<platform::SecretStore> secrets);

}  // namespace trovalen

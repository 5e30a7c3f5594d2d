#include "settings/settings.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "platform/secret_store.h"
#include "platform/system.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>

namespace trovalen {
namespace {

// No secret store at all: the key stays in the settings file.
platform::PlatformError no_secret_store() {
  return platform::PlatformError{platform::PlatformErrorKind::unsupported, {}, {}, 0};
}

namespace fs = std::filesystem;

constexpr auto settings_log = logging::logger<"trovalen_app::settings">;

bool is_retired(std::string_view id) {
  return std::find(kRetiredGameIds.begin(), kRetiredGameIds.end(), id) != kRetiredGameIds.end();
}

}  // namespace

SettingsView settings_view(const AppSettings& s) {
  return SettingsView{s.tiktok_username,
                      s.sounds_muted,
                      s.sound_output_device,
                      s.auto_connect,
                      s.close_to_tray,
                      s.tests_on_pages,
                      std::string(platform::system_id(platform::current_system()))};
}

std::vector<std::string> prune_retired_games(AppSettings& s) {
  std::vector<std::string> noted;
  std::erase_if(s.force_send, [&](const std::string& id) {
    if (!is_retired(id)) return false;
    noted.push_back(id);
    return true;
  });
  for (std::string_view id : kRetiredGameIds) {
    if (s.game_folders.erase(id)) noted.emplace_back(id);
    s.mod_versions.erase(id);
  }
  std::sort(noted.begin(), noted.end());
  noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
  return noted;
}

std::expected<void, std::string> save_app_settings(const fs::path& path, const AppSettings& settings,
                                                   bool keep_key_in_file) {
  json::Json value = json::to_json(settings);
  if (keep_key_in_file && settings.sign_api_key) {
    value.get_object()["sign_api_key"] = settings.sign_api_key->reveal();
  }
  auto saved = jsonfile::save_json_file(path, json::to_pretty(value));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

std::string secret_store_error_text(const platform::PlatformError& error) {
  using platform::PlatformErrorKind;
  switch (error.kind) {
    case PlatformErrorKind::secret_service: return fmt::format("trousseau du système indisponible : {}", error.detail);
    case PlatformErrorKind::secret_not_stored: return "trousseau du système : secret non enregistré";
    case PlatformErrorKind::file_unreadable:
      return fmt::format("lecture de {} impossible : {}", error.file.string(), error.detail);
    case PlatformErrorKind::file_damaged:
      return fmt::format("fichier des identifiants {} illisible (ligne {})", error.file.string(), error.line);
    case PlatformErrorKind::file_unwritable:
      return fmt::format("écriture de {} impossible : {}", error.file.string(), error.detail);
    case PlatformErrorKind::unsupported: return "aucun coffre disponible";
    default: return error.detail;
  }
}

SettingsStore::SettingsStore(fs::path path, AppSettings settings, std::shared_ptr<platform::SecretStore> secrets,
                             bool key_in_file)
    : path_(std::move(path)), secrets_(std::move(secrets)), settings_(std::move(settings)), key_in_file_(key_in_file) {}

AppSettings SettingsStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::expected<AppSettings, std::string> SettingsStore::update(const std::function<void(AppSettings&)>& change) {
  std::lock_guard lock(mutex_);
  AppSettings next = settings_;
  change(next);
  bool key_in_file = key_in_file_;
  bool secret_changed = false;
  if (next.sign_api_key != settings_.sign_api_key) {
    // A new key goes to the secret store; only when that store refuses it does the file keep it,
    // so that the key is not lost.
    std::expected<void, platform::PlatformError> stored = std::unexpected(no_secret_store());
    if (secrets_) {
      stored = next.sign_api_key ? secrets_->set(kSignKeySecretName, next.sign_api_key->reveal())
                                 : secrets_->remove(kSignKeySecretName);
    }
    secret_changed = stored.has_value();
    key_in_file = !stored && next.sign_api_key.has_value();
    if (!stored)
      settings_log().warn("clé de signature gardée dans {} : coffre indisponible : {}", path_.string(),
                          secret_store_error_text(stored.error()));
  }
  if (auto saved = save_app_settings(path_, next, key_in_file); !saved) {
    // The page shows the answer alone: the log keeps which file refused the change.
    settings_log().warn("réglages non enregistrés dans {} : {}", path_.string(), saved.error());
    // The change failed as a whole: the secret store gets the key it held back, so that the next
    // start uses the same key as the settings file says.
    if (secret_changed) {
      const bool had_secret = settings_.sign_api_key && !key_in_file_;
      auto restored = had_secret ? secrets_->set(kSignKeySecretName, settings_.sign_api_key->reveal())
                                 : secrets_->remove(kSignKeySecretName);
      if (!restored)
        settings_log().warn("clé de signature du coffre non rétablie : {}", secret_store_error_text(restored.error()));
    }
    return std::unexpected(saved.error());
  }
  if (!key_in_file && settings_.sign_api_key && next.sign_api_key != settings_.sign_api_key) {
    jsonfile::scrub_secret_copies(path_, "sign_api_key", settings_.sign_api_key->reveal());
  }
  settings_ = next;
  key_in_file_ = key_in_file;
  return settings_;
}

SettingsLoad load_app_settings(const fs::path& data_folder, std::shared_ptr<platform::SecretStore> secrets) {
  fs::path path = data_folder / kSettingsFileName;
  auto loaded = jsonfile::load_json_store<AppSettings>(path, {.reject_duplicate_keys = true});
  AppSettings settings = loaded.value.value_or(AppSettings{});

  for (const std::string& id : prune_retired_games(settings)) {
    settings_log().warn("réglages : jeu {} retiré de l'app, ses réglages sont ignorés", id);
  }

  bool key_in_file = false;
  bool written = false;
  if (settings.sign_api_key) {
    std::expected<void, platform::PlatformError> moved = std::unexpected(no_secret_store());
    if (secrets) moved = secrets->set(kSignKeySecretName, settings.sign_api_key->reveal());
    if (moved) {
      // The key is safe in the secret store: no copy of it may stay on disk in the clear.
      if (auto saved = save_app_settings(path, settings, false); !saved) {
        settings_log().warn("{} non réécrit sans la clé de signature : {}", path.string(), saved.error());
      } else {
        written = true;
      }
      jsonfile::scrub_secret_copies(path, "sign_api_key", settings.sign_api_key->reveal());
    } else {
      key_in_file = true;
      settings_log().warn("clé de signature laissée dans {} : coffre indisponible : {}", path.string(),
                          secret_store_error_text(moved.error()));
    }
  } else if (secrets) {
    auto stored = secrets->get(kSignKeySecretName);
    if (!stored) {
      settings_log().warn("clé de signature illisible dans le coffre : {}", secret_store_error_text(stored.error()));
    } else if (*stored) {
      settings.sign_api_key = SecretText(std::move(**stored));
      jsonfile::scrub_secret_copies(path, "sign_api_key", settings.sign_api_key->reveal());
    }
  }

  // Settings taken back from their backup are written back at once: the damaged file was set
  // aside, and without a file the next start would silently fall back to the defaults.
  if (loaded.from_backup && !written) {
    if (auto saved = save_app_settings(path, settings, key_in_file); !saved) {
      settings_log().warn("{} non réécrit depuis sa version précédente : {}", path.string(), saved.error());
    }
  }

  return SettingsLoad{std::make_shared<SettingsStore>(path, std::move(settings), std::move(secrets), key_in_file),
                      std::move(loaded.notice)};
}

}  // namespace trovalen

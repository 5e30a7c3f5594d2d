// Where the user's credentials (such as the signing-service key) are kept, outside every settings
// file. Windows provides the Credential Manager (a generic credential of the current user); on
// Linux the Secret Service over D-Bus when one answers, else a file that only the user can read.
// Stored values never appear in errors.
#pragma once

#include "platform/error.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::platform {

// A store of named secrets for the current user.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The stored value, nothing when no secret has that name, or why the store cannot be read.
  [[nodiscard]] virtual std::expected<std::optional<std::string>, PlatformError> get(std::string_view name) = 0;
  // Stores the value under the name, replacing any former value.
  [[nodiscard]] virtual std::expected<void, PlatformError> set(std::string_view name, std::string_view value) = 0;
  // Forgets the name; forgetting a name that is not stored succeeds.
  [[nodiscard]] virtual std::expected<void, PlatformError> remove(std::string_view name) = 0;
};

// Secrets in one file readable and writable only by the user (mode 0600), replaced atomically on
// every change. Safe to use from several threads.
class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  [[nodiscard]] std::expected<std::optional<std::string>, PlatformError> get(std::string_view name) override;
  [[nodiscard]] std::expected<void, PlatformError> set(std::string_view name, std::string_view value) override;
  [[nodiscard]] std::expected<void, PlatformError> remove(std::string_view name) override;

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
};

// The default file of the file store: the configuration folder, outside the data folder, so that
// copies of the data folder never carry the secrets.
[[nodiscard]] std::optional<std::filesystem::path> default_secret_file();

// How long the Secret Service may take to answer the first probe.
inline constexpr std::chrono::milliseconds kSecretServiceProbeTimeout{1500};

// The system's Secret Service when one answers on the session bus within the timeout (asked only
// when DBUS_SESSION_BUS_ADDRESS is set); nothing otherwise.
[[nodiscard]] std::unique_ptr<SecretStore> secret_service_store(
    std::chrono::milliseconds probe_timeout = kSecretServiceProbeTimeout);

// The Secret Service when it answers, else the file store at default_secret_file(); nothing
// only when neither can be had (no configuration folder).
[[nodiscard]] std::unique_ptr<SecretStore> default_secret_store(
    std::chrono::milliseconds probe_timeout = kSecretServiceProbeTimeout);

}  // namespace trovalen::platform

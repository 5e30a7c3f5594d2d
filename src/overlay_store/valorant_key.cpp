#include "overlay_store/valorant_key.h"

#include "base/files.h"
#include "base/json_mapping.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "platform/secret_store.h"
#include "server_link/server_link.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <system_error>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;

constexpr auto valorant_key_log = logging::logger<"trovalen_app::overlays_v2::valorant">;

constexpr std::size_t kMinKeyBytes = 20;
constexpr std::size_t kMaxKeyBytes = 100;

// The secret store's failure for the log (the log carries no sentence for the user).
std::string_view store_failure(const platform::PlatformError& error) {
  return error.detail.empty() ? std::string_view("coffre indisponible") : std::string_view(error.detail);
}

// valorant-key.json: other members are ignored, a missing key reads as empty.
struct ValorantKeyFile {
  std::string key;
};
BOOST_DESCRIBE_STRUCT(ValorantKeyFile, (), (key))

// What the file and its backup hold, read as every store is.
struct LegacyKey {
  std::string key;  // empty: no file, or no key in it
  std::optional<std::string> notice;
  bool from_backup = false;
};

LegacyKey read_legacy_key(const fs::path& path) {
  LegacyKey result;
  auto outcome = jsonfile::load_store(path, {}, [&](std::string_view text) -> std::expected<void, std::string> {
    auto file = json::from_json_text<ValorantKeyFile>(without_byte_order_mark(text), {.reject_duplicate_keys = true});
    if (!file) return std::unexpected(std::move(file.error()));
    result.key = std::move(file->key);
    return {};
  });
  if (!outcome.loaded) result.key.clear();
  result.notice = std::move(outcome.notice);
  result.from_backup = outcome.from_backup;
  return result;
}

// The file and its backup go, and the set-aside copies of a damaged one lose the key.
void delete_legacy_files(const fs::path& path, const std::string& key) {
  for (const fs::path& file : {path, jsonfile::json_backup_path(path)}) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) valorant_key_log().warn("{} non supprimé : {}", file.string(), ec.message());
  }
  if (!key.empty()) jsonfile::scrub_secret_copies(path, "key", key);
}

// A key that could not move to the secret store stays in the file for the next start; a key
// taken from the backup is written back, since the damaged file was set aside.
void keep_in_file(const fs::path& path, const LegacyKey& legacy) {
  if (!legacy.from_backup) return;
  const std::string text = boost::json::serialize(boost::json::object{{"key", legacy.key}});
  if (auto saved = jsonfile::save_json_file(path, text); !saved) {
    valorant_key_log().warn("{} non réécrit : {}", path.string(), saved.error().message());
  }
}

// The key a copy of the file holds, read without the store rules (nothing is set aside).
std::string key_in(const fs::path& path) {
  auto text = files::read_file(path);
  if (!text) return {};
  auto file = json::from_json_text<ValorantKeyFile>(without_byte_order_mark(*text), {.reject_duplicate_keys = true});
  return file ? std::move(file->key) : std::string();
}

}  // namespace

void forget_valorant_key_file(const fs::path& data_folder) {
  const fs::path path = data_folder / kValorantKeyFileName;
  std::vector<std::string> keys;
  for (const fs::path& copy : {path, jsonfile::json_backup_path(path)}) {
    if (std::string key = key_in(copy); !key.empty()) keys.push_back(std::move(key));
  }
  delete_legacy_files(path, {});
  for (const std::string& key : keys) jsonfile::scrub_secret_copies(path, "key", key);
}

std::optional<SecretText> usable_valorant_key(std::string_view text) {
  const std::string_view key = trim_white_space(text);
  if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes || !visible_ascii(key)) return std::nullopt;
  return SecretText(std::string(key));
}

ValorantKeyLoad load_valorant_key(const fs::path& data_folder, platform::SecretStore* secrets) {
  const fs::path path = data_folder / kValorantKeyFileName;
  ValorantKeyLoad result;
  std::expected<std::optional<std::string>, platform::PlatformError> stored =
      std::unexpected(platform::PlatformError{platform::PlatformErrorKind::unsupported, {}, {}, 0});
  if (secrets) stored = secrets->get(kValorantSecretName);
  if (stored && *stored) {
    // The secret store decides; a file left beside it could only bring back a key removed since.
    result.key = usable_valorant_key(**stored);
    delete_legacy_files(path, {});
    return result;
  }

  LegacyKey legacy = read_legacy_key(path);
  result.notice = std::move(legacy.notice);
  result.key = usable_valorant_key(legacy.key);
  if (!stored) {
    if (!legacy.key.empty()) {
      valorant_key_log().warn("clé Valorant laissée dans {} : coffre illisible : {}", path.string(),
                              store_failure(stored.error()));
    }
    keep_in_file(path, legacy);
    return result;
  }
  if (result.key) {
    if (auto moved = secrets->set(kValorantSecretName, result.key->reveal()); !moved) {
      valorant_key_log().warn("clé Valorant laissée dans {} : {}", path.string(), store_failure(moved.error()));
      keep_in_file(path, legacy);
      return result;
    }
  }
  delete_legacy_files(path, legacy.key);
  return result;
}

}  // namespace trovalen::overlay_store

// For the custom games' tests: a secret store in memory that can be made to fail, and a store of
// custom games over a temporary data folder, a router and a catalogue store.
#pragma once

#include "base/json.h"
#include "catalog/catalog_store.h"
#include "custom_games/store.h"
#include "fakes/temp_dir.h"
#include "orchestrator/game_router.h"
#include "platform/secret_store.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen::custom_games::test {

class MemorySecrets final : public platform::SecretStore {
 public:
  std::map<std::string, std::string, std::less<>> values;
  bool fail_get = false;
  bool fail_set = false;
  bool fail_remove = false;

  std::expected<std::optional<std::string>, platform::PlatformError> get(std::string_view name) override {
    std::lock_guard lock(mutex_);
    if (fail_get) return std::unexpected(closed());
    auto it = values.find(name);
    return it == values.end() ? std::optional<std::string>() : std::optional(it->second);
  }
  std::expected<void, platform::PlatformError> set(std::string_view name, std::string_view value) override {
    std::lock_guard lock(mutex_);
    if (fail_set) return std::unexpected(closed());
    values.insert_or_assign(std::string(name), std::string(value));
    return {};
  }
  std::expected<void, platform::PlatformError> remove(std::string_view name) override {
    std::lock_guard lock(mutex_);
    if (fail_remove) return std::unexpected(closed());
    if (auto it = values.find(name); it != values.end()) values.erase(it);
    return {};
  }
  std::optional<std::string> password_of(std::string_view game) {
    auto it = values.find(password_secret_name(game));
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  static platform::PlatformError closed() {
    return platform::PlatformError{platform::PlatformErrorKind::secret_service, "coffre fermé", {}, 0};
  }
  std::mutex mutex_;
};

struct StoreFixture {
  testing::TempDir dir;
  std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
  std::shared_ptr<orchestrator::GameRouter> router =
      std::make_shared<orchestrator::GameRouter>(orchestrator::GameRouterOptions{{"builtin"}, nullptr, nullptr});
  std::shared_ptr<catalog::CatalogStore> catalog =
      std::make_shared<catalog::CatalogStore>(std::set<std::string, std::less<>>{"builtin"});
  std::vector<std::string> scene_ids;
  std::vector<std::vector<CustomGameSummary>> changes;

  std::filesystem::path file() const { return dir / std::string(kStoreFileName); }

  CustomGameServices services() {
    CustomGameServices s;
    s.router = router;
    s.catalog = catalog;
    s.secrets = secrets;
    s.on_change = [this](const std::vector<CustomGameSummary>& summaries) { changes.push_back(summaries); };
    s.scene_game_ids = [this] { return scene_ids; };
    s.reserved_ids = {"builtin"};
    return s;
  }
  LoadedCustomGames load() { return load_custom_games(dir.path(), services()); }
  void write(std::string_view text) { testing::write_file(file(), text); }
  std::string text() const { return testing::read_file(file()); }
};

}  // namespace trovalen::custom_games::test

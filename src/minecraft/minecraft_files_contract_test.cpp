#include "base/store_contract_test.h"
#include "minecraft/actions.h"
#include "minecraft/config.h"

#include <gtest/gtest.h>

namespace trovalen::minecraft {
namespace store_contract_test {

namespace fs = std::filesystem;

// The link's settings, without a secret store (and so without a secret).
struct MinecraftConfigStoreFile {
  struct Store {
    fs::path path;
    MinecraftConfigLoad loaded;
  };

  static fs::path file_name() { return std::string(kMinecraftConfigFileName); }
  static std::string sample_text() { return R"({"method": "servertap", "host": "example.org", "port": 4567})"; }
  static Store load(const fs::path& folder) {
    const fs::path path = folder / file_name();
    return Store{path, load_minecraft_config(path, nullptr)};
  }
  static bool holds_defaults(const Store& store) { return store.loaded.config == MinecraftConfig{}; }
  static bool holds_sample(const Store& store) {
    const MinecraftConfig& config = store.loaded.config;
    return config.method == ConnectionMethod::servertap && config.host == "example.org" && config.port == 4567;
  }
  static void change_and_save(Store& store) {
    store.loaded.config.player = "Steve";
    (void)save_minecraft_config(store.path, store.loaded.config, nullptr);
  }
};

// The Minecraft actions.
struct MinecraftActionsStoreFile {
  struct Store {
    fs::path path;
    MinecraftActionsLoad loaded;
  };

  static fs::path file_name() { return std::string(kMinecraftActionsFileName); }
  static std::string sample_text() { return R"([{"id": "sample", "name": "Exemple", "commands": ["say bonjour"]}])"; }
  static Store load(const fs::path& folder) {
    const fs::path path = folder / file_name();
    return Store{path, load_minecraft_actions(path)};
  }
  static bool holds_defaults(const Store& store) { return store.loaded.actions == default_minecraft_actions(); }
  static bool holds_sample(const Store& store) {
    return store.loaded.actions.size() == 1 && store.loaded.actions[0].id == "sample";
  }
  static void change_and_save(Store& store) {
    store.loaded.actions.push_back(MinecraftAction{.id = "added", .name = "Ajout", .commands = {"say salut"}});
    (void)save_minecraft_actions(store.path, store.loaded.actions);
  }
};

}  // namespace store_contract_test
}  // namespace trovalen::minecraft

TROVALEN_STORE_FILE_CONTRACT(MinecraftConfig, trovalen::minecraft::store_contract_test::MinecraftConfigStoreFile);
TROVALEN_STORE_FILE_CONTRACT(MinecraftActions, trovalen::minecraft::store_contract_test::MinecraftActionsStoreFile);

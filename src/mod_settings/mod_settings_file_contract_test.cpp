#include "base/store_contract_test.h"
#include "mod_settings/mod_settings_store.h"

#include <gtest/gtest.h>

namespace trovalen::mod_settings {
namespace store_contract_test {

namespace fs = std::filesystem;

// The remembered mod settings.
struct ModSettingsStoreFile {
  using Store = ModSettingsLoad;

  static fs::path file_name() { return "mod_settings.json"; }
  static std::string sample_text() { return R"({"game": {"volume": 7}})"; }
  static Store load(const fs::path& folder) { return load_mod_settings(folder / file_name()); }
  static bool holds_defaults(const Store& store) { return store.store->remembered_for("game").empty(); }
  static bool holds_sample(const Store& store) {
    return store.store->remembered_for("game") == RememberedValues{{"volume", Json(7)}};
  }
  static void change_and_save(Store& store) { (void)store.store->remember("other", "speed", Json(2)); }
};

}  // namespace store_contract_test
}  // namespace trovalen::mod_settings

TROVALEN_STORE_FILE_CONTRACT(ModSettings, trovalen::mod_settings::store_contract_test::ModSettingsStoreFile);

#include "base/store_contract_test.h"
#include "presets/load.h"

#include <gtest/gtest.h>

namespace trovalen::presets {
// Named, not anonymous: the test files of this module compile together in batches.
namespace store_contract_test {

namespace fs = std::filesystem;

// The scenes' store through its start-up load and its change.
struct ScenesStoreFile {
  using Store = LoadedPresets;
  static fs::path file_name() { return "presets.json"; }
  static std::string sample_text() {
    return R"({"version": 1, "active": "s1", "presets": [{"id": "s1", "name": "Scène", "game": "g", "rules": [],)"
           R"( "created_at_ms": 5}]})";
  }
  static Store load(const fs::path& folder) {
    PresetsLoadInput in;
    in.path = folder / file_name();
    in.retry_delay = std::chrono::milliseconds(0);
    return load_presets(std::move(in));
  }
  static bool holds_defaults(const Store& store) { return store.store->presets_snapshot() == PresetsFile{}; }
  static bool holds_sample(const Store& store) {
    const PresetsFile file = store.store->presets_snapshot();
    return file.active == "s1" && file.presets.size() == 1 && file.presets[0].name == "Scène";
  }
  static void change_and_save(Store& store) {
    (void)store.store->change([](PresetsFile& file) -> std::expected<void, std::string> {
      file.presets.push_back(Preset{.id = "new", .name = "Nouvelle", .game = "g", .created_at_ms = 1});
      return {};
    });
  }
};

}  // namespace store_contract_test
}  // namespace trovalen::presets

TROVALEN_STORE_FILE_CONTRACT(Scenes, trovalen::presets::store_contract_test::ScenesStoreFile);

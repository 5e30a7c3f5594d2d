#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "keyboard/capture.h"
#include "keyboard/document.h"

#include <gtest/gtest.h>

namespace trovalen::keyboard {
namespace store_contract_test {

namespace fs = std::filesystem;

// The keyboard record; a change is written the way the saver task writes it.
struct KeyboardStoreFile {
  using Store = KeyboardLoad;

  static fs::path file_name() { return "keyboard-zeza.json"; }
  static std::string sample_text() { return R"({"profiles": [{"id": "fps"}]})"; }
  static Store load(const fs::path& folder) { return load_keyboard_zeza(folder); }
  static std::vector<std::string> profile_ids(const Store& store) {
    return store.zeza->settings.with([](const KeyboardZeza::SettingsState& state) {
      std::vector<std::string> ids;
      for (const auto& profile : state.settings.profiles) ids.push_back(profile.id);
      return ids;
    });
  }
  static bool holds_defaults(const Store& store) {
    return store.zeza->document.with([](const KeyboardZeza::DocumentState& state) { return state.document.is_null(); });
  }
  static bool holds_sample(const Store& store) { return profile_ids(store) == std::vector<std::string>{"fps"}; }
  static void change_and_save(Store& store) {
    json::Json document = load_keyboard_profiles(*json::parse_strict(R"({"profiles": [{"id": "new"}]})")).value();
    CaptureSettings settings = compile_keyboard_settings(document);
    update_keyboard_document(*store.zeza, document, std::move(settings), "contract");
    (void)jsonfile::save_json_file(store.zeza->path, json::to_pretty(document));
  }
};

}  // namespace store_contract_test
}  // namespace trovalen::keyboard

TROVALEN_STORE_FILE_CONTRACT(Keyboard, trovalen::keyboard::store_contract_test::KeyboardStoreFile);

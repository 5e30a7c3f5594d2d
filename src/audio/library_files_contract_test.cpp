#include "audio/audio_setup.h"
#include "audio/media_library.h"
#include "audio/sound_library.h"
#include "base/store_contract_test.h"

#include <gtest/gtest.h>

namespace trovalen::audio {
namespace library_files_contract_test {

namespace fs = std::filesystem;

constexpr std::string_view kSound = "s-0123456789abcdef.mp3";
constexpr std::string_view kMedia = "m-0123456789abcdef.png";

// The sound library's index of display names.
struct SoundIndexFile {
  struct Store {
    std::shared_ptr<SoundLibrary> library;
    SoundNames names;
  };

  static fs::path folder_of(const fs::path& data) { return data / kSoundFolderName; }
  static fs::path file_name() { return fs::path(kSoundFolderName) / "library.json"; }
  static std::string sample_text() { return fmt::format(R"({{"{}": {{"name": "Tambour"}}}})", kSound); }
  static Store load(const fs::path& data) {
    SoundLibraryLoad loaded = load_sound_library(folder_of(data));
    return Store{std::make_shared<SoundLibrary>(folder_of(data), loaded.names), loaded.names};
  }
  static bool holds_defaults(const Store& store) { return store.names.empty(); }
  static bool holds_sample(const Store& store) { return store.names == SoundNames{{std::string(kSound), "Tambour"}}; }
  static void change_and_save(Store& store) { (void)store.library->rename(std::string(kSound), "Cymbale"); }
};

// The media library's index; the sample's file is there, so the index keeps its entry.
struct MediaIndexFile {
  struct Store {
    std::shared_ptr<MediaLibrary> library;
    MediaEntries entries;
  };

  static fs::path folder_of(const fs::path& data) { return data / kMediaFolderName; }
  static fs::path file_name() { return fs::path(kMediaFolderName) / "library.json"; }
  static std::string sample_text() {
    return fmt::format(R"({{"{}": {{"name": "Logo", "size": 4, "duration_ms": null}}}})", kMedia);
  }
  static Store load(const fs::path& data) {
    testing::write_file(folder_of(data) / std::string(kMedia), "\x89PNG");
    MediaLibraryLoad loaded = load_media_library(folder_of(data));
    return Store{std::make_shared<MediaLibrary>(folder_of(data), loaded.entries), loaded.entries};
  }
  static bool holds_defaults(const Store& store) {
    auto found = store.entries.find(std::string(kMedia));
    return found != store.entries.end() && found->second.name.empty();
  }
  static bool holds_sample(const Store& store) {
    auto found = store.entries.find(std::string(kMedia));
    return found != store.entries.end() && found->second.name == "Logo";
  }
  static void change_and_save(Store& store) { store.library->rename(std::string(kMedia), "Bannière"); }
};

}  // namespace library_files_contract_test
}  // namespace trovalen::audio

TROVALEN_STORE_FILE_CONTRACT(SoundIndex, trovalen::audio::library_files_contract_test::SoundIndexFile);
TROVALEN_STORE_FILE_CONTRACT(MediaIndex, trovalen::audio::library_files_contract_test::MediaIndexFile);

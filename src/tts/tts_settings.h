// The store of the speech settings: tts.json in the data folder, the current compiled settings
// that every chat message reads, the save that replaces them, and the shared terms flag that the
// Supertonic voices read.
#pragma once

#include "tts/tts_config.h"

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

namespace trovalen::tts {

inline constexpr std::string_view kTtsFileName = "tts.json";
// A file of an older version of the application, deleted at every start, never read.
inline constexpr std::string_view kOldVoicesFileName = "tts-edge-voices.json";

// The flag that says the user accepted the terms of the Supertonic voices.
using TermsFlag = std::atomic<bool>;

class TtsSettings {
 public:
  TtsSettings(std::filesystem::path path, TtsConfig config, std::shared_ptr<TermsFlag> terms);

  // The current settings, for the per-message path: a shared reference taken under the read
  // lock and released at once.
  [[nodiscard]] std::shared_ptr<const CompiledTtsConfig> current() const;
  // A full copy of the current settings.
  [[nodiscard]] TtsConfig current_config() const { return current()->config; }

  // Normalises the record, keeps the terms accepted once they were, writes tts.json and installs
  // the new settings; "Impossible d'enregistrer les réglages TTS : " and the cause when the file
  // cannot be written (nothing changes then). Saves are serialised. The terms flag is not touched.
  [[nodiscard]] std::expected<TtsConfig, std::string> save(TtsConfig config);

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] const std::shared_ptr<TermsFlag>& terms_flag() const { return terms_; }

 private:
  std::filesystem::path path_;
  mutable std::shared_mutex current_mutex_;
  std::shared_ptr<const CompiledTtsConfig> current_;
  std::mutex save_mutex_;
  std::shared_ptr<TermsFlag> terms_;
};

struct TtsSettingsLoad {
  std::shared_ptr<TtsSettings> settings;
  std::optional<std::string> warning;  // for the start-up warnings
};

// Reads tts.json of the data folder (a missing file gives the defaults; a damaged one is set
// aside, its backup taken back and written back, with a warning), normalises it, sets the terms
// flag from it, and deletes tts-edge-voices.json. Never fails.
[[nodiscard]] TtsSettingsLoad load_tts_settings(const std::filesystem::path& data_folder,
                                                std::shared_ptr<TermsFlag> terms);

}  // namespace trovalen::tts

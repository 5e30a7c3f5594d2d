#include "tts/tts_settings.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"

#include <fmt/format.h>

#include <system_error>

namespace trovalen::tts {
namespace {

constexpr auto tts_settings_log = logging::logger<"trovalen_app::tts">;

constexpr std::string_view kSaveFailed = "Impossible d'enregistrer les réglages TTS : ";

}  // namespace

TtsSettings::TtsSettings(std::filesystem::path path, TtsConfig config, std::shared_ptr<TermsFlag> terms)
    : path_(std::move(path)),
      current_(std::make_shared<const CompiledTtsConfig>(compile_tts_config(std::move(config)))),
      terms_(terms ? std::move(terms) : std::make_shared<TermsFlag>(false)) {}

std::shared_ptr<const CompiledTtsConfig> TtsSettings::current() const {
  std::shared_lock lock(current_mutex_);
  return current_;
}

std::expected<TtsConfig, std::string> TtsSettings::save(TtsConfig config) {
  TtsConfig normalized = normalize_tts_config(std::move(config));
  std::lock_guard save_lock(save_mutex_);
  if (current()->config.supertonic_terms_accepted) normalized.supertonic_terms_accepted = true;
  if (auto saved = jsonfile::save_json_file(path_, tts_config_file_text(normalized)); !saved) {
    return std::unexpected(fmt::format("{}{}", kSaveFailed, files::cause_text(saved.error())));
  }
  auto compiled = std::make_shared<const CompiledTtsConfig>(compile_tts_config(normalized));
  {
    std::unique_lock lock(current_mutex_);
    current_ = std::move(compiled);
  }
  return normalized;
}

TtsSettingsLoad load_tts_settings(const std::filesystem::path& data_folder, std::shared_ptr<TermsFlag> terms) {
  const std::filesystem::path path = data_folder / kTtsFileName;
  jsonfile::StoreLoad<json::Json> loaded = jsonfile::load_json_value(path);
  TtsConfig config;
  if (loaded.value) config = normalize_tts_config(read_tts_config_lenient(*loaded.value));
  if (!terms) terms = std::make_shared<TermsFlag>(false);
  terms->store(config.supertonic_terms_accepted);

  // Taken back from its backup: the damaged file was set aside, so the backup's content is written
  // back at once, else the next start would find no file and fall back to the defaults.
  if (loaded.from_backup && loaded.value) {
    if (auto saved = jsonfile::save_json_file(path, json::to_pretty(*loaded.value)); !saved) {
      tts_settings_log().warn("{} non réécrit depuis sa version précédente : {}", path.string(),
                              files::cause_text(saved.error()));
    }
  }

  const std::filesystem::path old_voices = data_folder / kOldVoicesFileName;
  std::error_code error;
  if (!std::filesystem::remove(old_voices, error) && error && error != std::errc::no_such_file_or_directory) {
    tts_settings_log().warn("{} non supprimé : {}", kOldVoicesFileName, error.message());
  }

  return TtsSettingsLoad{std::make_shared<TtsSettings>(path, std::move(config), std::move(terms)),
                         std::move(loaded.notice)};
}

}  // namespace trovalen::tts

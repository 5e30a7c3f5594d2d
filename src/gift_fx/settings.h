// The streamer's choices for gift animations (gift-fx.json): whether they play, from what value,
// sound, caption, queue limit, silent sound, screen, pre-download and the gifts without one.
// Readers take the current record as one shared, immutable snapshot; each change is normalised,
// written, and only then put in place.
#pragma once

#include <boost/json/value.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::gift_fx {

inline constexpr std::size_t kMaxDisabledGifts = 5000;
inline constexpr std::uint32_t kMaxMinCoins = 1'000'000;
inline constexpr std::uint32_t kMaxQueueLimit = 100'000;

// The settings record, in the order of its file's keys.
struct FxSettings {
  bool enabled = true;
  std::vector<std::uint64_t> disabled;  // ascending, each once
  std::uint32_t min_coins = 0;
  bool sound = true;
  std::uint32_t volume = 80;
  std::uint32_t queue_limit = 0;
  bool caption = false;
  std::optional<std::string> silent_sound;
  std::uint32_t silent_volume = 80;
  std::optional<std::string> screen;
  bool predownload_all = false;
  friend bool operator==(const FxSettings&, const FxSettings&) = default;

  // Whether the gift's animation is switched off.
  [[nodiscard]] bool is_disabled(std::uint64_t gift_id) const;
};

// The eight global fields the settings page changes together.
struct FxGlobal {
  bool enabled = true;
  std::uint32_t min_coins = 0;
  bool sound = true;
  std::uint32_t volume = 80;
  std::uint32_t queue_limit = 0;
  bool caption = false;
  std::optional<std::string> silent_sound;
  std::uint32_t silent_volume = 80;
};

// The bounds of every field; idempotent.
[[nodiscard]] FxSettings normalize_fx_settings(FxSettings settings);

// The file's text (two-space indented, the keys in their order).
[[nodiscard]] std::string fx_settings_text(const FxSettings& settings);
// A file's text read as settings (not yet normalised), or why it is unreadable.
[[nodiscard]] std::expected<FxSettings, std::string> parse_fx_settings(std::string_view text);

// The settings view the pages get: every field but `disabled`, `predownload_all` as "predownload".
[[nodiscard]] boost::json::object fx_settings_view(const FxSettings& settings);

// The settings in memory and in their file.
class FxSettingsStore {
 public:
  // Whether a library sound of that name is still in the library.
  using SoundExists = std::function<bool(std::string_view name)>;

  // Reads the file (its backup when damaged, written back at once); the start-up warning, if any,
  // goes to `warning`.
  [[nodiscard]] static std::shared_ptr<FxSettingsStore> load(std::filesystem::path path, SoundExists sound_exists,
                                                             std::optional<std::string>& warning);

  FxSettingsStore(std::filesystem::path path, FxSettings settings, SoundExists sound_exists);

  // The current settings: a shared snapshot, never changed in place.
  [[nodiscard]] std::shared_ptr<const FxSettings> snapshot() const;
  // Moves on after every saved change.
  [[nodiscard]] std::uint64_t changes() const { return changes_.load(); }
  // Called after every saved change (outside the lock).
  void on_changed(std::function<void()> hook);

  // The change operations: the settings after the change, or the French reason it was refused
  // (nothing changed then, in memory or on disk).
  using Result = std::expected<FxSettings, std::string>;
  Result set_gift_enabled(std::uint64_t gift_id, bool on);
  // `animated_gifts`: the catalogue's gifts that have an animation (for off).
  Result set_all_gifts_enabled(bool on, const std::vector<std::uint64_t>& animated_gifts);
  Result set_global_settings(const FxGlobal& global);
  Result set_predownload_all(bool on);
  Result set_animation_screen(std::optional<std::string> screen);

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  Result change(const std::function<std::expected<void, std::string>(FxSettings&)>& edit);

  std::filesystem::path path_;
  SoundExists sound_exists_;
  mutable std::mutex mutex_;  // held from the copy to the replacement, the write included
  std::shared_ptr<const FxSettings> current_;
  std::atomic<std::uint64_t> changes_{0};
  std::function<void()> changed_hook_;
};

}  // namespace trovalen::gift_fx

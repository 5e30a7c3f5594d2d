#include "gift_fx/settings.h"

#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "presets/checks.h"

#include <boost/describe/class.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <set>

namespace trovalen::gift_fx {

namespace {

constexpr auto settings_log = logging::logger<"trovalen_app::gift_fx">;
constexpr std::string_view kNotSaved = "Réglages des animations non enregistrés : ";

bool is_screen_id(std::string_view text) {
  return text.size() == 8 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Each member names its own error, and the first wrong value in the file's order is the one named.
constexpr json::MemberText kFileTexts[] = {
    {"enabled", "il faut vrai ou faux"},
    {"sound", "il faut vrai ou faux"},
    {"caption", "il faut vrai ou faux"},
    {"predownload_all", "il faut vrai ou faux"},
    {"min_coins", "entier positif attendu"},
    {"volume", "entier positif attendu"},
    {"queue_limit", "entier positif attendu"},
    {"silent_volume", "entier positif attendu"},
    {"silent_sound", "texte attendu"},
    {"screen", "texte attendu"},
    {"disabled", "liste attendue", "identifiant invalide"},
};

}  // namespace

// The file's form: every member in its order, absent texts as null.
BOOST_DESCRIBE_STRUCT(FxSettings, (),
                      (enabled, disabled, min_coins, sound, volume, queue_limit, caption, silent_sound, silent_volume,
                       screen, predownload_all))

json::RecordForm json_record_form(json::MapTag, const FxSettings*) {
  return {.required = {}, .omitted_when_empty = {}, .texts = kFileTexts, .order = json::ReadOrder::text};
}

bool FxSettings::is_disabled(std::uint64_t gift_id) const {
  return std::binary_search(disabled.begin(), disabled.end(), gift_id);
}

FxSettings normalize_fx_settings(FxSettings s) {
  s.volume = std::min<std::uint32_t>(s.volume, 100);
  s.silent_volume = std::min<std::uint32_t>(s.silent_volume, 100);
  if (s.silent_sound && !presets::is_library_sound_name(*s.silent_sound)) s.silent_sound.reset();
  if (s.screen && !is_screen_id(*s.screen)) s.screen.reset();
  s.queue_limit = std::min(s.queue_limit, kMaxQueueLimit);
  s.min_coins = std::min(s.min_coins, kMaxMinCoins);
  std::set<std::uint64_t> ids(s.disabled.begin(), s.disabled.end());
  ids.erase(0);
  while (ids.size() > kMaxDisabledGifts) ids.erase(std::prev(ids.end()));
  s.disabled.assign(ids.begin(), ids.end());
  return s;
}

std::string fx_settings_text(const FxSettings& s) { return json::to_pretty_json(s); }

std::expected<FxSettings, std::string> parse_fx_settings(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("objet attendu"));
  FxSettings s;
  if (auto read = json::read_value(*parsed, s); !read) return std::unexpected(read.error().to_string());
  return s;
}

boost::json::object fx_settings_view(const FxSettings& s) {
  boost::json::object o;
  o["enabled"] = s.enabled;
  o["min_coins"] = s.min_coins;
  o["sound"] = s.sound;
  o["volume"] = s.volume;
  o["queue_limit"] = s.queue_limit;
  o["caption"] = s.caption;
  o["silent_sound"] = s.silent_sound ? boost::json::value(*s.silent_sound) : boost::json::value(nullptr);
  o["silent_volume"] = s.silent_volume;
  o["screen"] = s.screen ? boost::json::value(*s.screen) : boost::json::value(nullptr);
  o["predownload"] = s.predownload_all;
  return o;
}

std::shared_ptr<FxSettingsStore> FxSettingsStore::load(std::filesystem::path path, SoundExists sound_exists,
                                                       std::optional<std::string>& warning) {
  auto loaded = jsonfile::load_store_value<FxSettings>(path, {.reject_duplicate_keys = true}, parse_fx_settings);
  warning = loaded.notice;
  FxSettings settings = normalize_fx_settings(loaded.value.value_or(FxSettings{}));
  if (loaded.value && loaded.from_backup) {
    // The damaged file was set aside: without writing the backup back the next start would find
    // no file and take the defaults.
    if (auto saved = jsonfile::save_json_file(path, fx_settings_text(settings)); !saved) {
      settings_log().warn("gift-fx.json : version précédente non réécrite : {}", saved.error().message());
    }
  }
  return std::make_shared<FxSettingsStore>(std::move(path), std::move(settings), std::move(sound_exists));
}

FxSettingsStore::FxSettingsStore(std::filesystem::path path, FxSettings settings, SoundExists sound_exists)
    : path_(std::move(path)),
      sound_exists_(std::move(sound_exists)),
      current_(std::make_shared<const FxSettings>(normalize_fx_settings(std::move(settings)))) {}

std::shared_ptr<const FxSettings> FxSettingsStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void FxSettingsStore::on_changed(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  changed_hook_ = std::move(hook);
}

FxSettingsStore::Result FxSettingsStore::change(
    const std::function<std::expected<void, std::string>(FxSettings&)>& edit) {
  std::function<void()> hook;
  FxSettings next;
  {
    std::lock_guard lock(mutex_);
    next = *current_;
    if (auto edited = edit(next); !edited) return std::unexpected(edited.error());
    next = normalize_fx_settings(std::move(next));
    if (auto saved = jsonfile::save_json_file(path_, fx_settings_text(next)); !saved) {
      return std::unexpected(std::string(kNotSaved) + files::cause_text(saved.error()));
    }
    current_ = std::make_shared<const FxSettings>(next);
    hook = changed_hook_;
  }
  changes_.fetch_add(1);
  if (hook) hook();
  return next;
}

FxSettingsStore::Result FxSettingsStore::set_gift_enabled(std::uint64_t gift_id, bool on) {
  if (gift_id == 0) return std::unexpected(std::string("Cadeau inconnu."));
  return change([&](FxSettings& s) -> std::expected<void, std::string> {
    auto at = std::lower_bound(s.disabled.begin(), s.disabled.end(), gift_id);
    const bool present = at != s.disabled.end() && *at == gift_id;
    if (on) {
      if (present) s.disabled.erase(at);
    } else if (!present) {
      // The cap would drop the largest id, this gift or another, while answering success.
      if (s.disabled.size() >= kMaxDisabledGifts) {
        return std::unexpected(std::string("Trop de cadeaux désactivés (5 000 au plus)."));
      }
      s.disabled.insert(at, gift_id);
    }
    return {};
  });
}

FxSettingsStore::Result FxSettingsStore::set_all_gifts_enabled(bool on,
                                                               const std::vector<std::uint64_t>& animated_gifts) {
  std::vector<std::uint64_t> ids;
  if (!on) {
    ids = animated_gifts;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }
  return change([&](FxSettings& s) -> std::expected<void, std::string> {
    s.disabled = ids;
    return {};
  });
}

FxSettingsStore::Result FxSettingsStore::set_global_settings(const FxGlobal& g) {
  if (g.silent_sound && !(sound_exists_ && sound_exists_(*g.silent_sound))) {
    return std::unexpected(std::string("Ce son n'est plus dans la bibliothèque."));
  }
  return change([&](FxSettings& s) -> std::expected<void, std::string> {
    s.enabled = g.enabled;
    s.min_coins = g.min_coins;
    s.sound = g.sound;
    s.volume = g.volume;
    s.queue_limit = g.queue_limit;
    s.caption = g.caption;
    s.silent_sound = g.silent_sound;
    s.silent_volume = g.silent_volume;
    return {};
  });
}

FxSettingsStore::Result FxSettingsStore::set_predownload_all(bool on) {
  return change([&](FxSettings& s) -> std::expected<void, std::string> {
    s.predownload_all = on;
    return {};
  });
}

FxSettingsStore::Result FxSettingsStore::set_animation_screen(std::optional<std::string> screen) {
  return change([&](FxSettings& s) -> std::expected<void, std::string> {
    s.screen = screen;
    return {};
  });
}

}  // namespace trovalen::gift_fx

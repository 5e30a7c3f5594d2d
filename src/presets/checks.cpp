#include "presets/checks.h"

#include "base/text.h"
#include "presets/scene_store.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

namespace trovalen::presets {
namespace {

constexpr std::size_t kMaxSceneNameChars = 60;
constexpr std::size_t kMaxOverlayIdChars = 40;
constexpr std::size_t kMaxCommandChars = 30;
constexpr std::uint64_t kMaxSoundMs = 600'000;
constexpr std::string_view kCommandPrefix = R"((?i)^\s*!)";
constexpr std::string_view kCommandSuffix = R"((\s|$))";
constexpr std::string_view kRegexMetacharacters = "#$&()*+-.?[\\]^{|}~";

std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool valid_overlay_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxOverlayIdChars && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The "overlay_id" parameter when it is a text holding a valid overlay id.
std::optional<std::string_view> overlay_id_of(const ActionRef& action) {
  const auto* params = action.params.if_object();
  const Json* id = params != nullptr ? params->if_contains("overlay_id") : nullptr;
  if (id == nullptr || !id->is_string()) return std::nullopt;
  std::string_view text(id->get_string().data(), id->get_string().size());
  if (!valid_overlay_id(text)) return std::nullopt;
  return text;
}

bool valid_timer_seconds(const ActionRef& action) {
  const Json* seconds = action.params.as_object().if_contains("seconds");
  if (seconds == nullptr || !seconds->is_number()) return false;
  const double value = seconds->to_number<double>();
  return std::isfinite(value) && value >= 0.01 && value <= 1'000'000'000.0;
}

// Letters and digits of any script (the Alphabetic property, or a numeric general category).
bool command_char(UChar32 c) {
  if (c == '-' || c == '_') return true;
  if (u_isUAlphabetic(c)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool trigger_supported(const Trigger& trigger) {
  return std::visit(
      [](const auto& variant) {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<T, GiftExact>) {
          return variant.gift_id.has_value() || variant.gift_name.has_value();
        } else if constexpr (std::is_same_v<T, GiftAny> || std::is_same_v<T, GiftThreshold>) {
          return false;
        } else if constexpr (std::is_same_v<T, LikeThreshold>) {
          return variant.every_n >= 1;
        } else if constexpr (std::is_same_v<T, CommentCommand>) {
          return chat_command_word(variant.pattern).kind != CommandWord::Kind::other;
        } else {
          return true;
        }
      },
      trigger);
}

}  // namespace

std::expected<std::string, std::string> check_scene_name(std::string_view name) {
  // Cleaned as every stored name is (control and invisible characters out, white space trimmed),
  // so that no page shows, and no file holds, a name with a NUL or an escape sequence.
  std::string cleaned = sanitize_text(name, SIZE_MAX);
  const std::size_t chars = scalar_count(cleaned);
  if (chars == 0 || chars > kMaxSceneNameChars) return std::unexpected(std::string("Nom de scène invalide"));
  return cleaned;
}

std::optional<ActionIds> game_action_ids(const SceneStore& store, std::string_view game) {
  return game_action_ids(store.action_ids(), store.catalog_store().get(), game);
}

std::optional<ActionIds> game_action_ids(const std::map<std::string, ActionIds, std::less<>>& action_ids,
                                         const RegisteredGames* registered, std::string_view game) {
  if (auto found = action_ids.find(game); found != action_ids.end()) return found->second;
  if (registered != nullptr) return registered->catalog_action_ids(game);
  return std::nullopt;
}

std::expected<void, std::string> check_rule_trigger(std::string_view game, const Rule& rule,
                                                    const KnownActionIds* known) {
  if (!trigger_supported(rule.trigger)) return std::unexpected(std::string("Déclencheur non pris en charge"));
  for (const ActionRef& action : rule.actions) {
    if (!json::depth_at_most(action.params, kMaxParamsDepth)) {
      return std::unexpected(fmt::format("Paramètres de l'action {} trop imbriqués ({} niveaux au maximum)",
                                         action.action_id, kMaxParamsDepth));
    }
    if (action.game == "overlay") {
      if (auto checked = check_overlay_action(action); !checked) return std::unexpected(std::move(checked.error()));
      continue;
    }
    const bool known_id =
        known == nullptr || known->accepted.contains(action.action_id) || known->tolerated.contains(action.action_id);
    if (action.game != game || !known_id) {
      return std::unexpected(fmt::format("Action inconnue pour ce jeu : {}", action.action_id));
    }
  }
  return {};
}

std::expected<std::string_view, std::string> check_overlay_action(const ActionRef& action) {
  if (action.action_id == "launch") {
    if (auto id = overlay_id_of(action)) return *id;
    return std::unexpected(std::string("Choisissez l'overlay à lancer."));
  }
  if (action.action_id == "timer_add" || action.action_id == "timer_reset") {
    auto id = overlay_id_of(action);
    if (!id) return std::unexpected(std::string("Choisissez le timer."));
    if (action.action_id == "timer_add" && !valid_timer_seconds(action)) {
      return std::unexpected(std::string("Le temps doit être d'au moins 0,01 s."));
    }
    return *id;
  }
  return std::unexpected(fmt::format("Action d'overlay inconnue : {}", action.action_id));
}

bool overlay_exists(const SceneStore& store, std::string_view id) { return store.overlay_exists(id); }

bool sound_exists(const SceneStore& store, std::string_view file) { return store.sound_exists(file); }

std::optional<ReplacedAction> resolve_replaced_action(const std::vector<CatalogAction>& actions,
                                                      std::string_view action_id, const Json& params) {
  auto old = std::find_if(actions.begin(), actions.end(), [&](const CatalogAction& a) { return a.id == action_id; });
  if (old == actions.end() || !old->replaced_by) return std::nullopt;
  const ActionReplacement& replacement = *old->replaced_by;
  auto next = std::find_if(actions.begin(), actions.end(),
                           [&](const CatalogAction& a) { return a.id == replacement.action && !a.hidden; });
  if (next == actions.end()) return std::nullopt;

  const auto* given = params.if_object();
  const auto* defaults = replacement.params.if_object();
  boost::json::object kept;
  for (const std::string& name : next->params) {
    if (const Json* value = given != nullptr ? given->if_contains(name) : nullptr) {
      kept[name] = *value;
    } else if (const Json* fallback = defaults != nullptr ? defaults->if_contains(name) : nullptr) {
      kept[name] = *fallback;
    }
  }
  return ReplacedAction{next->id, sorted_params(kept)};
}

CommandWord chat_command_word(std::string_view pattern) {
  if (pattern == R"(\S)") return {CommandWord::Kind::any_comment, {}};
  const CommandWord other{};
  if (pattern.size() < kCommandPrefix.size() + kCommandSuffix.size() || !pattern.starts_with(kCommandPrefix) ||
      !pattern.ends_with(kCommandSuffix)) {
    return other;
  }
  std::string_view middle =
      pattern.substr(kCommandPrefix.size(), pattern.size() - kCommandPrefix.size() - kCommandSuffix.size());
  std::string word;
  std::copy_if(middle.begin(), middle.end(), std::back_inserter(word), [](char c) { return c != '\\'; });

  std::size_t chars = 0;
  for (std::int32_t i = 0, length = static_cast<std::int32_t>(word.size()); i < length;) {
    UChar32 c = 0;
    U8_NEXT(word.data(), i, length, c);
    if (c < 0 || !command_char(c)) return other;
    ++chars;
  }
  if (chars == 0 || chars > kMaxCommandChars) return other;

  std::string rebuilt(kCommandPrefix);
  for (char c : word) {
    if (kRegexMetacharacters.find(c) != std::string_view::npos) rebuilt.push_back('\\');
    rebuilt.push_back(c);
  }
  rebuilt += kCommandSuffix;
  if (rebuilt != pattern) return other;
  return {CommandWord::Kind::word, std::move(word)};
}

bool is_library_sound_name(std::string_view file) {
  constexpr std::size_t kDigits = 16;
  if (!file.starts_with("s-") || file.size() < 2 + kDigits + 1) return false;
  std::string_view digits = file.substr(2, kDigits);
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return false;
  }
  std::string_view extension = file.substr(2 + kDigits);
  return extension == ".mp3" || extension == ".ogg" || extension == ".wav";
}

std::expected<void, std::string> check_rule_sound(const RuleSound& sound) {
  if (!is_library_sound_name(sound.file)) return std::unexpected(std::string("Son introuvable dans la bibliothèque."));
  if (sound.start_ms >= kMaxSoundMs) return std::unexpected(std::string("Le début du son doit être avant 10 minutes."));
  if (sound.end_ms) {
    if (*sound.end_ms <= sound.start_ms)
      return std::unexpected(std::string("La fin du son doit être après son début."));
    if (*sound.end_ms > kMaxSoundMs) return std::unexpected(std::string("Un son joue 10 minutes au maximum."));
  }
  return {};
}

}  // namespace trovalen::presets

#include "tts/voice_ids.h"

#include "base/json_mapping.h"
#include "base/text.h"
#include "platform/system.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace trovalen::tts {
namespace {

struct OnlineLanguage {
  std::string_view code;
  std::string_view name;
};
constexpr std::array<OnlineLanguage, 14> kOnlineLanguages{{
    {"fr", "Français"},
    {"en", "Anglais"},
    {"es", "Espagnol"},
    {"de", "Allemand"},
    {"it", "Italien"},
    {"pt", "Portugais"},
    {"nl", "Néerlandais"},
    {"pl", "Polonais"},
    {"ru", "Russe"},
    {"tr", "Turc"},
    {"ar", "Arabe"},
    {"ja", "Japonais"},
    {"ko", "Coréen"},
    {"zh-CN", "Chinois"},
}};

struct TableVoice {
  std::string_view code;
  std::string_view name;
  Gender gender;
};
constexpr std::array<TableVoice, 10> kSupertonicVoices{{
    {"F1", "Supertonic Femme 1", Gender::female},
    {"F2", "Supertonic Femme 2", Gender::female},
    {"F3", "Supertonic Femme 3", Gender::female},
    {"F4", "Supertonic Femme 4", Gender::female},
    {"F5", "Supertonic Femme 5", Gender::female},
    {"M1", "Supertonic Homme 1", Gender::male},
    {"M2", "Supertonic Homme 2", Gender::male},
    {"M3", "Supertonic Homme 3", Gender::male},
    {"M4", "Supertonic Homme 4", Gender::male},
    {"M5", "Supertonic Homme 5", Gender::male},
}};

constexpr std::string_view kPiperModel = "fr_FR-mls-medium";
constexpr std::array<TableVoice, 6> kPiperVoices{{
    {"25", "Piper Femme 1", Gender::female},
    {"34", "Piper Femme 2", Gender::female},
    {"62", "Piper Femme 3", Gender::female},
    {"5", "Piper Homme 1", Gender::male},
    {"27", "Piper Homme 2", Gender::male},
    {"84", "Piper Homme 3", Gender::male},
}};

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool valid_rest(EngineKind kind, std::string_view rest) {
  switch (kind) {
    case EngineKind::google:
      return !rest.empty() && rest.size() <= 12 &&
             std::all_of(rest.begin(), rest.end(), [](char c) { return ascii_alnum(c) || c == '-'; }) &&
             !trim_white_space(rest).empty();
    case EngineKind::windows: return !trim_white_space(rest).empty();
    case EngineKind::supertonic:
      return rest.size() == 2 && (rest[0] == 'F' || rest[0] == 'M') && rest[1] >= '1' && rest[1] <= '5';
    case EngineKind::piper: {
      const std::size_t hash = rest.find('#');
      const std::string_view model = rest.substr(0, hash);
      if (model.empty() || model.size() > 60) return false;
      if (!std::all_of(model.begin(), model.end(), [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; })) {
        return false;
      }
      if (hash == std::string_view::npos) return true;
      const std::string_view speaker = rest.substr(hash + 1);
      return !speaker.empty() && speaker.size() <= 4 && std::all_of(speaker.begin(), speaker.end(), ascii_digit);
    }
  }
  return false;
}

VoiceInfo table_voice(EngineKind kind, std::string id, const TableVoice& row, bool available) {
  return VoiceInfo{std::move(id), kind, std::string(row.name), "fr-FR", row.gender, available};
}

}  // namespace

std::string_view engine_kind_name(EngineKind kind) {
  switch (kind) {
    case EngineKind::google: return "google";
    case EngineKind::windows: return "windows";
    case EngineKind::supertonic: return "supertonic";
    case EngineKind::piper: return "piper";
  }
  return "google";
}

std::string_view engine_display_name(EngineKind kind) {
  switch (kind) {
    case EngineKind::google: return "Google";
    case EngineKind::windows: return platform::system_name(platform::current_system());
    case EngineKind::supertonic: return "Supertonic";
    case EngineKind::piper: return "Piper";
  }
  return "Google";
}

std::string_view gender_name(Gender gender) {
  switch (gender) {
    case Gender::female: return "female";
    case Gender::male: return "male";
    case Gender::unknown: return "unknown";
  }
  return "unknown";
}

// A voice as the pages read it: the engine and the gender by their names.
BOOST_DESCRIBE_STRUCT(VoiceInfo, (), (id, engine, name, lang, gender, available))

json::Json to_json_value(json::MapTag, EngineKind kind) { return json::Json(engine_kind_name(kind)); }
json::Json to_json_value(json::MapTag, Gender gender) { return json::Json(gender_name(gender)); }

boost::json::value to_json(const VoiceInfo& voice) { return json::to_json(voice); }

boost::json::value to_json(std::span<const VoiceInfo> voices) {
  boost::json::array out;
  out.reserve(voices.size());
  for (const VoiceInfo& voice : voices) out.push_back(to_json(voice));
  return out;
}

std::optional<ResolvedVoice> resolve_voice(std::string_view voice_id) {
  if (code_points(voice_id) > kMaxVoiceIdChars || has_control_char(voice_id)) return std::nullopt;
  const std::size_t colon = voice_id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view engine = voice_id.substr(0, colon);
  const std::string_view rest = voice_id.substr(colon + 1);
  for (EngineKind kind : {EngineKind::google, EngineKind::windows, EngineKind::supertonic, EngineKind::piper}) {
    if (engine == engine_kind_name(kind)) {
      if (!valid_rest(kind, rest)) return std::nullopt;
      return ResolvedVoice{kind, std::string(rest)};
    }
  }
  return std::nullopt;
}

std::string piper_speaker(std::string_view rest) {
  const std::size_t hash = rest.find('#');
  if (hash == std::string_view::npos) return "0";
  return std::string(rest.substr(hash + 1));
}

std::vector<VoiceInfo> online_voices() {
  std::vector<VoiceInfo> out;
  out.reserve(kOnlineLanguages.size());
  for (const OnlineLanguage& language : kOnlineLanguages) {
    out.push_back(VoiceInfo{"google:" + std::string(language.code), EngineKind::google,
                            "Google " + std::string(language.name), std::string(language.code), Gender::female, true});
  }
  return out;
}

bool is_online_language(std::string_view code) {
  return std::any_of(kOnlineLanguages.begin(), kOnlineLanguages.end(),
                     [&](const OnlineLanguage& language) { return language.code == code; });
}

std::vector<VoiceInfo> supertonic_voices(bool available) {
  std::vector<VoiceInfo> out;
  for (const TableVoice& row : kSupertonicVoices) {
    out.push_back(table_voice(EngineKind::supertonic, "supertonic:" + std::string(row.code), row, available));
  }
  return out;
}

std::vector<VoiceInfo> piper_voices(bool available) {
  std::vector<VoiceInfo> out;
  for (const TableVoice& row : kPiperVoices) {
    out.push_back(table_voice(EngineKind::piper, "piper:" + std::string(kPiperModel) + "#" + std::string(row.code), row,
                              available));
  }
  return out;
}

std::string primary_language(std::string_view tag) { return ascii_lower(tag.substr(0, tag.find_first_of("-_"))); }

std::optional<VoiceInfo> pick_windows_voice(std::span<const VoiceInfo> voices, std::string_view lang, Gender gender) {
  if (voices.empty()) return std::nullopt;
  const std::string full = ascii_lower(lang);
  const std::string primary = primary_language(lang);
  auto gender_matches = [&](const VoiceInfo& voice) { return gender == Gender::unknown || voice.gender == gender; };
  auto same_full = [&](const VoiceInfo& voice) { return ascii_lower(voice.lang) == full; };
  auto same_primary = [&](const VoiceInfo& voice) { return primary_language(voice.lang) == primary; };
  auto first = [&](auto&& wanted) -> const VoiceInfo* {
    const auto found = std::find_if(voices.begin(), voices.end(), wanted);
    return found == voices.end() ? nullptr : &*found;
  };
  const VoiceInfo* chosen = first([&](const VoiceInfo& v) { return same_full(v) && gender_matches(v); });
  if (!chosen) chosen = first(same_full);
  if (!chosen) chosen = first([&](const VoiceInfo& v) { return same_primary(v) && gender_matches(v); });
  if (!chosen) chosen = first(same_primary);
  if (!chosen) chosen = first([](const VoiceInfo& v) { return primary_language(v.lang) == "fr"; });
  if (!chosen) chosen = &voices.front();
  return *chosen;
}

}  // namespace trovalen::tts

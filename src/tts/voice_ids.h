// What a voice is and how it is named: the engine kinds, the voice record the interface lists,
// the voice id ("engine:rest") with its rules, the fixed voice tables of the online, Supertonic
// and Piper voices, and the choice of a local voice to stand in for one that failed.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tts {

// The engine a voice id names; the value is the order used everywhere.
enum class EngineKind : std::uint8_t { google = 0, windows = 1, supertonic = 2, piper = 3 };

// "google", "windows", "supertonic", "piper": the prefix of the ids and the JSON text.
[[nodiscard]] std::string_view engine_kind_name(EngineKind kind);
// "Google", the system's name for its local voices ("Windows", "Linux"), "Supertonic", "Piper":
// the engine's name in texts and log lines.
[[nodiscard]] std::string_view engine_display_name(EngineKind kind);

enum class Gender : std::uint8_t { female = 0, male = 1, unknown = 2 };
[[nodiscard]] std::string_view gender_name(Gender gender);

// One voice as the engines list it.
struct VoiceInfo {
  std::string id;  // engine prefix, ":" and the voice code
  EngineKind engine = EngineKind::google;
  std::string name;
  std::string lang;  // a language tag ("fr-FR") or the online voice's code
  Gender gender = Gender::unknown;
  bool available = true;
  friend bool operator==(const VoiceInfo&, const VoiceInfo&) = default;
};

// {"id", "engine", "name", "lang", "gender", "available"} in that order.
[[nodiscard]] boost::json::value to_json(const VoiceInfo& voice);
[[nodiscard]] boost::json::value to_json(std::span<const VoiceInfo> voices);

// A voice id split: its engine and the rest after the first ":", untrimmed.
struct ResolvedVoice {
  EngineKind kind = EngineKind::google;
  std::string rest;
  friend bool operator==(const ResolvedVoice&, const ResolvedVoice&) = default;
};

// The longest voice id, in characters.
inline constexpr std::size_t kMaxVoiceIdChars = 300;

// Checks a voice id: at most 300 characters and no control character; an engine name of the four
// before the first ":", exactly as written; a rest that fits the engine (google: 1 to 12 ASCII
// letters, digits or "-"; windows: not blank; supertonic: "F" or "M" then 1 to 5; piper: a model
// of 1 to 60 ASCII letters, digits, "-" or "_", optionally "#" and 1 to 4 digits). None when
// invalid.
[[nodiscard]] std::optional<ResolvedVoice> resolve_voice(std::string_view voice_id);

// The speaker of a Piper voice rest: the digits after its first "#", "0" without one.
[[nodiscard]] std::string piper_speaker(std::string_view rest);

// The fourteen online voices, one per language code, female, available.
[[nodiscard]] std::vector<VoiceInfo> online_voices();
// Whether a code is one of the fourteen (compared byte for byte).
[[nodiscard]] bool is_online_language(std::string_view code);
// The ten Supertonic voices (F1 to F5, M1 to M5), in French.
[[nodiscard]] std::vector<VoiceInfo> supertonic_voices(bool available);
// The six Piper voices of the French model, in table order.
[[nodiscard]] std::vector<VoiceInfo> piper_voices(bool available);

// The part of a language tag before its first "-" or "_", in ASCII lower case.
[[nodiscard]] std::string primary_language(std::string_view tag);

// The local voice that reads in place of a voice of language `lang` and gender `gender`: the
// first of the same full language and matching gender, else of the same full language, else of
// the same primary language and matching gender, else of the same primary language, else French,
// else the first voice. Languages compare in ASCII lower case; every voice matches an unknown
// gender. None for an empty list.
[[nodiscard]] std::optional<VoiceInfo> pick_windows_voice(std::span<const VoiceInfo> voices, std::string_view lang,
                                                          Gender gender);

}  // namespace trovalen::tts

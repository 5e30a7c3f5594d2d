// The keyboard document (keyboard-zeza.json): the capture's settings and the display profiles,
// kept whole as JSON. Here: its check and normalisation, the settings the capture derives from
// it, and the choice of the profile in force.
#pragma once

#include "base/json.h"

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::keyboard {

inline constexpr std::size_t kMaxDocumentBytes = 524288;
inline constexpr std::size_t kMaxProfiles = 40;

struct CaptureProfile {
  std::string id;
  std::string exe;                             // ASCII lower case; empty when none
  std::set<std::string, std::less<>> allowed;  // key names; empty lets every key through

  friend bool operator==(const CaptureProfile&, const CaptureProfile&) = default;
};

struct CaptureSettings {
  std::vector<std::string> apps;  // allowed programs, ASCII lower case, ".exe" or not
  std::string active;
  std::vector<CaptureProfile> profiles;
  bool enabled = false;
  bool paused = false;
  bool auto_profile = false;

  friend bool operator==(const CaptureSettings&, const CaptureSettings&) = default;
};

// The document checked and normalised (`capture` present, its `apps` cleaned, `version` set),
// or the English refusal ("document too large", "not an object", "no profiles",
// "profile count", "profile without id", "bad profile id", "bad active", "bad capture",
// "bad capture flag").
[[nodiscard]] std::expected<json::Json, std::string> load_keyboard_profiles(json::Json document);

[[nodiscard]] CaptureSettings compile_keyboard_settings(const json::Json& document);

// A program's file name ("Game.exe", "xterm", letter case kept) from a name or a path, or nothing.
[[nodiscard]] std::optional<std::string> clean_exe_name(std::string_view text);

// Whether the program in front is one of the allowed programs (program names compared as
// platform::same_program_name compares them).
[[nodiscard]] bool is_allowed_program(const CaptureSettings& settings, const std::optional<std::string>& foreground);

struct EffectiveProfile {
  std::optional<std::string> auto_profile;
  std::set<std::string, std::less<>> allowed;
};

// The automatic profile for the program in front (when automatic choice is on and the program
// is allowed) and the allowed keys of the profile in force.
[[nodiscard]] EffectiveProfile select_effective_profile(const CaptureSettings& settings,
                                                        const std::optional<std::string>& foreground);

}  // namespace trovalen::keyboard

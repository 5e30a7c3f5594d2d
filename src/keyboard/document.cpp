#include "keyboard/document.h"

#include "base/text.h"
#include "keyboard/key_names.h"
#include "platform/processes.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>

namespace trovalen::keyboard {
namespace {

std::string_view trim_ascii(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

bool valid_profile_id(std::string_view id) {
  return !id.empty() && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool is_true(const boost::json::object* obj, std::string_view key) {
  const auto* value = json::member(obj, key);
  return value && value->is_bool() && value->get_bool();
}

}  // namespace

std::optional<std::string> clean_exe_name(std::string_view text) {
  std::string_view name = trim_ascii(text);
  if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  name = trim_ascii(name);
  // Programs carry ".exe" on Windows and nothing on Linux ("xterm"): both are kept as written.
  if (name.empty() || name.size() > 84 || name.starts_with('.')) return std::nullopt;
  const bool clean = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '(' ||
           c == ')' || c == '-' || c == '.' || c == '_';
  });
  if (!clean) return std::nullopt;
  return std::string(name);
}

std::expected<json::Json, std::string> load_keyboard_profiles(json::Json document) {
  if (json::to_compact(document).size() > kMaxDocumentBytes) return std::unexpected(std::string("document too large"));
  if (!document.is_object()) return std::unexpected(std::string("not an object"));
  auto& root = document.get_object();
  const auto* profiles = root.if_contains("profiles");
  if (!profiles || !profiles->is_array()) return std::unexpected(std::string("no profiles"));
  const auto& list = profiles->get_array();
  if (list.empty() || list.size() > kMaxProfiles) return std::unexpected(std::string("profile count"));
  std::vector<std::string_view> ids;
  for (const auto& profile : list) {
    const auto* id = profile.is_object() ? profile.get_object().if_contains("id") : nullptr;
    if (!id || !id->is_string()) return std::unexpected(std::string("profile without id"));
    std::string_view text = id->get_string();
    if (!valid_profile_id(text) || std::find(ids.begin(), ids.end(), text) != ids.end()) {
      return std::unexpected(std::string("bad profile id"));
    }
    ids.push_back(text);
  }
  if (const auto* active = root.if_contains("active"); active && !active->is_string()) {
    return std::unexpected(std::string("bad active"));
  }
  auto* capture = root.if_contains("capture");
  if (!capture) capture = &(root["capture"] = boost::json::object());
  if (!capture->is_object()) return std::unexpected(std::string("bad capture"));
  auto& settings = capture->get_object();
  for (std::string_view flag : {"enabled", "paused", "autoProfile"}) {
    if (const auto* value = settings.if_contains(flag); value && !value->is_bool()) {
      return std::unexpected(std::string("bad capture flag"));
    }
  }
  boost::json::array apps;
  if (const auto* given = settings.if_contains("apps"); given && given->is_array()) {
    for (const auto& app : given->get_array()) {
      if (!app.is_string()) continue;
      if (auto name = clean_exe_name(app.get_string())) apps.emplace_back(*name);
    }
  }
  settings["apps"] = std::move(apps);
  const auto version = json::whole_int64(root.if_contains("version"));
  root["version"] = version && *version >= 0 ? *version : 1;
  return document;
}

CaptureSettings compile_keyboard_settings(const json::Json& document) {
  CaptureSettings settings;
  const auto* root = document.if_object();
  if (!root) return settings;
  const auto* capture_value = root->if_contains("capture");
  const auto* capture = capture_value ? capture_value->if_object() : nullptr;
  if (const auto* apps = json::member(capture, "apps"); apps && apps->is_array()) {
    for (const auto& app : apps->get_array()) {
      if (app.is_string()) settings.apps.push_back(ascii_lower(app.get_string()));
    }
  }
  if (const auto* active = root->if_contains("active"); active && active->is_string()) {
    settings.active = std::string(active->get_string());
  }
  if (const auto* profiles = root->if_contains("profiles"); profiles && profiles->is_array()) {
    for (const auto& value : profiles->get_array()) {
      const auto* profile = value.if_object();
      const auto* id = json::member(profile, "id");
      if (!id || !id->is_string()) continue;
      CaptureProfile compiled;
      compiled.id = std::string(id->get_string());
      if (const auto* exe = json::member(profile, "exe"); exe && exe->is_string()) {
        if (auto name = clean_exe_name(exe->get_string())) compiled.exe = ascii_lower(*name);
      }
      if (const auto* allowed = json::member(profile, "allowed"); allowed && allowed->is_array()) {
        for (const auto& key : allowed->get_array()) {
          if (key.is_string() && is_known_key_name(key.get_string())) compiled.allowed.emplace(key.get_string());
        }
      }
      settings.profiles.push_back(std::move(compiled));
    }
  }
  settings.enabled = is_true(capture, "enabled");
  settings.paused = is_true(capture, "paused");
  settings.auto_profile = is_true(capture, "autoProfile");
  return settings;
}

bool is_allowed_program(const CaptureSettings& settings, const std::optional<std::string>& foreground) {
  return foreground && std::any_of(settings.apps.begin(), settings.apps.end(), [&](const std::string& app) {
           return platform::same_program_name(app, *foreground);
         });
}

EffectiveProfile select_effective_profile(const CaptureSettings& settings,
                                          const std::optional<std::string>& foreground) {
  EffectiveProfile result;
  if (settings.auto_profile && is_allowed_program(settings, foreground)) {
    for (const auto& profile : settings.profiles) {
      if (platform::same_program_name(profile.exe, *foreground)) {
        result.auto_profile = profile.id;
        break;
      }
    }
  }
  const std::string& effective = result.auto_profile ? *result.auto_profile : settings.active;
  for (const auto& profile : settings.profiles) {
    if (profile.id == effective) {
      result.allowed = profile.allowed;
      break;
    }
  }
  return result;
}

}  // namespace trovalen::keyboard

#include "irl_display/prefs.h"

#include "base/jsonfile.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace trovalen::irl_display {
namespace {

namespace bj = boost::json;

constexpr std::array<std::string_view, 3> kKeys = {"on", "monitor", "monitor_name"};

bool read_value(IrlPrefs& prefs, std::size_t index, const bj::value& v) {
  switch (index) {
    case 0:
      if (!v.is_bool()) return false;
      prefs.on = v.as_bool();
      return true;
    case 1:
      if (v.is_uint64()) {
        prefs.monitor = v.as_uint64();
        return true;
      }
      if (v.is_int64() && v.as_int64() >= 0) {
        prefs.monitor = static_cast<std::uint64_t>(v.as_int64());
        return true;
      }
      return false;
    default:
      if (!v.is_string()) return false;
      prefs.monitor_name = std::string(v.as_string());
      return true;
  }
}

}  // namespace

std::expected<IrlPrefs, json::ParseError> load_irl_prefs(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error());
  const auto* object = parsed->if_object();
  if (!object) return std::unexpected(json::ParseError{"objet attendu", 1, 1});
  IrlPrefs prefs;
  for (const auto& [key, value] : *object) {
    const auto* found = std::find(kKeys.begin(), kKeys.end(), std::string_view(key));
    if (found == kKeys.end()) continue;
    if (!read_value(prefs, static_cast<std::size_t>(found - kKeys.begin()), value)) {
      return std::unexpected(json::ParseError{"valeur invalide pour " + std::string(key), 1, 1});
    }
  }
  return prefs;
}

std::string irl_prefs_text(const IrlPrefs& prefs) {
  bj::object o;
  o["on"] = prefs.on;
  o["monitor"] = prefs.monitor;
  o["monitor_name"] = prefs.monitor_name;
  return json::to_pretty(o);
}

std::expected<void, std::error_code> save_irl_prefs(const std::filesystem::path& path, const IrlPrefs& prefs) {
  return jsonfile::save_json_file(path, irl_prefs_text(prefs));
}

LoadedIrlPrefs load_irl_prefs_file(const std::filesystem::path& path) {
  auto loaded = jsonfile::load_store_value<IrlPrefs>(path, {.label = {"Affichage IRL", path.filename().string()}},
                                                     [](std::string_view text) -> std::expected<IrlPrefs, std::string> {
                                                       auto prefs = load_irl_prefs(text);
                                                       if (!prefs) return std::unexpected(prefs.error().to_string());
                                                       return std::move(*prefs);
                                                     });
  LoadedIrlPrefs result{loaded.value.value_or(IrlPrefs{}), std::move(loaded.notice)};
  // The file was set aside and its backup read: written back, or the next start finds no file.
  if (loaded.from_backup && loaded.value) (void)save_irl_prefs(path, *loaded.value);
  return result;
}

bj::value monitor_to_json(const MonitorInfo& monitor) {
  bj::object o;
  o["index"] = monitor.index;
  o["name"] = monitor.name;
  o["width"] = monitor.width;
  o["height"] = monitor.height;
  o["x"] = monitor.x;
  o["y"] = monitor.y;
  o["primary"] = monitor.primary;
  return o;
}

std::vector<MonitorInfo> list_monitors(desktop_kit::WindowPort* port) {
  std::vector<MonitorInfo> out;
  if (!port) return out;
  const std::optional<desktop_kit::Monitor> primary = port->primary_monitor();
  auto monitors = port->monitors();
  if (!monitors) return out;
  for (const desktop_kit::Monitor& m : *monitors) {
    out.push_back(MonitorInfo{
        .index = out.size(),
        .name = m.name,
        .width = m.bounds.width,
        .height = m.bounds.height,
        .x = m.bounds.x,
        .y = m.bounds.y,
        .primary = primary && primary->bounds.x == m.bounds.x && primary->bounds.y == m.bounds.y,
    });
  }
  return out;
}

std::expected<MonitorInfo, std::string> choose_irl_monitor(const IrlPrefs& prefs,
                                                           const std::vector<MonitorInfo>& monitors) {
  if (monitors.empty()) return std::unexpected(std::string("Aucun écran détecté."));
  if (!prefs.monitor_name.empty()) {
    auto named = std::find_if(monitors.begin(), monitors.end(),
                              [&](const MonitorInfo& m) { return m.name == prefs.monitor_name; });
    if (named != monitors.end()) return *named;
  }
  if (prefs.monitor < monitors.size()) return monitors[prefs.monitor];
  auto primary = std::find_if(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.primary; });
  return primary != monitors.end() ? *primary : monitors.front();
}

}  // namespace trovalen::irl_display

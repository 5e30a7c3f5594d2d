#include "commands/shared_helpers.h"

#include "async/spawn_blocking.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "platform/random.h"

#include <boost/json/object.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstring>

namespace trovalen::commands {

std::optional<std::string_view> kind_name_arg(const boost::json::object& args, std::string_view key,
                                              std::string_view expected) {
  const Json* value = args.if_contains(key);
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_string()) return std::string_view(value->get_string());
  if (const auto* object = value->if_object(); object && object->size() == 1 && object->begin()->value().is_null())
    return std::string_view(object->begin()->key());
  throw ArgumentError(std::string(key), json::kind_mismatch(expected, *value));
}

namespace {

// Hands the address to the browser on the pool for blocking work: the system's opener may take
// up to two seconds to answer, and the windows must not freeze meanwhile.
boost::asio::awaitable<Json> open_page(CommandContext& ctx, platform::BrowserLauncher launcher, std::string_view url) {
  auto open = [launcher, url = std::string(url)] {
    return launcher ? platform::open_in_browser(url, launcher) : platform::open_in_browser(url);
  };
  auto opened = co_await async::spawn_blocking(ctx.blocking, std::move(open));
  if (!opened) throw CommandError(opened.error());
  co_return nullptr;
}

}  // namespace

void register_shared_commands(CommandTable& table, platform::BrowserLauncher launcher) {
  table.add("open_ldplayer", [launcher](CommandContext& ctx, const boost::json::object&) {
    return open_page(ctx, launcher, kLdPlayerUrl);
  });
  table.add("open_mumu",
            [launcher](CommandContext& ctx, const boost::json::object&) { return open_page(ctx, launcher, kMumuUrl); });
}

std::expected<BoardPeriod, std::string> parse_board_period(std::string_view text) {
  if (text == "zeza") return BoardPeriod::Zeza;
  if (text == "jour") return BoardPeriod::Jour;
  if (text == "semaine") return BoardPeriod::Semaine;
  if (text == "toujours") return BoardPeriod::Toujours;
  return std::unexpected("Période inconnue : « " + text_excerpt(text) + " ».");
}

void emit_zeza_warning(UiEvents& ui, std::string_view message) {
  emit_or_log(ui, "zeza_warning", boost::json::object{{"message", message}});
}

std::string powershell_path(std::optional<std::string_view> system_root) {
  // An absolute Windows folder: a drive letter and a separator, or a UNC path.
  auto absolute = [](std::string_view p) {
    return (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) || p.starts_with("\\\\");
  };
  std::string folder = system_root && absolute(*system_root) ? std::string(*system_root) : "C:\\Windows";
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (folder.back() != '\\') folder += '\\';
  return folder + "System32\\WindowsPowerShell\\v1.0\\powershell.exe";
}

std::uint64_t random_u64() {
  if (auto value = platform::random_u64()) return *value;
  std::uint64_t value = 0;
  boost::uuids::uuid id = boost::uuids::random_generator()();
  std::memcpy(&value, id.data, sizeof value);
  return value;
}

std::expected<void, std::string> check_random_source() {
  if (auto value = platform::random_u64(); !value) {
    return std::unexpected("générateur aléatoire indisponible : " + value.error().detail);
  }
  return {};
}

}  // namespace trovalen::commands

#include "dock_float/dock_float_commands.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "dock_float/dock_float.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <array>

namespace trovalen::dock_float {
namespace {

namespace bj = boost::json;
using commands::CommandContext;
using commands::Json;

constexpr auto commands_log = logging::logger<"trovalen_app">;

constexpr std::array<std::string_view, 5> kSettingKeys = {"opacity", "zoom", "always_on_top", "hide_from_capture",
                                                          "shortcut"};

std::expected<void, json::MapError> read_setting(FloatSettingsIn& in, std::size_t index, const Json& v) {
  if (v.is_null()) return {};
  const std::string key(kSettingKeys[index]);
  auto integer = [&](std::int64_t high) -> std::expected<std::int64_t, json::MapError> {
    auto n = json::whole_int64(&v);
    if (!n || *n < 0 || *n > high) {
      return std::unexpected(json::MapError{
          fmt::format("il faut un nombre entier entre 0 et {}, pas {}", high, json::to_compact(v)), key});
    }
    return *n;
  };
  auto flag = [&](std::optional<bool>& field) -> std::expected<void, json::MapError> {
    if (!v.is_bool()) return std::unexpected(std::move(json::kind_mismatch("vrai ou faux", v).in_key(key)));
    field = v.as_bool();
    return {};
  };
  switch (index) {
    case 0: {
      auto n = integer(255);
      if (!n) return std::unexpected(n.error());
      in.opacity = static_cast<std::uint8_t>(*n);
      return {};
    }
    case 1: {
      auto n = integer(65535);
      if (!n) return std::unexpected(n.error());
      in.zoom = static_cast<std::uint16_t>(*n);
      return {};
    }
    case 2: return flag(in.always_on_top);
    case 3: return flag(in.hide_from_capture);
    default:
      if (!v.is_string()) return std::unexpected(std::move(json::kind_mismatch("un texte", v).in_key(key)));
      in.shortcut = std::string(v.as_string());
      return {};
  }
}

// The dock's work for the blocking pool, answering the status: it waits for the shell's window
// calls and writes the preferences file.
template <class F>
auto dock_job(std::shared_ptr<DockFloat> dock, F work) {
  return [dock = std::move(dock), work = std::move(work)]() -> Json {
    work(*dock);
    return status_to_json(dock->snapshot());
  };
}

}  // namespace

std::expected<FloatSettingsIn, json::MapError> read_float_settings(const json::Json& value) {
  FloatSettingsIn in;
  if (const auto* array = value.if_array()) {
    if (array->size() != kSettingKeys.size()) {
      return std::unexpected(json::MapError{
          fmt::format("il faut une liste de {} valeurs, pas {}", kSettingKeys.size(), array->size()), {}});
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (auto read = read_setting(in, i, (*array)[i]); !read) return std::unexpected(read.error());
    }
    return in;
  }
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet ou une liste", value));
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    if (const Json* v = object->if_contains(kSettingKeys[i])) {
      if (auto read = read_setting(in, i, *v); !read) return std::unexpected(read.error());
    }
  }
  return in;
}

void register_dock_float_commands(commands::CommandTable& table, std::shared_ptr<DockFloat> dock) {
  table.add("dock_float_status", [dock](CommandContext& ctx, const bj::object&) -> boost::asio::awaitable<Json> {
    auto job = dock_job(dock, [](DockFloat&) {});
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(job));
  });
  table.add("dock_float_open", [dock](CommandContext& ctx, const bj::object&) -> boost::asio::awaitable<Json> {
    auto job = dock_job(dock, [](DockFloat& d) {
      if (auto opened = d.open(); !opened) throw commands::CommandError(opened.error());
    });
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(job));
  });
  table.add("dock_float_close", [dock](CommandContext& ctx, const bj::object&) -> boost::asio::awaitable<Json> {
    auto job = dock_job(dock, [](DockFloat& d) { d.close(); });
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(job));
  });
  table.add("dock_float_set_locked",
            [dock](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
              const bool locked = commands::arg<bool>(args, "locked");
              auto job = dock_job(dock, [locked, window = ctx.window](DockFloat& d) {
                commands_log().info("verrou demandé par la fenêtre {}", window);
                d.set_locked(locked);
              });
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(job));
            });
  table.add("dock_float_set_settings",
            [dock](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
              const Json* value = args.if_contains("settings");
              if (!value) throw commands::ArgumentError::missing_key("settings");
              auto settings = read_float_settings(*value);
              if (!settings) throw commands::ArgumentError("settings", settings.error());
              auto job = dock_job(dock, [in = std::move(*settings)](DockFloat& d) {
                if (auto set = d.set_settings(in); !set) throw commands::CommandError(set.error());
              });
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(job));
            });
  table.add("dock_float_reset_position",
            [dock](CommandContext& ctx, const bj::object&) -> boost::asio::awaitable<Json> {
              auto job = dock_job(dock, [](DockFloat& d) { d.reset_position(); });
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(job));
            });
}

}  // namespace trovalen::dock_float

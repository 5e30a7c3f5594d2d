#include "dock_profiles/dock_profile_commands.h"

#include "async/spawn_blocking.h"
#include "base/json_mapping.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "dock_profiles/normalize.h"
#include "dock_profiles/profile_file.h"
#include "dock_profiles/store.h"
#include "platform/random.h"

#include <boost/json/array.hpp>

#include <algorithm>
#include <utility>

namespace trovalen::dock_profiles {

namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f'); }

Json answer(std::expected<ProfilesFile, std::string> file) {
  if (!file) throw CommandError(file.error());
  return json::to_json(*file);
}

std::expected<void, platform::RandomError> system_random(std::span<std::byte> out) {
  return platform::fill_random_bytes(out);
}

}  // namespace

bool is_dock_page_address(std::string_view url) noexcept {
  constexpr std::string_view kPrefix = "http://127.0.0.1:";
  if (!url.starts_with(kPrefix)) return false;
  url.remove_prefix(kPrefix.size());
  const std::size_t slash = url.find('/');
  if (slash == 0 || slash > 5 || slash == std::string_view::npos) return false;
  if (!std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(slash), is_digit)) return false;
  url.remove_prefix(slash);
  if (!url.starts_with("/k/") || url.size() < 3 + 40) return false;
  url.remove_prefix(3);
  if (!std::all_of(url.begin(), url.begin() + 40, is_hex)) return false;
  url.remove_prefix(40);
  if (url == "/o/dock") return true;
  constexpr std::string_view kPinned = "/o/dock?profil=";
  return url.starts_with(kPinned) && is_profile_id(url.substr(kPinned.size()));
}

void register_dock_profile_commands(commands::CommandTable& table, DockProfileCommandDeps deps) {
  auto store = deps.store;
  table.add_sync("dock_profiles_get",
                 [store](CommandContext&, const bj::object&) -> Json { return json::to_json(store->snapshot()); });

  table.add("dock_profile_save", [store](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
    const Json* value = args.if_contains("profile");
    if (!value) throw commands::ArgumentError::missing_key("profile");
    auto read = json::read_json<DockProfile>(*value);
    if (!read) throw commands::ArgumentError("profile", read.error());
    // Held by a shared handle: the work is moved into the pool's task and back.
    auto profile = std::make_shared<DockProfile>(std::move(*read));
    auto work = [store, profile]() -> Json {
      auto saved = save_profile(*store, *profile, system_random);
      if (!saved) throw CommandError(saved.error());
      return bj::array{json::to_json(saved->first), bj::string(saved->second)};
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });

  table.add("dock_profile_delete",
            [store](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
              auto id = arg<std::string>(args, "id");
              auto work = [store, id] { return answer(delete_profile(*store, id)); };
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
            });

  table.add("dock_profile_apply", [store](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    auto work = [store, id] { return answer(apply_profile(*store, id)); };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });

  table.add("dock_profile_set_float",
            [store](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
              auto id = commands::opt_arg<std::string>(args, "id");
              auto work = [store, id] { return answer(set_float_profile(*store, id)); };
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
            });

  table.add("dock_open_in_browser",
            [open = deps.open_in_browser](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
              auto url = arg<std::string>(args, "url");
              if (!is_dock_page_address(url)) throw CommandError(std::string(kBadDockAddress));
              auto work = [open, url]() -> Json {
                if (auto opened = open(url); !opened) throw CommandError(opened.error());
                return nullptr;
              };
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
            });

  commands::restrict_file_writing(table, "dock_profile_export");
  table.add("dock_profile_export",
            [store](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
              auto id = arg<std::string>(args, "id");
              auto file = commands::chosen_file(ctx, arg<std::string>(args, "path"));
              if (!file) throw CommandError(file.error());
              auto work = [store, id, file = std::move(*file)]() -> Json {
                if (auto exported = export_profile(*store, id, file); !exported) throw CommandError(exported.error());
                return nullptr;
              };
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
            });

  commands::restrict_file_reading(table, "dock_profile_read_file");
  table.add("dock_profile_read_file", [](CommandContext& ctx, const bj::object& args) -> boost::asio::awaitable<Json> {
    auto path = arg<std::string>(args, "path");
    auto work = [path]() -> Json {
      auto profile = read_profile_file(path);
      if (!profile) throw CommandError(profile.error());
      return json::to_json(*profile);
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });
}

}  // namespace trovalen::dock_profiles

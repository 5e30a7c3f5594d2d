#include "zeza/zeza_commands.h"

#include "auto_connect/auto_connect.h"
#include "base/logging.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "settings/commands.h"
#include "settings/settings.h"
#include "zeza/zeza_task.h"

#include <algorithm>

namespace trovalen::zeza {
namespace {

namespace asio = boost::asio;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;
using commands::opt_arg;

using Link = std::shared_ptr<const AutoConnectLink>;

constexpr auto zeza_commands_log = logging::logger<"trovalen_app::commands">;

// The name the streamer typed as it is kept: none for an empty field; refused when it cannot be a
// TikTok @, before anything is stored or sent.
std::optional<std::string> typed_handle(std::string_view typed) {
  std::optional<std::string> name = auto_connect_name(typed);
  if (name && !is_tiktok_handle(*name)) throw CommandError(not_a_handle_text(*name));
  return name;
}

asio::awaitable<Json> set_tiktok_username(CommandContext& ctx, Link app, const boost::json::object& args) {
  const std::optional<std::string> name = typed_handle(arg<std::string>(args, "username"));
  std::function<void(AppSettings&)> change = [name](AppSettings& s) { s.tiktok_username = name; };
  AppSettings saved = co_await change_settings(ctx.blocking, app->settings, std::move(change));
  Json view = json::to_json(settings_view(saved));
  send_auto_connect(*app);
  co_return view;
}

asio::awaitable<Json> set_auto_connect(CommandContext& ctx, Link app, const boost::json::object& args) {
  const bool on = arg<bool>(args, "on");
  std::function<void(AppSettings&)> change = [on](AppSettings& s) { s.auto_connect = on; };
  AppSettings saved = co_await change_settings(ctx.blocking, app->settings, std::move(change));
  Json view = json::to_json(settings_view(saved));
  if (on) {
    send_auto_connect(*app);
    co_return view;
  }
  // Off: only a wait for a live that auto-connect itself asked for stops; a session that runs,
  // or a wait the streamer asked for by hand, goes on.
  const ZezaStatus status = zeza_status_snapshot(*app->zeza_state);
  const auto* waiting = std::get_if<ZezaWaiting>(&status);
  if (!waiting) co_return view;
  bool stop = false;
  {
    std::lock_guard lock(app->auto_connect_memo->mutex);
    AutoConnectGuard& memo = *app->auto_connect_memo;
    if (memo.requested_by_auto_connect && memo.last_target &&
        names_equal_ignore_case(*memo.last_target, waiting->username)) {
      memo.last_target.reset();
      memo.requested_by_auto_connect = false;
      stop = true;
    }
  }
  if (stop) {
    if (auto sent = send_zeza_control(app->zeza_control, ZezaControl{ZezaControl::Disconnect{}}); !sent) {
      zeza_commands_log().warn("attente du live non arrêtée : {}", sent.error());
    }
  }
  co_return view;
}

asio::awaitable<Json> connect_tiktok(CommandContext& ctx, Link app, const boost::json::object& args) {
  std::optional<std::string> name;
  if (std::optional<std::string> given = opt_arg<std::string>(args, "username")) name = typed_handle(*given);
  if (name) {
    std::function<void(AppSettings&)> change = [name](AppSettings& s) { s.tiktok_username = name; };
    (void)co_await change_settings(ctx.blocking, app->settings, std::move(change));
  } else {
    const std::optional<std::string> saved = app->settings->snapshot().tiktok_username;
    if (saved) name = auto_connect_name(*saved);
    if (!name) throw CommandError(std::string(kNoUsernameText));
    // Kept as an older version stored it; it cannot be an account, so nothing is asked of TikTok.
    if (!is_tiktok_handle(*name)) throw CommandError(not_a_handle_text(*name));
  }
  app->auto_connect_memo->manual_disconnect.store(false);
  {
    std::lock_guard lock(app->auto_connect_memo->mutex);
    app->auto_connect_memo->last_target = *name;
    app->auto_connect_memo->requested_by_auto_connect = false;
  }
  // (Requests are named locals, never temporaries inside a co_await expression: GCC 12 can
  // destroy such temporaries twice.)
  ZezaControl request{ZezaControl::Connect{*name}};
  auto sent = co_await send_zeza_command(app->zeza_control, std::move(request));
  if (!sent) throw CommandError(sent.error());
  co_return Json(*name);
}

asio::awaitable<Json> disconnect_tiktok(Link app) {
  app->auto_connect_memo->manual_disconnect.store(true);
  {
    std::lock_guard lock(app->auto_connect_memo->mutex);
    app->auto_connect_memo->last_target.reset();
    app->auto_connect_memo->requested_by_auto_connect = false;
  }
  ZezaControl request{ZezaControl::Disconnect{}};
  auto sent = co_await send_zeza_command(app->zeza_control, std::move(request));
  if (!sent) throw CommandError(sent.error());
  co_return Json(nullptr);
}

ZezaSimulation simulation_from(const boost::json::object& args) {
  ZezaSimulation request;
  request.gift_id = arg<std::uint64_t>(args, "giftId");
  request.gift_name = arg<std::string>(args, "giftName");
  if (auto v = opt_arg<std::uint64_t>(args, "groupId")) request.group_id = *v;
  if (auto v = opt_arg<std::uint64_t>(args, "gapMs")) request.gap_ms = *v;
  if (auto v = opt_arg<std::uint32_t>(args, "diamonds")) request.diamonds = *v;
  if (auto v = opt_arg<std::uint32_t>(args, "countEach")) request.count_each = *v;
  if (auto v = opt_arg<std::uint32_t>(args, "events")) request.events = *v;
  if (auto v = opt_arg<bool>(args, "streakable")) request.streakable = *v;
  if (auto v = opt_arg<bool>(args, "finishedEach")) request.finished_each = *v;
  // A page may ask for anything; a simulation stays a short test that the live task can end.
  request.events = std::clamp<std::uint32_t>(request.events, 1, kMaxSimulationEvents);
  request.gap_ms = std::min(request.gap_ms, kMaxSimulationGapMs);
  return request;
}

asio::awaitable<Json> simulate_zeza(Link app, const boost::json::object& args) {
  ZezaSimulation request = simulation_from(args);
  auto ack = std::make_shared<ZezaAck>();
  async::Channel<SimulationAnswer> answers = ack->answers();
  ZezaControl message{ZezaControl::Simulate{std::move(request), std::move(ack)}};
  auto sent = co_await send_zeza_command(app->zeza_control, std::move(message));
  if (!sent) throw CommandError(sent.error());
  std::optional<SimulationAnswer> answer = co_await answers.receive();
  if (!answer) throw CommandError(std::string(kZezaNotStartedText));
  switch (*answer) {
    case SimulationAnswer::taken: co_return Json(nullptr);
    case SimulationAnswer::live_running: throw CommandError(std::string(kSimulationRefusedText));
    case SimulationAnswer::simulation_running: throw CommandError(std::string(kSimulationRunningText));
    case SimulationAnswer::reconnecting: throw CommandError(std::string(kSimulationReconnectingText));
  }
  throw CommandError(std::string(kSimulationRefusedText));
}

}  // namespace

void register_zeza_commands(commands::CommandTable& table, AutoConnectLink link) {
  // Every handler shares the one link; each call holds it while it runs.
  auto app = std::make_shared<const AutoConnectLink>(std::move(link));
  table.add("set_tiktok_username", [app](CommandContext& ctx, const boost::json::object& args) {
    return set_tiktok_username(ctx, app, args);
  });
  table.add("set_auto_connect",
            [app](CommandContext& ctx, const boost::json::object& args) { return set_auto_connect(ctx, app, args); });
  table.add("connect_tiktok",
            [app](CommandContext& ctx, const boost::json::object& args) { return connect_tiktok(ctx, app, args); });
  table.add("disconnect_tiktok", [app](CommandContext&, const boost::json::object&) { return disconnect_tiktok(app); });
  table.add("get_zeza_status", [app](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return to_json(zeza_status_snapshot(*app->zeza_state));
  });
  table.add("simulate_zeza",
            [app](CommandContext&, const boost::json::object& args) { return simulate_zeza(app, args); });
}

}  // namespace trovalen::zeza

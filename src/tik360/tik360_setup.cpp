#include "tik360/tik360_setup.h"

#include "async/runtime.h"
#include "backup/backup_schedule.h"
#include "points/points_setup.h"
#include "startup/startup_context.h"
#include "startup/test_overrides.h"
#include "tik360/history_import.h"
#include "tik360/tik360_commands.h"
#include "tik360/zeza_read.h"

namespace trovalen::tik360 {

void setup_tik360(StartupContext& ctx, Tik360SetupDeps deps) {
  // The gift history import, first: what follows may take the handles over.
  if (deps.gift_boards && ctx.runtime) {
    auto history = std::make_shared<HistoryImportDeps>();
    history->boards = deps.gift_boards;
    history->catalogue_gift_ids = std::move(deps.catalogue_gift_ids);
    history->zeza_status = deps.zeza_status;
    history->dates = ctx.day_clock;
    history->connect = system_widget_connector(ctx.runtime->executor(), ctx.runtime->blocking_pool());
    if (auto stand_in = ctx.test_overrides.find<const WidgetSocketTestOptions>(kWidgetSocketService)) {
      history->probed_gift_ids = stand_in->probed_gift_ids;
      history->connect = [executor = ctx.runtime->executor(), port = stand_in->port]()
          -> boost::asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>> {
        WidgetEndpoint endpoint;
        endpoint.port = port;
        auto client = co_await connect_widget(executor, std::move(endpoint));
        if (!client) co_return std::unexpected(std::move(client.error()));
        co_return std::unique_ptr<WidgetSource>(std::move(*client));
      };
    }
    history->token = ctx.token;
    register_gift_history_command(ctx.commands, std::move(history));
  }
  ImportTargets targets{.points = deps.points->points,
                        .taps = deps.points->taps,
                        .profiles = std::move(deps.profiles),
                        .backup = {},
                        .import_lock = std::make_shared<std::mutex>()};
  if (deps.backup) {
    targets.backup = [context = deps.backup] { return backup::backup_before_tik360_import(*context); };
  }
  // The port of the TIK360 the reading-mode launch started, for the reads after it.
  auto remembered_port = std::make_shared<std::atomic<std::uint16_t>>(0);
  DriverEnvironment system = system_driver_environment({}, std::move(remembered_port));
  if (const auto options = ctx.test_overrides.find<const Tik360TestOptions>(kTik360Service)) {
    system.find_install = [program = options->program] {
      return std::expected<std::filesystem::path, Tik360Status>(program);
    };
    system.scan = [] { return RunningTik360{}; };
    if (options->timings) system.timings = *options->timings;
  }
  auto reader = std::make_shared<const DriverEnvironment>(std::move(system));
  auto slots = std::make_shared<ZezaReadSlots>();
  // A read running at exit is cancelled and awaited, so the TIK360 it launched is closed.
  add_read_exit_step(ctx.exit, slots);
  register_zeza_read_commands(ctx.commands, ZezaReadDeps{.targets = targets,
                                                         .dates = ctx.day_clock,
                                                         .reader = tik360_zeza_reader(reader),
                                                         .slots = std::move(slots),
                                                         .zeza_status = deps.zeza_status,
                                                         .gift_boards = std::move(deps.gift_boards)});
  register_tik360_commands(ctx.commands, Tik360CommandDeps{.targets = std::move(targets),
                                                           .dates = ctx.day_clock,
                                                           .reader = std::move(reader),
                                                           .zeza_status = deps.zeza_status});
}

}  // namespace trovalen::tik360

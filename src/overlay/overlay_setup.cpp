#include "overlay/overlay_setup.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/ui_events.h"
#include "overlay/instance_stream.h"
#include "overlay/link_code.h"
#include "overlay/link_names.h"
#include "overlay/overlay_commands.h"
#include "overlay/route_registry.h"
#include "overlay/server.h"
#include "overlay/view_reports.h"
#include "startup/startup_context.h"

#include <fmt/format.h>

#include <expected>
#include <optional>

namespace trovalen::overlay {

namespace {

boost::asio::awaitable<void> link_name_task(std::shared_ptr<LinkHostChoice> choice,
                                            std::optional<std::filesystem::path> pref_path, ResolveName resolve,
                                            async::CancellationToken token) {
  co_await choose_link_host(*choice, std::move(pref_path), resolve, std::move(token));
}

}  // namespace

StartLinkCode read_link_code_first(const StartupContext& ctx) {
  StartLinkCode out;
  out.older_install = data_folder_predates_link_code(ctx.data_folder);
  out.code = std::make_shared<LinkCode>();
  out.code->set_paths(ctx.data_folder);
  // Read now rather than at the first page asked: a code that had to be made again is in the
  // start's notice, since every link the streamer pasted stops working. A folder that held the
  // program's stores before this start had a code, even when neither key file is left.
  const FolderAtStart folder = ctx.data_folder_held_stores ? FolderAtStart::in_use : FolderAtStart::new_folder;
  out.notice = out.code->load_for_start(folder);
  return out;
}

std::shared_ptr<OverlayServer> setup_overlay(StartupContext& ctx, OverlaySetupOptions options) {
  auto server = std::make_shared<OverlayServer>();
  server->port = options.port.value_or(overlay_port());
  server->addr = fmt::format("127.0.0.1:{}", server->port);
  server->link_choice = std::make_shared<LinkHostChoice>();
  // A maker's address that is no https address falls back to the default, with a warning.
  std::optional<GateOrigins> origins = gate_origins_for(options.hosted_base_url);
  std::string hosted_base_url = options.hosted_base_url;
  if (!origins) {
    ctx.warn(fmt::format("Adresse du site d'overlays invalide dans les réglages (« {} ») : l'adresse {} est utilisée.",
                         options.hosted_base_url, kDefaultHostedBaseUrl));
    origins = default_gate_origins();
    hosted_base_url = std::string(kDefaultHostedBaseUrl);
  }
  server->status =
      std::make_shared<OverlayStatusSlot>(initial_overlay_status(server->port, *server->link_choice, hosted_base_url));
  StartLinkCode link_code = options.link_code ? std::move(*options.link_code) : read_link_code_first(ctx);
  server->older_install = link_code.older_install;
  server->link_code = std::move(link_code.code);
  if (link_code.notice) ctx.warn(std::move(*link_code.notice));
  ResolveName resolve = options.resolve ? options.resolve : system_resolver();

  PageContext& context = server->context;
  context.link_code = server->link_code;
  context.streams = std::make_shared<StreamHub>(ctx.token);
  context.open_pages = std::make_shared<OpenPageRegistry>();
  context.refusals = std::make_shared<RefusalLog>();
  context.views = std::make_shared<ViewReports>();
  context.feeds = std::make_shared<InstanceFeeds>(ctx.token);
  context.connections = std::make_shared<ConnectionTable>();
  auto routes = ctx.overlay_routes ? ctx.overlay_routes : std::make_shared<RouteRegistry>();
  routes->freeze();
  context.routes = std::move(routes);
  context.clock = ctx.clock;
  context.origins = std::move(*origins);
  context.origins.app_view_key = std::move(options.app_view_key);
  // Made when the server starts, so that pages open across a restart learn of it at once.
  context.run_id = server_run_id();
  if (UiEvents* ui = ctx.ui) {
    context.views->set_listener(
        [ui](const ViewReport& report) { (void)ui->emit("overlay_view", view_report_to_json(report)); });
  }

  // The first attempt at once: the start says what is served, and no page loads before it.
  std::optional<std::expected<Listener, BindError>> first;
  if (ctx.runtime) first = bind_overlay_port(ctx.runtime->executor(), server->port, *server->status, options.on_bound);
  // The pages, which read the status when they load, learn of every later change: the server
  // serves, or why it does not, with the addresses they show.
  if (UiEvents* ui = ctx.ui) {
    server->status->on_change([ui, status = std::weak_ptr(server->status), choice = server->link_choice,
                               code = server->link_code](const OverlayServerStatus&) {
      if (auto slot = status.lock()) emit_overlay_status(ui, overlay_status_view(*slot, *choice, *code));
    });
  }

  if (ctx.runtime) {
    context.executor = ctx.runtime->executor();
    context.blocking = ctx.runtime->blocking_pool();
    if (ctx.network) {
      ctx.runtime->spawn(link_name_task(server->link_choice, server->link_code->link_pref_path(), resolve, ctx.token));
    }
    ctx.runtime->spawn(overlay_server_task(server->port, context, server->status, ctx.token, options.timings,
                                           std::move(options.on_bound), std::move(first)));
  }

  register_overlay_commands(ctx.commands, OverlayCommandDeps{server->status, server->link_code, server->link_choice,
                                                             context, resolve, server->older_install, ctx.token});
  return server;
}

}  // namespace trovalen::overlay

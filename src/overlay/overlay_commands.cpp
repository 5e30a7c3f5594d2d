#include "overlay/overlay_commands.h"

#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "base/logging.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay/deployment.h"
#include "overlay/diag.h"
#include "overlay/link_code.h"
#include "overlay/view_reports.h"
#include "platform/hosts_file.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

namespace trovalen::overlay {

namespace asio = boost::asio;

namespace {

constexpr auto overlay_commands_log = logging::logger<"trovalen_app::commands">;

std::string hosts_error_text(const platform::PlatformError& error) {
  switch (error.kind) {
    case platform::PlatformErrorKind::unsupported:
      return "La correction du fichier hosts n'est pas disponible sur ce système.";
    case platform::PlatformErrorKind::file_unwritable:
      return fmt::format("le fichier hosts n'a pas pu être modifié (code {})", error.detail);
    default: return error.detail.empty() ? std::string("le fichier hosts n'a pas pu être modifié") : error.detail;
  }
}

}  // namespace

void register_overlay_commands(commands::CommandTable& table, OverlayCommandDeps deps) {
  auto shared = std::make_shared<OverlayCommandDeps>(std::move(deps));

  table.add_sync("get_overlay_status", [shared](commands::CommandContext&, const boost::json::object&) {
    return status_to_json(overlay_status_view(*shared->status, *shared->link_choice, *shared->link_code));
  });

  // The interface shows the news of the link codes' arrival only to a streamer who lived it.
  table.add_sync("overlay_older_install", [shared](commands::CommandContext&, const boost::json::object&) {
    return boost::json::value(shared->older_install);
  });

  table.add("overlay_check_links",
            [shared](commands::CommandContext&, const boost::json::object&) -> asio::awaitable<commands::Json> {
              co_await choose_link_host(*shared->link_choice, shared->link_code->link_pref_path(), shared->resolve,
                                        shared->stop);
              co_return status_to_json(overlay_status_view(*shared->status, *shared->link_choice, *shared->link_code));
            });

  table.add("overlay_fix_links",
            [shared](commands::CommandContext& ctx, const boost::json::object&) -> asio::awaitable<commands::Json> {
              std::string name(kLinkHosts[0]);
              auto job = [name] { return platform::add_hosts_entry(name); };
              auto outcome = co_await async::spawn_blocking(ctx.blocking, std::move(job));
              if (!outcome) throw commands::CommandError(hosts_error_text(outcome.error()));
              bool cancelled = *outcome == platform::HostsEntryOutcome::cancelled;
              if (!cancelled) overlay_commands_log().info("fichier hosts : {} → 127.0.0.1", name);
              co_await choose_link_host(*shared->link_choice, shared->link_code->link_pref_path(), shared->resolve,
                                        shared->stop);
              auto view = overlay_status_view(*shared->status, *shared->link_choice, *shared->link_code);
              emit_overlay_status(ctx.ui, view);
              boost::json::object result;
              result["ok"] = !cancelled;
              result["status"] = status_to_json(view);
              co_return result;
            });

  table.add("overlay_new_link_code",
            [shared](commands::CommandContext& ctx, const boost::json::object&) -> asio::awaitable<commands::Json> {
              // The program's own windows on the server take the new code before the pages hear
              // of it, so that what a page reads then is where they are.
              auto renew = [code = shared->link_code, status = shared->status] {
                auto renewed = code->renew();
                if (renewed) status->link_code_renewed();
                return renewed;
              };
              auto renewed = co_await async::spawn_blocking(ctx.blocking, std::move(renew));
              if (!renewed) throw commands::CommandError(renewed.error());
              // Pages and streams admitted with the old code come back with the new one or not
              // at all: every open stream ends now.
              if (shared->context.streams) shared->context.streams->end_all();
              auto view = overlay_status_view(*shared->status, *shared->link_choice, *shared->link_code);
              emit_overlay_status(ctx.ui, view);
              commands::Json answer = status_to_json(view);
              // The new code is in force all the same; what a file still holds of the old one is
              // the streamer's to mend.
              if (renewed->warning) answer.as_object()["warning"] = *renewed->warning;
              co_return answer;
            });

  table.add("overlay_diag",
            [shared](commands::CommandContext&, const boost::json::object& args) -> asio::awaitable<commands::Json> {
              auto page_id = commands::opt_arg<std::string>(args, "pageId");
              co_await choose_link_host(*shared->link_choice, shared->link_code->link_pref_path(), shared->resolve,
                                        shared->stop);
              DiagInputs inputs;
              inputs.status = overlay_status_view(*shared->status, *shared->link_choice, *shared->link_code);
              inputs.streams = shared->context.streams;
              inputs.open_pages = shared->context.open_pages;
              inputs.refusals = shared->context.refusals;
              inputs.link_code = shared->link_code;
              inputs.page_id = std::move(page_id);
              inputs.resolve = shared->resolve;
              auto report = co_await run_overlay_diag(std::move(inputs));
              co_return diag_report_to_json(report);
            });

  table.add_sync("overlay_view_reports", [shared](commands::CommandContext&, const boost::json::object&) {
    std::uint64_t now = shared->context.clock ? shared->context.clock->now_ms() / 1000 : 0;
    boost::json::array list;
    for (const auto& report : shared->context.views->recent(now)) list.push_back(view_report_to_json(report));
    return commands::Json(std::move(list));
  });
}

}  // namespace trovalen::overlay

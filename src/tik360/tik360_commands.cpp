#include "tik360/tik360_commands.h"

#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "live_records/zeza_status.h"
#include "packages/digests.h"

#include <boost/json.hpp>
#include <fmt/format.h>

namespace trovalen::tik360 {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

Json answer(std::expected<ImportPreview, std::string> preview) {
  if (!preview) throw CommandError(preview.error());
  return import_preview_json(*preview);
}

bool is_live(const ZezaStatus& status) {
  return std::holds_alternative<ZezaConnecting>(status) || std::holds_alternative<ZezaConnected>(status) ||
         std::holds_alternative<ZezaReconnecting>(status);
}

}  // namespace

std::string launch_reader_sentence(std::uint16_t port) {
  return fmt::format(
      "TIK360 est ouvert en mode lecture (port {}). Attends qu'il affiche ton classement, puis clique sur « Récupérer "
      "depuis TIK360 ». Tu le fermeras toi-même ensuite.",
      port);
}

std::expected<ImportPreview, std::string> preview_export_file(const std::filesystem::path& path,
                                                              const Tik360CommandDeps& deps) {
  auto file = read_export_file(path);
  if (!file) return std::unexpected(file.error());
  auto reading = parse_export_text(file->bytes, deps.dates->zone());
  if (!reading) return std::unexpected(reading.error());
  return build_import_preview(*reading, packages::sha256_hex(file->bytes), file->file_name, *deps.targets.points,
                              *deps.targets.taps);
}

std::expected<ImportPreview, std::string> replace_from_export_file(const std::filesystem::path& path,
                                                                   const std::string& fingerprint,
                                                                   const Tik360CommandDeps& deps) {
  auto file = read_export_file(path);
  if (!file) return std::unexpected(file.error());
  // Letter case counts: the preview gave the lower-case form.
  if (packages::sha256_hex(file->bytes) != fingerprint) {
    return std::unexpected(std::string("Le fichier a changé depuis l'aperçu : relance l'import pour revoir l'aperçu."));
  }
  auto reading = parse_export_text(file->bytes, deps.dates->zone());
  if (!reading) return std::unexpected(reading.error());
  return replace_with_import(*reading, fingerprint, file->file_name, deps.targets);
}

void register_tik360_commands(commands::CommandTable& table, Tik360CommandDeps deps) {
  auto shared = std::make_shared<const Tik360CommandDeps>(std::move(deps));
  // The paths come from the shell's open dialog of the main window.
  commands::restrict_file_reading(table, "tik360_preview");
  table.add("tik360_preview", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const std::filesystem::path path(arg<std::string>(args, "path"));
    auto work = [shared, path] { return preview_export_file(path, *shared); };
    co_return answer(co_await async::spawn_blocking(ctx.blocking, std::move(work)));
  });
  commands::restrict_file_reading(table, "tik360_replace");
  table.add("tik360_replace", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const std::filesystem::path path(arg<std::string>(args, "path"));
    std::string fingerprint = arg<std::string>(args, "fingerprint");
    auto work = [shared, path, fingerprint] { return replace_from_export_file(path, fingerprint, *shared); };
    co_return answer(co_await async::spawn_blocking(ctx.blocking, std::move(work)));
  });
  if (shared->reader) {
    // It starts a program of this computer: the main window's button only.
    table.restrict_to_main_window("tik360_launch_reader");
    table.add("tik360_launch_reader", [shared](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
      if (shared->zeza_status && is_live(zeza_status_snapshot(*shared->zeza_status))) {
        throw CommandError(status_message(Tik360Status::of(Tik360Status::Kind::zeza)));
      }
      DriverEnvironment env = *shared->reader;
      env.pool = ctx.blocking;
      const auto port = co_await launch_reader(std::move(env));
      if (!port) throw CommandError(status_message(port.error()));
      co_return Json(launch_reader_sentence(*port));
    });
  }
}

}  // namespace trovalen::tik360

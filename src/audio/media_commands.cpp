#include "audio/media_commands.h"

#include "async/spawn_blocking.h"
#include "audio/library_names.h"
#include "base/files.h"
#include "base/json_mapping.h"
#include "base/ui_events.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <system_error>

namespace trovalen::audio {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr std::string_view kUnsupported =
    "Format non pris en charge : choisissez une image ou une vidéo (PNG, JPG, WebP, GIF, MP4 ou WebM).";
constexpr std::string_view kNotFound = "Média introuvable.";

MediaItem import_media(MediaLibrary& library, const fs::path& path) {
  // The file first, as every command that reads a file its arguments name: a regular file whose
  // own name is no symbolic link, a named pipe refused without waiting for a writer; its size, its
  // head and its copy then come from that one open file.
  auto file = commands::open_named_file(path);
  if (!file) throw CommandError(file.error());
  std::string name = path.filename() == ".." ? std::string() : path.filename().string();
  auto extension = file_extension_of(name);
  std::optional<MediaFormat> format;
  if (extension) format = media_kind_of(*extension);
  if (!format) throw CommandError(std::string(kUnsupported));
  if (file->size_bytes() > kMaxMediaBytes) throw CommandError("Fichier trop volumineux (100 Mo maximum).");
  auto head = file->head(64);
  if (!head) throw CommandError(commands::named_file_error_text(head.error(), path));
  if (sniff_media_format(*head) != format) {
    if (format == MediaFormat::mp4 && head->size() >= 8 && head->substr(4, 4) == "ftyp") {
      throw CommandError(std::string(kUnsupported));
    }
    throw CommandError("Ce fichier n'est pas un fichier " + std::string(media_label(*format)) + " valide.");
  }
  auto item = copy_into_library(*file, *format, library.folder(), name);
  if (!item) throw CommandError(item.error());
  library.add(item->file, MediaEntry{item->name, item->size, item->duration_ms});
  return std::move(*item);
}

Json users_json(const std::vector<MediaUser>& users) {
  boost::json::array out;
  for (const auto& user : users)
    out.push_back(boost::json::object{{"overlay_id", user.overlay_id}, {"overlay", user.overlay}});
  return out;
}

std::shared_ptr<MediaOverlayUsers> overlay_users(const MediaCommandDeps& deps) {
  return deps.overlay_users ? deps.overlay_users->snapshot() : nullptr;
}

}  // namespace

void emit_media_changed(UiEvents* ui, const MediaLibrary& library) {
  if (ui) emit_or_log(*ui, "media_changed", json::to_json(library.list()), "trovalen_app::overlays_v2::media");
}

void register_media_commands(commands::CommandTable& table, MediaCommandDeps deps) {
  table.add("media_list", [deps](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return json::to_json(deps.library->list());
  });

  commands::restrict_file_reading(table, "media_import");
  table.add("media_import", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    fs::path path(commands::arg<std::string>(args, "path"));
    auto work = [library = deps.library, path] { return import_media(*library, path); };
    MediaItem item = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    emit_media_changed(ctx.ui, *deps.library);
    co_return json::to_json(item);
  });

  table.add("media_rename", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    auto file = commands::arg<std::string>(args, "file");
    auto name = commands::arg<std::string>(args, "name");
    auto work = [library = deps.library, file, name] {
      if (!library->find(file)) throw CommandError(std::string(kNotFound));
      auto clean = clean_library_name(name);
      if (!clean) throw CommandError("Donnez un nom au média.");
      library->rename(file, *clean);
      auto item = library->find(file);
      if (!item) throw CommandError(std::string(kNotFound));
      return std::move(*item);
    };
    MediaItem item = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    emit_media_changed(ctx.ui, *deps.library);
    co_return json::to_json(item);
  });

  table.add("media_users", [deps](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    auto file = commands::arg<std::string>(args, "file");
    std::vector<MediaUser> users;
    if (auto side = overlay_users(deps)) users = side->find(file);
    co_return users_json(users);
  });

  table.add("media_delete", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    auto file = commands::arg<std::string>(args, "file");
    bool force = commands::opt_arg<bool>(args, "force").value_or(false);
    auto work = [deps, file, force] {
      if (!deps.library->find(file)) throw CommandError(std::string(kNotFound));
      auto side = overlay_users(deps);
      std::vector<MediaUser> users;
      if (side) users = side->find(file);
      if (!users.empty() && !force) return Json(boost::json::object{{"deleted", false}, {"users", users_json(users)}});
      if (!users.empty() && side) {
        if (auto cleared = side->clear_media(file); !cleared) throw CommandError(cleared.error());
      }
      if (side) side->end_plays(file);
      if (!deps.library->find(file)) throw CommandError(std::string(kNotFound));
      std::error_code ec;
      fs::remove(deps.library->folder() / file, ec);
      if (ec && ec != std::errc::no_such_file_or_directory) {
        throw CommandError("Impossible de supprimer le média : " + files::cause_text(ec));
      }
      deps.library->remove(file);
      return Json(boost::json::object{{"deleted", true}, {"users", users_json(users)}});
    };
    Json result = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    if (result.at("deleted").as_bool()) emit_media_changed(ctx.ui, *deps.library);
    co_return result;
  });
}

}  // namespace trovalen::audio

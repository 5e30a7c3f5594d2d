#include "scene_board/commands.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/media_files.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "presets/scene_store.h"
#include "screens/store.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace trovalen::scene_board {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

constexpr std::string_view kTooHeavy = "Image trop lourde (20 Mo au maximum).";
constexpr std::string_view kScreenNotFound = "Écran introuvable.";

using ViewResult = std::expected<board_view::BoardView, std::string>;

void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

// Deletes a stored case picture of the board `key`; any other name or key deletes nothing.
void delete_case_image(const fs::path& images_dir, std::string_view key, std::string_view name) {
  if (!is_screen_image_name(name)) return;
  if (auto folder = board_image_folder(images_dir, key)) remove_quietly(*folder / std::string(name));
}

ViewResult stored_view(const SceneBoardDeps& deps, const presets::Preset& scene) {
  return board_view::scene_board_view(scene, deps.lookups.gifts, deps.lookups.actions, true);
}

}  // namespace

std::optional<fs::path> board_image_folder(const fs::path& images_dir, std::string_view key) {
  if (!boards::is_short_id(key)) return std::nullopt;
  return images_dir / std::string(key);
}

std::expected<CappedRead, std::string> read_capped(const files::NamedFile& file, std::uint64_t cap) {
  auto read = file.prefix(cap);
  if (!read) return std::unexpected(commands::named_file_error_text(read.error(), file.path()));
  CappedRead out;
  if (read->size_bytes > cap || read->bytes.size() > cap) {
    out.over_cap = true;
    return out;
  }
  out.bytes = std::move(read->bytes);
  return out;
}

ViewResult scene_board(const SceneBoardDeps& deps, std::string_view id) {
  return board_view::load_scene_for_board(*deps.scenes, id, deps.lookups);
}

ViewResult scene_board_save(const SceneBoardDeps& deps, std::string_view id, boards::SceneOverlay settings) {
  // The pictures are the board's own files: the interface's names never reach the store, and
  // every case keeps the picture stored now, read and written in the same step of the store.
  for (auto& [rule, card] : settings.items) card.image.clear();
  auto stored =
      board_view::change_scene_board(*deps.scenes, id, [&](boards::SceneOverlay& current, const presets::Preset&) {
        for (const auto& [rule, card] : current.items) {
          if (!card.image.empty()) settings.items[rule].image = card.image;
        }
        current = std::move(settings);
        return std::expected<void, std::string>();
      });
  if (!stored) return std::unexpected(std::move(stored.error()));
  return stored_view(deps, *stored);
}

ViewResult scene_board_set_image(const SceneBoardDeps& deps, std::string_view id, std::string_view rule,
                                 const fs::path& path) {
  // Opened once: its size, its bytes and so the copy come from the file checked here.
  const auto file = commands::open_named_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (file->size_bytes() > kMaxCaseImageBytes) return std::unexpected(std::string(kTooHeavy));
  auto settings = board_view::scene_board_settings(*deps.scenes, id);
  if (!settings) return std::unexpected(std::move(settings.error()));
  {
    presets::PresetsFile file = deps.scenes->presets_snapshot();
    auto scene = std::ranges::find(file.presets, id, &presets::Preset::id);
    if (scene == file.presets.end()) return std::unexpected(std::string("Scène introuvable"));
    if (std::ranges::find(scene->rules, rule, &presets::Rule::id) == scene->rules.end())
      return std::unexpected(std::string("Déclencheur introuvable."));
  }
  std::optional<fs::path> folder = board_image_folder(deps.images_dir, settings->key);
  if (!folder) return std::unexpected(std::string("Scène introuvable"));

  // The size read above may already be stale: the cap holds on the bytes actually copied.
  auto read = read_capped(*file, kMaxCaseImageBytes);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->over_cap) return std::unexpected(std::string(kTooHeavy));
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  auto imported = import_screen_media_bytes(*folder, read->bytes, extension);
  if (!imported) return std::unexpected(fmt::format("Image refusée : {}.", imported.error().text));
  const fs::path copied = *folder / imported->file_name;
  if (!is_screen_image_name(imported->file_name)) {
    remove_quietly(copied);
    return std::unexpected(std::string("Image refusée : seules les images PNG, JPG, WebP et GIF conviennent."));
  }

  std::string previous;
  std::string key;
  auto stored = board_view::change_scene_board(
      *deps.scenes, id, [&](boards::SceneOverlay& current, const presets::Preset& scene) {
        if (std::ranges::find(scene.rules, rule, &presets::Rule::id) == scene.rules.end())
          return std::expected<void, std::string>(std::unexpected(std::string("Déclencheur introuvable.")));
        if (current.key != settings->key) {
          // The board changed its key in between: the copy is in another board's folder.
          return std::expected<void, std::string>(std::unexpected(std::string("Scène introuvable")));
        }
        boards::ItemSettings& card = current.items[std::string(rule)];
        previous = std::exchange(card.image, imported->file_name);
        key = current.key;
        return std::expected<void, std::string>();
      });
  if (!stored) {
    remove_quietly(copied);
    return std::unexpected(std::move(stored.error()));
  }
  if (previous != imported->file_name) delete_case_image(deps.images_dir, key, previous);
  return stored_view(deps, *stored);
}

ViewResult scene_board_clear_image(const SceneBoardDeps& deps, std::string_view id, std::string_view rule) {
  std::string kept;
  std::string key;
  auto stored =
      board_view::change_scene_board(*deps.scenes, id, [&](boards::SceneOverlay& current, const presets::Preset&) {
        key = current.key;
        if (auto card = current.items.find(std::string(rule)); card != current.items.end())
          kept = std::exchange(card->second.image, {});
        return std::expected<void, std::string>();
      });
  if (!stored) return std::unexpected(std::move(stored.error()));
  delete_case_image(deps.images_dir, key, kept);
  return stored_view(deps, *stored);
}

ViewResult screen_legend_of(const SceneBoardDeps& deps, std::string_view id) {
  std::optional<screens::Screen> screen = deps.screens ? deps.screens->find(id) : std::nullopt;
  if (!screen) return std::unexpected(std::string(kScreenNotFound));
  return board_view::screen_legend_view(*screen, deps.lookups.gifts, true);
}

ViewResult screen_legend_save(const SceneBoardDeps& deps, std::string_view id, boards::SceneOverlay settings) {
  if (!deps.screens) return std::unexpected(std::string(kScreenNotFound));
  for (auto& [key, card] : settings.items) card.image.clear();
  boards::SceneOverlay normalised = boards::normalize_board_settings(std::move(settings));
  auto committed = deps.screens->modify([&](std::vector<screens::Screen>& list) -> std::expected<void, std::string> {
    auto screen = std::ranges::find(list, id, &screens::Screen::id);
    if (screen == list.end()) return std::unexpected(std::string(kScreenNotFound));
    screen->legend = normalised;
    return {};
  });
  if (!committed) return std::unexpected(std::move(committed.error()));
  return screen_legend_of(deps, id);
}

void register_scene_board_commands(commands::CommandTable& table, SceneBoardDeps deps) {
  using commands::arg;
  using commands::CommandContext;
  auto shared = std::make_shared<const SceneBoardDeps>(std::move(deps));
  using Operation = std::function<ViewResult(const SceneBoardDeps&, const boost::json::object&)>;
  // Each command reads its arguments, runs its operation on the pool for blocking work and
  // answers the view as JSON.
  auto add = [&](std::string name, Operation operation) {
    table.add(std::move(name),
              [shared, operation = std::move(operation)](CommandContext& ctx,
                                                         const boost::json::object& args) -> asio::awaitable<Json> {
                // The arguments and the operation are copied before the first suspension, into a
                // named work (not a temporary of the awaited expression): the copy of the
                // arguments owns its own memory.
                auto work = [shared, operation, copied = boost::json::object(args, boost::json::storage_ptr())] {
                  return operation(*shared, copied);
                };
                ViewResult view = co_await async::spawn_blocking(ctx.blocking, std::move(work));
                if (!view) throw commands::CommandError(with_full_stop(view.error()));
                co_return board_view::board_view_json(*view);
              });
  };
  add("scene_board", [](const SceneBoardDeps& d, const boost::json::object& args) {
    return scene_board(d, arg<std::string>(args, "id"));
  });
  add("scene_board_save", [](const SceneBoardDeps& d, const boost::json::object& args) {
    return scene_board_save(d, arg<std::string>(args, "id"), arg<boards::SceneOverlay>(args, "settings"));
  });
  add("scene_board_set_image", [](const SceneBoardDeps& d, const boost::json::object& args) {
    return scene_board_set_image(d, arg<std::string>(args, "id"), arg<std::string>(args, "rule"),
                                 fs::path(arg<std::string>(args, "path")));
  });
  commands::restrict_file_reading(table, "scene_board_set_image");
  add("scene_board_clear_image", [](const SceneBoardDeps& d, const boost::json::object& args) {
    return scene_board_clear_image(d, arg<std::string>(args, "id"), arg<std::string>(args, "rule"));
  });
  add("screen_legend", [](const SceneBoardDeps& d, const boost::json::object& args) {
    return screen_legend_of(d, arg<std::string>(args, "id"));
  });
  add("screen_legend_save", [](const SceneBoardDeps& d, const boost::json::object& args) {
    return screen_legend_save(d, arg<std::string>(args, "id"), arg<boards::SceneOverlay>(args, "settings"));
  });
}

}  // namespace trovalen::scene_board

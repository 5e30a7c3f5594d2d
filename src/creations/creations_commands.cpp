#include "creations/creations_commands.h"

#include "async/spawn_blocking.h"
#include "base/base64.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "creation_kit/grid_cases.h"
#include "creations/images.h"
#include "game_packs/data_pack.h"

#include <boost/json/object.hpp>

#include <set>

namespace trovalen::creations {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr std::string_view kModelPackId = game_packs::kCutoutPackId;
constexpr std::string_view kEnginePackId = "supertonic-3";

template <class T>
T answer_or_throw(std::expected<T, std::string> result) {
  if (!result) throw CommandError(result.error());
  return std::move(*result);
}

// Runs one operation on the pool for blocking work and answers its result as JSON.
template <class F>
asio::awaitable<Json> on_pool(CommandContext& ctx, F work) {
  auto result = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  co_return json::to_json(answer_or_throw(std::move(result)));
}

// The editor shows an install's failure alone in a toast: a connection that cannot be made says
// which server, as the other servers' offline failures do; any other text is the installer's: a
// sentence of its own as it is, a cause as its status line says it (« ce jeu n'est pas encore
// publié ») after what failed.
std::string install_failure_text(game_packs::DataPackFailure failure) {
  if (failure.kind == game_packs::DataPackFailure::Kind::unreachable) return std::string(kCutoutServerUnreachable);
  if (failure.text.ends_with('.')) return std::move(failure.text);
  return with_full_stop("Téléchargement de l'IA de détourage impossible : " + failure.text);
}

class PacksNotAvailable final : public CutoutPacks {
 public:
  PacksNotAvailable(std::filesystem::path games_root, std::filesystem::path voices_root)
      : games_root_(std::move(games_root)), voices_root_(std::move(voices_root)) {}
  bj::value model_pack_status() const override {
    bj::object status;
    status["game"] = kModelPackId;
    status["phase"] = "idle";
    status["installed_version"] = nullptr;
    status["latest_version"] = nullptr;
    status["folder"] = model_pack_folder().string();
    status["done_bytes"] = 0;
    status["total_bytes"] = 0;
    status["during_zeza"] = false;
    return status;
  }
  bool model_pack_installed() const override { return false; }
  std::filesystem::path model_pack_folder() const override { return games_root_ / std::string(kModelPackId); }
  std::filesystem::path engine_folder() const override { return voices_root_ / std::string(kEnginePackId); }
  asio::awaitable<std::expected<void, std::string>> install_model_pack(bool) override {
    co_return std::unexpected(
        std::string("Le téléchargement du détourage n'est pas encore disponible dans cette version."));
  }

 private:
  std::filesystem::path games_root_;
  std::filesystem::path voices_root_;
};

class InstallerPacks final : public CutoutPacks {
 public:
  InstallerPacks(std::shared_ptr<game_packs::GamePackInstaller> installer, std::filesystem::path voices_root)
      : model_(std::move(installer), std::string(kModelPackId)), voices_root_(std::move(voices_root)) {}
  bj::value model_pack_status() const override { return model_.status(); }
  bool model_pack_installed() const override { return model_.installed(); }
  std::filesystem::path model_pack_folder() const override { return model_.folder(); }
  std::filesystem::path engine_folder() const override { return voices_root_ / std::string(kEnginePackId); }
  asio::awaitable<std::expected<void, std::string>> install_model_pack(bool during_zeza) override {
    // The file is named before the wait (g++ 12 mishandles a temporary built inside a co_await).
    std::string check_path(kCutoutModelFile);
    auto installed = co_await model_.install(std::move(check_path), during_zeza);
    if (!installed) co_return std::unexpected(install_failure_text(std::move(installed.error())));
    co_return std::expected<void, std::string>{};
  }

 private:
  game_packs::DataPack model_;
  std::filesystem::path voices_root_;
};

}  // namespace

std::shared_ptr<CutoutPacks> packs_from_installer(std::shared_ptr<game_packs::GamePackInstaller> installer,
                                                  std::filesystem::path voices_root) {
  return std::make_shared<InstallerPacks>(std::move(installer), std::move(voices_root));
}

std::shared_ptr<CutoutPacks> packs_not_available(std::filesystem::path games_root, std::filesystem::path voices_root) {
  return std::make_shared<PacksNotAvailable>(std::move(games_root), std::move(voices_root));
}

void drop_edits_of_gone_rules(Creation& creation, const presets::PresetsFile& scenes) {
  for (Element& element : creation.elements) {
    auto* grid = std::get_if<GridKind>(&element.kind.value);
    if (!grid) continue;
    auto scene = std::find_if(scenes.presets.begin(), scenes.presets.end(),
                              [&](const presets::Preset& p) { return p.id == grid->scene; });
    if (scene == scenes.presets.end()) continue;
    std::set<std::string_view> rules;
    for (const presets::Rule& rule : scene->rules) rules.insert(rule.id);
    std::erase_if(grid->cases, [&](const auto& entry) { return !rules.contains(entry.first); });
  }
}

void register_creation_commands(commands::CommandTable& table, CreationCommandDeps deps) {
  auto shared = std::make_shared<const CreationCommandDeps>(std::move(deps));

  table.add("creations_list", [shared](CommandContext&, const bj::object&) -> asio::awaitable<Json> {
    co_return json::to_json(*shared->edit.store->snapshot());
  });
  table.add("creations_create", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto name = arg<std::string>(args, "name");
    auto format = arg<PageFormat>(args, "format");
    auto work = [shared, name, format] { return create_creation(shared->edit, name, format); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_rename", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto name = arg<std::string>(args, "name");
    auto work = [shared, key, name] { return rename_creation(shared->edit, key, name); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_duplicate", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto work = [shared, key] { return duplicate_creation(shared->edit, key); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_add_win", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto elements = json::read_json<std::vector<Element>>(arg<Json>(args, "elements"));
    if (!elements) throw commands::ArgumentError("elements", elements.error());
    auto work = [shared, key, elements = std::move(*elements)] { return add_win_page(shared->edit, key, elements); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_add_page", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto work = [shared, key] { return add_page(shared->edit, key); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_delete", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto work = [shared, key] { return delete_creation(shared->edit, key); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_delete_tile", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto work = [shared, key] { return delete_tile(shared->edit, key); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_set_game", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto game = arg<std::string>(args, "game");
    auto work = [shared, key, game] { return set_game(shared->edit, key, game); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_save", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto creation = json::read_json<Creation>(arg<Json>(args, "creation"));
    if (!creation) throw commands::ArgumentError("creation", creation.error());
    if (shared->scenes) drop_edits_of_gone_rules(*creation, shared->scenes());
    auto work = [shared, creation = std::move(*creation)] { return save_creation(shared->edit, creation); };
    co_return co_await on_pool(ctx, std::move(work));
  });

  commands::restrict_file_reading(table, "creations_add_image");
  table.add("creations_add_image", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto path = arg<std::string>(args, "path");
    auto work = [shared, key, path] {
      return add_creation_image(*shared->edit.store, key, std::filesystem::path(path));
    };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_add_image_data", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto png = answer_or_throw(decode_png_data(arg<std::string>(args, "png")));
    auto work = [shared, key, png = std::move(png)] { return add_creation_png(*shared->edit.store, key, png); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_image_data", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto key = arg<std::string>(args, "key");
    auto file = arg<std::string>(args, "file");
    if (!read_creation_image(*shared->edit.store, key, file)) throw CommandError("Image introuvable.");
    auto work = [shared, key, file] { return creation_image_data_url(*shared->edit.store, key, file); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("creations_copy_pictures", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto from = arg<std::string>(args, "from");
    auto to = arg<std::string>(args, "to");
    auto files = arg<std::vector<std::string>>(args, "files");
    auto work = [shared, from, to, files] { return copy_pictures(*shared->edit.store, from, to, files); };
    co_return co_await on_pool(ctx, std::move(work));
  });

  table.add("creations_grid_cases", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto scene = arg<std::string>(args, "scene");
    if (!shared->scenes) co_return nullptr;
    // The catalogue look-ups may read files: the rows are built off the command loop.
    auto work = [shared, scene]() -> Json {
      auto rows = grid_case_rows(shared->scenes(), scene, shared->board_lookups);
      return rows ? grid_case_rows_json(*rows) : Json(nullptr);
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });

  table.add("cutout_status", [shared](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
    auto work = [shared]() -> Json {
      std::error_code ec;
      const bool installed =
          shared->packs->model_pack_installed() &&
          std::filesystem::is_regular_file(shared->packs->model_pack_folder() / std::string(kCutoutModelFile), ec);
      bj::object status;
      status["installed"] = installed;
      const EngineState engine = shared->cutout->engine_state(shared->packs->engine_folder());
      status["engine"] = engine == EngineState::ready;
      // False when this build has no runtime: the engine never comes, whatever is installed.
      status["in_build"] = engine != EngineState::not_in_build;
      status["pack"] = shared->packs->model_pack_status();
      return status;
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });
  table.add("cutout_install", [shared](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    const bool during_zeza = arg<bool>(args, "duringZeza");
    auto installed = co_await shared->packs->install_model_pack(during_zeza);
    if (!installed) throw CommandError(installed.error());
    co_return nullptr;
  });
  table.add("cutout_mask", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const auto rgb = arg<std::string>(args, "rgb");
    // The empty text is the empty picture, refused for its size below.
    auto picture = rgb.empty() ? std::optional<std::string>(std::string()) : decode_base64(rgb);
    if (!picture) throw CommandError("Image préparée invalide.");
    auto work = [shared, picture = std::move(*picture)]() -> std::expected<std::string, std::string> {
      auto mask =
          shared->cutout->compute_mask(shared->packs->engine_folder(), shared->packs->model_pack_folder(), picture);
      if (!mask) return mask;
      return encode_base64(*mask);
    };
    co_return co_await on_pool(ctx, std::move(work));
  });
}

}  // namespace trovalen::creations

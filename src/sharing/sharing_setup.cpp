#include "sharing/sharing_setup.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "presets/scene_commands.h"
#include "sharing/scene_codes.h"
#include "sharing/shared_pages.h"
#include "sharing/sharing_commands.h"
#include "startup/startup_context.h"

#include <system_error>

namespace trovalen::sharing {
namespace {

constexpr auto sharing_log = logging::logger<"trovalen_app::creations::shared">;

}  // namespace

std::shared_ptr<SharesStore> load_shares_store(const std::filesystem::path& data_folder,
                                               const std::function<void(std::string)>& warn) {
  const std::filesystem::path path = data_folder / std::string(kSharesFileName);
  jsonfile::StoreLoad<MineFile> load = jsonfile::load_store_value<MineFile>(
      path, jsonfile::LoadOptions{.label = {.feature = "Partages", .shown_name = std::string(kSharesFileName)}},
      load_shares);
  if (load.notice && warn) warn(*load.notice);
  auto store = std::make_shared<SharesStore>(path, load.value.value_or(MineFile{}));
  if (load.from_backup) store->save();
  return store;
}

std::shared_ptr<SharesState> setup_sharing(StartupContext& ctx, SharingLinks links) {
  // Pictures of an adoption once went through this folder; they now arrive in memory.
  std::error_code ignored;
  std::filesystem::remove_all(ctx.data_folder / "partages-tmp", ignored);

  ShareServerOptions options;
  if (auto given = ctx.test_overrides.find<const ShareServerOptions>(kShareServerService)) options = *given;
  if (options.client.user_agent.empty()) options.client = share_client_options();
  // Each request carries its own whole time (a publication's grows with its body).
  options.client.total_timeout = std::chrono::milliseconds(0);
  std::optional<net::HttpClient> client;
  if (auto built = net::HttpClient::create(options.client)) {
    client = std::move(*built);
  } else {
    sharing_log().error("partages : client HTTP indisponible : {}", built.error().message);
  }
  boost::asio::any_io_executor pool;
  if (ctx.runtime) pool = ctx.runtime->blocking_pool();

  auto state = std::make_shared<SharesState>();
  state->server = std::make_shared<ShareServer>(std::move(client), std::move(options), pool);
  state->store = load_shares_store(ctx.data_folder, [&](std::string notice) { ctx.warn(std::move(notice)); });

  state->images = std::make_shared<ImageCache>();
  const LibraryImages library{.server = state->server, .cache = state->images, .wait = timer_wait()};
  register_library_commands(ctx.commands, library);
  if (links.scenes) register_scene_code_commands(ctx.commands, state->server, links.scenes);
  std::shared_ptr<const creations::SharedImages> library_pictures;
  if (ctx.runtime) {
    library_pictures = std::make_shared<SharedImagesFromServer>(
        library, SharedCreationImages{.server = state->server, .cache = state->images, .shared = state->shared}, pool);
  }
  if (links.shared_images && library_pictures) links.shared_images->set(library_pictures);
  if (ctx.overlay_routes) {
    const auto timings = ctx.test_overrides.value_or(kSharedPagesService, SharedPagesTestOptions{});
    register_shared_pages(*ctx.overlay_routes,
                          {.fetch = {.server = state->server, .shared = state->shared, .images = state->images},
                           .scenes = std::move(links.scene_store),
                           .live = links.creations,
                           .gift_image = std::move(links.gift_image),
                           .library = std::move(library_pictures),
                           .board_lookups = std::move(links.board_lookups),
                           .recheck = timings.recheck,
                           .max_age = timings.max_age});
  }

  std::shared_ptr<const Clock> clock = ctx.clock;
  if (!clock) clock = std::make_shared<SystemClock>();
  register_sharing_commands(ctx.commands, {.server = state->server,
                                           .store = state->store,
                                           .creations = {.store = std::move(links.creations),
                                                         .clock = std::move(clock),
                                                         .new_id = [] { return presets::new_short_id(); }},
                                           .shared = state->shared});
  return state;
}

}  // namespace trovalen::sharing

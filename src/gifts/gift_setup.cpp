#include "gifts/gift_setup.h"

#include "async/runtime.h"
#include "base/logging.h"
#include "gifts/gift_commands.h"
#include "gifts/image_download.h"
#include "gifts/live_learning.h"
#include "gifts/refresh.h"
#include "startup/startup_context.h"

namespace trovalen::gifts {
namespace {

constexpr auto gift_setup_log = logging::logger<"trovalen_app">;

std::shared_ptr<GiftImageFetcher> image_fetcher(const GiftSetup& setup) {
  if (!setup.network || !setup.runtime) return std::make_shared<DisabledGiftImageFetcher>();
  GiftImageFetcherSettings settings;
  auto client = net::HttpClient::create(gift_image_client_options(settings));
  if (!client) {
    gift_setup_log().error("téléchargement des images de cadeaux désactivé : {}", client.error().message);
    return std::make_shared<DisabledGiftImageFetcher>();
  }
  return std::make_shared<HttpGiftImageFetcher>(std::move(*client), setup.runtime->blocking_pool(), settings);
}

std::shared_ptr<GiftListFetcher> list_fetcher(const GiftSetup& setup) {
  if (!setup.network || !setup.runtime) return std::make_shared<DisabledGiftListFetcher>();
  GiftListFetcherSettings settings;
  settings.room_id = setup.room_id;
  auto fetcher = WebcastGiftListFetcher::create(std::move(settings), setup.runtime->blocking_pool());
  if (!fetcher) {
    gift_setup_log().error("liste de cadeaux TikTok désactivée : {}", fetcher.error());
    return std::make_shared<DisabledGiftListFetcher>();
  }
  return *fetcher;
}

}  // namespace

std::filesystem::path gift_folder_in(const std::filesystem::path& roaming_folder) {
  return roaming_folder / "TrovalenZeza" / "gifts";
}

std::shared_ptr<GiftCatalogue> setup_gift_catalogue(const GiftSetup& setup) {
  auto images = image_fetcher(setup);
  auto list = list_fetcher(setup);
  std::optional<std::filesystem::path> folder;
  if (setup.roaming_folder) folder = gift_folder_in(*setup.roaming_folder);

  std::function<void(const GiftsUpdated&)> on_updated;
  if (UiEvents* ui = setup.ui) on_updated = [ui](const GiftsUpdated& update) { emit_gifts_updated(*ui, update); };
  GiftCatalogueOptions options;
  if (setup.runtime) options.blocking = setup.runtime->blocking_pool();
  options.clock = setup.clock;
  auto catalogue =
      load_gift_catalogue(std::move(folder), std::move(images), std::move(list), std::move(on_updated), options);
  if (UiEvents* ui = setup.ui) {
    catalogue->on_progress.set(
        [ui](std::uint64_t done, std::uint64_t total) { emit_gifts_progress(*ui, done, total); });
  }

  if (setup.network && setup.runtime) {
    setup.runtime->spawn(gift_learning_task(catalogue, setup.token));
    setup.runtime->spawn(gift_refresh_loop(catalogue->timings.refresh_period, catalogue, setup.token));
  }
  return catalogue;
}

std::shared_ptr<GiftCatalogue> setup_gifts(StartupContext& ctx, std::shared_ptr<SettingsStore> settings,
                                           RoomIdLookup room_id) {
  GiftSetup setup;
  setup.room_id = std::move(room_id);
  setup.roaming_folder = ctx.data_folder.parent_path();
  setup.network = ctx.network;
  setup.runtime = ctx.runtime;
  setup.ui = ctx.ui;
  setup.clock = ctx.clock;
  setup.token = ctx.token;
  auto catalogue = setup_gift_catalogue(setup);
  register_gift_commands(ctx.commands, GiftCommandDeps{catalogue, std::move(settings)});
  add_gift_learning(*ctx.live, catalogue);
  return catalogue;
}

}  // namespace trovalen::gifts

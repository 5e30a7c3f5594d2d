#include "scene_board/routes.h"

#include "base/media_files.h"
#include "overlay/file_responder.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"
#include "presets/scene_store.h"
#include "screens/store.h"

namespace trovalen::scene_board {

namespace {

std::optional<overlay::FeedPicture> picture_of(std::optional<std::string> payload) {
  if (!payload) return std::nullopt;
  return overlay::FeedPicture{std::move(*payload), std::nullopt};
}

bool previewed(const overlay::FeedKey& key) { return key.mode != overlay::PreviewMode::none; }

}  // namespace

std::optional<std::string> scene_page_payload(const presets::SceneStore& scenes,
                                              const board_view::BoardLookups& lookups, std::string_view key,
                                              bool preview) {
  std::optional<presets::Preset> scene = board_view::find_scene_by_board_key(scenes, key);
  if (!scene) return std::nullopt;
  board_view::BoardView view =
      board_view::page_board_view(board_view::scene_board_view(*scene, lookups.gifts, lookups.actions, preview));
  if (preview && scene->rules.empty()) {
    view.items = {board_view::board_sample_gift_case(lookups.gifts, 5655, "Rose", 1, "Spawn zombie"),
                  board_view::sample_trigger_row("exemple-follow", "follow", "Follow", "Soin"),
                  board_view::sample_trigger_row("exemple-likes", "like", "100 likes", "Explosion"),
                  board_view::board_sample_gift_case(lookups.gifts, 6369, "Lion", 29999, "Boss final")};
    view.sample = true;
  }
  return board_view::serialize_scene_board_view(view);
}

std::optional<std::string> legend_page_payload(const screens::ScreensStore& screens,
                                               const board_view::GiftLookup& gifts, std::string_view screen_id,
                                               bool preview) {
  if (!boards::is_short_id(screen_id)) return std::nullopt;
  std::optional<screens::Screen> screen = screens.find(screen_id);
  if (!screen) return std::nullopt;
  board_view::BoardView view = board_view::page_board_view(board_view::screen_legend_view(*screen, gifts, preview));
  if (preview && view.items.empty()) {
    view.items = {board_view::board_sample_gift_case(gifts, 5655, "Rose", 1, "Fusil à diamant"),
                  board_view::sample_trigger_row("exemple-follow", "follow", "Follow", "Pluie de cœurs"),
                  board_view::sample_trigger_row("exemple-likes", "like", "100 likes", "Explosion"),
                  board_view::board_sample_gift_case(gifts, 6369, "Lion", 29999, "Danse de la victoire")};
    view.sample = true;
  }
  return board_view::serialize_scene_board_view(view);
}

overlay::PageFeedSpec scene_page_feed(std::shared_ptr<const presets::SceneStore> scenes,
                                      board_view::BoardLookups lookups, std::chrono::milliseconds rebuild) {
  overlay::PageFeedSpec feed;
  feed.event = "board";
  feed.signals = [scenes](const overlay::FeedKey&) { return std::vector<async::ChangeSignal>{scenes->revision()}; };
  feed.snapshot = [scenes, lookups = std::move(lookups)](const overlay::FeedKey& key) {
    return picture_of(scene_page_payload(*scenes, lookups, key.key, previewed(key)));
  };
  feed.pacing.recompute = rebuild;
  return feed;
}

overlay::PageFeedSpec legend_page_feed(std::shared_ptr<const screens::ScreensStore> screens,
                                       board_view::GiftLookup gifts, std::chrono::milliseconds rebuild) {
  overlay::PageFeedSpec feed;
  feed.event = "board";
  feed.signals = [screens](const overlay::FeedKey&) { return std::vector<async::ChangeSignal>{screens->changed()}; };
  feed.snapshot = [screens, gifts = std::move(gifts)](const overlay::FeedKey& key) {
    return picture_of(legend_page_payload(*screens, gifts, key.key, previewed(key)));
  };
  feed.pacing.recompute = rebuild;
  return feed;
}

overlay::Response serve_scene_image(const presets::SceneStore& scenes, const std::filesystem::path& images_dir,
                                    std::string_view key, std::string_view name,
                                    const overlay::Headers& request_headers) {
  auto not_found = [] { return overlay::not_found_text("Introuvable."); };
  if (!boards::is_short_id(key) || !is_screen_image_name(name)) return not_found();
  std::optional<presets::Preset> scene = board_view::find_scene_by_board_key(scenes, key);
  if (!scene) return not_found();
  std::optional<boards::SceneOverlay> settings = board_view::board_settings_of(*scene);
  if (!settings) return not_found();
  const bool named =
      std::ranges::any_of(settings->items, [&](const auto& entry) { return entry.second.image == name; });
  if (!named) return not_found();
  return overlay::file_response(images_dir / std::string(key) / std::string(name), mime_for_file_name(name),
                                request_headers);
}

void register_board_routes(overlay::RouteRegistry& routes, BoardRoutes board) {
  using overlay::RouteCall;
  auto scenes = board.scenes;
  auto scene_page = [scenes](const RouteCall& call) {
    return overlay::render_scene_page(
        overlay::SceneKind::scene, call.page_key, call.query,
        [scenes](std::string_view key) { return board_view::find_scene_by_board_key(*scenes, key).has_value(); });
  };
  routes.add_page_kind(
      overlay::PageKind::scene,
      {.page = scene_page, .stream = overlay::page_feed_stream(scene_page_feed(scenes, board.lookups))});
  routes.add(overlay::RouteId::scene_image, [scenes, dir = board.images_dir](const RouteCall& call) {
    return serve_scene_image(*scenes, dir, call.captures[0], call.captures[1], call.request.headers);
  });
  if (auto screens = board.screens) {
    auto legend_page = [screens](const RouteCall& call) {
      return overlay::render_scene_page(overlay::SceneKind::legend, call.page_key, call.query,
                                        [screens](std::string_view id) { return screens->find(id).has_value(); });
    };
    routes.add_page_kind(
        overlay::PageKind::legend,
        {.page = legend_page, .stream = overlay::page_feed_stream(legend_page_feed(screens, board.lookups.gifts))});
  }
}

}  // namespace trovalen::scene_board

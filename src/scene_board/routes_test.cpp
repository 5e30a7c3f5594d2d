#include "scene_board/routes.h"

#include "async/runtime.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "overlay/file_responder.h"
#include "overlay/route_registry.h"
#include "presets/scene_store.h"
#include "screens/store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>

namespace trovalen::scene_board::route_tests {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trovalen::testing::TempDir;
using trovalen::testing::wait_until;

constexpr const char* kKey = "0a1b2c3d";
constexpr const char* kPicture = "f-0123456789abcdef.png";

presets::Rule rule_of(std::string id, presets::Trigger trigger = presets::Follow{}, bool enabled = true) {
  presets::Rule rule;
  rule.id = std::move(id);
  rule.name = rule.id;
  rule.enabled = enabled;
  rule.trigger = std::move(trigger);
  return rule;
}

presets::SceneOverlay board_with(std::string key, std::vector<std::string> hidden = {}) {
  boards::SceneOverlay board = boards::default_board_settings();
  board.key = std::move(key);
  for (const std::string& rule : hidden) board.items[rule].hidden = true;
  board.items["r1"].image = kPicture;
  return board_view::carried_board_settings(board);
}

// Scenes: "s1" with a board of key kKey and the rules r1 (a gift) and r2 (switched off), "s2"
// with a board and no rule, "s3" without a board. The gift catalogue's Rose can be renamed.
struct Fixture {
  TempDir dir;
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<std::string> rose = std::make_shared<std::string>("Rose");
  std::shared_ptr<std::mutex> rose_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>>(0);
  board_view::BoardLookups board_lookups;

  Fixture() {
    presets::PresetsFile file;
    presets::Preset s1{.id = "s1",
                       .name = "Un",
                       .game = "g",
                       .rules = {rule_of("r1", presets::GiftExact{5655, {}}), rule_of("r2", presets::Share{}, false)}};
    s1.overlay = board_with(kKey);
    presets::Preset s2{.id = "s2", .name = "Deux", .game = "g"};
    s2.overlay = board_with("0000ffff");
    file.presets = {s1, s2, presets::Preset{.id = "s3", .name = "Trois", .game = "g"}};
    presets::SceneStoreParts parts;
    parts.path = dir / "presets.json";
    scenes = std::make_shared<presets::SceneStore>(std::move(parts), std::move(file));
    board_lookups.gifts = [rose = rose, mutex = rose_mutex,
                           count = lookups](std::uint64_t id) -> std::optional<board_view::GiftInfo> {
      ++*count;
      std::lock_guard lock(*mutex);
      if (id == 5655) return board_view::GiftInfo{.name = *rose, .diamonds = 1, .image = "/o/gift/5655"};
      return std::nullopt;
    };
  }

  void rename_rose(std::string name) {
    std::lock_guard lock(*rose_mutex);
    *rose = std::move(name);
  }
  void edit(const std::function<void(presets::PresetsFile&)>& change) {
    auto done = scenes->change([&](presets::PresetsFile& file) -> std::expected<void, std::string> {
      change(file);
      return {};
    });
    ASSERT_TRUE(done) << done.error();
  }
};

TEST(BoardPagePayload, LiveBoardsPreviewsAndSamples) {
  Fixture f;
  const std::string live = *scene_page_payload(*f.scenes, f.board_lookups, kKey, false);
  EXPECT_NE(
      live.find(
          R"("items":[{"rule":"r1","icon":"gift","image":"/o/gift/5655","name":"Rose","coins":1,"custom":"/o/scene-image/0a1b2c3d/f-0123456789abcdef.png")"),
      std::string::npos)
      << live;
  EXPECT_EQ(live.find("r2"), std::string::npos) << "a switched-off rule is not on the live page";
  EXPECT_NE(live.find(R"("items":{})"), std::string::npos) << "no card settings reach the page";
  EXPECT_EQ(live.find("sample"), std::string::npos);
  const std::string preview = *scene_page_payload(*f.scenes, f.board_lookups, kKey, true);
  EXPECT_NE(preview.find(R"("rule":"r2")"), std::string::npos);
  EXPECT_NE(preview.find(R"("disabled":true)"), std::string::npos);

  const std::string empty_live = *scene_page_payload(*f.scenes, f.board_lookups, "0000ffff", false);
  EXPECT_NE(empty_live.find(R"("items":[])"), std::string::npos);
  const std::string sample = *scene_page_payload(*f.scenes, f.board_lookups, "0000ffff", true);
  EXPECT_TRUE(sample.ends_with(R"(,"sample":true})")) << sample;
  for (const char* row :
       {R"("rule":"exemple-5655","icon":"gift","image":"/o/gift/5655","name":"Rose","coins":1,"text":"Spawn zombie")",
        R"("rule":"exemple-follow","icon":"follow","image":null,"name":"Follow","coins":null,"text":"Soin")",
        R"("rule":"exemple-likes","icon":"like","image":null,"name":"100 likes","coins":null,"text":"Explosion")",
        R"("rule":"exemple-6369","icon":"gift","image":null,"name":"Lion","coins":29999,"text":"Boss final")"}) {
    EXPECT_NE(sample.find(row), std::string::npos) << row;
  }

  // A preview of a scene whose rules are all hidden still shows no sample.
  f.edit([](presets::PresetsFile& file) { file.presets[0].overlay = board_with(kKey, {"r1", "r2"}); });
  const std::string hidden = *scene_page_payload(*f.scenes, f.board_lookups, kKey, true);
  EXPECT_NE(hidden.find(R"("items":[])"), std::string::npos) << hidden;
  EXPECT_EQ(hidden.find("sample"), std::string::npos);

  for (const char* key : {"ffffffff", "0A1B2C3D", "../x"})
    EXPECT_FALSE(scene_page_payload(*f.scenes, f.board_lookups, key, false)) << key;
}

TEST(BoardPagePayload, LegendSamplesOnlyInAnEmptyPreview) {
  TempDir dir;
  auto store = screens::ScreensStore::create({screens::Screen{.id = "0000000a", .name = "Écran"}},
                                             {.path = dir / "screens.json", .media_dir = dir / "screens"});
  const std::string live = *legend_page_payload(*store, {}, "0000000a", false);
  EXPECT_NE(live.find(R"("items":[])"), std::string::npos);
  const std::string sample = *legend_page_payload(*store, {}, "0000000a", true);
  EXPECT_NE(sample.find(R"("name":"Rose","coins":1,"text":"Fusil à diamant")"), std::string::npos) << sample;
  EXPECT_NE(sample.find(R"("text":"Pluie de cœurs")"), std::string::npos);
  EXPECT_NE(sample.find(R"("name":"Lion","coins":29999,"text":"Danse de la victoire")"), std::string::npos);
  EXPECT_TRUE(sample.ends_with(R"("sample":true})"));
  EXPECT_FALSE(legend_page_payload(*store, {}, "ffffffff", false));
}

// The stream: the board at once; an unchanged board is not sent again; a change of what the
// board shows that the scenes do not signal (a gift renamed in the catalogue) arrives with the
// rebuild (every 20 seconds; here shortened); a deleted scene gives "gone" and the end.
TEST(BoardPageStream, ChangesRebuildsAndDeletion) {
  async::Runtime runtime;
  Fixture f;
  EXPECT_EQ(kBoardRebuild, std::chrono::seconds(20));
  const overlay::PageFeedSpec spec = scene_page_feed(f.scenes, f.board_lookups, 50ms);
  const overlay::FeedKey key{kKey, overlay::PreviewMode::none};
  std::vector<overlay::WatchedSignal> watched;
  for (async::ChangeSignal& signal : spec.signals(key)) watched.push_back(overlay::WatchedSignal{std::move(signal)});
  overlay::FeedTurns turns(std::move(watched), spec.pacing);
  const overlay::FeedCompute compute = [&]() -> asio::awaitable<std::optional<overlay::FeedPicture>> {
    co_return spec.snapshot(key);
  };
  async::CancellationToken token;
  auto next = [&] { return asio::co_spawn(runtime.executor(), turns.next(token, compute), asio::use_future); };

  overlay::FeedTurn first = next().get();
  ASSERT_EQ(first.kind, overlay::FeedTurn::Kind::picture);
  EXPECT_NE(first.json.find(R"("name":"Rose")"), std::string::npos);

  // A change that leaves the board as it was sends nothing; the next event is the real change.
  auto pending = next();
  const int before = f.lookups->load();
  f.edit([](presets::PresetsFile& file) { file.presets[2].name = "Autre"; });
  ASSERT_TRUE(wait_until([&] { return f.lookups->load() > before; }));
  f.edit([](presets::PresetsFile& file) { file.presets[0].name = "Renommée"; });
  overlay::FeedTurn changed = pending.get();
  ASSERT_EQ(changed.kind, overlay::FeedTurn::Kind::picture);
  EXPECT_NE(changed.json.find(R"("name":"Renommée")"), std::string::npos);

  // Not signalled: only the rebuild finds the new name.
  f.rename_rose("Rose d'or");
  auto rebuilt = next();
  overlay::FeedTurn later = rebuilt.get();
  ASSERT_EQ(later.kind, overlay::FeedTurn::Kind::picture);
  EXPECT_NE(later.json.find(R"("name":"Rose d'or")"), std::string::npos);

  auto gone = next();
  f.edit([](presets::PresetsFile& file) { file.presets.erase(file.presets.begin()); });
  EXPECT_EQ(gone.get().kind, overlay::FeedTurn::Kind::gone);
  token.cancel();
}

TEST(BoardPageStream, The129thStreamIsRefused) {
  async::Runtime runtime;
  Fixture f;
  overlay::RouteRegistry routes;
  register_board_routes(routes, {.scenes = f.scenes, .images_dir = f.dir / "scene-images", .lookups = f.board_lookups});
  const overlay::PageKindHandlers* handlers = routes.find_page_kind(overlay::PageKind::scene);
  ASSERT_TRUE(handlers && handlers->stream);
  EXPECT_FALSE(routes.find_page_kind(overlay::PageKind::legend)) << "no screens: no legends";
  async::CancellationToken server_token;
  overlay::ServerServices server{.streams = std::make_shared<overlay::StreamHub>(server_token),
                                 .executor = runtime.executor(),
                                 .blocking = runtime.executor()};
  overlay::Request request{.method = "GET", .target = std::string("/o/w/scene-") + kKey + "/events"};
  const overlay::QueryMap query;
  std::array<std::string, 1> captures{std::string("scene-") + kKey};
  std::vector<overlay::Response> open;
  for (std::size_t i = 0; i < overlay::StreamHub::kMaxOpenStreams; ++i) {
    open.push_back(handlers->stream({request, query, captures, kKey, server}));
    ASSERT_EQ(open.back().status, 200u) << i;
  }
  const overlay::Response refused = handlers->stream({request, query, captures, kKey, server});
  EXPECT_EQ(refused.status, 503u);
  EXPECT_EQ(refused.body, "Trop de sources overlay ouvertes.");
  EXPECT_EQ(server.streams->open_streams(), overlay::StreamHub::kMaxOpenStreams);
  server_token.cancel();
  open.clear();
}

TEST(ScenePictureRoute, OnlyNamedPicturesOfAnExistingBoard) {
  Fixture f;
  const fs::path images = f.dir / "scene-images";
  const overlay::Headers headers;
  struct Case {
    std::string key;
    std::string name;
    bool served;
  };
  const std::vector<Case> cases = {
      {kKey, kPicture, true},        {kKey, "f-0123456789abcdee.png", false},  // not named by a case
      {"0000ffff", kPicture, true},                                            // named by that board too
      {"ffffffff", kPicture, false},                                           // no board
      {"0A1B2C3D", kPicture, false}, {kKey, "../presets.json", false},
      {"..", kPicture, false},       {kKey, "F-0123456789ABCDEF.png", false},
  };
  for (const Case& c : cases) {
    const overlay::Response answer = serve_scene_image(*f.scenes, images, c.key, c.name, headers);
    if (c.served) {
      ASSERT_TRUE(answer.file_request) << c.key << "/" << c.name;
      EXPECT_EQ(answer.file_request->path, images / c.key / c.name);
      EXPECT_EQ(answer.file_request->content_type, "image/png");
    } else {
      EXPECT_EQ(answer.status, 404u) << c.key << "/" << c.name;
      EXPECT_EQ(answer.body, "Introuvable.");
      EXPECT_FALSE(answer.file_request);
    }
  }
}

}  // namespace
}  // namespace trovalen::scene_board::route_tests

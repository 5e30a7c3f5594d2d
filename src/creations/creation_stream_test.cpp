// The stream of a creation's page: which pictures a page names, which elements a live event
// lights up, and the stream itself on a real overlay server (the page, its changes, "gone", hits,
// pictures, a still preview).
#include "creations/creation_stream.h"

#include "base/base64.h"
#include "base/json.h"
#include "creation_kit/grid_cases.h"
#include "creations/images.h"
#include "creations/load.h"
#include "creations/routes.h"
#include "fakes/temp_dir.h"
#include "overlay/test_support.h"
#include "presets/scene_store.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>

namespace trovalen::creations {
namespace {

namespace bj = boost::json;
using overlay::testing::RawConnection;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

template <class Kind>
Element element(std::string id, Kind kind, bool visible = true) {
  Element e;
  e.id = std::move(id);
  e.kind = ElementKind{std::move(kind)};
  e.visible = visible;
  return e;
}

ZezaEvent gift_event(std::uint64_t gift_id, bool streakable = false, bool finished = true) {
  ZezaEvent event;
  event.ts = 1'700'000'000;
  event.kind = ZezaEventKind::Gift{.gift_id = gift_id,
                                   .gift_name = "Rose",
                                   .count = 1,
                                   .diamonds = 1,
                                   .streak_finished = finished,
                                   .streakable = streakable};
  return event;
}

presets::Rule rule(std::string id, presets::Trigger trigger, bool enabled = true) {
  presets::Rule r;
  r.id = std::move(id);
  r.enabled = enabled;
  r.trigger = std::move(trigger);
  return r;
}

presets::PresetsFile scene_file() {
  presets::Preset scene;
  scene.id = "scene-a";
  scene.rules = {rule("rose", presets::GiftExact{5655, std::nullopt}), rule("lion", presets::GiftExact{6000, {}}),
                 rule("off", presets::GiftExact{5655, std::nullopt}, false), rule("any", presets::GiftAny{})};
  presets::PresetsFile file;
  file.presets.push_back(std::move(scene));
  return file;
}

TEST(CreationPictureReferences, EachNamedPictureOnceInVisitingOrder) {
  struct Case {
    const char* what;
    std::string json;
    std::vector<std::string> references;
  };
  const std::string f1 = "f-0123456789abcdef.png";
  const std::string b1 = "b-0123456789ab.webp";
  const std::vector<Case> cases = {
      {"members in byte order, arrays in order",
       fmt::format(R"({{"z":"{}","a":["{}",{{"gift_id":7}}]}})", f1, b1),
       {b1, "gift:7", f1}},
      {"one gift id named twice", R"([{"gift_id":7},{"gift_id":7},{"gift_id":8}])", {"gift:7", "gift:8"}},
      {"zero, negative, fractional and text gift ids",
       R"([{"gift_id":0},{"gift_id":-3},{"gift_id":1.5},
        {"gift_id":"9"}])",
       {}},
      {"names of neither form", R"(["f-0123456789ABCDEF.png","b-0123456789ab.gif","f-0123.png","x.png"])", {}},
      {"a text that is not a page", "not json", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_references(c.json), c.references) << c.what;
}

TEST(CreationPageJson, GridsHoldTheRowsOfEachShownSceneOnceAndNullForAGoneScene) {
  struct Case {
    const char* name;
    std::vector<std::string> grid_scenes;
    std::string grids;
  };
  const std::string rows = bj::serialize(grid_case_rows_json(*grid_case_rows(scene_file(), "scene-a", {})));
  const Case cases[] = {
      {"no grid", {}, "{}"},
      {"a scene shown twice", {"scene-a", "scene-a"}, R"({"scene-a":)" + rows + "}"},
      {"an empty scene id", {""}, "{}"},
      {"a deleted scene, in id order", {"scene-z", "scene-a"}, R"({"scene-a":)" + rows + R"(,"scene-z":null})"},
  };
  const presets::PresetsFile scenes = scene_file();
  for (const Case& c : cases) {
    Creation creation{.key = "0a1b2c3d", .name = "Grilles"};
    for (std::size_t i = 0; i < c.grid_scenes.size(); ++i) {
      creation.elements.push_back(element(fmt::format("0e00000{}", i), GridKind{.scene = c.grid_scenes[i]}));
    }
    const std::string page = creation_stream_page_json(creation, &scenes, {});
    const std::string record = write_creation_compact(creation);
    EXPECT_EQ(page, record.substr(0, record.size() - 1) + R"(,"grids":)" + c.grids + "}") << c.name;
    EXPECT_TRUE(json::parse_strict(page)) << c.name;
  }
  Creation without_scenes{.key = "0a1b2c3d", .name = "Grilles"};
  without_scenes.elements.push_back(element("0e000001", GridKind{.scene = "scene-a"}));
  EXPECT_TRUE(creation_stream_page_json(without_scenes).ends_with(R"(,"grids":{"scene-a":null}})"));
}

TEST(CreationHits, VisibleReactingElementsInOrderAndGridsOncePerFiringRule) {
  Creation creation;
  creation.key = "0a1b2c3d";
  CaseKind linked;
  linked.react = true;
  linked.link = {"scene-a", "rose"};
  CaseKind linked_off = linked;
  linked_off.link.rule = "off";
  CaseKind by_gift;
  by_gift.react = true;
  by_gift.gift_id = 6000;  // its own gift lights it, another still fires its linked rule
  by_gift.link = {"scene-a", "rose"};
  GridKind grid;
  grid.scene = "scene-a";
  grid.react = true;
  GridKind quiet_grid = grid;
  quiet_grid.react = false;
  creation.elements = {
      element("gift0001", GiftKind{5655, false, true}),
      element("gift0002", GiftKind{5655, false, true}, false),
      element("gift0003", GiftKind{5655, false, false}),
      element("case0001", linked),
      element("case0002", linked_off),
      element("case0003", by_gift),
      element("grid0001", grid),
      element("grid0002", quiet_grid),
      element("text0001", TextKind{"5655"}),
  };
  const presets::PresetsFile scenes = scene_file();
  const std::vector<HitTarget> rose = {{"gift0001", std::nullopt},
                                       {"case0001", std::nullopt},
                                       {"case0003", std::nullopt},
                                       {"grid0001", "rose"},
                                       {"grid0001", "any"}};
  EXPECT_EQ(creation_hits(creation, gift_event(5655), &scenes), rose);
  const std::vector<HitTarget> lion = {{"case0003", std::nullopt}, {"grid0001", "lion"}, {"grid0001", "any"}};
  EXPECT_EQ(creation_hits(creation, gift_event(6000), &scenes), lion);
  const std::vector<HitTarget> without_scenes = {{"gift0001", std::nullopt}};
  EXPECT_EQ(creation_hits(creation, gift_event(5655), nullptr), without_scenes) << "only gift ids light up";
  ZezaEvent follow;
  follow.kind = ZezaEventKind::Follow{};
  EXPECT_TRUE(creation_hits(creation, follow, &scenes).empty());
}

TEST(CreationHits, GoingOnlyWhileAStreakableGiftsStreakRuns) {
  const std::vector<HitTarget> targets = {{"gift0001", std::nullopt}, {"grid0001", "rose"}};
  EXPECT_EQ(creation_hit_json(targets, gift_event(1, true, false)),
            R"({"targets":[{"el":"gift0001"},{"el":"grid0001","rule":"rose"}],"going":true})");
  EXPECT_NE(creation_hit_json(targets, gift_event(1, true, true)).find(R"("going":false)"), std::string::npos);
  EXPECT_NE(creation_hit_json(targets, gift_event(1, false, false)).find(R"("going":false)"), std::string::npos);
}

TEST(CreationPictures, GiftPicturesOnlyAsBoundedRasterDataUrlsOfAWellFormedId) {
  std::map<std::uint64_t, std::string> catalogue = {
      {42, "data:image/png;base64,cm9zZQ=="},
      {43, "data:image/svg+xml;base64,PHN2Zz4="},
      {44, "data:image/png;base64,@@@"},
      {45, "data:image/png;base64," + std::string(kMaxStreamPictureBytes, 'A')},
  };
  CreationStreamSources sources{.gift_image = [&](std::uint64_t id) -> std::optional<std::string> {
    auto found = catalogue.find(id);
    if (found == catalogue.end()) return std::nullopt;
    return found->second;
  }};
  struct Case {
    const char* reference;
    bool sent;
  };
  for (const Case& c : std::vector<Case>{{"gift:42", true},
                                         {"gift:+42", true},
                                         {"gift:-1", false},
                                         {"gift:+", false},
                                         {"gift:", false},
                                         {"gift:12a", false},
                                         {"gift:99999999999999999999", false},
                                         {"gift:43", false},
                                         {"gift:44", false},
                                         {"gift:45", false},
                                         {"gift:46", false},
                                         {"b-0123456789ab.png", false}}) {
    auto event = resolve_picture(sources, "0a1b2c3d", c.reference);
    EXPECT_EQ(event.has_value(), c.sent) << c.reference;
    if (event && c.sent) {
      EXPECT_EQ(event->data, R"({"data":"data:image/png;base64,cm9zZQ==","url":"/o/gift/42"})");
    }
  }
}

// A store, the scenes, and a real overlay server with the creations' routes and stream.
class CreationStreamOnServer : public ::testing::Test {
 protected:
  CreationStreamOnServer() {
    store_ = load_creations(dir_.path(), [this] { return fmt::format("{:08x}", ++next_id_); }).store;
    presets::SceneStoreParts parts;
    parts.path = dir_.path() / "presets.json";
    scenes_ = std::make_shared<presets::SceneStore>(std::move(parts), scene_file());
    auto routes = std::make_shared<overlay::RouteRegistry>();
    CreationStreamSources sources{.store = store_,
                                  .scenes = scenes_,
                                  .gift_image = [this](std::uint64_t id) -> std::optional<std::string> {
                                    ++gift_lookups_;
                                    if (id != 5655) return std::nullopt;
                                    return "data:image/png;base64,cm9zZQ==";
                                  },
                                  .shared = std::make_shared<NoSharedImages>()};
    register_creation_routes(*routes, store_, sources.shared, creation_stream_handler(sources));
    server_ = std::make_unique<overlay::testing::TestServer>(routes);
    link_ = "/k/" + server_->code();
  }

  void put(Creation creation) {
    auto saved = store_->edit([&](CreationList& list) -> std::expected<bool, std::string> {
      for (Creation& c : list) {
        if (c.key == creation.key) {
          c = creation;
          return true;
        }
      }
      list.push_back(creation);
      return true;
    });
    ASSERT_TRUE(saved) << saved.error();
  }
  void remove(std::string_view key) {
    auto saved = store_->edit([&](CreationList& list) -> std::expected<bool, std::string> {
      std::erase_if(list, [&](const Creation& c) { return c.key == key; });
      return true;
    });
    ASSERT_TRUE(saved) << saved.error();
  }
  Creation page(std::string name, std::vector<Element> elements = {}) {
    Creation c;
    c.key = "0a1b2c3d";
    c.name = std::move(name);
    c.elements = std::move(elements);
    return c;
  }
  std::unique_ptr<RawConnection> open(std::string_view key, std::string_view query = "") {
    return std::make_unique<RawConnection>(server_->port, "GET",
                                           fmt::format("{}/o/w/creation-{}/events{}", link_, key, query),
                                           overlay::testing::HeaderList{{"Host", server_->host()}});
  }
  static std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  trovalen::testing::TempDir dir_;
  std::uint32_t next_id_ = 0x10000000;
  std::shared_ptr<CreationsStore> store_;
  std::shared_ptr<presets::SceneStore> scenes_;
  std::atomic<int> gift_lookups_{0};
  std::unique_ptr<overlay::testing::TestServer> server_;
  std::string link_;
};

TEST_F(CreationStreamOnServer, ThePageFirstThenEachChangeOnceThenGone) {
  put(page("Avant"));
  auto stream = open("0a1b2c3d");
  ASSERT_TRUE(stream->read_until("\n\n"));
  EXPECT_NE(stream->received().find("event: creation\ndata: {\"key\":\"0a1b2c3d\",\"name\":\"Avant\""),
            std::string::npos)
      << stream->received();
  EXPECT_NE(stream->received().find("\nretry:2000\n"), std::string::npos) << "the first page sets the delay";
  put(page("Avant"));  // saved without a change: nothing is sent
  put(page("Après"));
  ASSERT_TRUE(stream->read_until("Après"));
  EXPECT_EQ(count(stream->received(), "event: creation"), 2u) << stream->received();
  EXPECT_EQ(count(stream->received(), "retry:"), 1u);
  remove("0a1b2c3d");
  const std::string all = stream->read_all();
  EXPECT_NE(all.find("event: gone\ndata: {}\n\n"), std::string::npos) << all;
  EXPECT_TRUE(all.ends_with("event: gone\ndata: {}\n\n")) << "gone ends the stream";
}

TEST_F(CreationStreamOnServer, AnUnknownKeyIsGoneAtOnceWithoutADelay) {
  auto stream = open("deadbeef");
  const std::string all = stream->read_all();
  const std::size_t body = all.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos) << all;
  EXPECT_EQ(all.substr(body + 4).find("event: gone\ndata: {}\n\n"), 0u) << all;
  EXPECT_EQ(all.find("retry:"), std::string::npos);
}

TEST_F(CreationStreamOnServer, AGiftLightsTheVisibleGiftAndTheGridCaseOfItsRule) {
  GridKind grid;
  grid.scene = "scene-a";
  grid.react = true;
  put(page("Grille", {element("gift0001", GiftKind{5655, false, true}),
                      element("gift0002", GiftKind{5655, false, true}, false), element("grid0001", grid)}));
  auto stream = open("0a1b2c3d");
  ASSERT_TRUE(stream->read_until("event: creation"));
  ASSERT_TRUE(stream->read_until("event: picture")) << "the gift's picture, once for its id";
  store_->offer_zeza_event(gift_event(5655, true, false));
  ASSERT_TRUE(stream->read_until("event: hit\n"));
  ASSERT_TRUE(stream->read_until("}\n\n"));
  EXPECT_NE(
      stream->received().find(
          R"(event: hit)"
          "\n"
          R"(data: {"targets":[{"el":"gift0001"},{"el":"grid0001","rule":"rose"},{"el":"grid0001","rule":"any"}],"going":true})"),
      std::string::npos)
      << stream->received();
  EXPECT_EQ(count(stream->received(), "event: picture"), 1u);
  EXPECT_NE(stream->received().find(R"({"data":"data:image/png;base64,cm9zZQ==","url":"/o/gift/5655"})"),
            std::string::npos);
  // Once per gift id: the gift's 5655, and the 6000 of the grid's "lion" case (no picture).
  EXPECT_EQ(gift_lookups_.load(), 2);
}

TEST_F(CreationStreamOnServer, AnUploadedPictureComesAsADataUrlUnderItsAddress) {
  put(page("Image"));
  auto name = add_creation_png(*store_, "0a1b2c3d", kPng);
  ASSERT_TRUE(name) << name.error();
  put(page("Image", {element("imag0001", ImageKind{*name, Fit::remplir}),
                     element("imag0002", ImageKind{"f-00000000000000ff.png", Fit::remplir})}));
  auto stream = open("0a1b2c3d");
  ASSERT_TRUE(stream->read_until("event: picture\n"));
  ASSERT_TRUE(stream->read_until("}\n\n"));
  const std::string expected =
      fmt::format(R"(data: {{"data":"data:image/png;base64,{}","url":"/o/creation-image/0a1b2c3d/{}"}})",
                  encode_base64(kPng), *name);
  EXPECT_NE(stream->received().find(expected), std::string::npos) << stream->received();
  put(page("Image 2", {element("imag0001", ImageKind{*name, Fit::remplir})}));
  ASSERT_TRUE(stream->read_until("Image 2"));
  EXPECT_EQ(count(stream->received(), "event: picture"), 1u)
      << "a missing file sends nothing; a seen one is not sent again";
}

TEST_F(CreationStreamOnServer, APictureTooLargeToCarryGoesByItsAddressNeverDropped) {
  put(page("Grandes"));
  struct Case {
    const char* what;
    std::size_t bytes;
    bool carried;  // as a data URL; else by its address alone
  };
  const std::vector<Case> cases = {
      {"the largest carried", kMaxStreamPictureBytes, true},
      {"one byte more", kMaxStreamPictureBytes + 1, false},
      {"the store's largest", 20 * 1024 * 1024, false},
  };
  std::vector<std::string> names;
  std::vector<Element> elements;
  for (const Case& c : cases) {
    auto name = add_creation_png(*store_, "0a1b2c3d", kPng + std::string(c.bytes - kPng.size(), 'x'));
    ASSERT_TRUE(name) << name.error();
    elements.push_back(element(fmt::format("imag000{}", names.size()), ImageKind{*name, Fit::remplir}));
    names.push_back(*name);
  }
  put(page("Grandes", elements));
  const CreationStreamSources sources{.store = store_, .shared = std::make_shared<NoSharedImages>()};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string url = fmt::format("/o/creation-image/0a1b2c3d/{}", names[i]);
    auto event = resolve_picture(sources, "0a1b2c3d", names[i]);
    ASSERT_TRUE(event) << cases[i].what;
    EXPECT_EQ(event->name, "picture");
    if (cases[i].carried) {
      EXPECT_TRUE(event->data.starts_with(R"({"data":"data:image/png;base64,)")) << cases[i].what;
      EXPECT_TRUE(event->data.ends_with(fmt::format(R"(","url":"{}"}})", url))) << cases[i].what;
    } else {
      EXPECT_EQ(event->data, fmt::format(R"({{"url":"{}"}})", url)) << cases[i].what;
    }
  }
  // On the stream: one event per picture, the large ones by address.
  auto stream = open("0a1b2c3d");
  for (const std::string& name : names) {
    ASSERT_TRUE(stream->read_until(fmt::format(R"("url":"/o/creation-image/0a1b2c3d/{}"}})", name))) << name;
  }
  EXPECT_EQ(count(stream->received(), "event: picture"), 3u);
  EXPECT_EQ(count(stream->received(), R"(data: {"url":)"), 2u);
}

TEST_F(CreationStreamOnServer, AStillPreviewFollowsChangesButGetsNoHitsNorPictures) {
  put(page("Figée", {element("gift0001", GiftKind{5655, false, true})}));
  auto stream = open("0a1b2c3d", "?apercu=1&fige=1");
  ASSERT_TRUE(stream->read_until("event: creation"));
  store_->offer_zeza_event(gift_event(5655));
  put(page("Figée 2", {element("gift0001", GiftKind{5655, false, true})}));
  ASSERT_TRUE(stream->read_until("Figée 2"));
  EXPECT_EQ(stream->received().find("event: hit"), std::string::npos) << stream->received();
  EXPECT_EQ(stream->received().find("event: picture"), std::string::npos);
  EXPECT_EQ(gift_lookups_.load(), 0);
}

}  // namespace
}  // namespace trovalen::creations

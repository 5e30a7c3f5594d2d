// The screens' commands through the command table, over a store in a throw-away folder: the
// screens, their items, media files brought in, and the queues watched and emptied.
#include "async/runtime.h"
#include "base/files.h"
#include "base/json.h"
#include "base/media_files.h"
#include "commands/command_table.h"
#include "screens/import.h"
#include "screens/screens_commands.h"
#include "screens/screens_fixture_for_test.h"
#include "screens/triggers.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <vector>

namespace trovalen::screens {
namespace commands_test {

namespace fs = std::filesystem;
namespace bj = boost::json;
using testing::FakeGiftAnimations;
using testing::media_item;
using testing::screen_of;
using testing::StoreFixture;
using trovalen::testing::read_file;
using trovalen::testing::write_file;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(56, '\0');
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\0');
const std::string kOgg = "OggS" + std::string(60, '\0');

std::string big_endian32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * (3 - i)));
  return s;
}
std::string box(std::string_view type, std::string_view body) {
  return big_endian32(static_cast<std::uint32_t>(8 + body.size())) + std::string(type) + std::string(body);
}
// An MP4 of the brand, 4 seconds long (4,000 units at 1,000 per second), or of `units`.
std::string mp4(std::string_view brand, std::uint32_t units = 4000) {
  std::string mvhd = std::string(4, '\0') + big_endian32(0) + big_endian32(0) + big_endian32(1000) +
                     big_endian32(units) + std::string(80, '\0');
  return box("ftyp", std::string(brand) + big_endian32(0)) + box("mdat", std::string(100, 'x')) +
         box("moov", box("mvhd", mvhd));
}
// A WAV file of one second (44,100 Hz, 16-bit, stereo).
std::string wav_one_second() {
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  };
  const std::uint32_t data = 176400;
  std::string fmt_chunk =
      "fmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2);
  return "RIFF" + le(4 + 24 + 8 + data, 4) + "WAVE" + fmt_chunk + "data" + le(data, 4) + std::string(data, '\0');
}

class ScreenCommands : public ::testing::Test {
 protected:
  explicit ScreenCommands(std::vector<Screen> screens = {screen_of("0000000a", {}), screen_of("0000000b", {})})
      : fixture_(std::move(screens), &runtime_) {
    ctx_->executor = runtime_.executor();
    ctx_->blocking = runtime_.blocking_pool();
    fixture_.store->set_gift_animations(animations_);
    register_screen_commands(table_, {.store = fixture_.store, .gift_name = [](std::uint64_t id) {
                                        return id == 5655 ? std::optional<std::string>("Rose") : std::nullopt;
                                      }});
  }
  ~ScreenCommands() override { runtime_.stop_and_join(); }

  commands::CommandResult call(std::string_view name, bj::object args = {}) {
    return runtime_.run_blocking(table_.call(ctx_, name, std::move(args)));
  }
  bj::value ok(std::string_view name, bj::object args = {}) {
    auto result = call(name, std::move(args));
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
    return result ? *result : bj::value();
  }
  std::string error(std::string_view name, bj::object args = {}) {
    auto result = call(name, std::move(args));
    EXPECT_FALSE(result) << name << " succeeded";
    return result ? std::string() : result.error();
  }
  ScreensStore& store() { return *fixture_.store; }
  Screen screen(std::string_view id) { return *store().find(id); }
  fs::path folder(std::string_view id) { return store().screen_folder(id); }
  void set_items(std::string_view id, std::vector<Item> items) {
    ASSERT_TRUE(store().modify([&](std::vector<Screen>& list) -> std::expected<void, std::string> {
      for (Screen& s : list) {
        if (s.id == id) s.items = items;
      }
      return {};
    }));
  }

  async::Runtime runtime_;
  StoreFixture fixture_;
  std::shared_ptr<FakeGiftAnimations> animations_ = std::make_shared<FakeGiftAnimations>();
  commands::CommandTable table_;
  std::shared_ptr<commands::CommandContext> ctx_ = std::make_shared<commands::CommandContext>();
};

TEST_F(ScreenCommands, ScreensAreCreatedRenamedTunedAndTheirErrorsAreWordForWord) {
  bj::value list = ok("screens_create", {{"name", "   "}});
  ASSERT_EQ(list.as_array().size(), 3u);
  EXPECT_EQ(list.as_array()[2].at("name"), "Écran 3");
  EXPECT_EQ(list.as_array()[2].at("simultaneous"), false);
  EXPECT_EQ(list.as_array()[2].at("gap_ms"), 300);
  EXPECT_EQ(json::to_compact(list), json::to_compact(screens_json(store().list()))) << "the answer is the list";

  (void)ok("screens_create", {{"name", std::string(60, 'n')}});
  EXPECT_EQ(store().list().back().name, std::string(40, 'n'));
  while (store().list().size() < kMaxScreens) (void)ok("screens_create", {{"name", "x"}});
  const std::string before = read_file(fixture_.dir / "screens.json");
  EXPECT_EQ(error("screens_create", {{"name", "x"}}), "20 écrans au maximum.");
  EXPECT_EQ(read_file(fixture_.dir / "screens.json"), before);

  EXPECT_EQ(error("screens_rename", {{"id", "ffffffff"}, {"name", " "}}), "Donne un nom à l'écran.");
  EXPECT_EQ(error("screens_rename", {{"id", "ffffffff"}, {"name", "Jeu"}}), "Écran introuvable.");
  (void)ok("screens_rename", {{"id", "0000000a"}, {"name", "  Jeu  "}});
  EXPECT_EQ(screen("0000000a").name, "Jeu");

  for (auto [given, stored] : {std::pair<std::int64_t, std::uint32_t>{5000, 3000}, {1500, 1500}, {0, 0}}) {
    (void)ok("screens_set_gap", {{"id", "0000000a"}, {"gapMs", given}});
    EXPECT_EQ(screen("0000000a").gap_ms, stored) << given;
  }
  EXPECT_FALSE(call("screens_set_gap", {{"id", "0000000a"}, {"gapMs", -1}}));
  EXPECT_FALSE(call("screens_set_gap", {{"id", "0000000a"}, {"gapMs", 1.5}}));

  // The same value commits all the same (the file is written again).
  fs::remove(fixture_.dir / "screens.json");
  (void)ok("screens_set_simultaneous", {{"id", "0000000a"}, {"on", false}});
  EXPECT_TRUE(fs::exists(fixture_.dir / "screens.json"));
}

TEST_F(ScreenCommands, DeletingAScreenRemovesItsFolderQueueAndAnimationScreenAndKeepsTheLastOne) {
  write_file(folder("0000000a") / "f-0123456789abcdef.png", kPng);
  ASSERT_TRUE(store().queue_for("0000000a"));
  store().set_animation_screen("0000000a");
  animations_->set_settings({.screen = "0000000a"});

  bj::value list = ok("screens_delete", {{"id", "0000000a"}});
  ASSERT_EQ(list.as_array().size(), 1u);
  EXPECT_FALSE(fs::exists(folder("0000000a")));
  EXPECT_FALSE(store().find_queue("0000000a"));
  EXPECT_EQ(store().animation_screen(), std::nullopt);
  EXPECT_EQ(animations_->settings().screen, std::nullopt);

  EXPECT_EQ(error("screens_delete", {{"id", "0000000b"}}), "Il faut garder au moins un écran.");
  (void)ok("screens_create", {{"name", "Deux"}});
  EXPECT_EQ(error("screens_delete", {{"id", "ffffffff"}}), "Écran introuvable.");
  (void)ok("screens_delete", {{"id", "0000000b"}});  // never had a folder
}

TEST(ScreenDelete, RegressionAFailedCommitKeepsTheAnimationScreenSetting) {
  // The store's folder is a file: no save can go there, whoever runs the test.
  trovalen::testing::TempDir dir;
  write_file(dir / "data", "not a folder");
  auto store = ScreensStore::create({screen_of("0000000a", {}), screen_of("0000000b", {})},
                                    {.path = dir / "data/screens.json", .media_dir = dir / "data/screens"});
  auto animations = std::make_shared<FakeGiftAnimations>();
  animations->set_settings({.screen = "0000000a"});
  store->set_gift_animations(animations);
  store->set_animation_screen("0000000a");
  const ScreensResult failed = delete_screen(*store, "0000000a");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Écrans non enregistrés : ")) << failed.error();
  EXPECT_EQ(animations->settings().screen, "0000000a") << "the screen and the setting still agree";
  EXPECT_EQ(store->animation_screen(), "0000000a");
  EXPECT_EQ(store->list().size(), 2u);
}

TEST(ScreenCommandWord, NormalisedAsTheChatMatchesIt) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"  !Danse", "danse"}, {"!Super-Hit_2 merci", "super-hit_2"}, {"!!!", ""},
      {"! danse", ""},       {"  !!Salut tout le monde", "salut"},  {"!ÉTÉ", "été"},
      {"!a.b,c", "abc"},     {std::string_view("!"), ""},
  };
  for (auto [given, expected] : cases) EXPECT_EQ(normalize_command_word(given), expected) << given;
  EXPECT_EQ(normalize_command_word("!" + std::string(40, 'a')), std::string(30, 'a'));
}

TEST_F(ScreenCommands, AnUpdateBringsEveryValueIntoRangeAndKeepsWhatTheItemIs) {
  Item stored = media_item("11111111", MediaKind::video);
  stored.duration_ms = 4000;
  set_items("0000000a", {stored});
  auto update = [&](const Item& given) {
    return ok("screens_update_item", {{"screen", "0000000a"}, {"item", json::to_json(given)}});
  };

  Item given = stored;
  given.name = "   ";
  given.file = "f-ffffffffffffffff.png";
  given.kind = MediaKind::image;
  given.bytes = 1;
  given.duration_ms = std::nullopt;
  given.effect_id = 9;
  given.enabled = false;
  given.display = Display{.x = 150, .size = 2, .duration_s = 300, .volume = 250, .repeat_max = 50, .copies = 500};
  given.trigger.value = ScreenTrigger::Gifts{{0, 5, 5, 7, 5}};
  (void)update(given);
  Item now = screen("0000000a").items[0];
  EXPECT_EQ(now.name, stored.name) << "a blank name keeps the old one";
  EXPECT_EQ(now.file, stored.file);
  EXPECT_EQ(now.kind, MediaKind::video);
  EXPECT_EQ(now.bytes, stored.bytes);
  EXPECT_EQ(now.duration_ms, 4000u);
  EXPECT_EQ(now.effect_id, std::nullopt);
  EXPECT_FALSE(now.enabled);
  EXPECT_EQ(now.display.x, 100u);
  EXPECT_EQ(now.display.size, 5u);
  EXPECT_EQ(now.display.duration_s, 120u);
  EXPECT_EQ(now.display.volume, 100u);
  EXPECT_EQ(now.display.repeat_max, 10u);
  EXPECT_EQ(now.display.copies, 200u);
  EXPECT_EQ(std::get<ScreenTrigger::Gifts>(now.trigger.value).gift_ids, (std::vector<std::uint64_t>{5, 7, 5}));

  const std::vector<std::pair<ScreenTrigger::Variant, ScreenTrigger::Variant>> triggers = {
      {ScreenTrigger::Likes{0}, ScreenTrigger::Likes{1}},
      {ScreenTrigger::MinGift{5'000'000}, ScreenTrigger::MinGift{1'000'000}},
      {ScreenTrigger::Command{"  !!Salut tout le monde"}, ScreenTrigger::Command{"salut"}},
      {ScreenTrigger::Arrival{"@@Bob "}, ScreenTrigger::Arrival{"Bob"}},
      {ScreenTrigger::Arrival{"@"}, ScreenTrigger::Arrival{std::nullopt}},
  };
  for (const auto& [in, out] : triggers) {
    given.trigger.value = in;
    (void)update(given);
    EXPECT_EQ(screen("0000000a").items[0].trigger.value, out);
  }
  std::vector<std::uint64_t> sixty(60);
  for (std::size_t i = 0; i < sixty.size(); ++i) sixty[i] = i + 1;
  given.trigger.value = ScreenTrigger::Gifts{sixty};
  given.name = std::string(100, 'm');
  (void)update(given);
  EXPECT_EQ(std::get<ScreenTrigger::Gifts>(screen("0000000a").items[0].trigger.value).gift_ids.size(), 50u);
  EXPECT_EQ(screen("0000000a").items[0].name, std::string(80, 'm'));

  given.id = "99999999";
  EXPECT_EQ(error("screens_update_item", {{"screen", "0000000a"}, {"item", json::to_json(given)}}),
            "Média introuvable.");
  EXPECT_EQ(error("screens_update_item", {{"screen", "ffffffff"}, {"item", json::to_json(given)}}),
            "Écran introuvable.");
}

TEST_F(ScreenCommands, DeletingAndMovingItemsTakeTheirFilesAlong) {
  Item picture = media_item("11111111", MediaKind::image);
  Item sticker = media_item("22222222", MediaKind::sticker);
  sticker.file.clear();
  Item other = media_item("33333333", MediaKind::image);
  other.file = "f-00000000000000aa.png";
  set_items("0000000a", {picture, sticker, other});
  write_file(folder("0000000a") / picture.file, kPng);
  write_file(folder("0000000a") / other.file, kPng);

  EXPECT_EQ(error("screens_move_item", {{"screen", "0000000a"}, {"item", "11111111"}, {"to", "0000000a"}}),
            "Choisis un autre écran.");
  EXPECT_EQ(error("screens_move_item", {{"screen", "ffffffff"}, {"item", "11111111"}, {"to", "ffffffff"}}),
            "Choisis un autre écran.");
  EXPECT_EQ(error("screens_move_item", {{"screen", "0000000a"}, {"item", "11111111"}, {"to", "ffffffff"}}),
            "Écran de destination introuvable.");
  EXPECT_EQ(error("screens_move_item", {{"screen", "ffffffff"}, {"item", "11111111"}, {"to", "0000000b"}}),
            "Écran introuvable.");
  EXPECT_EQ(error("screens_move_item", {{"screen", "0000000a"}, {"item", "99999999"}, {"to", "0000000b"}}),
            "Média introuvable.");

  set_items("0000000b", std::vector<Item>(kMaxItems, media_item("44444444", MediaKind::sticker)));
  EXPECT_EQ(error("screens_move_item", {{"screen", "0000000a"}, {"item", "11111111"}, {"to", "0000000b"}}),
            "200 médias au maximum par écran.");
  set_items("0000000b", {media_item("44444444", MediaKind::sticker)});

  (void)ok("screens_move_item", {{"screen", "0000000a"}, {"item", "11111111"}, {"to", "0000000b"}});
  EXPECT_EQ(screen("0000000b").items.back(), picture) << "the same item, last of its new screen";
  EXPECT_EQ(screen("0000000a").items.size(), 2u);
  EXPECT_FALSE(fs::exists(folder("0000000a") / picture.file));
  EXPECT_EQ(read_file(folder("0000000b") / picture.file), kPng);

  (void)ok("screens_delete_item", {{"screen", "0000000a"}, {"item", "22222222"}});  // no file of its own
  EXPECT_TRUE(fs::exists(folder("0000000a") / other.file));
  (void)ok("screens_delete_item", {{"screen", "0000000a"}, {"item", "33333333"}});
  EXPECT_FALSE(fs::exists(folder("0000000a") / other.file));
  EXPECT_TRUE(screen("0000000a").items.empty());
  EXPECT_EQ(error("screens_delete_item", {{"screen", "0000000a"}, {"item", "33333333"}}), "Média introuvable.");
}

TEST_F(ScreenCommands, TestsPlayAtOnceAsTestsAndAScreenWithoutItemsSaysSo) {
  testing::FeedReader feed(store(), runtime_);
  EXPECT_EQ(error("screens_test", {{"screen", "0000000a"}, {"item", nullptr}}), "Ajoute d'abord un média à cet écran.");
  EXPECT_EQ(error("screens_test", {{"screen", "ffffffff"}}), "Écran introuvable.");
  Item sticker = media_item("22222222", MediaKind::sticker, ScreenTrigger{ScreenTrigger::Gifts{{7934, 5655}}});
  set_items("0000000a", {media_item("11111111", MediaKind::image), sticker});
  EXPECT_EQ(error("screens_test", {{"screen", "0000000a"}, {"item", "99999999"}}),
            "Ajoute d'abord un média à cet écran.");

  const std::shared_ptr<void> page = store().follow("0000000a");
  EXPECT_TRUE(ok("screens_test", {{"screen", "0000000a"}}).is_null());
  (void)ok("screens_test", {{"screen", "0000000a"}, {"item", "22222222"}});
  ASSERT_TRUE(feed.wait_for(2));
  const std::vector<ScreenPlay> plays = feed.plays();
  EXPECT_EQ(plays[0].item, "11111111");
  EXPECT_TRUE(plays[0].test);
  EXPECT_EQ(plays[0].user, "Test");
  EXPECT_EQ(plays[1].gift, 7934u) << "a sticker shows its own first gift";
  EXPECT_EQ(store().find_queue("0000000a"), nullptr) << "a test does not go through the queue";
}

// A test goes only to the pages following the screen at that moment: with none it used to be
// lost without a word.
TEST_F(ScreenCommands, TestWithNoPageFollowingIsRefusedNotLost) {
  const std::string nobody =
      "Aucune page n'affiche cet écran : ouvre son aperçu ou ajoute son lien dans TikTok ZEZA Studio / OBS, "
      "puis réessaie.";
  set_items("0000000a", {media_item("11111111", MediaKind::image),
                         media_item("22222222", MediaKind::sticker, ScreenTrigger{ScreenTrigger::Gifts{{5655}}})});
  ASSERT_TRUE(store().modify([](std::vector<Screen>& list) -> std::expected<void, std::string> {
    list[1].irl = true;
    return {};
  }));
  testing::FeedReader feed(store(), runtime_);
  EXPECT_EQ(error("screens_test", {{"screen", "0000000a"}, {"item", "11111111"}}), nobody);
  {
    const std::shared_ptr<void> other = store().follow("0000000c");
    EXPECT_EQ(error("screens_test", {{"screen", "0000000a"}}), nobody) << "another screen's page";
  }
  {
    const std::shared_ptr<void> irl = store().follow("0000000b");
    EXPECT_EQ(error("screens_test", {{"screen", "0000000a"}, {"item", "11111111"}}), nobody)
        << "a picture is not shown by the display window's screen";
    EXPECT_TRUE(ok("screens_test", {{"screen", "0000000a"}, {"item", "22222222"}}).is_null())
        << "a sticker is shown by the display window's screen too";
    ASSERT_TRUE(feed.wait_for(2));
  }
  {
    const std::shared_ptr<void> first = store().follow("0000000a");
    { const std::shared_ptr<void> second = store().follow("0000000a"); }
    EXPECT_TRUE(ok("screens_test", {{"screen", "0000000a"}, {"item", "11111111"}}).is_null()) << "one page left of two";
    ASSERT_TRUE(feed.wait_for(3));
  }
  EXPECT_EQ(error("screens_test", {{"screen", "0000000a"}, {"item", "11111111"}}), nobody) << "the last page gone";
  const std::vector<ScreenPlay> plays = feed.plays();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].screen, "0000000b");
  EXPECT_EQ(plays[1].screen, "0000000a");
  EXPECT_EQ(plays[2].item, "11111111");
}

TEST_F(ScreenCommands, TikTokAnimationsAndStickersAreAddedOnlyWhenTheyCanPlay) {
  EXPECT_EQ(error("screens_add_effect", {{"screen", "ffffffff"}, {"effectId", 77}, {"giftId", 5655}}),
            "Cette animation TikTok n'est pas disponible.");
  animations_->listed.insert(77);
  animations_->listed.insert(0);
  EXPECT_EQ(error("screens_add_effect", {{"screen", "0000000a"}, {"effectId", 0}, {"giftId", 5655}}),
            "Cette animation n'existe pas.");
  EXPECT_EQ(error("screens_add_effect", {{"screen", "ffffffff"}, {"effectId", 77}, {"giftId", 5655}}),
            "Écran introuvable.");
  animations_->set_settings({.sound = false, .volume = 60});
  (void)ok("screens_add_effect", {{"screen", "0000000a"}, {"effectId", 77}, {"giftId", 0}});
  animations_->set_settings({.sound = true, .volume = 160});
  (void)ok("screens_add_effect", {{"screen", "0000000a"}, {"effectId", 77}, {"giftId", 5655}});
  const std::vector<Item> items = screen("0000000a").items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Animation TikTok · #0");
  EXPECT_EQ(items[0].trigger.value, ScreenTrigger::Variant(ScreenTrigger::Manual{}));
  EXPECT_EQ(items[0].display.volume, 0u);
  EXPECT_EQ(items[1].name, "Animation TikTok · Rose");
  EXPECT_EQ(items[1].trigger.value, ScreenTrigger::Variant(ScreenTrigger::Gifts{{5655}}));
  EXPECT_EQ(items[1].display.volume, 100u);
  EXPECT_EQ(items[1].display.size, 100u);
  EXPECT_EQ(items[1].kind, MediaKind::tiktok);
  EXPECT_EQ(items[1].effect_id, 77u);
  ASSERT_TRUE(trovalen::testing::wait_until([&] {
    std::lock_guard lock(animations_->mutex_);
    return animations_->ensured.size() == 2;
  })) << "the animation is fetched into the cache";

  Screen full = screen("0000000b");
  set_items("0000000b", std::vector<Item>(kMaxItems, media_item("44444444", MediaKind::sticker)));
  EXPECT_EQ(error("screens_add_effect", {{"screen", "0000000b"}, {"effectId", 77}, {"giftId", 0}}),
            "200 médias au maximum par écran.");
  EXPECT_EQ(add_sticker_item(store(), "0000000b", "Cœurs").error(), "200 médias au maximum par écran.");
  const auto added = add_sticker_item(store(), "0000000a", "  Cœurs ");
  ASSERT_TRUE(added);
  const Item sticker = screen("0000000a").items.back();
  EXPECT_EQ(sticker.name, "Cœurs");
  EXPECT_EQ(sticker.kind, MediaKind::sticker);
  EXPECT_EQ(sticker.trigger.value, ScreenTrigger::Variant(ScreenTrigger::MinGift{1}));
  EXPECT_EQ(sticker.display.place, DisplayPlace::hasard);
  EXPECT_EQ(sticker.display.size, 15u);
  EXPECT_EQ(sticker.display.repeat_max, 10u);
}

TEST_F(ScreenCommands, TheQueueViewShowsTheFirstHundredNamesGoneItemsAndEmpties) {
  set_items("0000000a", {media_item("11111111", MediaKind::image, ScreenTrigger{ScreenTrigger::Likes{10}}),
                         media_item("22222222", MediaKind::image)});
  std::shared_ptr<ScreenQueue> queue = store().queue_for("0000000a");
  ASSERT_TRUE(queue);
  const Item first = screen("0000000a").items[0];
  for (std::uint32_t i = 0; i < 149; ++i) {
    ASSERT_TRUE(
        queue->push(QueuedMedia{make_screen_play("0000000a", first, std::string("Lea"), false, {}, 1), 1, 149}));
  }
  GiftRequest gift;
  gift.entry.name = "Lion";
  gift.count = 3;
  ASSERT_TRUE(queue->push(gift));
  (void)ok("screens_delete_item", {{"screen", "0000000a"}, {"item", "22222222"}});

  bj::value view = ok("screens_queue_view", {{"id", "0000000a"}});
  EXPECT_EQ(view.at("total"), 150);
  EXPECT_TRUE(view.at("current").is_null());
  // What plays keeps the id it waited under.
  queue->set_current(QueuedMedia{make_screen_play("0000000a", first, std::string("Lea"), false, {}, 1), 1, 1},
                     std::chrono::seconds(60), 1000);
  EXPECT_EQ(ok("screens_queue_view", {{"id", "0000000a"}}).at("current").at("id"), 1000);
  queue->set_current(QueuedMedia{make_screen_play("0000000a", first, std::string("Lea"), false, {}, 1), 1, 1},
                     std::chrono::seconds(0), 1000);
  EXPECT_TRUE(ok("screens_queue_view", {{"id", "0000000a"}}).at("current").is_null()) << "ended";
  ASSERT_EQ(view.at("pending").as_array().size(), 100u);
  const bj::object& entry = view.at("pending").as_array()[0].as_object();
  EXPECT_EQ(entry.at("id"), 1);
  EXPECT_EQ(entry.at("name"), bj::value(first.name));
  EXPECT_EQ(entry.at("user"), "Lea");
  EXPECT_EQ(entry.at("count"), 149);
  EXPECT_EQ(json::to_compact(entry.at("trigger")), R"({"kind":"likes","every":10})");

  // An item that is gone: named so, without its trigger.
  (void)ok("screens_delete_item", {{"screen", "0000000a"}, {"item", "11111111"}});
  view = ok("screens_queue_view", {{"id", "0000000a"}});
  EXPECT_EQ(view.at("pending").as_array()[0].at("name"), "Média supprimé");
  EXPECT_FALSE(view.at("pending").as_array()[0].as_object().contains("trigger"));

  EXPECT_EQ(ok("screens_remove_queued", {{"id", "0000000a"}, {"entry", 2}}), true);
  EXPECT_EQ(ok("screens_remove_queued", {{"id", "0000000a"}, {"entry", 2}}), false);
  EXPECT_EQ(ok("screens_queue_status"), bj::parse(R"([{"screen":"0000000a","pending":149,"dropped":0,"pages":0},)"
                                                  R"({"screen":"0000000b","pending":0,"dropped":0,"pages":0}])"));
  EXPECT_EQ(ok("screens_clear_queue", {{"id", "0000000a"}}), 149);
  EXPECT_EQ(ok("screens_clear_queue", {{"id", "0000000b"}}), 0) << "no queue yet";
  EXPECT_EQ(ok("screens_remove_queued", {{"id", "0000000b"}, {"entry", 1}}), false);
  view = ok("screens_queue_view", {{"id", "0000000b"}});
  EXPECT_EQ(json::to_compact(view),
            R"({"screen":"0000000b","current":null,"pending":[],"total":0,"dropped":0,"pages":0})");
  for (std::string_view name : {"screens_queue_view", "screens_clear_queue"}) {
    EXPECT_EQ(error(name, {{"id", "ffffffff"}}), "Écran introuvable.");
  }
  EXPECT_EQ(error("screens_remove_queued", {{"id", "ffffffff"}, {"entry", 1}}), "Écran introuvable.");
}

// ---- Media import ----------------------------------------------------------------------------

class ScreenImport : public ScreenCommands {
 protected:
  fs::path source(std::string_view name, std::string_view bytes) {
    const fs::path path = sources_ / std::string(name);
    write_file(path, bytes);
    return path;
  }
  bj::value add(const std::vector<fs::path>& paths, std::string_view id = "0000000a") {
    bj::array list;
    for (const fs::path& p : paths) list.push_back(bj::string(p.string()));
    return ok("screens_add_files", {{"id", id}, {"paths", std::move(list)}});
  }
  std::vector<std::string> stored_files(std::string_view id) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(id), ec)) names.push_back(entry.path().filename().string());
    return names;
  }
  trovalen::testing::TempDir sources_;
};

TEST_F(ScreenImport, EachFileIsCheckedAgainstItsExtensionAndRefusalsKeepTheOrder) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string refusal;  // empty: accepted
  };
  const std::string unsupported = "format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MP3, WAV ou OGG)";
  const std::vector<Case> cases = {
      {"photo.JPEG", kJpeg, ""},
      {"clip.m4v", mp4("isom"), ""},
      {"son.wav", wav_one_second(), ""},
      {"film.mp4", mp4("qt  "), "ce n'est pas un fichier MP4 valide"},
      {"song.mp3", kOgg, "ce n'est pas un fichier mp3 valide"},
      {"song.wav", "RIFF\x10\0\0\0AVI LIST" + std::string(52, '\0'), "ce n'est pas un fichier wav valide"},
      {"a.png", "\x89PN", "ce n'est pas un fichier PNG valide"},
      {"a.mp3", "", "ce n'est pas un fichier mp3 valide"},
      {"notes.txt", "texte", unsupported},
      {"sans", kPng, unsupported},
      {".mp3", "ID3", unsupported},
  };
  std::vector<fs::path> paths;
  for (const Case& c : cases) paths.push_back(source(c.name, c.bytes));
  const bj::value answer = add(paths);

  std::vector<std::string> refused;
  for (const Case& c : cases) {
    if (!c.refusal.empty()) refused.push_back(c.name + " : " + c.refusal);
  }
  EXPECT_EQ(json::to_compact(answer.at("refused")), json::to_compact(json::to_json(refused)));
  const std::vector<Item> items = screen("0000000a").items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "photo.JPEG");
  EXPECT_TRUE(items[0].file.ends_with(".jpg") && is_screen_media_name(items[0].file)) << items[0].file;
  EXPECT_EQ(items[0].kind, MediaKind::image);
  EXPECT_EQ(items[0].duration_ms, std::nullopt);
  EXPECT_EQ(items[0].trigger.value, ScreenTrigger::Variant(ScreenTrigger::Manual{}));
  EXPECT_EQ(items[0].display, Display{});
  EXPECT_TRUE(items[0].enabled);
  EXPECT_TRUE(items[1].file.ends_with(".mp4"));
  EXPECT_EQ(items[1].kind, MediaKind::video);
  EXPECT_EQ(items[1].duration_ms, 4000u);
  EXPECT_EQ(items[2].kind, MediaKind::audio);
  EXPECT_EQ(items[2].duration_ms, 1000u) << "a sound is measured, not cut at the default length";
  EXPECT_EQ(items[2].bytes, wav_one_second().size());
  EXPECT_EQ(stored_files("0000000a").size(), 3u) << "a refused file leaves nothing behind";
  EXPECT_EQ(answer.at("screens"), screens_json(store().list()));
}

TEST_F(ScreenImport, LimitsOfPathsItemsAndScreens) {
  EXPECT_TRUE(table_.main_window_only("screens_add_files")) << "paths are taken from the main window only";
  EXPECT_FALSE(table_.main_window_only("screens_list"));
  bj::array many;
  for (int i = 0; i < 51; ++i) many.push_back("x.png");
  EXPECT_EQ(error("screens_add_files", {{"id", "0000000a"}, {"paths", many}}), "50 fichiers au maximum à la fois.");
  EXPECT_EQ(json::to_compact(add({}).at("refused")), "[]") << "no path still commits";

  const fs::path one = source("un.png", kPng);
  const fs::path two = source("deux.png", kPng);
  set_items("0000000a", std::vector<Item>(199, media_item("44444444", MediaKind::sticker)));
  bj::array both{bj::string(one.string()), bj::string(two.string())};
  EXPECT_EQ(error("screens_add_files", {{"id", "0000000a"}, {"paths", both}}), "200 médias au maximum par écran.");
  EXPECT_TRUE(stored_files("0000000a").empty()) << "the copies of a failed call are removed";
  set_items("0000000a", std::vector<Item>(198, media_item("44444444", MediaKind::sticker)));
  (void)add({one, two});
  EXPECT_EQ(screen("0000000a").items.size(), 200u);

  EXPECT_EQ(error("screens_add_files", {{"id", "0000000A"}, {"paths", bj::array{bj::string(one.string())}}}),
            "Écran introuvable.");
  EXPECT_FALSE(fs::exists(fixture_.dir / "screens" / "0000000A"));
}

TEST_F(ScreenImport, NamesAreCutAndLinksAreRefused) {
  const fs::path long_name = source(std::string(90, 'n') + ".png", kPng);
  const fs::path real = source("vrai.png", kPng);
  const fs::path link = sources_ / "lien.png";
  fs::create_symlink(real, link);
  const bj::value answer = add({long_name, link, sources_.path()});
  EXPECT_EQ(json::to_compact(answer.at("refused")),
            json::to_compact(json::to_json(std::vector<std::string>{
                "« lien.png » passe par un lien symbolique : choisis le fichier lui-même.",
                "« " + sources_.path().filename().string() +
                    " » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier."})));
  ASSERT_EQ(screen("0000000a").items.size(), 1u);
  EXPECT_EQ(screen("0000000a").items[0].name, std::string(80, 'n'));
}

TEST(ScreenMediaSize, TheLargestFilePassesAndOneByteMoreIsRefused) {
  trovalen::testing::TempDir dir;
  for (auto [extra, accepted] : {std::pair<std::uint64_t, bool>{0, true}, {1, false}}) {
    const fs::path path = dir / fmt::format("grand{}.png", extra);
    {
      std::ofstream out(path, std::ios::binary);
      out << kPng;
    }
    fs::resize_file(path, kMaxScreenMediaBytes + extra);
    auto opened = files::NamedFile::open(path);
    ASSERT_TRUE(opened);
    auto imported = import_screen_media(dir / "out", *opened);
    EXPECT_EQ(imported.has_value(), accepted) << extra;
    if (!accepted) {
      EXPECT_EQ(imported.error().text, "fichier trop volumineux (200 Mo maximum)");
    } else if (imported) {
      EXPECT_EQ(imported->size, kMaxScreenMediaBytes);
    }
    fs::remove(path);
    fs::remove_all(dir / "out");
  }
}

// A failed import says what failed it: the file (refused), its reading (unreadable), or the copy
// that the folder's disk refused (not stored), with its reason and, unless refused, the bare cause
// for the callers that word it themselves; nothing is left in the folder, and the same file comes
// in once the disk takes it.
TEST(ScreenMediaImport, SaysWhetherTheFileOrTheDiskFailedIt) {
  trovalen::testing::TempDir dir;
  const fs::path photo = dir / "photo.png";
  const fs::path fake = dir / "faux.jpg";
  write_file(photo, kPng);
  write_file(fake, kPng);
  const fs::path out = dir / "out";
  enum class Fault { none, source_unreadable, disk_refuses };
  struct Case {
    fs::path source;
    Fault fault;
    int code;
    MediaImportFailure failure;
    std::string text;
    std::string cause;
  };
  const Case cases[] = {
      {fake, Fault::none, 0, MediaImportFailure::refused, "ce n'est pas un fichier JPG valide", ""},
      {photo, Fault::source_unreadable, EIO, MediaImportFailure::unreadable,
       "illisible (erreur de lecture ou d'écriture du disque)", "erreur de lecture ou d'écriture du disque"},
      {photo, Fault::disk_refuses, ENOSPC, MediaImportFailure::not_stored,
       "copie impossible (plus de place sur le disque)", "plus de place sur le disque"},
      {photo, Fault::disk_refuses, EROFS, MediaImportFailure::not_stored, "copie impossible (disque en lecture seule)",
       "disque en lecture seule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::error_code code(c.code, std::system_category());
    // Opened as the import opens it; its reading fails once the failure is set.
    auto opened = files::NamedFile::open(c.source);
    ASSERT_TRUE(opened);
    std::optional<files::ReadFailureForTesting> unreadable;
    std::optional<files::WriteFailureForTesting> refusing;
    if (c.fault == Fault::source_unreadable) unreadable.emplace(c.source, code);
    if (c.fault == Fault::disk_refuses) refusing.emplace(out, code);
    std::vector<std::expected<ImportedMedia, MediaImportError>> imports;
    imports.push_back(import_screen_media(out, *opened));
    // From memory, nothing is read: only a disk that refuses fails it.
    if (c.fault != Fault::source_unreadable)
      imports.push_back(import_screen_media_bytes(out, kPng, c.source.extension().string().substr(1)));
    for (const auto& imported : imports) {
      ASSERT_FALSE(imported);
      EXPECT_EQ(imported.error().failure, c.failure);
      EXPECT_EQ(imported.error().text, c.text);
      EXPECT_EQ(imported.error().cause, c.cause);
    }
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << "nothing left in the folder";
  }
  auto imported = import_screen_media(out, *files::NamedFile::open(photo));
  ASSERT_TRUE(imported) << imported.error().text;
  EXPECT_EQ(read_file(out / imported->file_name), kPng);
}

}  // namespace commands_test
}  // namespace trovalen::screens

// The animation list and the settings commands' argument: which gifts get a line (known, unknown,
// installed without a fresh entry), the order, the merge of same-named lines, and FxGlobal's forms.
#include "gift_fx/gift_list.h"

#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "gift_fx/gift_fx_commands.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace trovalen::gift_fx {
namespace {

// Knows effect 1 with an archive and effect 2 without one, whatever it is asked.
class FixedSource final : public EffectSource {
 public:
  boost::asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> fetch_effects(
      std::vector<std::uint64_t>) const override {
    co_return std::vector<EffectAsset>{{.id = 1, .md5 = std::nullopt, .url = "u", .size = 1}};
  }
};

struct AnimationListFixture {
  trovalen::testing::TempDir dir;
  std::shared_ptr<EffectCache> cache =
      std::make_shared<EffectCache>(dir / "effects.json", std::make_shared<FixedSource>(),
                                    boost::asio::any_io_executor{}, [] { return std::int64_t{1000}; });
  AnimationListFixture() {
    boost::asio::io_context io;
    std::vector<std::uint64_t> ids{1, 2};
    boost::asio::co_spawn(io, cache->refresh(ids), boost::asio::detached);
    io.run();
  }
  std::vector<std::uint64_t> ids(const GiftFxList& list) const {
    std::vector<std::uint64_t> out;
    for (const auto& row : list.gifts) out.push_back(row.id);
    return out;
  }
};

TEST(GiftAnimationList, WhichGiftsGetALine) {
  AnimationListFixture f;
  // Effect 3: installed, nothing known of it in the list.
  trovalen::testing::write_file(f.dir / "gift-fx" / "3.mp4", "v");
  trovalen::testing::write_file(
      f.dir / "gift-fx" / "3.json",
      R"({"video_w":2,"video_h":1,"w":1,"h":1,"rgb":[0,0,1,1],"alpha":[1,0,1,1],"frames":0,"has_audio":true})");
  const std::vector<FxGift> gifts = {
      {.name = "Rose", .id = 10, .effect_id = 1, .diamonds = 1},
      {.name = "Plain", .id = 11, .effect_id = 0, .diamonds = 1},
      {.name = "Silent", .id = 12, .effect_id = 2, .diamonds = 5},
      {.name = "Lion", .id = 13, .effect_id = 3, .diamonds = 29999},
      {.name = "Mystery", .id = 14, .effect_id = 4, .diamonds = 100},
  };
  FxSettings settings;
  settings.disabled = {13};
  const auto list = build_gift_fx_list(gifts, *f.cache, f.dir / "gift-fx", settings, "HTTP 500");
  EXPECT_EQ(f.ids(list), (std::vector<std::uint64_t>{13, 10}));
  EXPECT_EQ(list.unknown, 1u);
  EXPECT_EQ(list.message, "Liste des animations TikTok indisponible (HTTP 500). Réessayez plus tard.");
  EXPECT_TRUE(list.gifts[0].downloaded);
  EXPECT_TRUE(list.gifts[0].audio);  // the installed record's, not the catalogue's flag
  EXPECT_FALSE(list.gifts[0].enabled);
  const auto json = gift_fx_list_json(list);
  EXPECT_FALSE(json.at("gifts").as_array()[0].as_object().contains("same"));
  EXPECT_TRUE(
      gift_fx_list_json(build_gift_fx_list({}, *f.cache, f.dir.path(), {}, std::nullopt)).at("message").is_null());
}

TEST(GiftAnimationList, SameNamedLinesOfOneAnimationMerge) {
  AnimationListFixture f;
  const std::vector<FxGift> gifts = {
      {.name = " rose ", .id = 20, .image = "b.png", .effect_id = 1, .diamonds = 1},
      {.name = "Rose", .id = 21, .image = std::nullopt, .effect_id = 1, .diamonds = 1},
      {.name = "Ro se", .id = 22, .effect_id = 1, .diamonds = 1},
      {.name = "ROSE", .id = 23, .effect_id = 1, .diamonds = 9},
  };
  FxSettings settings;
  settings.disabled = {20};
  const auto list = build_gift_fx_list(gifts, *f.cache, f.dir / "gift-fx", settings, std::nullopt);
  // 23 has the most diamonds; then " rose " sorts before "ro se" and "rose" by its leading space.
  EXPECT_EQ(f.ids(list), (std::vector<std::uint64_t>{23, 22}));
  EXPECT_EQ(list.gifts[0].same, (std::vector<std::uint64_t>{20, 21}));
  EXPECT_FALSE(list.gifts[0].enabled);
  EXPECT_EQ(list.gifts[0].image, "b.png");
  EXPECT_EQ(list.gifts[0].name, "ROSE");
}

TEST(GiftAnimationList, TheDocksSampleIsTheDearestInstalledAnimatedGift) {
  AnimationListFixture f;
  const auto folder = f.dir / "gift-fx";
  const std::string record =
      R"({"video_w":2,"video_h":1,"w":1,"h":1,"rgb":[0,0,1,1],"alpha":[1,0,1,1],"frames":0,"has_audio":true})";
  for (const char* id : {"5", "6"}) {
    trovalen::testing::write_file(folder / (std::string(id) + ".mp4"), "v");
    trovalen::testing::write_file(folder / (std::string(id) + ".json"), record);
  }
  const std::vector<FxGift> gifts = {
      {.name = "Nine", .id = 9, .effect_id = 5, .diamonds = 500},
      {.name = "Four", .id = 4, .effect_id = 6, .diamonds = 500},
      {.name = "Dear", .id = 1, .effect_id = 7, .diamonds = 1000},  // not installed
      {.name = "Plain", .id = 2, .effect_id = 0, .diamonds = 5000},
  };
  EXPECT_EQ(sample_animated_gift(gifts, folder)->id, 4u);
  EXPECT_FALSE(sample_animated_gift({gifts[2], gifts[3]}, folder));
}

TEST(GiftAnimationSettingsArgument, ObjectOrArrayWithDefaults) {
  const auto object = read_fx_global(
      boost::json::parse(R"({"enabled":false,"min_coins":5,"sound":true,"volume":150,"caption":true,"extra":1})"));
  EXPECT_FALSE(object.enabled);
  EXPECT_EQ(object.min_coins, 5u);
  EXPECT_EQ(object.volume, 150u);  // clamped by the store, not here
  EXPECT_EQ(object.queue_limit, 0u);
  EXPECT_EQ(object.silent_volume, 80u);
  EXPECT_FALSE(object.silent_sound);
  const auto array = read_fx_global(boost::json::parse(R"([true,1,false,2,3,true,"s-0123456789abcdef.mp3",7])"));
  EXPECT_EQ(array.queue_limit, 3u);
  EXPECT_EQ(array.silent_sound, "s-0123456789abcdef.mp3");
  EXPECT_EQ(array.silent_volume, 7u);
  for (const char* refused :
       {R"({"min_coins":5,"sound":true,"volume":1,"caption":true})",
        R"({"enabled":true,"min_coins":-1,"sound":true,"volume":1,"caption":true})",
        R"({"enabled":true,"min_coins":1.5,"sound":true,"volume":1,"caption":true})",
        R"({"enabled":1,"min_coins":1,"sound":true,"volume":1,"caption":true})",
        R"({"enabled":true,"min_coins":1,"sound":true,"volume":1,"caption":true,"silent_sound":5})",
        R"([true,1,false,2,3])", R"(5)"}) {
    EXPECT_THROW((void)read_fx_global(boost::json::parse(refused)), commands::ArgumentError) << refused;
  }
}

}  // namespace
}  // namespace trovalen::gift_fx

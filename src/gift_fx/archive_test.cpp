// The archive checks on archives built in the test, honest and lying: the entry cap, names,
// the layout file's size announced and received, lying sizes and CRCs, config_u32's forms,
// rectangles that touch or overlap, the MP4 test, MD5 letter case; and the store of a verified
// effect (its record's form, flushed files under the ".tmp" names, nothing left on failure).
#include "gift_fx/archive.h"

#include "base/files.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "gift_fx/archive_samples_test.h"
#include "gift_fx/effect_store.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace trovalen::gift_fx {
namespace {

using trovalen::testing::make_zip;
using trovalen::testing::ZipEntry;
using trovalen::testing::ZipMethod;
using namespace gift_fx::testing;

std::string error_of(std::string_view archive, const std::optional<std::string>& md5 = std::nullopt) {
  auto result = verify_effect_archive(archive, md5);
  return result ? std::string("ok") : result.error();
}

TEST(EffectArchive, AValidArchiveGivesItsLayoutAndVideo) {
  auto verified = verify_effect_archive(sample_archive(), std::nullopt);
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified->config.path, "output.mp4");
  EXPECT_EQ(verified->config.video_w, 1080u);
  EXPECT_EQ(verified->config.rgb, (std::array<std::uint32_t, 4>{0, 0, 540, 960}));
  EXPECT_EQ(verified->config.alpha, (std::array<std::uint32_t, 4>{540, 0, 540, 960}));
  EXPECT_EQ(verified->config.frames, 48u);
  EXPECT_TRUE(verified->config.has_audio);
  EXPECT_EQ(verified->video, sample_video());
}

TEST(EffectArchive, Md5IsComparedIgnoringCaseAndNeverTrimmed) {
  const std::string archive = sample_archive();
  const std::string md5 = md5_hex(archive);
  std::string upper = md5;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(error_of(archive, md5), "ok");
  EXPECT_EQ(error_of(archive, upper), "ok");
  EXPECT_EQ(error_of(archive, md5 + " "), "archive corrompue (MD5 différent)");
  EXPECT_EQ(error_of(archive, std::string("")), "archive corrompue (MD5 différent)");
  EXPECT_EQ(error_of("not a zip"), "archive illisible");
}

TEST(EffectArchive, ThirtyTwoEntriesAreScannedAndThirtyThreeRefused) {
  for (std::size_t count : {32u, 33u}) {
    auto entries = sample_entries();
    while (entries.size() < count)
      entries.push_back({.name = "images/" + std::to_string(entries.size()) + ".png", .data = "p"});
    EXPECT_EQ(error_of(make_zip(entries)), count == 32 ? "ok" : "archive : trop de fichiers") << count;
  }
}

TEST(EffectArchive, EntryNamesFollowTheRules) {
  const struct {
    std::string name;
    bool allowed;
  } cases[] = {
      {"images/", true},
      {"sub folder/a-b c.png", true},
      {"x//", true},
      {std::string(240, 'n'), true},
      {std::string(241, 'n'), false},
      {"/abs", false},
      {"a\\b", false},
      {"c:x", false},
      {"./x", false},
      {"x/../y", false},
      {"x/.", false},
      {"a//b", false},
      {"..", false},
  };
  for (const auto& c : cases) {
    auto entries = sample_entries();
    entries.push_back({.name = c.name, .data = "d"});
    EXPECT_EQ(error_of(make_zip(entries)), c.allowed ? "ok" : "archive : chemin interdit") << c.name;
  }
}

TEST(EffectArchive, TheLayoutFileIsFoundOnlyAtTheRootUnderItsExactName) {
  EXPECT_EQ(error_of(make_zip(
                {{.name = "Config.json", .data = sample_config()}, {.name = "output.mp4", .data = sample_video()}})),
            "archive : config.json absent");
  EXPECT_EQ(error_of(make_zip({{.name = "sub/config.json", .data = sample_config()},
                               {.name = "output.mp4", .data = sample_video()}})),
            "archive : config.json absent");
  EXPECT_EQ(error_of(make_zip({{.name = "config.json", .data = sample_config(), .unix_mode = 0120777},
                               {.name = "output.mp4", .data = sample_video()}})),
            "archive : config.json absent");
  // Of two, the later one is read.
  auto twice = make_zip({{.name = "config.json", .data = "{}"},
                         {.name = "config.json", .data = sample_config("b.mp4")},
                         {.name = "b.mp4", .data = sample_video()}});
  auto verified = verify_effect_archive(twice, std::nullopt);
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified->config.path, "b.mp4");
}

// A config.json padded with spaces to exactly `bytes`.
std::string config_of_size(std::size_t bytes) {
  std::string config = sample_config();
  config.resize(bytes, ' ');
  return config;
}

TEST(EffectArchive, LayoutFileSizesAnnouncedAndReceivedAreBounded) {
  auto with_config = [](std::string config, ZipMethod method = ZipMethod::deflate) {
    return make_zip({{.name = "config.json", .data = std::move(config), .method = method},
                     {.name = "output.mp4", .data = sample_video()}});
  };
  EXPECT_EQ(error_of(with_config(config_of_size(65'536))), "ok");
  EXPECT_EQ(error_of(with_config(config_of_size(65'537))), "archive : config.json trop volumineux");
  // Announcing less than it holds: the reading stops at the limit.
  for (ZipMethod method : {ZipMethod::deflate, ZipMethod::store}) {
    std::string lying = with_config(config_of_size(70'000), method);
    trovalen::testing::patch_uncompressed_size(lying, "config.json", 1000);
    EXPECT_EQ(error_of(lying), "archive : fichier trop volumineux");
  }
  std::string bad_crc = with_config(sample_config());
  trovalen::testing::patch_crc(bad_crc, "config.json", 1234);
  EXPECT_EQ(error_of(bad_crc), "archive : entrée illisible");
  std::string unknown_method = with_config(sample_config());
  trovalen::testing::patch_method(unknown_method, "config.json", 12);
  EXPECT_EQ(error_of(unknown_method), "archive : config.json illisible");
}

TEST(EffectArchive, ADamagedLocalHeaderOfAnUnreadEntryStillRefusesTheArchive) {
  auto entries = sample_entries();
  entries.push_back({.name = "zz.png", .data = "pixels"});
  std::string zip = make_zip(entries);
  const auto at = zip.rfind(std::string("PK\x03\x04", 4));
  zip[at] = 'X';
  EXPECT_EQ(error_of(zip), "archive : entrée illisible");
}

TEST(EffectArchive, TheVideoIsChecked) {
  auto archive = [](ZipEntry video, std::string config = sample_config()) {
    return make_zip({{.name = "config.json", .data = std::move(config)}, std::move(video)});
  };
  EXPECT_EQ(error_of(archive({.name = "other.mp4", .data = sample_video()})), "archive : vidéo absente");
  EXPECT_EQ(error_of(archive({.name = "output.mp4", .data = sample_video(), .unix_mode = 0120777})),
            "archive : vidéo absente");
  EXPECT_EQ(error_of(archive({.name = "output.mp4", .data = std::string("\0\0\0\x18", 4) + "ftypmp4"})),
            "archive : la vidéo n'est pas un MP4");
  EXPECT_EQ(error_of(archive({.name = "output.mp4", .data = std::string("\0\0\0\x18", 4) + "moovmp42"})),
            "archive : la vidéo n'est pas un MP4");
  EXPECT_EQ(error_of(archive({.name = "OUT.MP4", .data = sample_video()}, sample_config("OUT.MP4"))), "ok");
  EXPECT_EQ(error_of(archive({.name = "output.mp4", .data = sample_video(kMaxVideoBytes)})), "ok");
  EXPECT_EQ(error_of(archive({.name = "output.mp4", .data = sample_video(kMaxVideoBytes + 1)})),
            "archive : vidéo trop volumineuse");
}

TEST(EffectConfig, ConfigU32ReadsNumbersAndNumericTexts) {
  const struct {
    const char* json;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"720", 720},
      {"720.0", 720},
      {"7.2e2", 720},
      {R"(" 720 ")", 720},
      {R"("+720")", 720},
      {"0", 0},
      {"4294967295", 4294967295u},
      {"720.5", std::nullopt},
      {"-720", std::nullopt},
      {"4294967296", std::nullopt},
      {R"("7e2")", std::nullopt},
      {R"("0x2d0")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("-5")", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(config_u32(boost::json::parse(c.json)), c.value) << c.json;
}

TEST(EffectConfig, LayoutErrorsAndFallbacks) {
  auto layout = [](std::string orientation) { return R"({"portrait":)" + orientation + "}"; };
  const std::string frames = R"("rgbFrame":[0,0,540,960],"aFrame":[540,0,540,960])";
  const struct {
    std::string config;
    std::string result;  // "ok" or the error
  } cases[] = {
      {"[1]", "config.json : aucune orientation"},
      {"nope", "config.json illisible"},
      {layout(R"({"videoW":true,"videoH":960,)" + frames + "}"), "config.json : videoW invalide"},
      {layout(R"({"videoW":0,"videoH":960,)" + frames + "}"), "config.json : taille invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"w":5000,)" + frames + "}"), "config.json : taille invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"rgbFrame":[0,0,540],"aFrame":[540,0,540,960]})"),
       "config.json : rgbFrame invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"rgbFrame":[0,0,540,960],"aFrame":[539,0,540,960]})"),
       "config.json : cadre invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"rgbFrame":[1,0,1080,960],"aFrame":[0,0,1,1]})"),
       "config.json : cadre invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"rgbFrame":[4294967295,0,1,1],"aFrame":[540,0,540,960]})"),
       "config.json : cadre invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"path":".mp4",)" + frames + "}"), "config.json : path invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"path":"a/b.mp4",)" + frames + "}"), "config.json : path invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"path":"a.mov",)" + frames + "}"), "config.json : path invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"path":"a b.mp4",)" + frames + "}"), "config.json : path invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"path":")" + std::string(97, 'a') + R"(.mp4",)" + frames + "}"),
       "config.json : path invalide"},
      {layout(R"({"videoW":1080,"videoH":960,"path":7,)" + frames + "}"), "ok"},
      {R"({"portrait":null,"landscape":{"videoW":1080,"videoH":960,)" + frames + "}}", "ok"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_effect_config(c.config);
    EXPECT_EQ(parsed ? std::string("ok") : parsed.error(), c.result) << c.config;
  }
  auto defaults =
      parse_effect_config(layout(R"({"videoW":1080,"videoH":960,"w":"x","f":250000,"has_audio":"0",)" + frames + "}"));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->w, 540u);
  EXPECT_EQ(defaults->h, 960u);
  EXPECT_EQ(defaults->frames, kMaxFrames);
  EXPECT_FALSE(defaults->has_audio);
  EXPECT_EQ(defaults->path, "output.mp4");
}

TEST(EffectStoreWrite, TheRecordFollowsTheVideoAndHoldsTheLowerCaseMd5) {
  trovalen::testing::TempDir dir;
  const auto folder = dir / "gift-fx";
  auto verified = verify_effect_archive(sample_archive(), std::nullopt);
  ASSERT_TRUE(verified);
  ASSERT_TRUE(
      store_verified_effect(folder, 123, verified->config, verified->video, "ABCDEF0123456789ABCDEF0123456789"));
  EXPECT_EQ(trovalen::testing::read_file(folder / "123.mp4"), sample_video());
  EXPECT_EQ(trovalen::testing::read_file(folder / "123.json"),
            R"({"video_w":1080,"video_h":960,"w":540,"h":960,"rgb":[0,0,540,960],"alpha":[540,0,540,960],)"
            R"("frames":48,"has_audio":true,"video_bytes":64,"zip_md5":"abcdef0123456789abcdef0123456789"})");
  auto read = gift_animation_asset(folder, 123);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->config.path, "");
  EXPECT_EQ(read->video_bytes, 64u);
  // Without an MD5 the key is left out.
  ASSERT_TRUE(store_verified_effect(folder, 124, verified->config, verified->video, std::nullopt));
  EXPECT_EQ(trovalen::testing::read_file(folder / "124.json").find("zip_md5"), std::string::npos);
  EXPECT_EQ(store_verified_effect(folder, 0, verified->config, verified->video, std::nullopt).error(),
            "identifiant nul");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
  }
}

TEST(EffectStoreWrite, AVideoThatCannotBeWrittenLeavesNoRecord) {
  trovalen::testing::TempDir dir;
  const auto folder = dir / "gift-fx";
  auto verified = verify_effect_archive(sample_archive(), std::nullopt);
  ASSERT_TRUE(verified);
  ASSERT_TRUE(store_verified_effect(folder, 6, verified->config, verified->video, std::nullopt));
  // A folder where the video goes: the rename fails, for every user; the old record went first.
  std::filesystem::remove(folder / "6.mp4");
  std::filesystem::create_directories(folder / "6.mp4" / "x");
  EXPECT_FALSE(store_verified_effect(folder, 6, verified->config, verified->video, std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(folder / "6.json"));
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
  }
}

}  // namespace
}  // namespace trovalen::gift_fx

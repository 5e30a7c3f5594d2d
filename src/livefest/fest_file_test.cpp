// livefest.json: the reading rules, the written form, the load's normalisation and the stores'
// contract.
#include "livefest/fest_file.h"

#include "base/json.h"
#include "base/store_contract_test.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "livefest/fest_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace trovalen::livefest {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

constexpr std::string_view kAvatar = "https://p16-sign.tiktokcdn.com/a.jpeg";

FestFile parsed(std::string_view text) {
  auto file = parse_fest_file(text);
  EXPECT_TRUE(file.has_value()) << text << "\n" << (file ? "" : file.error());
  return file ? std::move(*file) : FestFile{};
}

LoadedFest load_in(const fs::path& folder) { return load_livefest(folder, {}); }

TEST(FestFile, AMissingFieldTakesItsDefaultAndAnOverlayOfOneKindGetsItsKeyAndName) {
  const FestFile empty = parsed("{}");
  EXPECT_TRUE(empty.overlays.empty());
  EXPECT_EQ(empty.counts, Counts{});

  FestFile file = parsed(R"({"overlays": [{"kind": "pop"}]})");
  ASSERT_EQ(file.overlays.size(), 1u);
  const FestOverlay pop = normalize_overlay(file.overlays[0]);
  EXPECT_TRUE(is_overlay_key(pop.key)) << pop.key;
  EXPECT_EQ(pop.name, "POP FEST");
  FestOverlay expected;
  expected.kind = FestKind::pop;
  expected.key = pop.key;
  expected.name = "POP FEST";
  EXPECT_EQ(pop, expected) << "every other field at its default";
}

TEST(FestFile, ARecordGivenAsAnArrayOfItsValuesReadsInFieldOrder) {
  const FestFile file = parsed(R"({"counts": {"supporters": {"7": ["Léa", null, 12]}, "balls": {"abcdef12": [40]}}})");
  EXPECT_EQ(file.counts.supporters.at("7"), (Supporter{"Léa", std::nullopt, 12}));
  EXPECT_EQ(file.counts.balls.at("abcdef12").charge, 40u);
  EXPECT_FALSE(parse_fest_file(R"({"counts": {"supporters": {"7": ["Léa", null, 12, 1]}}})").has_value())
      << "more values than fields";
}

TEST(FestFile, EnumerationsReadExactWordsOrTheirOneKeyObjectAndAnyOtherWordAsTheLast) {
  const struct {
    std::string_view kind;
    FestKind expected;
  } words[] = {{R"("pop")", FestKind::pop},        {R"("Pop")", FestKind::rang},
               {R"("podium")", FestKind::rang},    {R"({"guide": null})", FestKind::guide},
               {R"({"x": null})", FestKind::rang}, {R"("records")", FestKind::records}};
  for (const auto& w : words) {
    const FestFile file = parsed(fmt::format(R"({{"overlays": [{{"kind": {}, "couleur": "cyan"}}]}})", w.kind));
    EXPECT_EQ(file.overlays.at(0).kind, w.expected) << w.kind;
    EXPECT_EQ(file.overlays.at(0).couleur, FestColour::cyan);
  }
  for (std::string_view refused : {R"({"overlays": [{"couleur": 3}]})", R"({"overlays": [{"kind": {"pop": 1}}]})",
                                   R"({"overlays": [{"kind": {"pop": null, "guide": null}}]})"}) {
    EXPECT_FALSE(parse_fest_file(refused).has_value()) << refused;
  }
}

TEST(FestFile, AFieldGivenTwiceIsRefusedWhileAMapKeyGivenTwiceKeepsTheLaterValue) {
  EXPECT_FALSE(parse_fest_file(R"({"overlays": [{"seuil": 10, "seuil": 20}]})").has_value());
  EXPECT_FALSE(parse_fest_file(R"({"counts": {"total": 1, "total": 2}})").has_value());
  EXPECT_FALSE(parse_fest_file(R"({"counts": {"supporters": {"7": {"nick": "a", "nick": "b"}}}})").has_value());
  const FestFile file = parsed(
      R"({"counts": {"supporters": {"7": {"points": 1}, "7": {"points": 2}}, "days": {"2026-12-01": 3, "2026-12-01": 4}}})");
  EXPECT_EQ(file.counts.supporters.at("7").points, 2u);
  EXPECT_EQ(file.counts.days.at("2026-12-01"), 4u);
}

TEST(FestFile, NumbersMustBeWholeAndInRangeAndGiftKeysPlainDigits) {
  for (std::string_view refused :
       {R"({"overlays": [{"taille": 96.0}]})", R"({"overlays": [{"taille": 70000}]})",
        R"({"overlays": [{"seuil": -1}]})", R"({"overlays": [{"seuil": "2000"}]})",
        R"({"overlays": [{"titre": null}]})", R"({"counts": {"total": 1e3}})",
        R"({"counts": {"senders": {" 8503": {}}}})", R"({"counts": {"senders": {"+8503": {}}}})",
        R"({"counts": {"last_donor": {"-1": {}}}})", R"({"counts": {"senders": {"18446744073709551616": {}}}})",
        R"({} x)", "", "\xEF\xBB\xBF{}"}) {
    EXPECT_FALSE(parse_fest_file(refused).has_value()) << refused;
  }
  const FestFile file =
      parsed(R"({"counts": {"total": 18446744073709551615, "senders": {"8503": {"7": {"points": 3}}}}})");
  EXPECT_EQ(file.counts.total, 18446744073709551615ULL);
  EXPECT_EQ(file.counts.senders.at(8503).at("7").points, 3u);
  EXPECT_TRUE(parse_fest_file(R"({"overlays": [{"taille": 5, "extra": [1, {"a": 2}]}], "autre": {}})").has_value())
      << "members that are no field are skipped";
}

TEST(FestFile, TheWrittenTextReadsBackAndListsEveryFieldInItsOrder) {
  FestFile file;
  FestOverlay pop = livefest_demo_overlay("0000000d").value();
  pop.lots = {"T-shirt", "Choisir la musique"};
  file.overlays = {pop};
  file.counts.total = 42;
  file.counts.days = {{"2026-12-02", 2}, {"2026-12-01", 1}};
  file.counts.supporters["7"] = Supporter{"Léa \"la\" \\ reine", std::nullopt, 40};
  file.counts.senders[8503]["7"] = Supporter{"Léa", std::string(kAvatar), 2};
  file.counts.last_donor[8503] = FestViewer{"7", "Léa", std::nullopt};
  file.counts.balls["0000000d"] = Ball{40, {{"7", Supporter{"Léa", std::nullopt, 40}}}};
  const std::string text = fest_file_text(file.overlays, file.counts);
  EXPECT_EQ(parsed(text), file);
  EXPECT_LT(text.find("\"overlays\""), text.find("\"counts\""));
  EXPECT_LT(text.find("\"total\""), text.find("\"days\""));
  EXPECT_LT(text.find("\"2026-12-01\""), text.find("\"2026-12-02\""));
  EXPECT_NE(text.find("\"8503\": {"), std::string::npos) << "gift ids quoted";
  EXPECT_NE(text.find("\"avatar\": null"), std::string::npos);
  EXPECT_EQ(text.substr(0, 20), "{\n  \"overlays\": [\n  ");
}

// The supporter maps are laid out by hand: their text must stay the writer's pretty form, byte
// for byte, at each of their depths, empty or not, with escapes.
TEST(FestFile, TheHandLaidSupporterMapsAreTheWritersPrettyFormAtEveryDepth) {
  Counts counts;
  counts.supporters["7"] = Supporter{"Léa \"la\" \\ reine\n", std::nullopt, 40};
  counts.supporters["8"] = Supporter{"Zoé", std::string(kAvatar), 18'446'744'073'709'551'615ull};
  counts.senders[8503]["7"] = Supporter{"Léa", std::string(kAvatar), 2};
  counts.senders[5655] = {};
  counts.balls["0000000d"] = Ball{40, {{"7", Supporter{"\x01", std::nullopt, 0}}, {"9", Supporter{"", {}, 1}}}};
  counts.balls["0000000e"] = Ball{0, {}};
  const std::string text = fest_file_text({}, counts);
  auto document = json::parse_strict(text);
  ASSERT_TRUE(document) << text;
  EXPECT_EQ(text, json::to_pretty(*document));
  EXPECT_EQ(parsed(text).counts, counts);
}

TEST(FestLoad, KeepsTheFirst40OverlaysNormalisedWithKeysMadeUnique) {
  TempDir dir;
  std::string overlays;
  for (int i = 0; i < 45; ++i) {
    overlays += fmt::format(
        R"({}{{"key": "{}", "kind": "pop", "seuil": 0, "multiplicateur": 11, "duree_victoire_s": 99, "taille": 5}})",
        i == 0 ? "" : ",", i < 2 ? "abcdef12" : fmt::format("{:08x}", i));
  }
  write_file(dir / "livefest.json", fmt::format(R"({{"overlays": [{}]}})", overlays));
  LoadedFest loaded = load_in(dir.path());
  EXPECT_FALSE(loaded.warning);
  const auto list = loaded.fest->snapshot().overlays;
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list[0].key, "abcdef12");
  EXPECT_NE(list[1].key, "abcdef12") << "a key given twice would share one ball and go with it on delete";
  EXPECT_TRUE(is_overlay_key(list[1].key));
  EXPECT_EQ(list[2].key, "00000002");
  EXPECT_EQ(list[0].seuil, 10u);
  EXPECT_EQ(list[0].multiplicateur, 10u);
  EXPECT_EQ(list[0].duree_victoire_s, 30u);
  EXPECT_EQ(list[0].taille, 40u);
}

// A value out of its range set the whole file aside without saying where it went.
TEST(FestLoad, AFileRefusedForOneValueIsSetAsideAndNamedAndItsBackupTakenBack) {
  TempDir dir;
  write_file(dir / "livefest.json", R"({"overlays": [{"key": "abcdef12", "taille": 70000}]})");
  {
    LoadedFest loaded = load_in(dir.path());
    ASSERT_TRUE(loaded.warning);
    EXPECT_NE(loaded.warning->find(
                  "ZEZA Fest : le fichier livefest.json était illisible : il a été mis de côté (livefest.json.bak-"),
              std::string::npos)
        << *loaded.warning;
    EXPECT_TRUE(loaded.fest->snapshot().overlays.empty());
  }
  write_file(dir / "livefest.json", "{ abîmé");
  write_file(dir / "livefest.json.bak", R"({"overlays": [{"key": "abcdef12", "kind": "guide"}]})");
  LoadedFest loaded = load_in(dir.path());
  ASSERT_TRUE(loaded.warning);
  EXPECT_EQ(*loaded.warning,
            "ZEZA Fest : le fichier livefest.json était illisible : sa version précédente a été reprise (le fichier "
            "abîmé est mis de côté).");
  ASSERT_EQ(loaded.fest->snapshot().overlays.size(), 1u);
  EXPECT_EQ(loaded.fest->snapshot().overlays[0].kind, FestKind::guide);
  EXPECT_NE(read_file(dir / "livefest.json").find("\"guide\""), std::string::npos) << "written back at once";
}

TEST(FestLoad, AvatarsThatAreNoPlatformPictureAreDropped) {
  TempDir dir;
  write_file(
      dir / "livefest.json",
      fmt::format(
          R"j({{"counts": {{"supporters": {{"7": {{"nick": "a", "avatar": "{}"}}, "8": {{"nick": "b", "avatar": "https://evil.example/x.png"}}}},
                 "last_donor": {{"8503": {{"id": "8", "avatar": "javascript:alert(1)"}}}}}}}})j",
          kAvatar));
  LoadedFest loaded = load_in(dir.path());
  EXPECT_FALSE(loaded.warning) << "the file itself is fine";
  loaded.fest->with_data([](const FestData& d) {
    EXPECT_EQ(d.counts.supporters.at("7").avatar, std::string(kAvatar));
    EXPECT_EQ(d.counts.supporters.at("8").avatar, std::nullopt);
    EXPECT_EQ(d.counts.last_donor.at(8503).avatar, std::nullopt);
  });
}

TEST(FestSave, WritesOnlyAfterAChangeAndAFailedWriteIsRetriedWithWhatCameMeanwhile) {
  TempDir dir;
  LoadedFest loaded = load_in(dir.path());
  ZezaFest& fest = *loaded.fest;
  fest.save_if_changed();
  EXPECT_FALSE(fs::exists(dir / "livefest.json")) << "nothing changed";
  fest.record_gift(FestViewer{"7", "Léa", std::nullopt}, 5655, 1, 5);
  {
    // A folder in the file's place makes the write fail.
    fs::create_directories(dir / "livefest.json" / "x");
    trovalen::testing::LogCapture logs;
    fest.save_if_changed();
    EXPECT_EQ(logs.find(spdlog::level::warn, "ZEZA Fest non enregistré : ").size(), 1u);
    fs::remove_all(dir / "livefest.json");
  }
  fest.record_gift(FestViewer{"8", "Max", std::nullopt}, 5655, 1, 5);
  fest.save_if_changed();
  const FestFile file = parsed(read_file(dir / "livefest.json"));
  EXPECT_EQ(file.counts.total, 10u);
  EXPECT_EQ(file.counts.supporters.size(), 2u);
  fest.with_data([](const FestData& d) { EXPECT_FALSE(d.dirty); });
}

}  // namespace

namespace store_contract_test {

struct LivefestFile {
  using Store = std::shared_ptr<ZezaFest>;
  static fs::path file_name() { return "livefest.json"; }
  static std::string sample_text() {
    return R"({"overlays": [{"key": "abcdef12", "kind": "guide", "name": "Guide"}]})";
  }
  static Store load(const fs::path& folder) { return load_livefest(folder, {}).fest; }
  static bool holds_defaults(const Store& fest) { return fest->snapshot().overlays.empty(); }
  static bool holds_sample(const Store& fest) {
    const auto overlays = fest->snapshot().overlays;
    return overlays.size() == 1 && overlays[0].key == "abcdef12" && overlays[0].name == "Guide";
  }
  static void change_and_save(Store& fest) {
    (void)fest->change_overlays([](const std::vector<FestOverlay>& list) {
      auto next = list;
      next.push_back(normalize_overlay(FestOverlay{}));
      return std::expected<std::vector<FestOverlay>, std::string>(std::move(next));
    });
  }
};

}  // namespace store_contract_test
}  // namespace trovalen::livefest

TROVALEN_STORE_FILE_CONTRACT(Livefest, trovalen::livefest::store_contract_test::LivefestFile);

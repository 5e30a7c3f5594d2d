#include "sharing/records.h"

#include "base/base64.h"
#include "base/json.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"
#include "sharing/codes.h"
#include "sharing/share_copy.h"
#include "sharing/sharing_commands.h"
#include "sharing/sharing_setup.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace trovalen::sharing {
namespace records_test {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ShareCodes, NormalizeTakesWhatStreamersTypeAndPaste) {
  struct Case {
    std::string_view typed;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"7k4m-q2xa", "7K4MQ2XA"},
      {"7K4M Q2XA", "7K4MQ2XA"},
      {"  7K4M-Q2XA \n", "7K4MQ2XA"},
      {"7K4MQ2XA", "7K4MQ2XA"},
      {"SCN-7K4M-Q2XA", "7K4MQ2XA"},
      {"SCN7K4MQ2XA", "7K4MQ2XA"},
      {"SCNA2B3C", "SCNA2B3C"},
      {"XYZ7K4MQ2XA", std::nullopt},
      {"https://partages.trovalen.app/s/7k4m-q2xa/", "7K4MQ2XA"},
      {"https://partages.trovalen.app/s/7K4MQ2XA?x=1", std::nullopt},
      {"https://partages.trovalen.app/s/", std::nullopt},
      {"7K4MQ2X", std::nullopt},
      {"7K4MQ2XO", std::nullopt},
      {"7K4MQ2X1", std::nullopt},
      {"7K4MQ2X0", std::nullopt},
      {"7K4M\u00a0Q2XA", "7K4MQ2XA"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_share_code(c.typed), c.code) << c.typed;
  EXPECT_FALSE(is_share_code("7k4mq2xa"));
  EXPECT_TRUE(is_share_code("7K4MQ2XA"));
}

TEST(ShareCodes, ShareIdsAreEightLowerHexDigits) {
  EXPECT_TRUE(is_share_id("0a1b2c3d"));
  for (std::string_view refused : {"0A1B2C3D", "0a1b2c3", "0a1b2c3d4", "0a1b2c3g", "../x/abc", ""}) {
    EXPECT_FALSE(is_share_id(refused)) << refused;
  }
}

TEST(ShareListing, QueryKeepsItsLimitsAndEncodesAsFormData) {
  const std::string forty(40, 'j');
  struct Case {
    std::string jeu;
    std::string q;
    std::uint32_t page;
    std::string path;
  };
  const Case cases[] = {
      {"", "", 0, "liste?page=0"},
      {forty, "", 1, "liste?jeu=" + forty + "&page=1"},
      {forty + "j", "", 1, "liste?page=1"},
      {"fortnite", "   ", 4'000'000, "liste?jeu=fortnite&page=200"},
      {"", " chats & chiens ", 2, "liste?q=chats+%26+chiens&page=2"},
      {"", std::string(59, 'a') + " b", 0, "liste?q=" + std::string(59, 'a') + "+&page=0"},
      {"", std::string(70, 'e'), 0, "liste?q=" + std::string(60, 'e') + "&page=0"},
      {"", "été~", 0, "liste?q=%C3%A9t%C3%A9%7E&page=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(listing_path(c.jeu, c.q, c.page), c.path) << c.q;
}

TEST(ShareRecords, ShareInfoReadsByItsRules) {
  struct Case {
    std::string_view body;
    bool readable;
  };
  const Case cases[] = {
      {R"({"id":"a","title":"t","games":[]})", true},
      {R"({"id":"a","title":"t","games":[],"reports":null,"status":null})", true},
      {R"({"id":"a","title":"t","games":[],"reports":-1})", false},
      {R"({"id":"a","title":"t","games":[],"reports":4294967296})", false},
      {R"({"id":"a","title":"t","games":[],"reports":4294967295})", true},
      {R"({"id":"a","title":"t","games":[],"updated":1.5})", false},
      {R"({"id":"a","title":"t","games":[],"updated":18446744073709551615})", true},
      {R"({"id":"a","title":"t","games":[],"id":"b"})", false},
      {R"({"id":"a","title":"t","games":[],"autre":{"x":[1]}})", true},
      {R"({"id":"a","title":"t"})", false},
      {R"({"id":"a","title":"t","games":[1]})", false},
      {R"({"id":"a","title":"t","games":[]} {})", false},
      {"{\"id\":\"a\",\"title\":\"t\",\"games\":[]} \r\n", true},
      {"null", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_server_record<ShareInfo>(c.body).has_value(), c.readable) << c.body;

  auto bare = read_server_record<ShareInfo>(R"({"id":"a","title":"t","games":["x"],"autre":1})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(json::to_compact(json::to_json(*bare)),
            R"({"id":"a","title":"t","games":["x"],"author":"","updated":0,"format":""})");
}

TEST(ShareRecords, ListAndMeReadByTheirRules) {
  EXPECT_FALSE(read_server_record<ShareList>(R"({"more":true})"));
  auto list = read_server_record<ShareList>(R"({"items":[]})");
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->more);
  EXPECT_FALSE(read_server_record<ShareList>(R"({"items":[{"id":"a","title":"t","games":[]},{"id":"b"}]})"));
  auto me = read_server_record<ShareMe>(R"({"moderator":true})");
  ASSERT_TRUE(me);
  EXPECT_EQ(*me, (ShareMe{.moderator = true, .id = ""}));
  EXPECT_FALSE(read_server_record<ShareMe>(R"({"id":"x"})"));
}

TEST(ShareRecords, ServerJsonDeeperThanSixtyFourIsUnreadable) {
  std::string deep = R"({"id":"a","title":"t","games":[],"x":)";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  EXPECT_FALSE(read_server_record<ShareInfo>(deep));
}

TEST(SharesFile, LoadsByItsRules) {
  struct Case {
    std::string_view text;
    bool readable;
  };
  const Case cases[] = {
      {R"({"copies":{"0a1b2c3d":"k1"}})", true},
      {R"({"moderating":{"k":{"id":"0a1b2c3d"}}})", true},
      {R"({"shared":{},"shared":{}})", false},
      {R"({"shared":{"k":1}})", false},
      {R"({"moderating":{"k":{"games":null}}})", false},
      {R"({"shared":{}} x)", false},
      {R"([{"k":"0a1b2c3d"}])", true},
      {R"({"autre":[1,2]})", true},
  };
  for (const Case& c : cases) EXPECT_EQ(load_shares(c.text).has_value(), c.readable) << c.text;
  auto positional = load_shares(R"([{"k":"0a1b2c3d"}])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->shared.at("k"), "0a1b2c3d");
  auto partial = load_shares(R"({"moderating":{"k":{"id":"0a1b2c3d"}}})");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->moderating.at("k"), (ModEdit{.key = "", .id = "0a1b2c3d", .title = "", .games = {}}));
}

TEST(SharesFile, SetSharedKeepsOneCreationPerShareId) {
  TempDir dir;
  auto store = load_shares_store(dir.path(), {});
  store->set_shared("A", "yyyyyyyy");
  store->set_shared("B", "xxxxxxxx");
  store->set_shared("A", "xxxxxxxx");
  EXPECT_EQ(store->shared_entries(), (std::map<std::string, std::string>{{"A", "xxxxxxxx"}}));
  store->set_shared("C", "zzzzzzzz");
  store->set_shared(std::nullopt, "xxxxxxxx");
  EXPECT_EQ(store->shared_entries(), (std::map<std::string, std::string>{{"C", "zzzzzzzz"}}));
  store->record_copy("0a1b2c3d", "k1");
  store->record_copy("0a1b2c3d", "k2");
  EXPECT_EQ(store->copy_key("0a1b2c3d"), "k2");
  EXPECT_EQ(testing::read_file(dir / "partages.json"),
            "{\n  \"shared\": {\n    \"C\": \"zzzzzzzz\"\n  },\n  \"moderating\": {},\n  \"copies\": {\n    "
            "\"0a1b2c3d\": \"k2\"\n  }\n}");
  // What was written comes back at the next start.
  auto again = load_shares_store(dir.path(), {});
  EXPECT_EQ(again->snapshot(), store->snapshot());
}

TEST(SharesFile, UnwritableFolderKeepsTheChangeInMemory) {
  TempDir dir;
  // A folder that cannot take a file, whoever runs the test: its place holds a plain file.
  testing::write_file(dir / "pas-un-dossier", "x");
  auto store = load_shares_store(dir / "pas-un-dossier", {});
  store->set_shared("A", "0a1b2c3d");
  store->record_copy("0a1b2c3e", "B");
  EXPECT_EQ(store->shared_entries().at("A"), "0a1b2c3d");
  EXPECT_EQ(store->copy_key("0a1b2c3e"), "B");
}

// PNG, GIF, JPEG and WebP headers of a given size.
std::string png(std::uint32_t w, std::uint32_t h, std::size_t bytes = 33) {
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {w, h}) {
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((v >> shift) & 0xFF);
  }
  out.resize(std::max(bytes, out.size()), '\0');
  return out;
}

std::string jpeg_after_app(std::uint16_t w, std::uint16_t h) {
  std::string out("\xFF\xD8", 2);
  out += std::string("\xFF\xE0\x00\x10", 4) + std::string(14, 'J');  // APP0, 16 bytes
  out += std::string("\xFF\xE1\x00\x04", 4) + std::string(2, 'E');   // APP1
  out += std::string("\xFF\xC2\x00\x11\x08", 5);
  out += static_cast<char>(h >> 8);
  out += static_cast<char>(h & 0xFF);
  out += static_cast<char>(w >> 8);
  out += static_cast<char>(w & 0xFF);
  out += std::string(12, '\0');
  return out;
}

std::string webp(char kind) {
  std::string out("RIFF\0\0\0\0WEBP", 12);
  out += "VP8";
  out += kind;
  out.resize(30, '\0');
  if (kind == 'X') {
    out[24] = static_cast<char>(0x3F);  // width - 1 = 0x0F3F
    out[25] = static_cast<char>(0x0F);
    out[27] = static_cast<char>(0x1F);  // height - 1 = 31
  } else if (kind == 'L') {
    const std::uint32_t v = 99u | (49u << 14);
    for (int i = 0; i < 4; ++i) out[21 + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return out;
}

TEST(ShareImages, HeadersGiveTheirSizes) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<ImageSize> size;
  };
  const Case cases[] = {
      {"png", png(4096, 4096), ImageSize{4096, 4096}},
      {"png short", png(1, 1).substr(0, 20), std::nullopt},
      {"gif", std::string("GIF89a\x10\x00\x20\x00", 10), ImageSize{16, 32}},
      {"gif short", "GIF87a\x10", std::nullopt},
      {"jpeg after APPn", jpeg_after_app(640, 480), ImageSize{640, 480}},
      {"jpeg truncated", jpeg_after_app(640, 480).substr(0, 30), std::nullopt},
      {"jpeg zero length", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6) + std::string(10, 'x'), std::nullopt},
      {"webp X", webp('X'), ImageSize{0x0F40, 32}},
      {"webp L", webp('L'), ImageSize{100, 50}},
      {"webp other", webp('?'), std::nullopt},
      {"text", "bonjour tout le monde", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(image_dimensions(c.bytes), c.size) << c.name;
}

TEST(ShareImages, LimitsAreTwoMebibytesAndFourThousandNinetySixPixels) {
  EXPECT_FALSE(over_share_limits(png(4096, 4096, kMaxSharedImageBytes)));
  EXPECT_TRUE(over_share_limits(png(4097, 4096)));
  EXPECT_TRUE(over_share_limits(png(4096, 4097)));
  EXPECT_TRUE(over_share_limits(png(4096, 4096, kMaxSharedImageBytes + 1)));
  EXPECT_TRUE(over_share_limits(std::string(3'000'000, 'x')));
  EXPECT_FALSE(over_share_limits(std::string(1'000'000, 'x')));
}

TEST(ShareImages, UrlSafeBase64HasNoPadding) {
  EXPECT_EQ(encode_base64_url("\xfb\xff"), "-_8");
  EXPECT_EQ(decode_base64_url("-_8"), std::string("\xfb\xff"));
  EXPECT_FALSE(decode_base64_url("+/8="));
  // Every length of a last group, against the standard alphabet, appended after a prefix.
  const std::string bytes("\xfb\xff\xbf\x00\x10\x83\xfe\xef", 8);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view part = std::string_view(bytes).substr(0, length);
    std::string standard = encode_base64(part);
    std::erase(standard, '=');
    std::replace(standard.begin(), standard.end(), '+', '-');
    std::replace(standard.begin(), standard.end(), '/', '_');
    std::string appended = "pre:";
    append_base64_url(appended, part);
    EXPECT_EQ(appended, "pre:" + standard) << length;
    EXPECT_EQ(decode_base64_url(standard), std::string(part)) << length;
  }
}

TEST(ShareAddresses, SiblingsReplaceTheSharesSegment) {
  for (std::string_view base : {"https://h.test/api/partages", "https://h.test/api/partages/",
                                "https://h.test/api/partages//", "https://h.test/api/partagespartages/"}) {
    EXPECT_EQ(scenes_url(base, "x"), "https://h.test/api/scenes/x") << base;
    EXPECT_EQ(library_url(base, "liste"), "https://h.test/api/bibliotheque/liste") << base;
  }
  EXPECT_EQ(scenes_url("https://h.test/api//", "x"), "https://h.test/apiscenes/x");
}

// partages.json keeps the stores' common contract.
struct SharesStoreFile {
  using Store = std::shared_ptr<SharesStore>;
  static fs::path file_name() { return "partages.json"; }
  static std::string sample_text() { return R"({"shared": {"k1": "0a1b2c3d"}})"; }
  static Store load(const fs::path& folder) { return load_shares_store(folder, {}); }
  static bool holds_defaults(const Store& store) { return store->snapshot() == MineFile{}; }
  static bool holds_sample(const Store& store) {
    return store->shared_entries() == std::map<std::string, std::string>{{"k1", "0a1b2c3d"}};
  }
  static void change_and_save(Store& store) { store->record_copy("0a1b2c3d", "k9"); }
};

}  // namespace records_test
}  // namespace trovalen::sharing

TROVALEN_STORE_FILE_CONTRACT(Shares, trovalen::sharing::records_test::SharesStoreFile);

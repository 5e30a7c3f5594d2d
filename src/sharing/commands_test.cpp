#include "async/runtime.h"
#include "base/base64.h"
#include "base/clock.h"
#include "base/json.h"
#include "commands/command_table.h"
#include "creation_kit/image_names.h"
#include "creations/editing.h"
#include "creations/images.h"
#include "creations/load.h"
#include "fakes/fake_share_server.h"
#include "fakes/temp_dir.h"
#include "sharing/client.h"
#include "sharing/codes.h"
#include "sharing/share_copy.h"
#include "sharing/sharing_commands.h"
#include "sharing/sharing_setup.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

namespace trovalen::sharing {
namespace commands_test {

namespace fs = std::filesystem;
namespace bj = boost::json;
using testing::FakeHttpResponse;
using testing::FakeShareServer;
using testing::TempDir;

const std::string kPngHead("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
const std::string kGifHead("GIF89a\x10\x00\x10\x00", 10);

class FixedClock final : public Clock {
 public:
  std::uint64_t now_ms() const override { return 1'760'000'000'000; }
};

// One PC: its data folder, creations, shares store and commands, over the fake server.
class Pc {
 public:
  Pc(async::Runtime& runtime, const FakeShareServer& server, ShareServerOptions options = {}) : runtime_(runtime) {
    ctx_->executor = runtime.executor();
    ctx_->blocking = runtime.blocking_pool();
    options.base = server.base();
    options.client = server.client_options();
    options.client.total_timeout = std::chrono::milliseconds(0);
    auto client = net::HttpClient::create(options.client);
    EXPECT_TRUE(client);
    share_server = std::make_shared<ShareServer>(std::move(*client), options, runtime.blocking_pool());
    store = load_shares_store(dir.path(), {});
    creations = creations::load_creations(dir.path(), [this] { return fmt::format("{:08x}", ++next_id_); }).store;
    register_sharing_commands(table_, {.server = share_server, .store = store, .creations = edit(), .shared = shared});
  }

  creations::EditContext edit() {
    return {.store = creations, .clock = std::make_shared<FixedClock>(), .new_id = [this] {
              return fmt::format("{:08x}", ++next_id_);
            }};
  }

  commands::CommandResult call(std::string_view name, bj::object args = {}) {
    return runtime_.run_blocking(table_.call(ctx_, name, std::move(args)));
  }
  bj::value ok(std::string_view name, bj::object args = {}) {
    auto result = call(name, std::move(args));
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
    return result ? *result : bj::value();
  }
  std::string refused(std::string_view name, bj::object args = {}) {
    auto result = call(name, std::move(args));
    EXPECT_FALSE(result) << name << " answered " << (result ? json::to_compact(*result) : "");
    return result ? std::string() : result.error();
  }

  // A creation holding one picture element per given picture (bytes named by their extension),
  // then `extra` elements.
  std::string creation_with(const std::vector<std::pair<std::string, std::string>>& pictures,
                            std::vector<creations::Element> extra = {}) {
    auto made = creations::create_creation(edit(), "Ma page", creations::PageFormat::portrait);
    EXPECT_TRUE(made);
    std::vector<creations::Element> elements;
    for (const auto& [bytes, extension] : pictures) {
      auto name = creations::add_creation_image_bytes(*creations, made->key, bytes, extension);
      EXPECT_TRUE(name) << (name ? "" : name.error());
      elements.push_back(image_element(name.value_or("")));
    }
    for (auto& element : extra) elements.push_back(std::move(element));
    made->elements = std::move(elements);
    auto saved = creations::save_creation(edit(), *made);
    EXPECT_TRUE(saved) << (saved ? "" : saved.error());
    return made->key;
  }

  static creations::Element image_element(std::string file) {
    static std::atomic<int> next{0};
    return {.id = fmt::format("e{:07x}", ++next), .kind = {creations::ImageKind{.file = std::move(file)}}};
  }

  TempDir dir;
  std::shared_ptr<ShareServer> share_server;
  std::shared_ptr<SharesStore> store;
  std::shared_ptr<creations::CreationsStore> creations;
  std::shared_ptr<SharedCreations> shared = std::make_shared<SharedCreations>();

 private:
  async::Runtime& runtime_;
  commands::CommandTable table_;
  std::shared_ptr<commands::CommandContext> ctx_ = std::make_shared<commands::CommandContext>();
  std::atomic<std::uint32_t> next_id_{0x10000000};
};

class Sharing : public ::testing::Test {
 protected:
  ~Sharing() override { runtime_.stop_and_join(); }

  bj::object publish_args(const std::string& key) {
    return {{"key", key}, {"title", "Mon overlay"}, {"games", bj::array{"tous"}}, {"author", "moi"}};
  }

  // A share on the fake whose document holds `elements` and whose pictures are `images`.
  void put_share(const std::string& id, std::vector<creations::Element> elements,
                 std::map<std::string, std::string> images = {}, bj::value title = "Partagé") {
    FakeShareServer::Share share;
    share.info = {{"title", "Partagé"}, {"games", bj::array{"tous"}}};
    creations::Creation creation{.key = "zzzzzzzz",
                                 .name = "x",
                                 .format = creations::PageFormat::portrait,
                                 .elements = std::move(elements),
                                 .win_of = "w",
                                 .game = "g"};
    share.document = {{"title", title}, {"creation", json::to_json(creation)}};
    share.images = std::move(images);
    server_.add_share(id, std::move(share));
  }

  static creations::Element image(std::string file) { return Pc::image_element(std::move(file)); }
  static creations::Element grid(std::string scene) {
    creations::GridKind kind{.scene = std::move(scene)};
    kind.cases["r1"] = creations::CaseEdit{};
    return {.id = "g0000001", .kind = {std::move(kind)}};
  }
  static creations::Element text(std::string text) {
    return {.id = "t0000001", .kind = {creations::TextKind{.text = std::move(text)}}};
  }

  FakeShareServer server_;
  async::Runtime runtime_;
  Pc a_{runtime_, server_};
  Pc b_{runtime_, server_};
};

TEST_F(Sharing, PublishedCreationIsListedAsMineAndAdoptedWithItsPicturesOnAnotherPc) {
  const std::string png = kPngHead + std::string(100, 'p');
  const std::string key = a_.creation_with({{png, "png"}, {kGifHead + "gg", "gif"}});
  bj::object args = publish_args(key);
  args["scene"] = " 7k4m-q2xa ";
  const bj::value info = a_.ok("share_publish", args);
  const std::string id(info.at("id").as_string());
  EXPECT_EQ(info.at("creation"), bj::value(key));
  EXPECT_EQ(info.at("scene"), bj::value("7K4MQ2XA"));
  EXPECT_EQ(a_.store->shared_entries().at(key), id);
  const auto first = server_.posted("publier");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FALSE(first[0].contains("id"));
  EXPECT_EQ(first[0].at("images").as_object().size(), 2u);

  const bj::value mine = a_.ok("shares_mine");
  ASSERT_EQ(mine.as_array().size(), 1u);
  EXPECT_EQ(mine.at(0).at("creation"), bj::value(key));

  const bj::value adopted = b_.ok("share_adopt", {{"id", id}, {"scene", "sc1"}});
  const auto copy = creations::read_creation(adopted).value();
  EXPECT_EQ(copy.name, "Mon overlay");
  EXPECT_TRUE(copy.win_of.empty());
  ASSERT_EQ(copy.elements.size(), 2u);
  for (const creations::Element& element : copy.elements) {
    const auto& file = std::get<creations::ImageKind>(element.kind.value).file;
    auto image = creations::read_creation_image(*b_.creations, copy.key, file);
    ASSERT_TRUE(image) << file;
    EXPECT_TRUE(fs::exists(image->path));
  }
  EXPECT_EQ(b_.store->copy_key(id), copy.key);
  EXPECT_FALSE(fs::exists(b_.dir / "partages-tmp"));

  // Published again: the same share is updated.
  a_.ok("share_publish", publish_args(key));
  const auto second = server_.posted("publier");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].at("id"), bj::value(id));
  EXPECT_FALSE(second[1].contains("scene"));
}

TEST_F(Sharing, RepublishingRetriesOnlyWhenTheShareIsGone) {
  const std::string key = a_.creation_with({});
  const std::string id(a_.ok("share_publish", publish_args(key)).at("id").as_string());

  // "Jeu inconnu." says nothing about the share: a second share would orphan the first.
  server_.fail("publier", FakeHttpResponse::text(R"({"error":"Jeu inconnu."})", 400, "application/json"));
  EXPECT_EQ(a_.refused("share_publish", publish_args(key)), "Jeu inconnu.");
  EXPECT_EQ(server_.posted("publier").size(), 2u);
  EXPECT_EQ(a_.store->shared_entries().at(key), id);
  server_.clear_faults();

  server_.remove_share(id);
  const std::string fresh(a_.ok("share_publish", publish_args(key)).at("id").as_string());
  const auto posts = server_.posted("publier");
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[2].at("id"), bj::value(id));
  EXPECT_FALSE(posts[3].contains("id"));
  EXPECT_NE(fresh, id);
  EXPECT_EQ(a_.store->shared_entries().at(key), fresh);
}

TEST_F(Sharing, PublishRefusals) {
  const std::string key = a_.creation_with({});
  bj::object bad_scene = publish_args(key);
  bad_scene["scene"] = "pas un code";
  EXPECT_EQ(a_.refused("share_publish", bad_scene), kNotASceneCode);
  EXPECT_EQ(a_.refused("share_publish", publish_args("99999999")), "Création introuvable.");
  // The interface's own limits, for a caller that skips its checks.
  struct Field {
    std::string_view name;
    bj::value value;
    std::string_view refused;
  };
  const Field fields[] = {
      {"title", bj::value(" ab "), "Donne un titre à l'overlay (3 à 60 caractères)."},
      {"games", bj::array{}, "Choisis pour quels jeux il a été fait (ou « Tous les jeux »)."},
      {"games", bj::array{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       "10 jeux au plus (ou « Tous les jeux »)."},
      {"author", bj::value(std::string(26, 'a')), "Ton @TikTok : 25 caractères au plus."},
  };
  for (const Field& field : fields) {
    bj::object args = publish_args(key);
    args[field.name] = field.value;
    EXPECT_EQ(a_.refused("share_publish", args), field.refused) << field.name;
  }
  EXPECT_TRUE(server_.requests().empty());

  bj::object blank_scene = publish_args(key);
  blank_scene["scene"] = "  ";
  a_.ok("share_publish", blank_scene);
  EXPECT_TRUE(server_.posted("publier").at(0).at("scene").is_null());

  server_.fail("publier", FakeHttpResponse::text(R"({"id":"0A1B2C3D","title":"t","games":[]})", 200));
  const std::string other = a_.creation_with({});
  EXPECT_EQ(a_.refused("share_publish", publish_args(other)), kUnreadable);
  EXPECT_FALSE(a_.store->shared_entries().contains(other));
}

TEST_F(Sharing, OversizedPicturesAreListedAndReplacedOnlyByTheirOwnFormat) {
  std::string big = kPngHead;
  big[16] = '\x00';
  big[17] = '\x00';
  big[18] = '\x10';
  big[19] = '\x01';  // 4097 wide
  const std::string big_gif = "GIF89a\x01\x10\x10\x00" + std::string(10, 'g');
  const std::string key = a_.creation_with({{big, "png"}, {kPngHead + "small", "png"}});
  const bj::value over = a_.ok("share_oversized", {{"key", key}});
  ASSERT_EQ(over.as_array().size(), 1u);
  const std::string png_name(over.at(0).as_string());

  struct Case {
    std::string name;
    std::string replacement;
    bool taken;
  };
  const std::string jpeg("\xFF\xD8\xFF\xE0 jpeg", 9);
  const Case cases[] = {
      {"unpadded", encode_base64(kPngHead + "reduc").substr(0, 39), false},
      {"url alphabet", encode_base64_url(kPngHead + "\xfb\xff"), false},
      {"another format", encode_base64(jpeg), false},
      {"still too wide", encode_base64(big), false},
      {"too heavy", encode_base64(kPngHead + std::string(kMaxSharedImageBytes, 'x')), false},
      {"png", " " + encode_base64(kPngHead + "reduced") + "\n", true},
  };
  for (const Case& c : cases) {
    bj::object args = publish_args(key);
    args["smaller"] = bj::object{{png_name, c.replacement}};
    auto result = a_.call("share_publish", args);
    if (c.taken) {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      EXPECT_EQ(decode_base64_url(server_.posted("publier").at(0).at("images").at(png_name).as_string()),
                kPngHead + "reduced");
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(),
                fmt::format("Image trop grande pour être partagée et impossible à réduire : {}.", png_name))
          << c.name;
      EXPECT_TRUE(server_.posted("publier").empty()) << c.name;
    }
  }

  // A GIF is never replaced: the streamer reduces it.
  const std::string gif_key = a_.creation_with({{big_gif, "gif"}});
  const std::string gif_name(a_.ok("share_oversized", {{"key", gif_key}}).at(0).as_string());
  bj::object args = publish_args(gif_key);
  args["smaller"] = bj::object{{gif_name, encode_base64(kGifHead)}};
  EXPECT_EQ(a_.refused("share_publish", args),
            fmt::format("GIF trop grand pour être partagé (4096 px par côté et 2 Mo au plus) : réduis-le puis "
                        "remets-le dans l'overlay ({}).",
                        gif_name));
}

TEST_F(Sharing, ShareCopyLeavesWinElementsGridCasesAndLibraryPicturesBehind) {
  const std::string key = a_.creation_with(
      {{kPngHead + "a", "png"}},
      {{.id = "w0000001", .kind = {creations::WinKind{.overlay = "x"}}}, image("b-0123456789ab.png"), grid("s")});
  a_.ok("share_publish", publish_args(key));
  const bj::object sent = server_.posted("publier").at(0);
  EXPECT_EQ(sent.at("images").as_object().size(), 1u);
  const auto copy = creations::read_creation(sent.at("creation")).value();
  EXPECT_EQ(copy.elements.size(), 3u);
  for (const auto& element : copy.elements) {
    EXPECT_FALSE(std::holds_alternative<creations::WinKind>(element.kind.value));
    if (auto* grid = std::get_if<creations::GridKind>(&element.kind.value)) {
      EXPECT_TRUE(grid->cases.empty());
    }
  }
}

TEST_F(Sharing, AdoptingTwiceAsksNothingTheSecondTime) {
  put_share("0a1b2c3d", {grid("autre")}, {}, "   ");
  const bj::value first = b_.ok("share_adopt", {{"id", "0a1b2c3d"}});
  const auto copy = creations::read_creation(first).value();
  EXPECT_EQ(copy.name, "Overlay partagé");
  EXPECT_EQ(std::get<creations::GridKind>(copy.elements.at(0).kind.value).scene, "");
  EXPECT_TRUE(copy.game.empty());
  const std::size_t asked = server_.requests().size();
  EXPECT_EQ(b_.ok("share_adopt", {{"id", "0a1b2c3d"}, {"scene", "x"}}), first);
  EXPECT_EQ(server_.requests().size(), asked);
  for (std::string_view id : {"0A1B2C3D", "0a1b2c3", "0a1b2c3d4"}) {
    EXPECT_EQ(b_.refused("share_adopt", {{"id", id}}), kUnknownShare);
  }
  EXPECT_EQ(server_.requests().size(), asked);
}

TEST_F(Sharing, AdoptionThatFailsLeavesNothing) {
  const std::string good = "f-00000000000000aa.png";
  auto with = [&](std::string name) { return std::vector{image(good), image(std::move(name))}; };
  struct Case {
    std::string name;
    std::vector<creations::Element> elements;
    std::map<std::string, std::string> images;
    std::string error;
  };
  const std::string big_name = "f-00000000000000bb.png";
  const Case cases[] = {
      {"image 404", with("f-00000000000000cc.png"), {{good, kPngHead}}, "Image illisible : f-00000000000000cc.png."},
      {"parent path", with("../x"), {{good, kPngHead}}, "Image illisible : ../x."},
      {"encoded slash", with("a%2fb"), {{good, kPngHead}}, "Image illisible : a%2fb."},
      {"21 MiB",
       with(big_name),
       {{good, kPngHead}, {big_name, kPngHead + std::string(21u << 20, 'x')}},
       fmt::format("Image illisible : {}.", big_name)},
      {"wrong magic",
       with(big_name),
       {{good, kPngHead}, {big_name, "GIF89a pas un png"}},
       "Ce fichier n'est pas une image (PNG, JPG, WebP ou GIF)."},
  };
  for (const Case& c : cases) {
    put_share("0a1b2c3d", c.elements, c.images);
    EXPECT_EQ(b_.refused("share_adopt", {{"id", "0a1b2c3d"}}), c.error) << c.name;
    EXPECT_TRUE(b_.creations->snapshot()->empty()) << c.name;
    EXPECT_FALSE(b_.store->copy_key("0a1b2c3d")) << c.name;
    EXPECT_FALSE(fs::exists(b_.dir / "partages-tmp")) << c.name;
    std::error_code ec;
    const bool no_pictures =
        !fs::exists(b_.dir / "creation-images", ec) || fs::is_empty(b_.dir / "creation-images", ec);
    EXPECT_TRUE(no_pictures) << c.name;
  }
  for (const std::string& target : server_.request_targets()) {
    EXPECT_EQ(target.find(".."), std::string::npos) << target;
    EXPECT_EQ(target.find("%2f"), std::string::npos) << target;
  }

  std::string deep = R"({"title":"t","creation":)";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  server_.fail("o/0a1b2c3d", FakeHttpResponse::text(deep, 200, "application/json"));
  EXPECT_EQ(b_.refused("share_adopt", {{"id", "0a1b2c3d"}}), kUnreadable);
  server_.fail("o/0a1b2c3d", FakeHttpResponse::text(R"({"title":"t"})", 200, "application/json"));
  EXPECT_EQ(b_.refused("share_adopt", {{"id", "0a1b2c3d"}}), kUnreadableOverlay);
  server_.clear_faults();
  server_.remove_share("0a1b2c3d");
  EXPECT_EQ(b_.refused("share_adopt", {{"id", "0a1b2c3d"}}), kNoLongerShared);
  EXPECT_TRUE(b_.creations->snapshot()->empty());
}

TEST_F(Sharing, AdoptionRenamesEveryReferenceToAPicture) {
  const std::string name = "f-00000000000000aa.png";
  put_share("0a1b2c3d", {image(name), image(name), text(name)}, {{name, kPngHead}});
  const auto copy = creations::read_creation(b_.ok("share_adopt", {{"id", "0a1b2c3d"}})).value();
  const std::string first = std::get<creations::ImageKind>(copy.elements.at(0).kind.value).file;
  EXPECT_NE(first, name);
  EXPECT_EQ(std::get<creations::ImageKind>(copy.elements.at(1).kind.value).file, first);
  EXPECT_EQ(std::get<creations::TextKind>(copy.elements.at(2).kind.value).text, first);
  std::size_t image_requests = 0;
  for (const std::string& target : server_.request_targets()) image_requests += target.starts_with("img/") ? 1 : 0;
  EXPECT_EQ(image_requests, 1u);
}

TEST_F(Sharing, AdoptionsRunInParallel) {
  for (int i = 0; i < 4; ++i) put_share(fmt::format("0a1b2c3{}", i), {});
  std::vector<std::future<commands::CommandResult>> runs;
  for (int i = 0; i < 4; ++i) {
    runs.push_back(std::async(std::launch::async, [&, i] {
      return b_.call("share_adopt", {{"id", fmt::format("0a1b2c3{}", i)}});
    }));
  }
  for (auto& run : runs) EXPECT_TRUE(run.get());
  EXPECT_EQ(b_.creations->snapshot()->size(), 4u);
  EXPECT_EQ(b_.store->snapshot().copies.size(), 4u);
}

TEST_F(Sharing, MineForgetsAShareOnlyOnceItsAddressSaysItIsGone) {
  const std::string key = a_.creation_with({});
  const std::string id(a_.ok("share_publish", publish_args(key)).at("id").as_string());
  // An empty listing alone forgets nothing.
  server_.fail("mes", FakeHttpResponse::text(R"({"items":[]})", 200, "application/json"));
  EXPECT_EQ(a_.ok("shares_mine"), bj::array{});
  EXPECT_EQ(a_.store->shared_entries().at(key), id);
  server_.remove_share(id);
  EXPECT_EQ(a_.ok("shares_mine"), bj::array{});
  EXPECT_TRUE(a_.store->shared_entries().empty());

  server_.fail("mes", FakeHttpResponse::text(R"({"error":"panne"})", 500, "application/json"));
  a_.store->set_shared("k", "0a1b2c3d");
  EXPECT_EQ(a_.refused("shares_mine"), "panne");
  EXPECT_EQ(a_.store->shared_entries().size(), 1u);
}

TEST_F(Sharing, ListingNormalisesSceneCodesAndKeepsTheRest) {
  server_.fail("liste", FakeHttpResponse::text(
                            R"({"items":[{"id":"0a1b2c3d","title":"t","games":[],"scene":"7k4m-q2xa","creation":"c"},)"
                            R"({"id":"0a1b2c3e","title":"t","games":[],"scene":"rien"}]})",
                            200, "application/json"));
  const bj::value list = a_.ok("shares_list", {{"jeu", "fortnite"}, {"q", "a&b"}, {"page", 3}});
  EXPECT_EQ(list.at("more"), bj::value(false));
  EXPECT_EQ(list.at("items").at(0).at("scene"), bj::value("7K4MQ2XA"));
  EXPECT_EQ(list.at("items").at(0).at("creation"), bj::value("c"));
  EXPECT_FALSE(list.at("items").at(1).as_object().contains("scene"));
  EXPECT_EQ(server_.request_targets().back(), "liste?jeu=fortnite&q=a%26b&page=3");
}

TEST_F(Sharing, UnshareReportAndMe) {
  const std::string key = a_.creation_with({});
  const std::string id(a_.ok("share_publish", publish_args(key)).at("id").as_string());
  for (std::string_view bad : {"0A1B2C3D", "0a1b2c3", "0a1b2c3d4", "0a1b2c3g"}) {
    EXPECT_EQ(a_.refused("share_unshare", {{"id", bad}}), kUnknownShare);
    EXPECT_EQ(a_.refused("share_report", {{"id", bad}, {"motif", ""}}), kUnknownShare);
  }
  std::string motif;
  for (int i = 0; i < 125; ++i) motif += "éa";
  a_.ok("share_report", {{"id", id}, {"motif", motif}});
  EXPECT_EQ(server_.posted("signaler").at(0).at("motif").as_string().size(), 300u);  // 200 characters

  server_.fail("retirer", FakeHttpResponse::text(R"({"error":"Non."})", 403, "application/json"));
  EXPECT_EQ(a_.refused("share_unshare", {{"id", id}}), "Non.");
  EXPECT_EQ(a_.store->shared_entries().at(key), id);
  server_.clear_faults();
  EXPECT_TRUE(a_.ok("share_unshare", {{"id", id}}).is_null());
  EXPECT_TRUE(a_.store->shared_entries().empty());

  server_.set_me(bj::object{{"moderator", true}});
  EXPECT_EQ(a_.ok("share_me"), (bj::object{{"moderator", true}, {"id", ""}}));
  server_.set_me(bj::object{{"id", "x"}});
  EXPECT_EQ(a_.refused("share_me"), kUnreadable);
}

TEST_F(Sharing, FiftyCreationsRefuseAnAdoptionBeforeAnyPicture) {
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(creations::create_creation(b_.edit(), "p", creations::PageFormat::paysage));
  put_share("0a1b2c3d", {image("f-00000000000000aa.png")}, {{"f-00000000000000aa.png", kPngHead}});
  EXPECT_FALSE(b_.call("share_adopt", {{"id", "0a1b2c3d"}}));
  for (const std::string& target : server_.request_targets()) EXPECT_FALSE(target.starts_with("img/")) << target;
}

}  // namespace commands_test
}  // namespace trovalen::sharing

namespace trovalen::sharing {
namespace commands_test {

TEST_F(Sharing, ModerationCopyIsImportedSentBackAndDropped) {
  const std::string name = "f-00000000000000aa.png";
  put_share("0a1b2c3d", {image(name), {.id = "w0000001", .kind = {creations::WinKind{.overlay = "x"}}}},
            {{name, kPngHead}});
  const bj::value edit = b_.ok("share_mod_import", {{"id", "0a1b2c3d"}});
  const std::string key(edit.at("key").as_string());
  EXPECT_EQ(edit.at("id"), bj::value("0a1b2c3d"));
  EXPECT_EQ(edit.at("title"), bj::value("Partagé"));
  EXPECT_EQ(b_.creations->find_creation(key)->name, "Modération : Partagé");
  // A moderation copy keeps what the shared document has, WIN elements included.
  EXPECT_EQ(b_.creations->find_creation(key)->elements.size(), 2u);
  EXPECT_EQ(server_.request_targets().back(), "moderation/img/0a1b2c3d/" + name);
  EXPECT_EQ(b_.ok("share_moderating").as_object().at(key).at("id"), bj::value("0a1b2c3d"));

  EXPECT_EQ(b_.refused("share_mod_save", {{"key", "99999999"}, {"title", "t"}, {"games", bj::array{}}}),
            "Cette création n'est pas une copie de modération.");
  const auto counted = b_.shared->change_count();
  b_.ok("share_mod_save", {{"key", key}, {"title", "Corrigé"}, {"games", bj::array{"tous"}}});
  const auto sent = server_.posted("moderation/modifier");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("id"), bj::value("0a1b2c3d"));
  EXPECT_FALSE(sent[0].contains("author"));
  EXPECT_FALSE(b_.creations->find_creation(key));
  EXPECT_TRUE(b_.ok("share_moderating").as_object().empty());
  EXPECT_GT(b_.shared->change_count(), counted);
}

TEST_F(Sharing, ModerationDecisionsPreviewsAndListing) {
  put_share("0a1b2c3d", {grid("s")});
  EXPECT_EQ(b_.refused("share_mod_decide", {{"id", "0A1B2C3D"}, {"action", "Masquer"}}), kUnknownShare);
  EXPECT_EQ(b_.refused("share_mod_decide", {{"id", "0a1b2c3d"}, {"action", "Masquer"}}), "Action inconnue.");
  EXPECT_TRUE(server_.requests().empty());

  b_.ok("share_mod_preview", {{"id", "0a1b2c3d"}});
  auto entry = b_.shared->find("0a1b2c3d");
  ASSERT_TRUE(entry && entry->creation);
  EXPECT_TRUE(entry->moderation);
  EXPECT_EQ(entry->creation->key, "0a1b2c3d");
  // A decision accepted with "{}" drops the preview and moves the counter.
  const auto counted = b_.shared->change_count();
  EXPECT_TRUE(b_.ok("share_mod_decide", {{"id", "0a1b2c3d"}, {"action", "masquer"}}).is_null());
  EXPECT_FALSE(b_.shared->find("0a1b2c3d"));
  EXPECT_EQ(b_.shared->change_count(), counted + 1);
  // Any success counts, an empty body included: the server did undo.
  b_.ok("share_mod_preview", {{"id", "0a1b2c3d"}});
  server_.fail("moderation/annuler", FakeHttpResponse::text("", 204));
  EXPECT_TRUE(b_.ok("share_mod_undo", {{"id", "0a1b2c3d"}}).is_null());
  EXPECT_FALSE(b_.shared->find("0a1b2c3d"));
  server_.fail("moderation/decider", FakeHttpResponse::text("", 200));
  EXPECT_TRUE(b_.ok("share_mod_decide", {{"id", "0a1b2c3d"}, {"action", "effacer"}}).is_null());
  server_.fail("moderation/decider", FakeHttpResponse::text(R"({"error":"Refusé."})", 403, "application/json"));
  EXPECT_EQ(b_.refused("share_mod_decide", {{"id", "0a1b2c3d"}, {"action", "remettre"}}), "Refusé.");
  server_.clear_faults();

  const bj::value list = b_.ok("share_mod_list", {{"statut", "signale"}});
  EXPECT_EQ(server_.request_targets().back(), "moderation/liste?statut=signale");
  ASSERT_EQ(list.as_array().size(), 1u);
  EXPECT_EQ(list.at(0).at("motifs").at(0).at("motif"), bj::value("spam"));
  EXPECT_TRUE(list.at(0).at("last_edit").is_null());
  b_.ok("share_mod_list", {{"statut", "OK"}});
  EXPECT_EQ(server_.request_targets().back(), "moderation/liste");
}

TEST(ModRecords, ItemsReadTheShareInfoBesideTheirOwnMembers) {
  auto list = read_server_record<ModList>(
      R"({"items":[{"id":"a","title":"t","games":[],"edits":2,"last_edit":{"by":"m","at":3},"autre":1}]})");
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->items.at(0).edits, 2u);
  EXPECT_EQ(json::to_compact(mod_item_json(list->items.at(0))),
            R"({"id":"a","title":"t","games":[],"author":"","updated":0,"format":"","motifs":[],"edits":2,)"
            R"("last_edit":{"by":"m","at":3}})");
  EXPECT_FALSE(read_server_record<ModList>(R"({"items":[{"id":"a","title":"t","games":[],"creation":{}}]})"));
  EXPECT_FALSE(read_server_record<ModList>(R"({"items":[{"id":"a","title":"t","games":[],"edits":1,"edits":2}]})"));
  EXPECT_FALSE(read_server_record<ModList>(R"({"items":[{"title":"t","games":[]}]})"));
  EXPECT_FALSE(read_server_record<ModList>(R"({})"));
}

}  // namespace commands_test
}  // namespace trovalen::sharing

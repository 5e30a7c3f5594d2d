#include "sharing/library.h"

#include "async/runtime.h"
#include "base/base64.h"
#include "commands/command_table.h"
#include "fakes/fake_share_server.h"
#include "fakes/temp_dir.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace trovalen::sharing {
namespace library_test {

namespace bj = boost::json;
using testing::FakeHttpResponse;
using testing::FakeShareServer;
using testing::TempDir;

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01", 24);

TEST(ImageCache, EvictsTheOldestPastItsSizeEvenAfterAHit) {
  ImageCache cache(10);
  const auto image = [](std::size_t n) {
    return CachedImage{std::make_shared<const std::string>(n, 'x'), "image/png"};
  };
  cache.store("a", image(4));
  cache.store("b", image(4));
  ASSERT_TRUE(cache.find("a"));
  cache.store("c", image(4));
  EXPECT_FALSE(cache.find("a"));
  EXPECT_TRUE(cache.find("b"));
  EXPECT_EQ(cache.total_bytes(), 8u);
  // A second store of a key keeps the first.
  cache.store("b", image(1));
  EXPECT_EQ(cache.find("b")->bytes->size(), 4u);
  cache.drop_prefix("c");
  EXPECT_EQ(cache.total_bytes(), 4u);
  // A hit hands out the same bytes, never a copy.
  EXPECT_EQ(cache.find("b")->bytes.get(), cache.find("b")->bytes.get());
}

TEST(ImageCache, SixtyFourMebibytesHoldsAtMostWhatFits) {
  ImageCache cache;
  for (int i = 0; i < 20; ++i) {
    cache.store(fmt::format("k{}", i), {std::make_shared<const std::string>(4u << 20, 'x'), "image/png"});
  }
  EXPECT_EQ(cache.total_bytes(), 64ull << 20);
  EXPECT_FALSE(cache.find("k3"));
  EXPECT_TRUE(cache.find("k4"));
}

TEST(ImageContentType, ByTheTextAfterTheLastDot) {
  EXPECT_EQ(image_content_type("b-0123456789ab.jpg"), "image/jpeg");
  EXPECT_EQ(image_content_type("x.png"), "image/png");
  EXPECT_EQ(image_content_type("x.webp"), "image/webp");
  EXPECT_EQ(image_content_type("x.gif"), "image/gif");
  EXPECT_EQ(image_content_type("png"), "image/png");
}

TEST(LibraryListing, QueryKeepsItsLimits) {
  EXPECT_EQ(library_listing_path("", " "), "liste");
  EXPECT_EQ(library_listing_path(std::string(40, 'j'), ""), "liste?jeu=" + std::string(40, 'j'));
  EXPECT_EQ(library_listing_path(std::string(41, 'j'), "chat"), "liste?q=chat");
  std::string accents;
  for (int i = 0; i < 21; ++i) accents += "é";
  EXPECT_EQ(library_listing_path(accents, ""), "liste");
  EXPECT_EQ(library_listing_path("timer", " a b "), "liste?jeu=timer&q=a+b");
}

class Library : public ::testing::Test {
 protected:
  Library() {
    ctx_->executor = runtime_.executor();
    ctx_->blocking = runtime_.blocking_pool();
    ShareServerOptions options{.base = fake_.base(), .client = fake_.client_options()};
    library_.server = std::make_shared<ShareServer>(net::HttpClient::create(options.client).value(), options,
                                                    runtime_.blocking_pool());
    library_.cache = std::make_shared<ImageCache>();
    library_.wait = [this](std::chrono::milliseconds delay) -> boost::asio::awaitable<void> {
      std::lock_guard lock(mutex_);
      waits_.push_back(delay);
      co_return;
    };
    register_library_commands(table_, library_);
  }
  ~Library() override { runtime_.stop_and_join(); }

  commands::CommandResult call(std::string_view name, bj::object args = {}) {
    return runtime_.run_blocking(table_.call(ctx_, name, std::move(args)));
  }
  std::size_t requests_to(std::string_view prefix) {
    std::size_t n = 0;
    for (const std::string& target : fake_.request_targets()) n += target.starts_with(prefix) ? 1 : 0;
    return n;
  }
  std::vector<std::chrono::milliseconds> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

  FakeShareServer fake_;
  async::Runtime runtime_;
  LibraryImages library_;
  commands::CommandTable table_;
  std::shared_ptr<commands::CommandContext> ctx_ = std::make_shared<commands::CommandContext>();
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> waits_;
};

// A picture the interface would not send is refused before any request: the same limits and
// texts as the interface's.
TEST_F(Library, AddRefusesWhatTheInterfaceWouldNotSend) {
  const auto url_safe = [](std::string bytes) {
    std::string text = encode_base64(bytes);
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    while (text.ends_with('=')) text.pop_back();
    return text;
  };
  const auto png = [](std::uint32_t width, std::uint32_t height, std::size_t bytes) {
    std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t v : {width, height}) {
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    out.resize(bytes, '\xfb');  // the bytes that follow the header: '+' and '/' in Base64
    return out;
  };
  struct Case {
    std::string what;
    std::string image;
    std::string refused;  // empty: sent
  };
  const std::string heavy =
      "Image trop lourde même en haute qualité (1,4 Mo au plus) : réduis-la ou exporte-la en WebP.";
  const std::string wide = "Image trop grande pour la bibliothèque (2048 px par côté au plus).";
  const Case cases[] = {
      {"at its limits", url_safe(png(2048, 2048, 1'400'000)), ""},
      {"one byte more", url_safe(png(16, 16, 1'400'001)), heavy},
      {"2049 wide", url_safe(png(2049, 16, 1000)), wide},
      {"2049 high", url_safe(png(16, 2049, 1000)), wide},
      {"standard alphabet", encode_base64(png(16, 16, 1000)), "Image illisible."},
      {"not Base64", "pas une image", "Image illisible."},
      {"empty", "", "Image illisible."},
  };
  for (const Case& c : cases) {
    const std::size_t before = requests_to("bibliotheque/ajouter");
    auto added = call("library_add", {{"name", "Chat"}, {"game", "timer"}, {"image", c.image}});
    if (c.refused.empty()) {
      EXPECT_TRUE(added) << c.what << ": " << added.error();
      EXPECT_EQ(requests_to("bibliotheque/ajouter"), before + 1) << c.what;
    } else {
      EXPECT_EQ(added.error(), c.refused) << c.what;
      EXPECT_EQ(requests_to("bibliotheque/ajouter"), before) << c.what;
    }
  }
}

TEST_F(Library, ImagesAreFetchedOnceAndOnlyByALibraryName) {
  fake_.add_library_item({{"id", "i1"}, {"file", "b-0123456789ab.png"}, {"name", "Chat"}, {"game", "timer"}}, kPng);
  auto url = call("library_image", {{"name", "b-0123456789ab.png"}});
  ASSERT_TRUE(url) << url.error();
  EXPECT_TRUE(url->as_string().starts_with("data:image/png;base64,"));
  EXPECT_TRUE(call("library_image", {{"name", "b-0123456789ab.png"}}));
  EXPECT_EQ(requests_to("bibliotheque/img/"), 1u);
  for (std::string_view bad :
       {"b-0123456789AB.png", "b-0123456789ab.gif", "b-0123456789ab.jpeg", "b-0123.png", "../b-0123456789ab.png"}) {
    EXPECT_EQ(call("library_image", {{"name", bad}}).error(), "Image introuvable.") << bad;
  }
  EXPECT_EQ(requests_to("bibliotheque/img/"), 1u);
}

TEST_F(Library, FetchTriesFourTimesOnFailuresAndOnceOnA404) {
  fake_.fail("bibliotheque/img/b-0123456789ab.png", FakeHttpResponse::text("panne", 500));
  EXPECT_EQ(call("library_image", {{"name", "b-0123456789ab.png"}}).error(), "Image introuvable.");
  EXPECT_EQ(requests_to("bibliotheque/img/"), 4u);
  EXPECT_EQ(waits(),
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(700), std::chrono::milliseconds(2000),
                                                    std::chrono::milliseconds(4000)}));
  fake_.fail("bibliotheque/img/b-0123456789ab.png", FakeHttpResponse::text("", 404));
  EXPECT_FALSE(call("library_image", {{"name", "b-0123456789ab.png"}}));
  EXPECT_EQ(requests_to("bibliotheque/img/"), 5u);
}

TEST_F(Library, PicturesAreTakenOnlyWithinTheirCapAndOfTheirOwnFormat) {
  struct Case {
    std::string name;
    std::string file;
    std::string bytes;
    bool served;
  };
  const Case cases[] = {
      {"exactly 4 MiB", "b-000000000001.png", kPng + std::string(kMaxLibraryImageBytes - kPng.size(), 'x'), true},
      {"one byte more", "b-000000000002.png", kPng + std::string(kMaxLibraryImageBytes - kPng.size() + 1, 'x'), false},
      {"wrong magic", "b-000000000003.png", "<html>pas une image</html>", false},
      {"jpeg as png", "b-000000000004.png", "\xFF\xD8\xFF\xE0", false},
      {"jpeg", "b-000000000005.jpg", "\xFF\xD8\xFF\xE0", true},
  };
  for (const Case& c : cases) {
    fake_.add_library_item({{"id", c.file}, {"file", c.file}, {"name", "n"}, {"game", "g"}}, c.bytes);
    const std::size_t before = requests_to("bibliotheque/img/");
    auto image = runtime_.run_blocking(serve_library_image(library_, c.file));
    EXPECT_EQ(image.has_value(), c.served) << c.name;
    EXPECT_EQ(requests_to("bibliotheque/img/"), before + 1) << c.name;
    EXPECT_EQ(library_.cache->find("bib/" + c.file).has_value(), c.served) << c.name;
  }
}

TEST_F(Library, DeletePurgesThePictureThatTheLibraryNamedAndNothingElse) {
  fake_.add_library_item({{"id", "i1"}, {"file", "b-000000000001.png"}, {"name", "a"}, {"game", "g"}}, kPng);
  fake_.add_library_item({{"id", "i2"}, {"file", "b-0000000000i1.png"}, {"name", "b"}, {"game", "g"}}, kPng);
  auto list = call("library_list", {{"jeu", ""}, {"q", ""}});
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->at("items").as_array().size(), 2u);
  EXPECT_EQ(list->at("games"), (bj::array{bj::object{{"game", "g"}, {"n", 2}}}));
  library_.cache->store("bib/b-000000000001.png", {std::make_shared<const std::string>(kPng), "image/png"});
  library_.cache->store("bib/b-0000000000i1.png", {std::make_shared<const std::string>(kPng), "image/png"});
  // The server answers the deletion with an empty body: a success all the same.
  auto deleted = call("library_delete", {{"id", "i1"}});
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_FALSE(library_.cache->find("bib/b-000000000001.png"));
  EXPECT_TRUE(library_.cache->find("bib/b-0000000000i1.png"));
  // An id the library never named purges nothing.
  fake_.fail("bibliotheque/supprimer", FakeHttpResponse::text("", 204));
  ASSERT_TRUE(call("library_delete", {{"id", ""}}));
  EXPECT_TRUE(library_.cache->find("bib/b-0000000000i1.png"));
}

TEST_F(Library, AddAndEditAnswerTheItem) {
  auto added = call("library_add", {{"name", "Chat"}, {"game", "timer"}, {"image", "UklGRg"}});
  ASSERT_TRUE(added) << added.error();
  const std::string id(added->at("id").as_string());
  auto edited = call("library_edit", {{"id", id}, {"name", "Chien"}, {"game", "timer"}});
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(edited->at("name"), bj::value("Chien"));
  EXPECT_EQ(call("library_edit", {{"id", "zz"}, {"name", "x"}, {"game", "g"}}).error(), "Image inconnue.");
  fake_.fail("bibliotheque/liste", FakeHttpResponse::text("{", 200));
  EXPECT_EQ(call("library_list", {{"jeu", ""}, {"q", ""}}).error(), kLibraryUnreadable);
}

TEST_F(Library, ReadFileGivesADataUrlOfWhatTheBytesAre) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::string result;
  };
  const std::string webp_head("RIFF\0\0\0\0WEBP", 12);
  const Case cases[] = {
      {"png named jpg", kPng, "data:image/png;base64,"},
      {"webp header only", webp_head, "Ce fichier n'est pas une image (PNG, JPG, WebP ou GIF)."},
      {"webp", webp_head + "V", "data:image/webp;base64,"},
      {"empty", "", "Ce fichier n'est pas une image (PNG, JPG, WebP ou GIF)."},
      {"two bytes", "\xFF\xD8", "Ce fichier n'est pas une image (PNG, JPG, WebP ou GIF)."},
      {"jpeg", "\xFF\xD8\xFF", "data:image/jpeg;base64,"},
  };
  for (const Case& c : cases) {
    testing::write_file(dir / "image.jpg", c.bytes);
    auto result = call("library_read_file", {{"path", (dir / "image.jpg").string()}});
    const std::string text = result ? std::string(result->as_string()) : result.error();
    EXPECT_TRUE(text.starts_with(c.result)) << c.name << ": " << text;
  }
  EXPECT_EQ(call("library_read_file", {{"path", dir.path().string()}}).error(),
            "« " + dir.path().filename().string() +
                " » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.");
  EXPECT_EQ(call("library_read_file", {{"path", (dir / "absent.png").string()}}).error(),
            "Fichier introuvable : « absent.png ».");
  EXPECT_TRUE(table_.main_window_only("library_read_file"));
}

}  // namespace library_test
}  // namespace trovalen::sharing

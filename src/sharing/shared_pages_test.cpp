// The "partage-" pages on a real overlay server over the HTTPS fake share server: the stream
// follows a republish and ends with "gone", a moderator's preview stays off air, the cache
// of shared creations asks the share server only when it must, and a picture still to download
// holds none of the overlay server's threads.
#include "sharing/shared_pages.h"

#include "async/runtime.h"
#include "base/json.h"
#include "creations/load.h"
#include "creations/routes.h"
#include "fakes/fake_share_server.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "overlay/test_support.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace trovalen::sharing {
namespace {

namespace bj = boost::json;
using overlay::testing::RawConnection;
using testing::FakeShareServer;

constexpr std::string_view kId = "0a1b2c3d";
constexpr std::string_view kPicture = "f-0123456789abcdef.png";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image";

creations::Creation with_picture(creations::Creation creation, std::string_view file) {
  creation.elements.push_back(
      {.id = "0e000002", .kind = {creations::ImageKind{.file = std::string(file)}}, .visible = true});
  return creation;
}

creations::Creation shared_creation(std::string name, bool with_gift = false) {
  creations::Creation creation{.key = "zzzzzzzz", .name = std::move(name), .format = creations::PageFormat::portrait};
  if (with_gift) {
    creation.elements.push_back(
        {.id = "0e000001", .kind = {creations::GiftKind{.gift_id = 5655, .react = true}}, .visible = true});
  }
  return creation;
}

ZezaEvent gift_event(std::uint64_t gift_id) {
  ZezaEvent event;
  event.ts = 1'700'000'000;
  event.kind = ZezaEventKind::Gift{
      .gift_id = gift_id, .gift_name = "Rose", .count = 1, .diamonds = 1, .streak_finished = true, .streakable = false};
  return event;
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SharedPages : public ::testing::Test {
 protected:
  SharedPages() {
    ShareServerOptions options;
    options.base = fake_.base();
    options.client = fake_.client_options();
    options.client.total_timeout = std::chrono::milliseconds(0);
    auto client = net::HttpClient::create(options.client);
    EXPECT_TRUE(client);
    deps_.server = std::make_shared<ShareServer>(std::move(*client), options, runtime_.blocking_pool());
    deps_.shared = std::make_shared<SharedCreations>();
    deps_.images = std::make_shared<ImageCache>();
    live_ = creations::load_creations(dir_.path(), [] { return std::string("10000000"); }).store;
    pictures_ = std::make_shared<SharedImagesFromServer>(
        LibraryImages{.server = deps_.server, .cache = deps_.images},
        SharedCreationImages{.server = deps_.server, .cache = deps_.images, .shared = deps_.shared},
        runtime_.blocking_pool());
    serve_pages(SharedPageSources{}.recheck, SharedPageSources{}.max_age);
  }
  ~SharedPages() override {
    // The pages' picture fetches run on the runtime's pool and hand their answers back to the
    // pages' server: the pool ends first, while that server is still there to take them.
    runtime_.stop_and_join();
    pages_.reset();
  }

  // The pages' server, its streams asking again every `recheck` and content with a cached copy
  // younger than `max_age`.
  void serve_pages(std::chrono::milliseconds recheck, std::chrono::milliseconds max_age) {
    auto routes = std::make_shared<overlay::RouteRegistry>();
    register_shared_pages(*routes, {.fetch = deps_,
                                    .live = live_,
                                    .gift_image = [](std::uint64_t id) -> std::optional<std::string> {
                                      if (id != 5655) return std::nullopt;
                                      return "data:image/png;base64,cm9zZQ==";
                                    },
                                    .library = pictures_,
                                    .recheck = recheck,
                                    .retry = std::chrono::milliseconds(1),
                                    .max_age = max_age});
    creations::register_creation_routes(*routes, live_, pictures_);
    pages_ = std::make_unique<overlay::testing::TestServer>(routes);
    link_ = "/k/" + pages_->code();
  }

  void publish(std::string_view id, const creations::Creation& creation,
               std::map<std::string, std::string> images = {}) {
    FakeShareServer::Share share;
    share.images = std::move(images);
    share.info = {{"title", "Partagé"}, {"games", bj::array{"tous"}}};
    share.document = {{"title", "Partagé"}, {"creation", json::to_json(creation)}};
    fake_.add_share(std::string(id), std::move(share));
  }
  SharedFetch fetch(std::string_view id, std::chrono::milliseconds max_age = std::chrono::milliseconds(0)) {
    return runtime_.run_blocking(fetch_shared_creation(deps_, std::string(id), max_age, false));
  }
  std::optional<CachedImage> picture(std::string_view id, std::string_view name) {
    return runtime_.run_blocking(serve_shared_creation_image(
        {.server = deps_.server, .cache = deps_.images, .shared = deps_.shared}, std::string(id), std::string(name)));
  }
  std::size_t asked_for_pictures() const {
    const auto targets = fake_.request_targets();
    return static_cast<std::size_t>(std::count_if(targets.begin(), targets.end(), [](const std::string& t) {
      return t.starts_with("img/") || t.starts_with("moderation/img/");
    }));
  }
  std::size_t asked(std::string_view id) const {
    const auto targets = fake_.request_targets();
    return static_cast<std::size_t>(std::count_if(targets.begin(), targets.end(),
                                                  [&](const std::string& t) { return t == fmt::format("o/{}", id); }));
  }
  std::unique_ptr<RawConnection> open(std::string_view page_id, std::string_view query = "",
                                      std::string_view tail = "/events") {
    return std::make_unique<RawConnection>(
        pages_->port, "GET", fmt::format("{}/o/w/{}{}{}", link_, page_id, tail, query),
        overlay::testing::HeaderList{{"Host", pages_->host()}, {"Connection", "close"}});
  }

  std::unique_ptr<RawConnection> open_path(const std::string& target) {
    return std::make_unique<RawConnection>(
        pages_->port, "GET", target, overlay::testing::HeaderList{{"Host", pages_->host()}, {"Connection", "close"}});
  }

  FakeShareServer fake_;
  async::Runtime runtime_;
  trovalen::testing::TempDir dir_;
  SharedFetchDeps deps_;
  std::shared_ptr<SharedImagesFromServer> pictures_;
  std::shared_ptr<creations::CreationsStore> live_;
  std::unique_ptr<overlay::testing::TestServer> pages_;
  std::string link_;
};

TEST_F(SharedPages, StreamDrawsTheShareFollowsARepublishAndEndsWithGone) {
  publish(kId, shared_creation("Avant", true));
  auto stream = open("partage-0a1b2c3d");
  ASSERT_TRUE(stream->read_until("event: creation\ndata: {\"key\":\"0a1b2c3d\",\"name\":\"Avant\""))
      << stream->received();
  ASSERT_TRUE(stream->read_until(R"({"data":"data:image/png;base64,cm9zZQ==","url":"/o/gift/5655"})"));
  live_->offer_zeza_event(gift_event(5655));
  ASSERT_TRUE(stream->read_until("event: hit\n"));
  ASSERT_TRUE(stream->read_until("}\n\n"));
  EXPECT_NE(stream->received().find(R"(data: {"targets":[{"el":"0e000001"}],"going":false})"), std::string::npos)
      << stream->received();

  // Another page's refresh finds the republished version: every page of the share follows.
  publish(kId, shared_creation("Après", true));
  ASSERT_EQ(fetch(kId).outcome, SharedFetchOutcome::creation);
  ASSERT_TRUE(stream->read_until("\"name\":\"Après\"")) << stream->received();
  EXPECT_EQ(count(stream->received(), "event: picture"), 1u) << "a picture is sent once per stream";

  fake_.remove_share(std::string(kId));
  ASSERT_EQ(fetch(kId).outcome, SharedFetchOutcome::absent);
  const std::string all = stream->read_all();
  EXPECT_TRUE(all.ends_with("event: gone\ndata: {}\n\n")) << all;
}

TEST_F(SharedPages, StreamsOwnRecheckFollowsARepublishAndAWithdrawalOnceTheCacheAllows) {
  serve_pages(std::chrono::milliseconds(20), std::chrono::milliseconds(0));
  publish(kId, shared_creation("Avant"));
  auto stream = open("partage-0a1b2c3d");
  ASSERT_TRUE(stream->read_until("\"name\":\"Avant\"")) << stream->received();
  // The share is asked again and again; an unchanged answer sends nothing.
  ASSERT_TRUE(testing::wait_until([&] { return asked(kId) >= 3; }));

  publish(kId, shared_creation("Après"));
  ASSERT_TRUE(stream->read_until("\"name\":\"Après\"")) << stream->received();
  fake_.remove_share(std::string(kId));
  const std::string all = stream->read_all();
  EXPECT_TRUE(all.ends_with("event: gone\ndata: {}\n\n")) << all;
  EXPECT_EQ(count(all, "event: creation"), 2u) << all;
}

TEST_F(SharedPages, WhatIsNotAShareIdIsGoneWithoutAsking) {
  for (std::string_view id : {"0A1B2C3D", "0a1b2c3", "0a1b2c3g", "0a1b2c3d0"}) {
    auto stream = open(fmt::format("partage-{}", id));
    const std::string all = stream->read_all();
    const std::size_t body = all.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << id << ": " << all;
    EXPECT_EQ(all.substr(body + 4).find("event: gone\ndata: {}\n"), 0u) << id << ": " << all;
  }
  EXPECT_TRUE(fake_.request_targets().empty());
  EXPECT_FALSE(deps_.shared->find("0a1b2c3").has_value());
}

TEST_F(SharedPages, StillPreviewGetsOneCreationAndEnds) {
  publish(kId, shared_creation("Figé", true));
  const std::string all = open("partage-0a1b2c3d", "?apercu=1&fige=1")->read_all();
  EXPECT_EQ(count(all, "event: creation"), 1u) << all;
  EXPECT_EQ(count(all, "event: picture"), 0u) << all;
  EXPECT_EQ(count(all, "event: gone"), 0u) << all;
}

TEST_F(SharedPages, OnAirPageKeepsThePublicVersionDuringAModeratorsPreview) {
  publish(kId, shared_creation("Public"));
  creations::Creation hidden = shared_creation("Caché");
  hidden.key = std::string(kId);
  deps_.shared->put(std::string(kId),
                    {.creation = hidden, .stored = std::chrono::steady_clock::now(), .moderation = true});

  auto on_air = open("partage-0a1b2c3d");
  ASSERT_TRUE(on_air->read_until("event: creation")) << on_air->received();
  ASSERT_TRUE(on_air->read_until("\n\n"));
  EXPECT_NE(on_air->received().find("\"name\":\"Public\""), std::string::npos) << on_air->received();
  EXPECT_EQ(on_air->received().find("Caché"), std::string::npos) << on_air->received();

  const std::string preview = open("partage-0a1b2c3d", "?apercu=1&fige=1")->read_all();
  EXPECT_NE(preview.find("\"name\":\"Caché\""), std::string::npos) << preview;
  auto entry = deps_.shared->find(kId);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->moderation) << "the preview stays for the moderator";
}

TEST_F(SharedPages, UnreachableShareServerIsAskedAgainUntilItAnswers) {
  fake_.fail(fmt::format("o/{}", kId), {.status = 503, .body = "indisponible"});
  publish(kId, shared_creation("Enfin"));
  auto stream = open("partage-0a1b2c3d");
  ASSERT_TRUE(testing::wait_until([&] { return asked(kId) >= 2; }));
  fake_.clear_faults();
  ASSERT_TRUE(stream->read_until("\"name\":\"Enfin\"")) << stream->received();
  EXPECT_EQ(count(stream->received(), "event: gone"), 0u);
}

TEST_F(SharedPages, PageIsTheCreationPageUnderItsShareId) {
  const std::string all = open("partage-0a1b2c3d", "", "")->read_all();
  EXPECT_NE(all.find("partage-0a1b2c3d"), std::string::npos) << all;
}

TEST_F(SharedPages, FetchAsksOnlyWhenTheCacheIsStaleAndCountsOnlyRealChanges) {
  publish(kId, shared_creation("Un"));
  const std::string own_picture = fmt::format("{}/f-0123456789abcdef.png", kId);
  const std::string other_picture = "ffffffff/f-0123456789abcdef.png";
  auto cache_pictures = [&] {
    deps_.images->store(own_picture, {std::make_shared<const std::string>("p"), "image/png"});
    deps_.images->store(other_picture, {std::make_shared<const std::string>("p"), "image/png"});
  };

  SharedFetch first = fetch(kId);
  ASSERT_EQ(first.outcome, SharedFetchOutcome::creation);
  EXPECT_EQ(first.creation->key, kId) << "the server's key is replaced by the share id";
  const std::uint64_t after_first = deps_.shared->change_count();
  EXPECT_EQ(fetch(kId, std::chrono::seconds(300)).creation->name, "Un");
  EXPECT_EQ(asked(kId), 1u) << "a fresh entry is served without asking";

  cache_pictures();
  EXPECT_EQ(fetch(kId).creation->name, "Un");
  EXPECT_EQ(deps_.shared->change_count(), after_first) << "the same creation again is no change";
  EXPECT_TRUE(deps_.images->find(own_picture));

  fake_.fail(fmt::format("o/{}", kId), {.status = 500, .body = "panne"});
  EXPECT_EQ(fetch(kId).creation->name, "Un") << "a failure serves the cached creation";
  const std::size_t asked_before = asked(kId);
  EXPECT_EQ(fetch(kId, std::chrono::seconds(300)).creation->name, "Un");
  EXPECT_EQ(asked(kId), asked_before) << "the failure refreshed the entry's age";
  fake_.clear_faults();

  publish(kId, shared_creation("Deux"));
  EXPECT_EQ(fetch(kId).creation->name, "Deux");
  EXPECT_EQ(deps_.shared->change_count(), after_first + 1);
  EXPECT_FALSE(deps_.images->find(own_picture)) << "a changed creation's pictures are dropped";
  EXPECT_TRUE(deps_.images->find(other_picture));

  fake_.remove_share(std::string(kId));
  EXPECT_EQ(fetch(kId).outcome, SharedFetchOutcome::absent);
  EXPECT_EQ(deps_.shared->change_count(), after_first + 2) << "a withdrawn share is a change";
  EXPECT_EQ(fetch(kId, std::chrono::seconds(300)).outcome, SharedFetchOutcome::absent);
}

TEST_F(SharedPages, UnusableRepliesWithoutACachedCreationAreUnavailableAndStoreNothing) {
  struct Case {
    const char* what;
    testing::FakeHttpResponse reply;
  };
  const std::vector<Case> cases = {
      {"null creation", {.body = R"({"creation":null})"}},
      {"no creation member", {.body = R"({"title":"x"})"}},
      {"not an object", {.body = "[]"}},
      {"not JSON", {.body = "<html>"}},
      {"server error", {.status = 500, .body = "{}"}},
  };
  for (const Case& c : cases) {
    fake_.fail(fmt::format("o/{}", kId), c.reply);
    EXPECT_EQ(fetch(kId).outcome, SharedFetchOutcome::unavailable) << c.what;
    EXPECT_FALSE(deps_.shared->find(kId)) << c.what;
  }
}

TEST_F(SharedPages, SharedPicturesComeOnlyForAFetchedCreationThatUsesThemAndAreWhatTheirNameSays) {
  constexpr std::string_view kUnused = "f-00000000000000ff.png";
  constexpr std::string_view kFake = "f-00000000000000aa.png";
  constexpr std::string_view kHuge = "f-00000000000000bb.png";
  constexpr std::string_view kGif = "f-00000000000000cc.gif";
  creations::Creation creation = shared_creation("Images");
  for (std::string_view file : {kPicture, kFake, kHuge, kGif}) creation = with_picture(std::move(creation), file);
  publish(kId, creation,
          {{std::string(kPicture), kPng},
           {std::string(kUnused), kPng},
           {std::string(kFake), "<html>pas une image</html>"},
           {std::string(kHuge), kPng + std::string(kMaxImageBytes, 'x')},
           {std::string(kGif), "GIF89a..."}});

  EXPECT_FALSE(picture(kId, kPicture)) << "before its creation is fetched";
  EXPECT_EQ(asked_for_pictures(), 0u);
  EXPECT_EQ(asked(kId), 0u) << "the picture never fetches its creation";
  ASSERT_EQ(fetch(kId).outcome, SharedFetchOutcome::creation);

  struct Case {
    std::string_view id;
    std::string_view name;
    bool served;
    std::size_t requests;
  };
  const Case cases[] = {
      {kId, kPicture, true, 1},  // fetched once, then from the cache
      {kId, kPicture, true, 0},
      {kId, kUnused, false, 0},  // the server has it, the creation does not use it
      {kId, kFake, false, 1},    // its bytes are no picture
      {kId, kHuge, false, 1},    // over 20 MiB
      {kId, kGif, true, 1},
      {"0A1B2C3D", kPicture, false, 0},
      {kId, "../f-0123456789abcdef.png", false, 0},
      {kId, "f-0123456789ABCDEF.png", false, 0},
  };
  for (const Case& c : cases) {
    const std::size_t before = asked_for_pictures();
    auto image = picture(c.id, c.name);
    EXPECT_EQ(image.has_value(), c.served) << c.id << "/" << c.name;
    EXPECT_EQ(asked_for_pictures() - before, c.requests) << c.id << "/" << c.name;
    EXPECT_EQ(deps_.images->find(fmt::format("{}/{}", c.id, c.name)).has_value(), c.served) << c.name;
  }
  auto image = picture(kId, kPicture);
  ASSERT_TRUE(image);
  EXPECT_EQ(*image->bytes, kPng);
  EXPECT_EQ(image->content_type, "image/png");
  EXPECT_EQ(picture(kId, kGif)->content_type, "image/gif");
}

TEST_F(SharedPages, AModeratorsPreviewHasItsPicturesFromTheModerationCopy) {
  publish(kId, with_picture(shared_creation("Caché"), kPicture), {{std::string(kPicture), kPng}});
  creations::Creation hidden = with_picture(shared_creation("Caché"), kPicture);
  hidden.key = std::string(kId);
  deps_.shared->put(std::string(kId),
                    {.creation = hidden, .stored = std::chrono::steady_clock::now(), .moderation = true});
  ASSERT_TRUE(picture(kId, kPicture));
  const auto targets = fake_.request_targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), fmt::format("moderation/img/{}/{}", kId, kPicture)),
            targets.end());
  EXPECT_EQ(std::find(targets.begin(), targets.end(), fmt::format("img/{}/{}", kId, kPicture)), targets.end());
}

TEST_F(SharedPages, StreamSendsTheSharedCreationsPicturesFromTheShareServer) {
  publish(kId, with_picture(shared_creation("Photo"), kPicture), {{std::string(kPicture), kPng}});
  auto stream = open("partage-0a1b2c3d");
  ASSERT_TRUE(stream->read_until(fmt::format(R"("url":"/o/creation-image/{}/{}"}})", kId, kPicture)))
      << stream->received();
  EXPECT_NE(stream->received().find("\"data\":\"data:image/png;base64,"), std::string::npos) << stream->received();
  // The route's answer for the same picture comes from the cache.
  const std::size_t before = asked_for_pictures();
  auto served = pictures_->shared_creation_image(kId, kPicture);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, kPng);
  EXPECT_EQ(asked_for_pictures(), before);
}

// The routes once waited for a missing picture on the overlay server's network thread: two slow
// downloads left the server (two threads) answering nothing else.
TEST_F(SharedPages, PictureStillDownloadingHoldsNoServerThreadAndIsFetchedOnce) {
  constexpr std::string_view kLibraryPicture = "b-000000000001.png";
  publish(kId, with_picture(shared_creation("Lente"), kPicture), {{std::string(kPicture), kPng}});
  fake_.add_library_item({{"id", "0001"}, {"file", kLibraryPicture}, {"name", "Logo"}, {"game", "tous"}}, kPng);
  ASSERT_EQ(fetch(kId).outcome, SharedFetchOutcome::creation);

  struct Case {
    std::string what;
    std::string route;      // below the link
    std::string held;       // the fake's path
    std::string cache_key;  // the picture's download
  };
  const Case cases[] = {
      {"creation picture", fmt::format("/o/creation-image/{}/{}", kId, kPicture),
       fmt::format("img/{}/{}", kId, kPicture), fmt::format("{}/{}", kId, kPicture)},
      {"library picture", fmt::format("/o/bib/{}", kLibraryPicture),
       fmt::format("bibliotheque/img/{}", kLibraryPicture), fmt::format("bib/{}", kLibraryPicture)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto asked_for_it = [&] {
      const auto requests = fake_.requests();
      return std::count_if(requests.begin(), requests.end(),
                           [&](const auto& r) { return r.path.ends_with("/" + c.held); });
    };
    fake_.hold(c.held);
    auto first = open_path(link_ + c.route);
    ASSERT_TRUE(fake_.wait_held(c.held, 1));
    auto second = open_path(link_ + c.route);
    EXPECT_TRUE(trovalen::testing::wait_until([&] { return pictures_->downloads_waiting(c.cache_key) == 2; }))
        << "the second request joins the download under way";

    // More requests than the server has network threads, answered while both wait.
    for (int i = 0; i < 3; ++i) {
      auto page = overlay::testing::http_request(pages_->port, "GET", link_ + "/o/w/partage-0a1b2c3d",
                                                 {{"Host", pages_->host()}});
      EXPECT_EQ(page.status, 200) << page.head;
    }

    fake_.release(c.held);
    for (RawConnection* waiting : {first.get(), second.get()}) {
      const std::string answer = waiting->read_all();
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer.substr(0, 200);
      EXPECT_TRUE(answer.ends_with(kPng)) << answer.substr(0, 200);
    }
    EXPECT_EQ(asked_for_it(), 1) << "one download for both requests";
    EXPECT_EQ(pictures_->downloads_waiting(c.cache_key), 0u);
    auto again = overlay::testing::http_request(pages_->port, "GET", link_ + c.route, {{"Host", pages_->host()}});
    EXPECT_EQ(again.body, kPng);
    EXPECT_EQ(asked_for_it(), 1) << "then from the cache";
  }
}

// Pages asking for more pictures than the cache holds: its memory stays within 64 MiB, the
// oldest stored goes first whatever its kind, and a picture that left is downloaded again.
TEST_F(SharedPages, PicturesPastTheCacheSizeEvictTheOldestAndComeBackOnRequest) {
  constexpr std::string_view kLibraryPicture = "b-000000000001.png";
  constexpr std::size_t kPictures = 8;
  const auto picture_name = [](std::size_t i) { return fmt::format("f-{:016x}.png", i + 1); };
  const auto picture_bytes = [](std::size_t i) { return kPng + std::string(std::size_t{9} << 20, char('a' + i)); };
  const std::string library_bytes = kPng + std::string(kMaxLibraryImageBytes - kPng.size(), 'L');
  creations::Creation creation = shared_creation("Galerie");
  std::map<std::string, std::string> images;
  for (std::size_t i = 0; i < kPictures; ++i) {
    creation = with_picture(std::move(creation), picture_name(i));
    images[picture_name(i)] = picture_bytes(i);
  }
  publish(kId, creation, images);
  fake_.add_library_item({{"id", "0001"}, {"file", kLibraryPicture}, {"name", "Logo"}, {"game", "tous"}},
                         library_bytes);
  ASSERT_EQ(fetch(kId).outcome, SharedFetchOutcome::creation);

  const auto get = [&](const std::string& route) {
    return overlay::testing::http_request(pages_->port, "GET", link_ + route, {{"Host", pages_->host()}});
  };
  const auto route_of = [&](std::size_t i) { return fmt::format("/o/creation-image/{}/{}", kId, picture_name(i)); };
  const auto key_of = [&](std::size_t i) { return fmt::format("{}/{}", kId, picture_name(i)); };
  const auto downloads_of = [&](std::size_t i) {
    const auto targets = fake_.request_targets();
    return std::count(targets.begin(), targets.end(), fmt::format("img/{}/{}", kId, picture_name(i)));
  };

  auto library = get(fmt::format("/o/bib/{}", kLibraryPicture));
  ASSERT_EQ(library.status, 200);
  EXPECT_TRUE(library.body == library_bytes);
  for (std::size_t i = 0; i < kPictures; ++i) {
    auto answer = get(route_of(i));
    ASSERT_EQ(answer.status, 200) << picture_name(i);
    EXPECT_TRUE(answer.body == picture_bytes(i)) << picture_name(i);
    EXPECT_LE(deps_.images->total_bytes(), kImageCacheBytes) << "after " << picture_name(i);
  }
  // 4 MiB and eight of 9 MiB: the library picture and the first creation picture had to go.
  EXPECT_FALSE(deps_.images->find(fmt::format("bib/{}", kLibraryPicture)));
  EXPECT_FALSE(deps_.images->find(key_of(0)));
  for (std::size_t i = 1; i < kPictures; ++i) EXPECT_TRUE(deps_.images->find(key_of(i))) << picture_name(i);

  // A page that asks again for an evicted picture gets it, downloaded once more; a held one is
  // served from the cache.
  EXPECT_EQ(downloads_of(0), 1);
  auto again = get(route_of(0));
  ASSERT_EQ(again.status, 200);
  EXPECT_TRUE(again.body == picture_bytes(0));
  EXPECT_EQ(downloads_of(0), 2);
  EXPECT_EQ(get(route_of(kPictures - 1)).status, 200);
  EXPECT_EQ(downloads_of(kPictures - 1), 1);
  EXPECT_TRUE(deps_.images->find(key_of(0)));
  EXPECT_FALSE(deps_.images->find(key_of(1))) << "now the oldest";
  EXPECT_LE(deps_.images->total_bytes(), kImageCacheBytes);
}

TEST_F(SharedPages, PictureRoutesRefuseWhatTheirDownloadRefuses) {
  constexpr std::string_view kFake = "f-00000000000000aa.png";
  constexpr std::string_view kUnused = "f-00000000000000ff.png";
  publish(kId, with_picture(with_picture(shared_creation("Images"), kPicture), kFake),
          {{std::string(kPicture), kPng},
           {std::string(kFake), "<html>pas une image</html>"},
           {std::string(kUnused), kPng}});
  const auto get = [&](std::string_view name) {
    return overlay::testing::http_request(
        pages_->port, "GET", fmt::format("{}/o/creation-image/{}/{}", link_, kId, name), {{"Host", pages_->host()}});
  };
  EXPECT_EQ(get(kPicture).status, 404) << "before its creation is fetched";
  ASSERT_EQ(fetch(kId).outcome, SharedFetchOutcome::creation);
  struct Case {
    std::string_view name;
    int status;
  };
  const Case cases[] = {{kPicture, 200}, {kFake, 404}, {kUnused, 404}, {"f-0123456789ABCDEF.png", 404}};
  for (const Case& c : cases) {
    auto answer = get(c.name);
    EXPECT_EQ(answer.status, c.status) << c.name;
    if (c.status == 200) {
      EXPECT_EQ(answer.body, kPng);
      EXPECT_EQ(answer.header("Content-Type"), "image/png");
      EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff");
    }
  }
}

}  // namespace
}  // namespace trovalen::sharing

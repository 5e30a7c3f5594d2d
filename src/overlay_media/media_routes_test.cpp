#include "overlay_media/media_routes.h"

#include "audio/media_library.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "gifts/catalogue.h"
#include "overlay/assets.h"
#include "overlay/route_registry.h"
#include "overlay/test_support.h"
#include "overlay_media/overlay_media_setup.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::overlay_media {
namespace {

namespace fs = std::filesystem;
using overlay::testing::HeaderList;
using overlay::testing::RawConnection;
using overlay::testing::RawResponse;
using overlay::testing::TestServer;

constexpr std::string_view kMediaMp4 = "m-0123456789abcdef.mp4";
constexpr std::string_view kMediaWebm = "m-0123456789abcdef.webm";
constexpr std::string_view kMediaWebp = "m-0123456789abcdef.webp";
constexpr std::string_view kMediaJpg = "m-00000000000000aa.jpg";
constexpr std::string_view kMediaGif = "m-00000000000000bb.gif";
constexpr std::string_view kMediaPng = "m-0123456789abcdef.png";
constexpr std::string_view kNotIndexed = "m-1111111111111111.png";  // on disk, not in the index
constexpr std::string_view kNotOnDisk = "m-2222222222222222.png";   // in the index, not on disk
constexpr std::string_view kLinkedAway = "m-3333333333333333.png";  // in the index, a link out of the folder
constexpr std::string_view kSecret = "the bytes of a file outside the media folder";

std::string media_bytes_for_test(std::string_view name) {
  return fmt::format("bytes of {} ", name) + std::string(100, 'x');
}

// A start-up with a media library and a gift catalogue, its routes served by a real server. The
// library's folder is reached through a link, as a data folder moved elsewhere is: only a link in
// the file's own place is refused.
struct MediaRoutesFixture {
  trovalen::testing::TempDir dir;
  std::shared_ptr<gifts::GiftCatalogue> catalogue = std::make_shared<gifts::GiftCatalogue>();
  std::unique_ptr<TestServer> server;

  explicit MediaRoutesFixture(std::vector<std::string_view> large = {}) {
    fs::create_directories(dir / "real-media");
    fs::create_directory_symlink(dir / "real-media", dir / "media");
    trovalen::testing::write_file(dir / "secret.png", kSecret);
    audio::MediaEntries entries;
    for (std::string_view name : {kMediaMp4, kMediaWebm, kMediaWebp, kMediaJpg, kMediaGif, kMediaPng, kNotIndexed}) {
      trovalen::testing::write_file(dir / "real-media" / name, media_bytes_for_test(name));
    }
    for (std::string_view name : large) {
      trovalen::testing::write_file(dir / "real-media" / name, std::string(16 * 1024 * 1024, 'v'));
    }
    fs::create_symlink(dir / "secret.png", dir / "real-media" / kLinkedAway);
    for (std::string_view name :
         {kMediaMp4, kMediaWebm, kMediaWebp, kMediaJpg, kMediaGif, kMediaPng, kNotOnDisk, kLinkedAway}) {
      entries[std::string(name)] = audio::MediaEntry{"un média", 110, std::nullopt};
    }
    for (std::string_view name : large) entries[std::string(name)] = audio::MediaEntry{"grand", 0, std::nullopt};
    auto library = std::make_shared<audio::MediaLibrary>(dir / "media", std::move(entries));

    trovalen::testing::TestStartup startup(dir.path());
    startup.ctx.overlay_routes = std::make_shared<overlay::RouteRegistry>();
    setup_overlay_media(startup.ctx, {library, catalogue});
    server = std::make_unique<TestServer>(startup.ctx.overlay_routes);
  }

  void put_gift(std::uint64_t id, std::optional<std::string> image) {
    catalogue->entries.with([&](gifts::GiftEntries& entries) {
      gifts::GiftEntry& entry = entries[id];
      entry.id = id;
      entry.name = "Rose";
      entry.image = std::move(image);
    });
  }

  RawResponse get(std::string_view path, HeaderList headers = {}) {
    return overlay::testing::http_get(*server, "/k/" + server->code() + std::string(path), std::move(headers));
  }
};

void expect_not_found(const RawResponse& answer, std::string_view what) {
  EXPECT_EQ(answer.status, 404) << what;
  EXPECT_EQ(answer.body, "Introuvable.") << what;
  EXPECT_EQ(answer.header("Cache-Control"), "no-store") << what;
}

TEST(MediaRoutes, LibraryFilesAreServedByTheirIndexedNameWithTheTypeOfTheirKind) {
  MediaRoutesFixture f;
  struct Case {
    std::string_view name;
    std::string_view type;
  };
  for (const Case& c : std::vector<Case>{{kMediaMp4, "video/mp4"},
                                         {kMediaWebm, "video/webm"},
                                         {kMediaWebp, "image/webp"},
                                         {kMediaJpg, "image/jpeg"},
                                         {kMediaGif, "image/gif"},
                                         {kMediaPng, "image/png"}}) {
    auto answer = f.get(fmt::format("/o/media/{}", c.name));
    EXPECT_EQ(answer.status, 200) << c.name;
    EXPECT_EQ(answer.header("Content-Type"), c.type) << c.name;
    EXPECT_EQ(answer.header("Cache-Control"), "private, max-age=86400") << c.name;
    EXPECT_EQ(answer.body, media_bytes_for_test(c.name)) << c.name;
  }
  // Media elements seek: one range is honoured, one past the end refused.
  auto part = f.get(fmt::format("/o/media/{}", kMediaMp4), {{"Range", "bytes=6-10"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, media_bytes_for_test(kMediaMp4).substr(6, 5));
  EXPECT_EQ(part.header("Content-Range"), fmt::format("bytes 6-10/{}", media_bytes_for_test(kMediaMp4).size()));
  EXPECT_EQ(f.get(fmt::format("/o/media/{}", kMediaMp4), {{"Range", "bytes=5000-"}}).status, 416);

  for (std::string_view name : std::vector<std::string_view>{
           "m-0123456789ABCDEF.png",   // upper-case digits
           "M-0123456789abcdef.png",   // upper-case prefix
           "m-0123456789abcdef.PNG",   // upper-case extension
           "m-0123456789abcde.png",    // fifteen digits
           "m-0123456789abcdef0.png",  // seventeen
           "m-0123456789abcdef.mp3",   // no media kind
           "m-0123456789abcdef.png.png",
           kNotIndexed,  // a library name on disk that the index does not list
           kNotOnDisk,   // listed, but the disk no longer holds it
       }) {
    expect_not_found(f.get(fmt::format("/o/media/{}", name)), name);
  }
}

// The media name reaches the disk joined to the library's folder: nothing that names another
// place may get through, whatever its spelling.
TEST(MediaRoutes, NoAddressLeavesTheFoldersTheRoutesServe) {
  MediaRoutesFixture f;
  for (std::string_view path : std::vector<std::string_view>{
           "/o/media/..%2Fsecret.png",
           "/o/media/..%2F..%2F..%2F..%2Fetc%2Fpasswd",
           "/o/media/%2E%2E%2Fsecret.png",
           "/o/media/%2Fetc%2Fpasswd",
           "/o/media/%2Fm-0123456789abcdef.png",
           "/o/media/m-0123456789abcdef.png%2F..%2F..%2Fsecret.png",
           "/o/media/..%5Csecret.png",
           "/o/media/m-0123456789abcdef.png%00",
           "/o/media/.",
           "/o/media/..",
           "/o/media/m-3333333333333333.png",  // listed, but a link to a file outside the folder
           "/o/gift/..%2F5655",
           "/o/gift/%2F5655",
           "/o/team-badge/..%2Flv1.svg",
           "/o/team-badge/%2Fetc%2Fpasswd",
       }) {
    auto answer = f.get(path);
    EXPECT_EQ(answer.status, 404) << path;
    EXPECT_EQ(answer.body.find(kSecret), std::string::npos) << path;
    EXPECT_EQ(answer.body.find("root:"), std::string::npos) << path;
  }
  // Raw dot segments and a segment that does not decode never reach a handler.
  for (std::string_view path : {"/o/media/../secret.png", "/o/media/../../etc/passwd", "/o/media//etc/passwd"}) {
    auto answer = f.get(path);
    EXPECT_EQ(answer.status, 404) << path;
    EXPECT_EQ(answer.body.find(kSecret), std::string::npos) << path;
  }
  EXPECT_EQ(f.get("/o/media/%FF.png").status, 400);
}

TEST(MediaRoutes, GiftPicturesAreDecodedFromTheCatalogueDataUrls) {
  MediaRoutesFixture f;
  const std::string png("\x89PNG\r\n\x1a\n picture", 17);
  f.put_gift(5655, gifts::image_data_url(gifts::ImageKind::png, png));
  f.put_gift(7, gifts::image_data_url(gifts::ImageKind::gif, "GIF89a seven"));
  f.put_gift(8, gifts::image_data_url(gifts::ImageKind::webp, "RIFF....WEBP eight"));
  f.put_gift(9, gifts::image_data_url(gifts::ImageKind::jpeg, "\xFF\xD8\xFF nine"));
  f.put_gift(18446744073709551615u, gifts::image_data_url(gifts::ImageKind::png, png));
  f.put_gift(20, "https://p16-webcast.tiktokcdn.com/img/rose.png");  // an address, not a picture
  f.put_gift(21, "data:image/svg+xml;base64,PHN2Zy8+");
  f.put_gift(22, "data:image/png;base64,iVBORw0KGgo!");  // damaged Base64
  f.put_gift(23, "data:image/png;base64,");              // nothing after the prefix
  f.put_gift(24, "data:image/png;base64");
  f.put_gift(25, std::nullopt);  // a gift whose picture is not there yet

  struct Served {
    std::string_view id;
    std::string_view type;
    std::string body;
  };
  for (const Served& c : std::vector<Served>{{"5655", "image/png", png},
                                             {"7", "image/gif", "GIF89a seven"},
                                             {"007", "image/gif", "GIF89a seven"},  // leading zeros allowed
                                             {"8", "image/webp", "RIFF....WEBP eight"},
                                             {"9", "image/jpeg", "\xFF\xD8\xFF nine"},
                                             {"18446744073709551615", "image/png", png}}) {
    auto answer = f.get(fmt::format("/o/gift/{}", c.id));
    EXPECT_EQ(answer.status, 200) << c.id;
    EXPECT_EQ(answer.header("Content-Type"), c.type) << c.id;
    EXPECT_EQ(answer.header("Cache-Control"), "private, max-age=600") << c.id;
    EXPECT_EQ(answer.body, c.body) << c.id;
  }
  for (std::string_view id : {"20", "21", "22", "23", "24", "25", "404", "abc", "+7", "-7", "7a", "%207",
                              "18446744073709551616", "000000000000000000007", "0"}) {
    expect_not_found(f.get(fmt::format("/o/gift/{}", id)), id);
  }
  // The catalogue is read at each request: a picture that arrives later is served at once, and
  // a gift 0 is served when the catalogue holds one.
  f.put_gift(25, gifts::image_data_url(gifts::ImageKind::png, "late"));
  f.put_gift(0, gifts::image_data_url(gifts::ImageKind::png, "zero"));
  EXPECT_EQ(f.get("/o/gift/25").body, "late");
  EXPECT_EQ(f.get("/o/gift/0").body, "zero");
}

TEST(MediaRoutes, TeamBadgesOfTheFiftyLevelsComeFromTheEmbeddedPages) {
  MediaRoutesFixture f;
  for (int level = 1; level <= 50; ++level) {
    auto answer = f.get(fmt::format("/o/team-badge/{}", level));
    ASSERT_EQ(answer.status, 200) << level;
    EXPECT_EQ(answer.header("Content-Type"), "image/svg+xml") << level;
    EXPECT_EQ(answer.header("Cache-Control"), "private, max-age=86400") << level;
    EXPECT_EQ(answer.body, overlay::find_overlay_file(fmt::format("team-badges/lv{}.svg", level)).value_or(""));
    EXPECT_NE(answer.body.find(fmt::format(">{}</text>", level)), std::string::npos) << "the badge shows its level";
  }
  for (std::string_view tier : {"0", "51", "07", "00", "100", "+5", "5a", "-1", "%205", "lv5", "5.svg", "99"}) {
    expect_not_found(f.get(fmt::format("/o/team-badge/{}", tier)), tier);
  }
}

// A page that stops reading a long video holds its connection, never the server: the other
// pages' files and pings are answered while several such readers wait.
TEST(MediaRoutes, ReadersThatStopReadingHoldNothingButTheirConnection) {
  constexpr std::string_view kLarge = "m-4444444444444444.mp4";
  MediaRoutesFixture f({kLarge});
  const std::string target = "/k/" + f.server->code() + "/o/media/" + std::string(kLarge);
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 4; ++i) {
    stalled.push_back(
        std::make_unique<RawConnection>(f.server->port, "GET", target, HeaderList{{"Host", f.server->host()}}));
    ASSERT_TRUE(stalled.back()->read_until("video/mp4")) << "the answer started";
  }
  auto part = f.get(fmt::format("/o/media/{}", kLarge), {{"Range", "bytes=0-3"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "vvvv");
  EXPECT_EQ(f.get(fmt::format("/o/media/{}", kMediaPng)).body, media_bytes_for_test(kMediaPng));
  EXPECT_EQ(f.get("/o/team-badge/3").status, 200);
  EXPECT_EQ(overlay::testing::http_get(*f.server, "/o/ping").status, 200);
  // Readers that leave are let go; the server then stops without waiting for them.
  for (auto& connection : stalled) connection->close();
  EXPECT_EQ(f.get(fmt::format("/o/media/{}", kMediaMp4)).status, 200);
}

}  // namespace
}  // namespace trovalen::overlay_media

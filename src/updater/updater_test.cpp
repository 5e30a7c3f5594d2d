#include "updater/updater.h"

#include "async/runtime.h"
#include "fakes/fake_update_server.h"
#include "fakes/minisign_signer.h"
#include "fakes/temp_dir.h"
#include "net/http_clients.h"
#include "updater/internal/manifest.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <mutex>

namespace trovalen::updater {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpResponse;
using testing::FakeRelease;
using testing::FakeUpdateServer;
using ::testing::HasSubstr;
using testing::MinisignKind;
using testing::MinisignSigner;

std::string package_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7919) >> 5);
  }
  return bytes;
}

std::string sha256_hex(std::string_view data) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (auto byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

// Records progress reports, which arrive from the back end's threads.
class ProgressLog {
 public:
  ProgressFn callback() {
    return [this](const DownloadEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    };
  }
  std::vector<DownloadEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<DownloadEvent> events_;
};

// Checks the shape start, pieces, end and returns the start's length and the pieces' total.
std::pair<std::optional<std::uint64_t>, std::uint64_t> read_progress(const std::vector<DownloadEvent>& events) {
  EXPECT_GE(events.size(), 3u);
  if (events.size() < 3) {
    return {};
  }
  EXPECT_TRUE(std::holds_alternative<DownloadStarted>(events.front()));
  EXPECT_TRUE(std::holds_alternative<DownloadFinished>(events.back()));
  std::uint64_t total = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    const auto* chunk = std::get_if<DownloadChunk>(&events[i]);
    EXPECT_NE(chunk, nullptr) << "event " << i;
    if (chunk != nullptr) {
      EXPECT_GT(chunk->chunk_length, 0u);
      total += chunk->chunk_length;
    }
  }
  const auto* started = std::get_if<DownloadStarted>(&events.front());
  return {started != nullptr ? started->content_length : std::nullopt, total};
}

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterConfig config() const {
    UpdaterConfig c;
    c.endpoint = server.endpoint();
    c.public_key_text = signer.public_key_text();
    c.current_version = "1.0.94";
    c.platform = "linux-x86_64";
    c.staging_dir = dir / "updates";
    c.client_options = net::app_client_options(net::kMakerUserAgent, 10s, 0ms, net::RedirectPolicy::follow(5));
    c.client_options.extra_root_pem_for_testing = server.root_pem();
    return c;
  }

  Updater make(UpdaterConfig c) const { return Updater(std::move(c), runtime.blocking_pool()); }

  UpdateResult<std::optional<AvailableUpdate>> check(const Updater& updater,
                                                     std::chrono::milliseconds timeout = kCheckTimeout) const {
    return runtime.run_blocking(updater.check(timeout));
  }

  UpdateResult<void> install(const Updater& updater, ProgressLog* progress = nullptr) const {
    return runtime.run_blocking(
        updater.download_and_install(progress != nullptr ? progress->callback() : ProgressFn{}));
  }

  // A manifest signed as "latest.json" by `by`, with a package entry built from its parts.
  void serve_manifest(const std::string& version, const boost::json::object& package,
                      const MinisignSigner* by = nullptr) {
    boost::json::object manifest{{"version", version}, {"notes", "n"}, {"platforms", {{"linux-x86_64", package}}}};
    const std::string body = boost::json::serialize(manifest);
    server.set_manifest(body, (by != nullptr ? *by : signer).sign_file(body, "latest.json"));
  }

  boost::json::object package_entry(const std::string& file_name, std::string_view bytes,
                                    const MinisignSigner* by = nullptr) const {
    return {{"url", server.package_url(file_name)},
            {"size", bytes.size()},
            {"sha256", sha256_hex(bytes)},
            {"signature", testing::base64_encode((by != nullptr ? *by : signer).sign_file(bytes, file_name))}};
  }

  mutable async::Runtime runtime{{.io_threads = 1, .blocking_threads = 2}};
  testing::TempDir dir;
  MinisignSigner signer;
  FakeUpdateServer server;
};

TEST_F(UpdaterTest, OffersANewerReleaseThenDownloadsVerifiesAndKeepsItWithoutInstalling) {
  FakeRelease release;
  release.package = package_bytes(700'000);  // several pieces
  server.publish(signer, release);
  testing::write_file(dir / "updates" / "trovalen-app-1.0.90.tar.gz", "an older package");
  const auto updater = make(config());

  const auto offered = check(updater);
  ASSERT_TRUE(offered.has_value()) << offered.error().message;
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "1.0.95");
  EXPECT_EQ((*offered)->notes, "Nouveautés de la version.");

  ProgressLog progress;
  const auto installed = install(updater, &progress);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().kind, UpdateErrorKind::kInstallUnsupported) << installed.error().message;
  const auto staged = dir / "updates" / "trovalen-app-1.0.95.tar.gz";
  EXPECT_THAT(installed.error().message, HasSubstr(staged.string()));
  EXPECT_THAT(installed.error().message, HasSubstr("1.0.95"));
  EXPECT_EQ(testing::read_file(staged), release.package);
  // Only the verified package stays: the older one and the download folder are gone.
  std::vector<std::filesystem::path> left;
  for (const auto& item : std::filesystem::directory_iterator(dir / "updates")) {
    left.push_back(item.path());
  }
  EXPECT_THAT(left, ::testing::ElementsAre(staged));

  const auto [announced, received] = read_progress(progress.events());
  EXPECT_EQ(announced, release.package.size());
  EXPECT_EQ(received, release.package.size());
  EXPECT_GT(progress.events().size(), 3u);
}

TEST_F(UpdaterTest, ComparesVersionsNumerically) {
  struct Case {
    std::string current;
    std::string offered;
    bool newer;
  };
  const std::vector<Case> cases = {
      {"1.0.94", "1.0.94", false}, {"1.0.94", "1.0.93", false}, {"1.0.94", "0.9.99", false}, {"1.0.94", "1.0.95", true},
      {"1.0.94", "1.0.100", true}, {"1.0.94", "v2.0.0", true},  {"1.0.94", "1.1.0", true},   {"1.2.0", "1.1.99", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current + " -> " + c.offered);
    FakeRelease release;
    release.version = c.offered;
    release.package = "p";
    server.publish(signer, release);
    auto settings = config();
    settings.current_version = c.current;
    const auto updater = make(settings);
    const auto result = check(updater);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->has_value(), c.newer);
    if (!c.newer) {
      // Nothing offered, nothing to install.
      const auto installed = install(updater);
      ASSERT_FALSE(installed.has_value());
      EXPECT_EQ(installed.error().kind, UpdateErrorKind::kNoUpdate);
    }
  }
}

TEST_F(UpdaterTest, RefusesAManifestWhoseSignatureDoesNotHold) {
  FakeRelease release;
  release.package = "package";
  const std::string manifest = server.manifest_for(signer, release);
  MinisignSigner stranger;
  MinisignSigner same_id;
  same_id.set_key_id_for_testing(signer.key_id());
  const std::string edited = manifest.substr(0, manifest.size() - 1) + " }";

  struct Case {
    std::string name;
    std::string body;
    std::string signature;
    UpdateErrorKind kind;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"edited after signing", edited, signer.sign_file(manifest, "latest.json"), UpdateErrorKind::kSignature,
       "signature invalide"},
      {"another key", manifest, stranger.sign_file(manifest, "latest.json"), UpdateErrorKind::kSignature, "autre clé"},
      {"another key with the same id", manifest, same_id.sign_file(manifest, "latest.json"),
       UpdateErrorKind::kSignature, "signature invalide"},
      {"another file", manifest, signer.sign_file(manifest, "latest-beta.json"), UpdateErrorKind::kSignature,
       "autre fichier"},
      {"legacy signature", manifest, signer.sign_file(manifest, "latest.json", MinisignKind::kLegacy),
       UpdateErrorKind::kSignature, "ancien format"},
      {"unreadable signature", manifest, "untrusted comment: x\n", UpdateErrorKind::kSignature, "signature illisible"},
      {"signed but not JSON", "{\"version\":", signer.sign_file("{\"version\":", "latest.json"),
       UpdateErrorKind::kBadManifest, "manifeste des mises à jour invalide"},
      {"signed, version unreadable", R"({"version":"1.0"})", signer.sign_file(R"({"version":"1.0"})", "latest.json"),
       UpdateErrorKind::kBadManifest, "version illisible"},
  };
  const auto updater = make(config());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.set_manifest(c.body, c.signature);
    const auto result = check(updater);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.kind) << result.error().message;
    EXPECT_THAT(result.error().message, HasSubstr(c.message_part));
  }

  // A signature file that is missing, and a manifest the server will not give.
  server.set_manifest(manifest, signer.sign_file(manifest, "latest.json"));
  server.set_signature_response(FakeHttpResponse::text("not found", 404));
  EXPECT_EQ(check(updater).error().kind, UpdateErrorKind::kSignature);
  server.set_manifest_response(FakeHttpResponse::text("oops", 500));
  EXPECT_EQ(check(updater).error().kind, UpdateErrorKind::kNetwork);
  FakeHttpResponse huge;
  huge.generated_body_bytes = kMaxManifestBytes + 1;
  server.set_manifest_response(huge);
  EXPECT_EQ(check(updater).error().kind, UpdateErrorKind::kNetwork);
}

TEST_F(UpdaterTest, WithoutAUsableKeyOrOverPlainHttpNothingIsFetched) {
  FakeRelease release;
  release.package = "package";
  server.publish(signer, release);

  for (const std::string key : {"", "not a key", "  "}) {
    auto settings = config();
    settings.public_key_text = key;
    const auto result = check(make(settings));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::kNotConfigured);
    EXPECT_THAT(result.error().message, HasSubstr("Mises à jour indisponibles"));
  }
  EXPECT_TRUE(server.http().requests().empty());

  // The key line alone serves as well as the Base64 of the key file.
  auto by_line = config();
  by_line.public_key_text = signer.public_key_line();
  EXPECT_TRUE(check(make(by_line)).has_value());

  // The shipped build has no key: its check fails at once with the same clear message.
  const auto shipped = default_updater_config();
  EXPECT_EQ(shipped.public_key_text, updater_public_key());
  EXPECT_TRUE(shipped.endpoint.starts_with("https://"));
  EXPECT_TRUE(shipped.endpoint.ends_with("/updates/latest.json"));
  EXPECT_FALSE(shipped.platform.empty());
  if (shipped.public_key_text.empty()) {
    EXPECT_EQ(check(make(shipped)).error().kind, UpdateErrorKind::kNotConfigured);
  }

  // Plain http is refused before anything is sent.
  testing::FakeHttpServer plain;
  plain.route("GET", "/updates/latest.json", [](const auto&) { return FakeHttpResponse::text("{}"); });
  auto over_http = config();
  over_http.endpoint = plain.url("/updates/latest.json");
  const auto refused = check(make(over_http));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, UpdateErrorKind::kNetwork);
  EXPECT_TRUE(plain.requests().empty());
}

TEST_F(UpdaterTest, ACheckStopsAtItsTimeOut) {
  FakeRelease release;
  release.package = "package";
  server.publish(signer, release);
  auto slow = FakeHttpResponse::text("{}");
  slow.header_delay = 5s;
  server.set_signature_response(slow);
  const auto result = check(make(config()), 300ms);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::kTimeout) << result.error().message;
}

TEST_F(UpdaterTest, RefusesAPackageThatIsNotTheSignedOne) {
  const std::string file = "trovalen-app-1.0.95.tar.gz";
  const std::string good = package_bytes(50'000);
  std::string flipped = good;
  flipped[40'000] ^= 0x20;
  MinisignSigner stranger;

  struct Case {
    std::string name;
    boost::json::object entry;  // what the signed manifest says
    std::string served;         // what the download gives
    UpdateErrorKind kind;
    std::string message_part;
  };
  auto entry = [&](std::string_view bytes, const MinisignSigner* by = nullptr) {
    return package_entry(file, bytes, by);
  };
  auto with_digest_of = [&](std::string_view bytes) {
    auto e = entry(good);
    e["sha256"] = sha256_hex(bytes);
    return e;
  };
  auto signed_as = [&](std::string_view name) {
    auto e = entry(good);
    e["signature"] = testing::base64_encode(signer.sign_file(good, name));
    return e;
  };
  auto legacy = [&] {
    auto e = entry(good);
    e["signature"] = testing::base64_encode(signer.sign_file(good, file, MinisignKind::kLegacy));
    return e;
  };
  const std::vector<Case> cases = {
      {"one byte changed", entry(good), flipped, UpdateErrorKind::kVerification, "(sha256)"},
      {"short", entry(good), good.substr(0, 49'000), UpdateErrorKind::kVerification, "49000 octets sur 50000"},
      {"longer than announced", entry(good), good + "tail", UpdateErrorKind::kVerification, "plus de 50000 octets"},
      // The digest in the manifest matches the changed bytes; the signature still refuses them.
      {"digest of the changed bytes", with_digest_of(flipped), flipped, UpdateErrorKind::kVerification,
       "signature invalide"},
      {"signed by another key", entry(good, &stranger), good, UpdateErrorKind::kVerification, "autre clé"},
      {"signed for another file", signed_as("trovalen-app-1.0.96.tar.gz"), good, UpdateErrorKind::kVerification,
       "autre fichier"},
      {"legacy signature", legacy(), good, UpdateErrorKind::kVerification, "ancien format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_manifest("1.0.95", c.entry);
    server.set_package_response(file, FakeHttpResponse::text(c.served, 200, "application/octet-stream"));
    const auto updater = make(config());
    ASSERT_TRUE(check(updater).has_value());
    const auto result = install(updater);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.kind) << result.error().message;
    EXPECT_THAT(result.error().message, HasSubstr(c.message_part));
    // A refused download leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "updates" / file));
    EXPECT_FALSE(std::filesystem::exists(dir / "updates" / "incoming" / file));
    EXPECT_FALSE(std::filesystem::exists(dir / "updates" / "incoming" / (file + ".part")));
  }

  // A missing package, and a package address that is not https.
  serve_manifest("1.0.95", entry(good));
  server.set_package_response(file, FakeHttpResponse::text("gone", 404));
  auto updater = make(config());
  ASSERT_TRUE(check(updater).has_value());
  EXPECT_EQ(install(updater).error().kind, UpdateErrorKind::kNetwork);

  auto plain = entry(good);
  plain["url"] = "http://127.0.0.1:" + std::to_string(server.http().port()) + "/files/" + file;
  serve_manifest("1.0.95", plain);
  ASSERT_TRUE(check(updater).has_value());
  EXPECT_EQ(install(updater).error().kind, UpdateErrorKind::kNetwork);
}

TEST_F(UpdaterTest, FollowsARedirectAndReportsAnUnannouncedLength) {
  const std::string file = "trovalen-app-1.0.95.tar.gz";
  const std::string good = package_bytes(100'000);
  serve_manifest("1.0.95", package_entry(file, good));
  auto moved = FakeHttpResponse::redirect(302, server.package_url("mirror.tar.gz"));
  moved.body = "this body is not part of the package";
  server.set_package_response(file, moved);
  auto chunked = FakeHttpResponse::text(good, 200, "application/octet-stream");
  chunked.chunked = true;
  chunked.piece_bytes = 8192;
  server.set_package_response("mirror.tar.gz", chunked);

  const auto updater = make(config());
  ASSERT_TRUE(check(updater).has_value());
  ProgressLog progress;
  const auto result = install(updater, &progress);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::kInstallUnsupported) << result.error().message;
  // Staged under the signed name, not the mirror's.
  EXPECT_EQ(testing::read_file(dir / "updates" / file), good);
  const auto [announced, received] = read_progress(progress.events());
  EXPECT_EQ(announced, std::nullopt);
  EXPECT_EQ(received, good.size());
}

TEST_F(UpdaterTest, AReleaseWithoutAPackageForThisPlatformIsShownButNotDownloaded) {
  FakeRelease release;
  release.platform = "windows-x86_64";
  release.package = "setup";
  server.publish(signer, release);
  const auto updater = make(config());
  const auto offered = check(updater);
  ASSERT_TRUE(offered.has_value() && offered->has_value());
  const auto result = install(updater);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::kNoPackage);
  EXPECT_THAT(result.error().message, HasSubstr("linux-x86_64"));
}

TEST_F(UpdaterTest, OneDownloadAtATime) {
  FakeRelease release;
  release.package = package_bytes(64 * 1024);
  server.publish(signer, release);
  auto slow = FakeHttpResponse::text(release.package, 200, "application/octet-stream");
  slow.piece_bytes = 4096;
  slow.piece_delay = 50ms;
  server.set_package_response(release.file_name, slow);
  const auto updater = make(config());
  ASSERT_TRUE(check(updater).has_value());

  auto first = boost::asio::co_spawn(runtime.executor(), updater.download_and_install({}), boost::asio::use_future);
  ASSERT_TRUE(server.http().wait_for_requests(3, 10s));  // manifest, signature, package
  const auto second = install(updater);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().kind, UpdateErrorKind::kBusy);
  const auto first_result = first.get();
  ASSERT_FALSE(first_result.has_value());
  EXPECT_EQ(first_result.error().kind, UpdateErrorKind::kInstallUnsupported) << first_result.error().message;
}

TEST(UpdateManifest, ReadsVersionsAndPackageEntries) {
  EXPECT_EQ(parse_version("1.0.94"), (Version{1, 0, 94}));
  EXPECT_EQ(parse_version("V10.20.30"), (Version{10, 20, 30}));
  for (const char* bad :
       {"", "1.0", "1.0.94.1", "1.0.x", "1..2", "1.0.-1", "1.0.94-beta", "1.0.1234567890", " 1.0.0"}) {
    EXPECT_EQ(parse_version(bad), std::nullopt) << bad;
  }

  EXPECT_EQ(package_file_name("https://h.example/a/trovalen-1.0.95+linux.tar.gz?x=1"), "trovalen-1.0.95+linux.tar.gz");
  for (const char* bad : {"https://h.example/", "https://h.example/a/..", "https://h.example/a/.hidden",
                          "https://h.example/a%2Fb", "https://h.example/dir/", "not a url"}) {
    EXPECT_EQ(package_file_name(bad), std::nullopt) << bad;
  }

  const std::string digest(64, 'a');
  const auto entry = [&](std::string_view fields) {
    return fmt::format(R"({{"version":"1.0.95","platforms":{{"linux-x86_64":{{{}}}}}}})", fields);
  };
  const auto ok = parse_manifest(
      entry(fmt::format(R"("url":"https://h.example/p.tgz","size":5,"sha256":"{}","signature":"c2ln")", digest)),
      "linux-x86_64");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  ASSERT_TRUE(ok->package.has_value());
  EXPECT_EQ(ok->package->file_name, "p.tgz");
  EXPECT_EQ(ok->package->size, 5u);
  EXPECT_EQ(ok->notes, "");

  const std::vector<std::string> refused = {
      entry(fmt::format(R"("url":"https://h.example/p.tgz","size":0,"sha256":"{}","signature":"c2ln")", digest)),
      entry(fmt::format(R"("url":"https://h.example/p.tgz","size":-1,"sha256":"{}","signature":"c2ln")", digest)),
      entry(
          fmt::format(R"("url":"https://h.example/p.tgz","size":2147483649,"sha256":"{}","signature":"c2ln")", digest)),
      entry(R"("url":"https://h.example/p.tgz","size":5,"sha256":"abc","signature":"c2ln")"),
      entry(fmt::format(R"("url":"https://h.example/p.tgz","size":5,"sha256":"{}")", digest)),
      entry(fmt::format(R"("url":"https://h.example/../p/","size":5,"sha256":"{}","signature":"c2ln")", digest)),
      R"({"version":"1.0.95","version":"9.9.9"})",
      R"({"version":"1.0.95","notes":3})",
      R"({"version":"1.0.95","platforms":[]})",
      R"(["1.0.95"])",
  };
  for (const auto& text : refused) {
    const auto result = parse_manifest(text, "linux-x86_64");
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_THAT(result.error(), ::testing::StartsWith("manifeste des mises à jour invalide"));
  }
  // Another platform's faulty entry does not matter here.
  const auto other = parse_manifest(R"({"version":"1.0.95","platforms":{"windows-x86_64":{}}})", "linux-x86_64");
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(other->package.has_value());
}

}  // namespace
}  // namespace trovalen::updater

#include "overlay/file_responder.h"

#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "overlay/later_answer.h"
#include "overlay/link_code.h"
#include "overlay/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace trovalen::overlay {
namespace {

std::string drain(const Response& response) {
  std::string out;
  if (!response.file) return out;
  for (;;) {
    auto chunk = response.file->read_chunk();
    EXPECT_TRUE(chunk);
    if (!chunk || chunk->empty()) break;
    EXPECT_LE(chunk->size(), 4096u);
    out += *chunk;
  }
  return out;
}

TEST(FileResponder, DecidesOneByteRange) {
  using Kind = ByteRange::Kind;
  struct Case {
    std::optional<std::string> header;
    std::uint64_t total;
    Kind kind;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
  };
  std::vector<Case> cases = {
      {std::nullopt, 1000, Kind::whole},
      {"bytes=0-", 1000, Kind::part, 0, 999},
      {"bytes=500-2000", 1000, Kind::part, 500, 999},
      {"bytes=-300", 1000, Kind::part, 700, 999},
      {"bytes=-2000", 1000, Kind::part, 0, 999},
      {"bytes=0-0", 1000, Kind::part, 0, 0},
      {"bytes=1000-", 1000, Kind::unsatisfiable},
      {"bytes=1000-1200", 1000, Kind::unsatisfiable},
      {"bytes=5-3", 1000, Kind::unsatisfiable},
      {"bytes=-0", 1000, Kind::unsatisfiable},
      {"bytes=0-", 0, Kind::unsatisfiable},
      {"bytes=-5", 0, Kind::unsatisfiable},
      {" bytes= 10 - 20 ", 1000, Kind::part, 10, 20},
      {"Bytes=0-10", 1000, Kind::whole},
      {"bytes=0-1,5-6", 1000, Kind::whole},
      {"bytes=abc", 1000, Kind::whole},
      {"bytes=-", 1000, Kind::whole},
      {"bytes=+5-", 1000, Kind::whole},
      {"bytes=123456789012345678901-", 1000, Kind::whole},
      {"bytes=18446744073709551616-", 1000, Kind::whole},
      {"bytes=5-x", 1000, Kind::whole},
      {"bytes=0-\x01", 1000, Kind::whole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.value_or("(none)"));
    auto range = decide_range(c.header, c.total);
    EXPECT_EQ(range.kind, c.kind);
    if (c.kind == Kind::part) {
      EXPECT_EQ(range.start, c.start);
      EXPECT_EQ(range.end, c.end);
    }
  }
}

TEST(FileResponder, AnswersWholeFilesPartsAndMisses) {
  trovalen::testing::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  trovalen::testing::write_file(dir / "media.mp4", bytes);
  trovalen::testing::write_file(dir / "empty.mp3", "");

  auto whole = serve_file(dir / "media.mp4", "video/mp4", {});
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.headers.get("Content-Length"), "10000");
  EXPECT_EQ(whole.headers.get("Accept-Ranges"), "bytes");
  EXPECT_EQ(whole.headers.get("Cache-Control"), "private, max-age=86400");
  EXPECT_EQ(whole.headers.get("Content-Range"), std::nullopt);
  EXPECT_EQ(drain(whole), bytes);

  Headers ranged;
  ranged.add("Range", "bytes=5000-");
  auto part = serve_file(dir / "media.mp4", "video/mp4", ranged);
  EXPECT_EQ(part.status, 206u);
  EXPECT_EQ(part.headers.get("Content-Range"), "bytes 5000-9999/10000");
  EXPECT_EQ(drain(part), bytes.substr(5000));

  Headers beyond;
  beyond.add("Range", "bytes=10000-");
  auto refused = serve_file(dir / "media.mp4", "video/mp4", beyond);
  EXPECT_EQ(refused.status, 416u);
  EXPECT_EQ(refused.headers.get("Content-Range"), "bytes */10000");
  EXPECT_TRUE(refused.body.empty());

  auto empty = serve_file(dir / "empty.mp3", "audio/mpeg", {});
  EXPECT_EQ(empty.status, 200u);
  EXPECT_EQ(empty.headers.get("Content-Length"), "0");
  EXPECT_EQ(drain(empty), "");

  auto missing = serve_file(dir / "absent.mp4", "video/mp4", ranged);
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.body, "Introuvable.");
  auto folder = serve_file(dir.path(), "video/mp4", {});
  EXPECT_EQ(folder.status, 404u);
}

// A file swapped for a link led the route to whatever the link named, outside the folder it
// serves. A link in the file's own place is refused; a folder reached through a link is not.
TEST(FileResponder, RefusesALinkInTheFilesPlace) {
  trovalen::testing::TempDir dir;
  std::filesystem::create_directories(dir / "real");
  trovalen::testing::write_file(dir / "outside.mp4", "outside");
  trovalen::testing::write_file(dir / "real" / "inside.mp4", "inside");
  std::filesystem::create_symlink(dir / "outside.mp4", dir / "real" / "link.mp4");
  std::filesystem::create_directory_symlink(dir / "real", dir / "folder");

  auto link = serve_file(dir / "folder" / "link.mp4", "video/mp4", {});
  EXPECT_EQ(link.status, 404u);
  EXPECT_EQ(link.body, "Introuvable.");
  auto inside = serve_file(dir / "folder" / "inside.mp4", "video/mp4", {});
  EXPECT_EQ(inside.status, 200u);
  EXPECT_EQ(drain(inside), "inside");
}

// How many threads of this process wait in an open() call now.
std::size_t threads_opening() {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream syscall(task.path() / "syscall");
    long number = -1;
    if (syscall >> number && number == SYS_openat) ++count;
  }
  return count;
}

// The file responder opened and read its files on the network threads: one slow disk (here, two
// named pipes whose opening waits for a writer) stopped every page. A route answers with the file
// to open, and the server opens it on the blocking pool.
TEST(FileResponder, OpensFilesOnTheBlockingPoolNotTheNetworkThreads) {
  trovalen::testing::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  trovalen::testing::write_file(dir / "media.mp4", bytes);
  std::filesystem::path folder = dir.path();
  auto routes = std::make_shared<RouteRegistry>();
  routes->add(RouteId::media, [folder](const RouteCall& call) {
    return file_response(folder / call.captures[0], "video/mp4", call.request.headers);
  });
  testing::TestServer server(routes);
  std::string link = "/k/" + server.code() + "/o/media/";

  auto part = testing::http_get(server, link + "media.mp4", {{"Range", "bytes=10-19"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, bytes.substr(10, 10));
  EXPECT_EQ(part.header("Content-Range"), "bytes 10-19/100");
  EXPECT_EQ(part.header("Cache-Control"), "private, max-age=86400");
  EXPECT_EQ(part.header("X-Content-Type-Options"), "nosniff") << "hardened once opened";
  auto head = testing::http_request(server.port, "HEAD", link + "media.mp4", {{"Host", server.host()}});
  EXPECT_EQ(head.header("Content-Length"), "100");
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(testing::http_get(server, link + "absent.mp4").body, "Introuvable.");

  // As many slow opens as the server has network threads.
  std::vector<std::unique_ptr<testing::RawConnection>> slow;
  for (std::string name : {"slow-1", "slow-2"}) {
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    slow.push_back(std::make_unique<testing::RawConnection>(server.port, "GET", link + name,
                                                            testing::HeaderList{{"Host", server.host()}}));
  }
  ASSERT_TRUE(trovalen::testing::wait_until([] { return threads_opening() == 2; }));
  EXPECT_EQ(testing::http_get(server, "/o/ping").status, 200) << "the network threads still answer";
  // A writer lets each open finish: a pipe is no file to send.
  for (std::string name : {"slow-1", "slow-2"}) {
    int writer = ::open((dir / name).c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(writer, 0);
    if (writer >= 0) ::close(writer);
  }
  for (auto& connection : slow) EXPECT_TRUE(connection->read_until("Introuvable."));
}

// A route may fetch a file that is missing (a picture downloaded on its first request): the
// server runs the fetch off the request's handler, then opens the file once more; a fetch that
// fails, or a file still missing, answers the same 404.
TEST(FileResponder, AMissingFileIsFetchedThenOpenedOnce) {
  trovalen::testing::TempDir dir;
  std::filesystem::path folder = dir.path();
  auto fetches = std::make_shared<std::atomic<int>>(0);
  auto routes = std::make_shared<RouteRegistry>();
  routes->add(RouteId::media, [folder, fetches](const RouteCall& call) {
    const std::string name = call.captures[0];
    FetchMissingFile fetch = [folder, fetches, name]() -> boost::asio::awaitable<bool> {
      ++*fetches;
      if (name == "fails.png") co_return false;
      if (name != "lies.png") trovalen::testing::write_file(folder / name, "fetched");
      co_return true;
    };
    return file_response(folder / name, "image/png", call.request.headers, std::move(fetch));
  });
  testing::TestServer server(routes);
  const std::string link = "/k/" + server.code() + "/o/media/";
  auto fetched = testing::http_get(server, link + "new.png");
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, "fetched");
  EXPECT_EQ(testing::http_get(server, link + "new.png").body, "fetched");
  EXPECT_EQ(fetches->load(), 1) << "a file in place is not fetched again";
  for (std::string name : {"fails.png", "lies.png"}) {
    auto missing = testing::http_get(server, link + name);
    EXPECT_EQ(missing.status, 404) << name;
    EXPECT_EQ(missing.body, "Introuvable.") << name;
  }
}

// A route may answer later (a picture still to download): the server awaits the answer, opens a
// file it names, and hardens it as every other answer; one that fails answers "Introuvable.".
TEST(FileResponder, ALaterAnswerIsAwaitedOpenedAndHardened) {
  trovalen::testing::TempDir dir;
  trovalen::testing::write_file(dir / "later.png", "0123456789");
  std::filesystem::path folder = dir.path();
  auto routes = std::make_shared<RouteRegistry>();
  routes->add(RouteId::media, [folder](const RouteCall& call) {
    const std::string name = call.captures[0];
    const Headers headers = call.request.headers;
    return later_response([folder, name, headers]() -> boost::asio::awaitable<Response> {
      if (name == "fails") throw std::runtime_error("téléchargement perdu");
      if (name == "text") co_return text_response(200, "text/plain; charset=utf-8", "plus tard");
      co_return file_response(folder / name, "image/png", headers);
    });
  });
  testing::TestServer server(routes);
  const std::string link = "/k/" + server.code() + "/o/media/";
  struct Case {
    std::string name;
    std::optional<std::string> range;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"text", std::nullopt, 200, "plus tard"},     {"later.png", std::nullopt, 200, "0123456789"},
      {"later.png", "bytes=2-4", 206, "234"},       {"absent.png", std::nullopt, 404, "Introuvable."},
      {"fails", std::nullopt, 404, "Introuvable."},
  };
  for (const Case& c : cases) {
    testing::HeaderList headers;
    if (c.range) headers.emplace_back("Range", *c.range);
    auto answer = testing::http_get(server, link + c.name, headers);
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.body, c.body) << c.name;
    EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff") << c.name;
    EXPECT_EQ(answer.header("Referrer-Policy"), "same-origin") << c.name;
  }
}

}  // namespace
}  // namespace trovalen::overlay

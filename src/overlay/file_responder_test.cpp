#include "overlay/file_responder.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trovalen::overlay

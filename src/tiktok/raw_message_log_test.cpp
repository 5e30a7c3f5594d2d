#include "tiktok/internal/raw_message_log.h"

#include "base/json.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace trovalen::tiktok {
namespace {

using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  if (!std::filesystem::exists(path)) {
    return lines;
  }
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

class RawMessageLogTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return dir / "logs"; }
  std::filesystem::path file() const { return folder() / "tiktok-messages.jsonl"; }
  RawMessageLog make_log() {
    return RawMessageLog([this] { return std::optional(folder()); });
  }
  static std::function<std::string()> bytes(std::string payload) {
    return [payload] { return payload; };
  }

  TempDir dir;
};

TEST_F(RawMessageLogTest, LineForm) {
  const std::string line = raw_log_line("WebcastRoomMessage", std::string("\x0A\x01\x41", 3), 1'718'000'000'123);
  EXPECT_EQ(line, R"({"b64":"CgFB","len":3,"method":"WebcastRoomMessage","t":1718000000123})");
  EXPECT_EQ(raw_log_line("Weird\"Name", "", 0), R"({"b64":"","len":0,"method":"Weird\"Name","t":0})");

  const std::string big(60'000, '\x7F');
  auto parsed = json::parse_strict(raw_log_line("M", big, 1));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->at("len").as_int64(), 60'000);
  EXPECT_EQ(parsed->at("b64").as_string().size(), 65'536u);
}

TEST_F(RawMessageLogTest, SamplesThreePerNameAndThreeHundredPerRun) {
  RawMessageLog log = make_log();
  int encoded = 0;
  auto counted = [&encoded] {
    ++encoded;
    return std::string("x");
  };
  for (int i = 0; i < 4; ++i) {
    log.log("WebcastBarrageMessage", counted);
  }
  // The fourth was not even encoded.
  EXPECT_EQ(encoded, 3);
  auto lines = lines_of(file());
  ASSERT_EQ(lines.size(), 3u);
  auto first = json::parse_strict(lines[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at("method").as_string(), "WebcastBarrageMessage");
  EXPECT_GT(first->at("t").as_int64(), 1'600'000'000'000);
  EXPECT_TRUE(lines[0].starts_with(R"({"b64":"eA==","len":1,"method":)"));

  for (int i = 0; i < 200; ++i) {
    log.log("Name" + std::to_string(i), counted);
    log.log("Name" + std::to_string(i), counted);
  }
  EXPECT_EQ(lines_of(file()).size(), 300u);
  log.log("NeverSeen", counted);
  EXPECT_EQ(lines_of(file()).size(), 300u);
  EXPECT_EQ(encoded, 300);
}

TEST_F(RawMessageLogTest, MethodNameLength) {
  RawMessageLog log = make_log();
  log.log(std::string(121, 'a'), bytes("x"));
  log.log("", bytes("x"));
  EXPECT_TRUE(lines_of(file()).empty());
  log.log(std::string(120, 'a'), bytes("x"));
  EXPECT_EQ(lines_of(file()).size(), 1u);
  // The refused names were not counted: the 300th line is still written.
  for (int i = 0; i < 298; ++i) {
    log.log("N" + std::to_string(i), bytes("x"));
  }
  log.log("Last", bytes("x"));
  EXPECT_EQ(lines_of(file()).size(), 300u);
}

TEST_F(RawMessageLogTest, OversizedFileIsStartedAfresh) {
  std::filesystem::create_directories(folder());
  write_file(file(), std::string(5'000'000, 'z'));
  RawMessageLog log = make_log();
  log.log("A", bytes("1"));
  log.log("B", bytes("2"));
  EXPECT_EQ(lines_of(file()).size(), 2u);

  write_file(file(), std::string(4'194'304, 'z'));
  RawMessageLog next_run = make_log();
  next_run.log("A", bytes("1"));
  EXPECT_GT(std::filesystem::file_size(file()), 4'194'304u);
}

TEST_F(RawMessageLogTest, WithoutFolderLinesStillCount) {
  RawMessageLog log([] { return std::optional<std::filesystem::path>(); });
  int encoded = 0;
  for (int i = 0; i < 5; ++i) {
    log.log("A", [&encoded] {
      ++encoded;
      return std::string();
    });
  }
  EXPECT_EQ(encoded, 3);
}

}  // namespace
}  // namespace trovalen::tiktok

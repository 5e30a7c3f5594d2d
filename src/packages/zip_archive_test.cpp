#include "packages/zip_archive.h"

#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace trovalen::packages {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;
using testing::ZipMethod;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(EntryNames, Rule) {
  const std::string component200(200, 'a');
  const std::string name400 = std::string(199, 'a') + "/" + std::string(200, 'b');
  const struct {
    std::string name;
    bool safe;
  } cases[] = {
      {"game/data.bin", true},
      {"Game/", true},
      {component200, true},
      {name400, true},
      {name400 + "/", true},
      {"été/données.json", true},
      {"", false},
      {"/", false},
      {"../x", false},
      {"a/../x", false},
      {"a/./x", false},
      {".", false},
      {"/abs", false},
      {"a//b", false},
      {"a/", true},
      {"a//", false},
      {"end.", false},
      {"end ", false},
      {"c:x", false},
      {"a\\b", false},
      {"a|b", false},
      {"a\"b", false},
      {"a*b", false},
      {"a?b", false},
      {"a<b", false},
      {"a>b", false},
      {"tab\there", false},
      {"c1\xc2\x85", false},    // U+0085, a C1 control character
      {"bad\xff", false},       // not UTF-8
      {"over\xc0\xaf", false},  // an overlong "/"
      {name400 + "b", false},   // 401 bytes
      {std::string(201, 'a'), false},
      {"NUL.txt", false},
      {"nul", false},
      {"dossier/con", false},
      {"Com1.tar.gz", false},
      {"lpt9", false},
      {"com\xc2\xb9.txt", false},  // COM with a superscript one
      {"aux .txt", false},
      {"conout$", false},
      {"console.txt", true},
      {"com10", true},
      {"nulle.txt", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_entry_name(c.name), c.safe) << c.name;
}

class Extract : public ::testing::Test {
 protected:
  std::expected<std::uint64_t, ExtractFailure> extract(const std::string& zip, const ExtractLimits& limits = {}) {
    testing::write_file(archive, zip);
    return extract_zip(
        archive, staging, &cancel,
        [this](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); }, limits);
  }

  void expect_refused(const std::vector<ZipEntry>& entries, ExtractFailureKind kind, const std::string& name = {}) {
    const auto outcome = extract(testing::make_zip(entries));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, kind);
    if (!name.empty()) {
      EXPECT_EQ(outcome.error().name, name);
    }
  }

  testing::TempDir dir;
  fs::path archive = dir / "pack.zip.part";
  fs::path staging = dir / "abc.nouveau";
  std::atomic<bool> cancel{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

TEST_F(Extract, WritesFoldersAndFilesWithProgress) {
  const std::string big(600'000, 'z');
  const auto outcome = extract(testing::make_zip({{"Game/", ""},
                                                  {"game/data.bin", "donnees", ZipMethod::store},
                                                  {"game/big.bin", big},
                                                  {"a/b/c/deep.txt", "profond"}}));
  ASSERT_TRUE(outcome) << outcome.error().name;
  EXPECT_EQ(*outcome, 7 + big.size() + 7);
  EXPECT_EQ(read(staging / "game" / "data.bin"), "donnees");
  EXPECT_EQ(read(staging / "game" / "big.bin"), big);
  EXPECT_EQ(read(staging / "a" / "b" / "c" / "deep.txt"), "profond");
  EXPECT_TRUE(fs::is_directory(staging / "Game"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), std::make_pair(std::uint64_t{0}, *outcome));
  EXPECT_EQ(progress.back(), std::make_pair(*outcome, *outcome));
  EXPECT_GT(progress.size(), 4u) << "the big entry goes in several blocks";
}

TEST_F(Extract, FirstPassRefusalsLeaveNothingOnDisk) {
  const struct {
    const char* what;
    std::vector<ZipEntry> entries;
    ExtractFailureKind kind;
    std::string name;
  } cases[] = {
      {"climbing out", {{"ok.txt", "a"}, {"../x", "b"}}, ExtractFailureKind::unsafe_name, "../x"},
      {"empty component", {{"a//b", "b"}}, ExtractFailureKind::unsafe_name, "a//b"},
      {"drive letter", {{"c:x", "b"}}, ExtractFailureKind::unsafe_name, "c:x"},
      {"401-byte name", {{std::string(401, 'n'), "b"}}, ExtractFailureKind::unsafe_name, std::string(401, 'n')},
      {"device name", {{"NUL.txt", "b"}}, ExtractFailureKind::unsafe_name, "NUL.txt"},
      {"symbolic link",
       {{"lien", "/etc/passwd", ZipMethod::store, S_IFLNK | 0777}},
       ExtractFailureKind::unsafe_name,
       "lien"},
      {"case twin", {{"Lisez-moi.txt", "a"}, {"LISEZ-MOI.TXT", "b"}}, ExtractFailureKind::duplicate, "LISEZ-MOI.TXT"},
      {"folder and file of one name", {{"Game/", ""}, {"game", "b"}}, ExtractFailureKind::duplicate, "game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused(c.entries, c.kind, c.name);
    EXPECT_FALSE(fs::exists(staging));
  }
}

TEST_F(Extract, ExecutableModeIsNotALink) {
  ASSERT_TRUE(extract(testing::make_zip({{"jeu.sh", "#!/bin/sh", ZipMethod::store, S_IFREG | 0755}})));
}

TEST_F(Extract, ArchiveLevelRefusals) {
  auto outcome = extract("ceci n'est pas une archive zip");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::not_zip);

  // An empty archive (libzip writes none, so the end record is written by hand).
  outcome = extract(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::entry_count);

  outcome = extract(testing::make_zip({{"a", "1"}, {"b", "2"}, {"c", "3"}}), {.max_entries = 2});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::entry_count);

  outcome = extract(testing::make_zip({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}}),
                    {.max_total_bytes = 1000});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::too_large);
  EXPECT_FALSE(fs::exists(staging));

  std::string zip = testing::make_zip({{"a.bin", "bzip2 ?"}});
  testing::patch_method(zip, "a.bin", 12);
  outcome = extract(zip);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::method);
  EXPECT_EQ(outcome.error().name, "a.bin");

  outcome = extract_zip(dir / "absente.zip", staging, nullptr, {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::open_failed);
  EXPECT_FALSE(outcome.error().detail.empty());
}

TEST_F(Extract, StagingFolderMustBeNew) {
  fs::create_directory(staging);
  const auto outcome = extract(testing::make_zip({{"a", "1"}}));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::staging);
}

TEST_F(Extract, DataThatBreaksItsRecordIsDamaged) {
  const struct {
    const char* what;
    ZipMethod method;
    std::uint32_t declared;
  } lies[] = {
      {"stored, declares 10 and holds 11", ZipMethod::store, 10},
      {"deflated, declares 10 and holds 11", ZipMethod::deflate, 10},
      {"deflated, declares 12 and holds 11", ZipMethod::deflate, 12},
  };
  for (const auto& lie : lies) {
    SCOPED_TRACE(lie.what);
    fs::remove_all(staging);
    std::string zip = testing::make_zip({{"onze.bin", "0123456789A", lie.method}});
    testing::patch_uncompressed_size(zip, "onze.bin", lie.declared);
    const auto outcome = extract(zip);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, ExtractFailureKind::damaged);
    EXPECT_EQ(outcome.error().name, "onze.bin");
  }
  fs::remove_all(staging);
  std::string zip = testing::make_zip({{"crc.bin", std::string(5000, 'c')}});
  testing::patch_crc(zip, "crc.bin", 0x12345678);
  const auto outcome = extract(zip);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::damaged);
}

TEST_F(Extract, CancelStopsAfterTheCurrentBlock) {
  const std::string big(3 * 262'144, 'x');
  testing::write_file(archive, testing::make_zip({{"big.bin", big}, {"next.bin", "n"}}));
  const auto outcome = extract_zip(archive, staging, &cancel, [this](std::uint64_t done, std::uint64_t) {
    if (done > 0) cancel.store(true);
  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ExtractFailureKind::cancelled);
  EXPECT_EQ(fs::file_size(staging / "big.bin"), 262'144u) << "the first block was written, no more";
  EXPECT_FALSE(fs::exists(staging / "next.bin"));
}

}  // namespace
}  // namespace trovalen::packages

// The cache file of what the runs read of the kept manifests: a new start takes each manifest
// from it while the manifest's size and time are unchanged, reads again one that changed, ignores
// a damaged file, and gives the same results as reading every manifest.
#include "backup/internal/backup_fixture_test.h"
#include "backup/manifest.h"
#include "backup/prune.h"
#include "base/text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace trovalen::backup {
namespace {

using testing_support::BackupFixture;
using trovalen::testing::read_file;
using trovalen::testing::write_file;

// A cache file around `payload`, sealed with its right length and digest.
std::string sealed(std::string_view payload) {
  std::string out = "TZMCACH1";
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((payload.size() >> (8 * i)) & 0xff));
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(payload.data(), payload.size(), digest, &length, EVP_sha256(), nullptr);
  out.append(reinterpret_cast<const char*>(digest), 32);
  out += payload;
  return out;
}

// Little-endian numbers of 4 bytes, one after the other.
std::string words(std::initializer_list<std::uint32_t> values) {
  std::string out;
  for (std::uint32_t v : values) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  return out;
}

// Three backups: two media lists (a sound added before the third) and a store that changes.
struct CachedRoot : BackupFixture {
  CachedRoot() {
    write("sounds/a.mp3", "AAAA");
    write("sounds/b.mp3", "BBBBBB");
    write("settings.json", "{}");
    run_created();
    write("settings.json", "{\"n\": 1}");
    clock->advance(1000);
    run_created();
    write("sounds/c.mp3", "CC");
    clock->advance(1000);
    run_created();
  }

  std::vector<std::string> backups() const { return names_under(root, "20"); }

  // Everything the runs decide from of each backup folder, as read through `cache`.
  std::string dump(ManifestCache& cache) const {
    std::string out;
    for (const std::string& name : backups()) {
      ManifestCache::Read read = cache.read(root / name);
      out += fmt::format("{} kind {}", name, static_cast<int>(read.kind));
      if (const auto& s = read.summary) {
        out += fmt::format(" {} {} {} {} {} {} |", s->well_formed, s->app_version, s->reason, s->created_ms,
                           s->file_count, s->total_bytes);
        for (const auto& ref : *s->media) out += fmt::format(" {}:{}", digest_hex(ref.digest), ref.size);
        out += " |";
        for (const auto& own : s->own_files) out += fmt::format(" {}:{}", own.path, own.size);
      }
      out += "\n";
    }
    return out;
  }

  // What a process that never saw the root reads: every manifest parsed.
  std::string fresh_dump() const {
    ManifestCache fresh;
    return dump(fresh);
  }
};

TEST(ManifestCacheFile, ANewStartTakesEveryUnchangedManifestFromIt) {
  CachedRoot f;
  ASSERT_EQ(f.backups().size(), 3u);
  ASSERT_TRUE(fs::is_regular_file(f.root / kManifestCacheName)) << "each run leaves it in the root";

  ManifestCache started;
  started.use_root(f.root);
  EXPECT_EQ(started.loaded(), 3u);
  EXPECT_EQ(f.dump(started), f.fresh_dump()) << "the same summaries, media lists and own files";
  EXPECT_EQ(started.parses(), 0u);

  // The pruning over the cached lists keeps every media a backup names.
  const PruneCounts counts = prune_backups(f.root, static_cast<std::int64_t>(f.clock->now_ms()), started);
  EXPECT_EQ(counts.media_removed, 0u);
  EXPECT_FALSE(counts.media_cleanup_suspended);
  EXPECT_EQ(BackupFixture::names_under(f.root / kMediaFolder).size(), 3u);
  EXPECT_EQ(started.parses(), 0u);

  // The first run of a new start reads only the manifest of the backup it makes.
  f.context = f.make_context("1.0.94", f.context->state_copy());
  f.write("settings.json", "{\"n\": 2}");
  f.clock->advance(1000);
  f.run_created();
  EXPECT_EQ(f.context->manifests->loaded(), 3u);
  EXPECT_EQ(f.context->manifests->parses(), 1u);
  ManifestCache again;
  again.use_root(f.root);
  EXPECT_EQ(again.loaded(), 4u) << "the run wrote the new one in";
}

TEST(ManifestCacheFile, AManifestChangedSinceIsReadAgain) {
  struct Case {
    const char* name;
    bool change_content;
    bool keep_time;
  };
  const Case cases[] = {
      {"another size and time", true, false},
      {"the same bytes, another time", false, false},
      {"another size, the same time", true, true},
  };
  for (const Case& c : cases) {
    CachedRoot f;
    const fs::path manifest = f.root / f.backups()[1] / kManifestName;
    const auto time = fs::last_write_time(manifest);
    std::string text = read_file(manifest);
    if (c.change_content) text.replace(text.find("automatique"), 11, "changé à la main");
    write_file(manifest, text);
    fs::last_write_time(manifest, c.keep_time ? time : time + std::chrono::seconds(3));

    ManifestCache started;
    started.use_root(f.root);
    EXPECT_EQ(f.dump(started), f.fresh_dump()) << c.name;
    EXPECT_EQ(started.parses(), 1u) << c.name << ": that manifest only";
  }
}

TEST(ManifestCacheFile, ADamagedFileIsIgnoredAndWrittenAnew) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"cut short", [](const fs::path& p) { write_file(p, read_file(p).substr(0, read_file(p).size() - 9)); }},
      {"a byte changed",
       [](const fs::path& p) {
         std::string bytes = read_file(p);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
         write_file(p, bytes);
       }},
      {"a byte more", [](const fs::path& p) { write_file(p, read_file(p) + "x"); }},
      {"empty", [](const fs::path& p) { write_file(p, ""); }},
      {"another file's text", [](const fs::path& p) { write_file(p, "{\"format\": 1}"); }},
      {"only the header", [](const fs::path& p) { write_file(p, read_file(p).substr(0, 48)); }},
      // Sealed right but wrong inside: a run beyond the pool, a count beyond the file.
      {"a run outside the pool",
       [](const fs::path& p) {
         write_file(p, sealed(words({0, 1, 1, 5, 1, 0})));
       }},
      {"a count beyond the file", [](const fs::path& p) { write_file(p, sealed(words({0xffffffff}))); }},
      {"a folder name no root holds",
       [](const fs::path& p) {
         std::string entry = words({0, 0, 1, 4}) + "../x" + std::string(16, '\0') + '\1' + words({0, 0}) +
                             std::string(24, '\0') + words({0xffffffff, 0});
         write_file(p, sealed(entry));
       }},
  };
  for (const Case& c : cases) {
    CachedRoot f;
    const fs::path file = f.root / kManifestCacheName;
    c.damage(file);
    ManifestCache started;
    started.use_root(f.root);
    EXPECT_EQ(started.loaded(), 0u) << c.name;
    EXPECT_EQ(f.dump(started), f.fresh_dump()) << c.name;
    EXPECT_EQ(started.parses(), 3u) << c.name;
    ASSERT_TRUE(started.save()) << c.name;
    ManifestCache next;
    next.use_root(f.root);
    EXPECT_EQ(next.loaded(), 3u) << c.name << ": written whole again";
  }

  // A folder in the file's place: nothing is taken, and the runs go on without the file.
  CachedRoot f;
  fs::remove(f.root / kManifestCacheName);
  fs::create_directories(f.root / kManifestCacheName / "x");
  f.context = f.make_context("1.0.94", f.context->state_copy());
  f.write("settings.json", "{\"n\": 3}");
  f.clock->advance(1000);
  f.run_created();
  EXPECT_EQ(f.context->manifests->loaded(), 0u);
  EXPECT_EQ(f.context->manifests->parses(), 4u);
  EXPECT_FALSE(f.context->manifests->save()) << "the failure is told";
}

}  // namespace
}  // namespace trovalen::backup

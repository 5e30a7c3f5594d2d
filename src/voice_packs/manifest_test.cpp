#include "voice_packs/manifest.h"

#include "fakes/temp_dir.h"
#include "voice_packs/voice_pack_fixture_for_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace trovalen::voice_packs {
namespace {

using test_fakes::manifest_of;
using test_fakes::PackFiles;

TEST(ManifestPath, AllowsOnlyPlainRelativePathsOfSafeComponents) {
  const std::string long_component(101, 'a');
  const std::string long_path = std::string(100, 'a') + "/" + std::string(100, 'b');  // 201 bytes
  const struct {
    std::string path;
    bool allowed;
  } cases[] = {
      {"a", true},
      {"licences/CC-BY-4.0.txt", true},
      {"piper-fr-mls/piper/espeak-ng-data/voices/!v/Alex", true},
      {"piper-fr-mls/piper/espeak-ng-data/voices/!v/Mr serious", true},
      {"x/-y_z.1", true},
      {std::string(100, 'a') + "/" + std::string(99, 'b'), true},
      {"", false},
      {"a//b", false},
      {"/a", false},
      {"a/", false},
      {"..", false},
      {"a/../b", false},
      {".", false},
      {".x", false},
      {"a/.x", false},
      {"x ", false},
      {"a/ b", false},
      {"a\\b", false},
      {"é", false},
      {"a:b", false},
      {long_component, false},
      {long_path, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_manifest_path(c.path), c.allowed) << c.path;
}

TEST(ManifestBuild, RefusesAnEmptyListAPathBrokenOrOutOfOrder) {
  EXPECT_EQ(make_voice_manifest({}, 1).error(), "manifeste des voix invalide");
  EXPECT_EQ(make_voice_manifest({{"b", 1, {}}, {"a", 1, {}}}, 1).error(), "manifeste des voix : chemin refusé (a)");
  EXPECT_EQ(make_voice_manifest({{"a", 1, {}}, {"a", 1, {}}}, 1).error(), "manifeste des voix : chemin refusé (a)");
  EXPECT_EQ(make_voice_manifest({{"a/..", 1, {}}}, 1).error(), "manifeste des voix : chemin refusé (a/..)");
  // A prefix sorts first.
  const auto manifest = make_voice_manifest({{"a", 1, {}}, {"a/b", 2, {}}, {"ab", 3, {}}}, 7);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->version, 7u);
  EXPECT_EQ(manifest->total_bytes(), 6u);
  EXPECT_EQ(manifest->find("a/b"), 1u);
  EXPECT_EQ(manifest->find("a/c"), std::nullopt);
}

TEST(VoicePackData, ReadsTheVersionTheHostAndOneLinePerFile) {
  const std::string digest(64, 'a');
  const auto data =
      parse_voice_pack_data("# voix\nversion 3\nhost voix.exemple.fr\r\n\n" + digest + " 12 licences/A.txt\n" + digest +
                            " 5 piper-fr-mls/piper/voices/!v/Mr serious\n");
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(data->content_host, "voix.exemple.fr");
  ASSERT_EQ(data->manifest->files.size(), 2u);
  EXPECT_EQ(data->manifest->version, 3u);
  EXPECT_EQ(data->manifest->files[1].path, "piper-fr-mls/piper/voices/!v/Mr serious");
  EXPECT_EQ(data->manifest->files[1].size, 5u);
  EXPECT_EQ(data->manifest->files[0].sha256[0], 0xAA);

  EXPECT_EQ(parse_voice_pack_data("version 1\nhost h\nzz 1 a\n").error(), "données des voix, ligne 3 illisible");
  EXPECT_EQ(parse_voice_pack_data("version 1\nhost h\n" + digest + " -1 a\n").error(),
            "données des voix, ligne 3 illisible");
  EXPECT_EQ(parse_voice_pack_data("version 1\n" + digest + " 1 a\n").error(), "données des voix incomplètes");
  EXPECT_EQ(parse_voice_pack_data("host h/x\n").error(), "données des voix, ligne 1 illisible");
  EXPECT_EQ(parse_voice_pack_data("version 1\nhost h\n" + digest + " 1 /a\n").error(),
            "manifeste des voix : chemin refusé (/a)");
}

// This build's own data, when it carries some, passes its rules.
TEST(VoicePackData, TheBuiltInDataIsAbsentOrValid) {
  const auto& builtin = builtin_voice_packs();
  if (builtin) {
    EXPECT_FALSE(builtin->manifest->files.empty());
    EXPECT_FALSE(builtin->content_host.empty());
  }
}

TEST(PackTable, StartsBusyWithNoPackAndRemovesItsTemporaryFolder) {
  trovalen::testing::TempDir dir;
  std::filesystem::create_directories(dir / "tts-tmp" / "old");
  trovalen::testing::write_file(dir / "tts-tmp" / "old" / "piper-1.wav", "x");
  const PackTable table(std::nullopt, dir / "tts-tmp");
  EXPECT_FALSE(std::filesystem::exists(dir / "tts-tmp"));
  EXPECT_TRUE(table.packs_busy.load());
  EXPECT_FALSE(table.voice_pack_state(kSupertonicPack));
  EXPECT_FALSE(table.voice_pack_state(kPiperPack));
  EXPECT_EQ(table.pack_dir(kSupertonicPack), std::filesystem::path("supertonic-3"));
  const PackTable with_folder(dir / "voices", dir / "tts-tmp");
  EXPECT_EQ(with_folder.pack_dir(kPiperPack), dir / "voices" / "piper-fr-mls");
}

TEST(PackTable, APackIsInstalledWhenEveryOneOfItsFilesIsAndLicencesCountForNone) {
  const PackFiles files = test_fakes::small_pack();
  const VoiceManifest manifest = manifest_of(files);
  PackTable table(std::nullopt, "/nonexistent/tts-tmp");
  std::vector<std::uint8_t> ok(manifest.files.size(), 1);
  // Every Piper file correct, one Supertonic file missing, a licence missing.
  ok[*manifest.find("supertonic-3/voice_styles/F1.json")] = 0;
  ok[*manifest.find("licences/PIPER-MIT.txt")] = 0;
  table.update_pack_states(manifest, ok);
  EXPECT_TRUE(table.voice_pack_state(kPiperPack));
  EXPECT_EQ(table.pack_state(kPiperPack).installed_bytes, 8u + 3000u + 5000u);
  EXPECT_FALSE(table.voice_pack_state(kSupertonicPack));
  EXPECT_EQ(table.pack_state(kSupertonicPack).installed_bytes, 0u);
  for (const char* other : {"", "supertonic-2", "licences", "piper-fr-mls/"}) {
    EXPECT_FALSE(table.voice_pack_state(other)) << other;
  }
  // A manifest without any file of a pack leaves it not installed.
  const VoiceManifest piper_only = manifest_of({{"piper-fr-mls/a", "a"}});
  table.update_pack_states(piper_only, std::vector<std::uint8_t>{1});
  EXPECT_FALSE(table.voice_pack_state(kSupertonicPack));
  EXPECT_TRUE(table.voice_pack_state(kPiperPack));
}

TEST(PackFileOrder, FetchesPiperFirstThenTheLicencesThenSupertonic) {
  const VoiceManifest manifest = manifest_of(test_fakes::small_pack());
  const std::size_t model = *manifest.find("piper-fr-mls/voices/fr_FR-mls-medium.onnx");
  const std::size_t licence = *manifest.find("licences/PIPER-MIT.txt");
  const std::size_t style = *manifest.find("supertonic-3/voice_styles/F1.json");
  const std::size_t program = *manifest.find("piper-fr-mls/piper/piper");
  std::vector<std::size_t> missing = {style, model, licence, program};
  std::sort(missing.begin(), missing.end(),
            [&](std::size_t a, std::size_t b) { return pack_file_order(manifest, a, b); });
  EXPECT_EQ(missing, (std::vector<std::size_t>{program, model, licence, style}));
}

}  // namespace
}  // namespace trovalen::voice_packs

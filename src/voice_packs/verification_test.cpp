#include "voice_packs/verification.h"

#include "base/files.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "voice_packs/voice_pack_fixture_for_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace trovalen::voice_packs {
namespace {

namespace fs = std::filesystem;
using test_fakes::manifest_of;
using test_fakes::PackFiles;
using trovalen::testing::LogCapture;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

std::vector<std::uint8_t> all_ok(const VoiceManifest& manifest) {
  return std::vector<std::uint8_t>(manifest.files.size(), 1);
}

// Moves a file's modification time without touching its content.
void touch_later(const fs::path& path) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
}

struct Folder {
  TempDir dir;
  fs::path voices = dir / "voices";
  PackFiles files = test_fakes::small_pack();
  VoiceManifest manifest = manifest_of(files);

  fs::path at(std::string_view path) const { return voices / path; }
  std::size_t index(std::string_view path) const { return *manifest.find(path); }
};

TEST(VerifyVoicePacks, HashesWhatTheStampDoesNotVouchForAndRecordsIt) {
  Folder f;
  test_fakes::write_pack(f.voices, f.files);
  LogCapture logs;
  const VerifyOutcome first = verify_voice_packs(f.voices, std::nullopt, f.manifest);
  EXPECT_EQ(first.ok, all_ok(f.manifest));
  EXPECT_EQ(first.moved, 0u);
  EXPECT_TRUE(logs.lines().empty());
  const auto stamp = read_stamp(read_file(f.voices / ".verified.json"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->version, 1u);
  EXPECT_EQ(stamp->files.size(), f.manifest.files.size());
  EXPECT_FALSE(fs::exists(f.voices / ".verified.json.tmp"));

  // A second start reads no file: one that cannot be read is still vouched for by the stamp.
  const fs::path model = f.at("piper-fr-mls/voices/fr_FR-mls-medium.onnx");
  {
    files::ReadFailureForTesting unreadable(model);
    EXPECT_EQ(verify_voice_packs(f.voices, std::nullopt, f.manifest).ok, all_ok(f.manifest));
  }

  // A file whose time moved is hashed again, and the new stamp holds its new time.
  touch_later(model);
  EXPECT_EQ(verify_voice_packs(f.voices, std::nullopt, f.manifest).ok, all_ok(f.manifest));
  const auto restamped = read_stamp(read_file(f.voices / ".verified.json"));
  ASSERT_TRUE(restamped);
  EXPECT_EQ(restamped->files.at("piper-fr-mls/voices/fr_FR-mls-medium.onnx").modified_ns,
            files::entry_status(model)->modified_ns);
}

// A stamp that does not hold, as a whole, is no stamp: a changed file of the right size that it
// would vouch for is hashed and refetched.
TEST(VerifyVoicePacks, AStampOfAnotherVersionOrUnreadableVouchesForNothing) {
  Folder f;
  test_fakes::write_pack(f.voices, f.files);
  const std::string path = "piper-fr-mls/piper/piper";
  // Same size, other bytes: only a stamp can take it for good.
  write_file(f.at(path), std::string(3000, 'q'));
  Stamp forged;
  forged.version = 1;
  forged.files[path] = StampEntry{3000, files::entry_status(f.at(path))->modified_ns};
  Stamp other_version = forged;
  other_version.version = 2;
  const std::string cases[] = {stamp_text(other_version), stamp_text(forged) + "x",
                               R"({"version":1,"files":{"piper-fr-mls/piper/piper":[3000]}})"};
  for (const std::string& text : cases) {
    write_file(f.voices / ".verified.json", text);
    write_file(f.at(path), std::string(3000, 'q'));
    LogCapture logs;
    const VerifyOutcome outcome = verify_voice_packs(f.voices, std::nullopt, f.manifest);
    EXPECT_EQ(outcome.ok[f.index(path)], 0) << text;
    EXPECT_FALSE(fs::exists(f.at(path))) << text;
    EXPECT_EQ(logs.find(spdlog::level::warn, "voix : piper-fr-mls/piper/piper abîmé, retéléchargé").size(), 1u);
  }
  // A stamp of this version is believed: it records what was verified, it checks nothing.
  write_file(f.at(path), std::string(3000, 'q'));
  forged.files[path].modified_ns = files::entry_status(f.at(path))->modified_ns;
  write_file(f.voices / ".verified.json", stamp_text(forged));
  EXPECT_EQ(verify_voice_packs(f.voices, std::nullopt, f.manifest).ok[f.index(path)], 1);
}

TEST(ReadStamp, TakesTheObjectOrArrayFormAndNothingLooser) {
  const struct {
    const char* text;
    bool usable;
  } cases[] = {
      {R"({"version":1,"files":{"a":[1,2]}})", true},
      {R"({"files":{},"version":1,"other":true})", true},
      {R"([1,{"a":[1,2]}])", true},
      {R"( {"version":1,"files":{"a":[1,2],"a":[3,4]}} )", true},
      {R"({"version":1})", false},
      {R"({"version":1,"version":1,"files":{}})", false},
      {R"({"version":-1,"files":{}})", false},
      {R"({"version":4294967296,"files":{}})", false},
      {R"({"version":1,"files":{"a":[1]}})", false},
      {R"({"version":1,"files":{"a":[1,2,3]}})", false},
      {R"({"version":1,"files":{"a":{"size":1,"time":2}}})", false},
      {R"({"version":1,"files":{"a":[1,-2]}})", false},
      {R"({"version":1,"files":{"a":[1,2.5]}})", false},
      {R"([1])", false},
      {R"({"version":1,"files":{}}x)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_stamp(c.text).has_value(), c.usable) << c.text;
  EXPECT_EQ(read_stamp(R"({"version":1,"files":{"a":[1,2],"a":[3,4]}})")->files.at("a"), (StampEntry{3, 4}));
  Stamp stamp;
  stamp.version = 1;
  stamp.files["a b/!c"] = StampEntry{18446744073709551615u, 0};
  EXPECT_EQ(stamp_text(stamp), R"({"version":1,"files":{"a b/!c":[18446744073709551615,0]}})");
}

TEST(VerifyVoicePacks, RemovesWhateverStandsDamagedAtAManifestPathButNeverFollowsALink) {
  Folder f;
  test_fakes::write_pack(f.voices, f.files);
  TempDir outside;
  write_file(outside / "cible.txt", "ne pas toucher");
  fs::create_directories(outside / "dossier");
  write_file(outside / "dossier" / "garde.txt", "ne pas toucher");
  // One byte short; a folder with content; a link to a file; a link to a folder; absent.
  write_file(f.at("piper-fr-mls/voices/fr_FR-mls-medium.onnx"), std::string(4999, 'm'));
  fs::remove(f.at("supertonic-3/onnx/tts.json"));
  fs::create_directories(f.at("supertonic-3/onnx/tts.json") / "dedans");
  write_file(f.at("supertonic-3/onnx/tts.json") / "dedans" / "x", "x");
  fs::remove(f.at("licences/PIPER-MIT.txt"));
  fs::create_symlink(outside / "cible.txt", f.at("licences/PIPER-MIT.txt"));
  fs::remove(f.at("supertonic-3/voice_styles/F1.json"));
  fs::create_directory_symlink(outside / "dossier", f.at("supertonic-3/voice_styles/F1.json"));
  fs::remove(f.at("piper-fr-mls/piper/piper"));

  LogCapture logs;
  const VerifyOutcome outcome = verify_voice_packs(f.voices, std::nullopt, f.manifest);
  for (const char* path : {"piper-fr-mls/voices/fr_FR-mls-medium.onnx", "supertonic-3/onnx/tts.json",
                           "licences/PIPER-MIT.txt", "supertonic-3/voice_styles/F1.json"}) {
    EXPECT_EQ(outcome.ok[f.index(path)], 0) << path;
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.at(path)))) << path;
    EXPECT_EQ(logs.find(spdlog::level::warn, std::string("voix : ") + path + " abîmé, retéléchargé").size(), 1u);
  }
  EXPECT_EQ(outcome.ok[f.index("piper-fr-mls/piper/piper")], 0);
  EXPECT_TRUE(logs.find(spdlog::level::warn, "piper-fr-mls/piper/piper").empty());  // absent: no message
  EXPECT_EQ(outcome.ok[f.index("piper-fr-mls/piper/espeak-ng-data/voices/!v/Alex")], 1);
  EXPECT_EQ(read_file(outside / "cible.txt"), "ne pas toucher");
  EXPECT_EQ(read_file(outside / "dossier" / "garde.txt"), "ne pas toucher");
  // The stamp holds only what was verified.
  EXPECT_EQ(read_stamp(read_file(f.voices / ".verified.json"))->files.size(), 1u);
}

TEST(VerifyVoicePacks, RemovesStraysButKeepsThePartOfAFileNotYetInPlace) {
  Folder f;
  test_fakes::write_pack(f.voices, f.files);
  fs::remove(f.at("piper-fr-mls/voices/fr_FR-mls-medium.onnx"));
  TempDir outside;
  fs::create_directories(outside / "dossier");
  write_file(outside / "dossier" / "garde.txt", "ne pas toucher");
  write_file(f.voices / "notes.txt", "à moi");
  write_file(f.at("piper-fr-mls/voices/fr_FR-mls-medium.onnx.part"), "début");
  write_file(f.at("piper-fr-mls/piper/piper.part"), "ancien");
  write_file(f.voices / ".part", "");
  write_file(f.voices / "inconnu.part", "");
  write_file(f.voices / ".verified.json.tmp", "{");
  fs::create_directory_symlink(outside / "dossier", f.voices / "lien");
  fs::create_directories(f.voices / "vide" / "plus-vide");

  LogCapture logs;
  (void)verify_voice_packs(f.voices, std::nullopt, f.manifest);
  EXPECT_TRUE(fs::exists(f.at("piper-fr-mls/voices/fr_FR-mls-medium.onnx.part")));
  for (const char* stray :
       {"notes.txt", "piper-fr-mls/piper/piper.part", ".part", "inconnu.part", ".verified.json.tmp", "lien"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.voices / stray))) << stray;
    EXPECT_EQ(logs.find(spdlog::level::info, std::string("voix : ") + stray + " retiré (pas dans voices-v1)").size(),
              1u)
        << stray;
  }
  EXPECT_EQ(read_file(outside / "dossier" / "garde.txt"), "ne pas toucher");
  EXPECT_FALSE(fs::exists(f.voices / "vide"));
  EXPECT_TRUE(fs::exists(f.voices / ".verified.json"));

  // An empty voice folder stays.
  TempDir empty;
  (void)verify_voice_packs(empty / "voices", std::nullopt, f.manifest);
  EXPECT_TRUE(fs::is_directory(empty / "voices"));
}

TEST(VerifyVoicePacks, TakesGoodFilesOverFromTheOldFolderAndEmptiesIt) {
  Folder f;
  const fs::path old_dir = f.dir / "resources" / "voices";
  PackFiles old_files = f.files;
  old_files["piper-fr-mls/voices/fr_FR-mls-medium.onnx"] = std::string(5000, 'X');  // damaged copy
  old_files["piper-fr-mls/extra/readme.txt"] = "pas dans le manifeste";
  test_fakes::write_pack(old_dir, old_files);
  write_file(old_dir / ".keep", "");

  const VerifyOutcome outcome = verify_voice_packs(f.voices, old_dir, f.manifest);
  EXPECT_EQ(outcome.moved, f.files.size() - 1);
  EXPECT_EQ(outcome.ok[f.index("piper-fr-mls/voices/fr_FR-mls-medium.onnx")], 0);
  EXPECT_EQ(read_file(f.at("piper-fr-mls/piper/piper")), f.files.at("piper-fr-mls/piper/piper"));
  // Moved, not copied; the damaged copy and the marker removed; what the manifest does not list
  // stays with its folder.
  EXPECT_FALSE(fs::exists(old_dir / "piper-fr-mls/piper/piper"));
  EXPECT_FALSE(fs::exists(old_dir / "piper-fr-mls/voices/fr_FR-mls-medium.onnx"));
  EXPECT_FALSE(fs::exists(old_dir / ".keep"));
  EXPECT_EQ(read_file(old_dir / "piper-fr-mls/extra/readme.txt"), "pas dans le manifeste");
  EXPECT_FALSE(fs::exists(old_dir / "supertonic-3"));

  // Once empty, the old folder goes.
  fs::remove_all(old_dir / "piper-fr-mls");
  (void)verify_voice_packs(f.voices, old_dir, f.manifest);
  EXPECT_FALSE(fs::exists(old_dir));
}

// The old folder on another volume: the rename fails, so the file is copied beside its place and
// renamed into it, and the old one removed.
TEST(VerifyVoicePacks, TakesFilesOverAcrossVolumesByCopying) {
  Folder f;
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  const fs::path old_dir = fs::path("/dev/shm") / ("trovalen-voix-" + std::to_string(::getpid()));
  fs::remove_all(old_dir);
  test_fakes::write_pack(old_dir, f.files);
  const VerifyOutcome outcome = verify_voice_packs(f.voices, old_dir, f.manifest);
  std::error_code ignored;
  const bool old_left = fs::exists(old_dir, ignored);
  fs::remove_all(old_dir, ignored);
  EXPECT_EQ(outcome.moved, f.files.size());
  EXPECT_EQ(outcome.ok, all_ok(f.manifest));
  EXPECT_EQ(read_file(f.at("piper-fr-mls/voices/fr_FR-mls-medium.onnx")), std::string(5000, 'm'));
  EXPECT_FALSE(fs::exists(f.at("piper-fr-mls/voices/fr_FR-mls-medium.onnx.part")));
  EXPECT_FALSE(old_left);
}

TEST(PartPath, AppendsPartToTheFileName) {
  EXPECT_EQ(part_path("a/b.onnx"), fs::path("a/b.onnx.part"));
  EXPECT_EQ(part_path("a/"), fs::path("a/.part"));
  EXPECT_EQ(file_sha256_hex("/nonexistent/x").has_value(), false);
  TempDir dir;
  write_file(dir / "abc", "abc");
  EXPECT_EQ(*file_sha256_hex(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace trovalen::voice_packs

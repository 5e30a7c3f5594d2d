#include "base/exported_file.h"

#include "fakes/small_file_system.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::files::exported_file_test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The names in a folder, in order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Status {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  friend bool operator==(const Status&, const Status&) = default;
};

Status status_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {static_cast<mode_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
}

// Both ways of writing: a file without a name given its name once whole, and a hidden name beside
// the target, for file systems that cannot make the first.
struct Way {
  const char* name;
  bool nameless;
};
constexpr Way kWays[] = {{"nameless", true}, {"hidden name", false}};

std::expected<void, FileError> write_by(const Way& way, const fs::path& path, std::string_view bytes) {
  std::optional<NamelessFilesUnsupportedForTesting> named;
  if (!way.nameless) named.emplace();
  return write_exported_file(path, bytes);
}

// A new file gets the rights of any new file; a file replaced keeps its rights, owner and group
// (here a private one, and another account's where the test may make one); nothing else is left.
TEST(ExportedFile, ANewFileTakesTheUsualRightsAndAReplacedOneKeepsItsOwn) {
  const mode_t mask = ::umask(027);
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    ASSERT_TRUE(write_by(way, dir / "nouveau.json", "{}"));
    EXPECT_EQ(read_file(dir / "nouveau.json"), "{}");
    EXPECT_EQ(status_of(dir / "nouveau.json"), (Status{0640, ::geteuid(), ::getegid()}));

    const uid_t other = ::geteuid() == 0 ? 4242 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 4343 : ::getegid();
    for (const mode_t mode : {0600, 0644, 0660, 0604}) {
      SCOPED_TRACE(fmt::format("{:o}", mode));
      write_file(dir / "prive.txt", "ancien");
      ASSERT_EQ(::chmod((dir / "prive.txt").c_str(), mode), 0);
      ASSERT_EQ(::chown((dir / "prive.txt").c_str(), other, group), 0);
      ASSERT_TRUE(write_by(way, dir / "prive.txt", "nouveau contenu"));
      EXPECT_EQ(read_file(dir / "prive.txt"), "nouveau contenu");
      EXPECT_EQ(status_of(dir / "prive.txt"), (Status{mode, other, group}));
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"nouveau.json", "prive.txt"}));
  }
  ::umask(mask);
}

// What is refused is refused before anything is written: the link and its target, the folder, the
// FIFO (never waited on) and the file a NUL would have named stay as they were, and nothing is made
// beside them. A link among the folders on the way is followed.
TEST(ExportedFile, RefusesALinkANonFileARelativePathAndANulAndFollowsLinkedFolders) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    write_file(dir / "cible.txt", "cible");
    fs::create_symlink(dir / "cible.txt", dir / "lien.json");
    fs::create_symlink(dir / "absente.txt", dir / "lien-mort.json");
    fs::create_directories(dir / "dossier.json");
    ASSERT_EQ(::mkfifo((dir / "tube").c_str(), 0600), 0);
    write_file(dir / "passwd", "secret");
    fs::create_directories(dir / "vrais-documents");
    fs::create_directory_symlink(dir / "vrais-documents", dir / "Documents");
    const auto before = names_in(dir.path());

    const struct {
      fs::path path;
      FileErrorKind kind;
    } refused[] = {
        {dir / "lien.json", FileErrorKind::link},
        {dir / "lien-mort.json", FileErrorKind::link},
        {dir / "dossier.json", FileErrorKind::not_regular},
        {dir / "tube", FileErrorKind::not_regular},
        {dir / "Documents", FileErrorKind::link},
        {fs::path((dir / "passwd").string() + std::string(1, '\0') + ".json"), FileErrorKind::other},
        {"export.json", FileErrorKind::relative},
        {dir / "absent" / "export.json", FileErrorKind::not_found},
        {dir / "passwd" / "export.json", FileErrorKind::other},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(c.path.string());
      const auto written = write_by(way, c.path, "exporté");
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().kind, c.kind);
    }
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(fs::read_symlink(dir / "lien.json"), dir / "cible.txt");
    EXPECT_EQ(read_file(dir / "cible.txt"), "cible");
    EXPECT_EQ(read_file(dir / "passwd"), "secret");
    EXPECT_TRUE(names_in(dir / "dossier.json").empty());
    EXPECT_FALSE(fs::exists(fs::current_path() / "export.json"));

    ASSERT_TRUE(write_by(way, dir / "Documents" / "export.json", "exporté"));
    EXPECT_EQ(read_file(dir / "vrais-documents" / "export.json"), "exporté");
    EXPECT_EQ(names_in(dir / "vrais-documents"), (std::vector<std::string>{"export.json"}));
  }
}

// A disk that fills up half-way through the content: the file replaced keeps its whole former
// content, a new one is not made, and no part of either is left anywhere in the folder.
TEST(ExportedFile, ADiskFullHalfWayLeavesTheFileAsItWasAndNothingBesideIt) {
  TempDir dir;
  fs::create_directories(dir / "disk");
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const auto found = testing::run_on_small_file_system(dir / "disk", 256 * 1024, [&]() -> std::string {
      const fs::path file = dir / "disk" / "export.json";
      const std::string former(100 * 1024, 'a');
      testing::write_file(file, former);
      const std::string larger(200 * 1024, 'b');
      std::string said;
      const auto over = write_by(way, file, larger);
      said += over ? "replaced" : over.error().detail;
      said += read_file(file) == former ? " | kept" : " | changed";
      const auto fresh = write_by(way, dir / "disk" / "nouveau.json", larger);
      said += fresh ? " | made" : " | " + fresh.error().detail;
      for (const std::string& name : names_in(dir / "disk")) said += " | " + name;
      return said;
    });
    if (!found) GTEST_SKIP() << "no file system of the test's own can be mounted here: " << found.error();
    EXPECT_EQ(*found, "plus de place sur le disque | kept | plus de place sur le disque | export.json");
  }
}

// The test hooks of the file layer hold for exports too: a disk that takes nothing more, a file
// that resists every change.
TEST(ExportedFile, FollowsTheFileLayersFailuresForTesting) {
  TempDir dir;
  write_file(dir / "tenu.json", "tenu");
  {
    ChangeFailureForTesting held(dir / "tenu.json");
    const auto written = write_exported_file(dir / "tenu.json", "nouveau");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, FileErrorKind::access_denied);
  }
  {
    WriteFailureForTesting full(dir.path(), std::make_error_code(std::errc::no_space_on_device));
    const auto written = write_exported_file(dir / "nouveau.json", "nouveau");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().detail, "plus de place sur le disque");
  }
  EXPECT_EQ(read_file(dir / "tenu.json"), "tenu");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"tenu.json"}));
}

}  // namespace
}  // namespace trovalen::files::exported_file_test

#include "base/exported_file.h"

#include "fakes/child_process.h"
#include "fakes/small_file_system.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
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

void PrintTo(const Status& status, std::ostream* out) {
  *out << fmt::format("{:o} {}:{}", status.mode, status.owner, status.group);
}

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

// What `operation` gives, run as an account without an administrator's rights (65534, in no other
// group), as a streamer's account is: the test's own process keeps its rights.
std::string as_plain_account(const std::function<std::string()>& operation) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = testing::fork_ending_with_the_test();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string said = "no plain account";
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) said = operation();
    (void)!::write(pipe_ends[1], said.data(), said.size());
    ::_exit(0);
  }
  testing::ChildGroupGuard guard(child);
  ::close(pipe_ends[1]);
  std::string said;
  std::array<char, 512> buffer;
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer.data(), buffer.size())) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    said.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  return said;
}

std::string group_shown(gid_t group) {
  const struct group* found = ::getgrgid(group);
  return found ? found->gr_name : std::to_string(group);
}

std::string user_shown(uid_t user) {
  const struct passwd* found = ::getpwuid(user);
  return found ? found->pw_name : std::to_string(user);
}

// A file replaced by an export keeps its owner, its group and its rights but its set-user-id and
// set-group-id bits, dropped so that a program overwritten by an export never runs with its
// owner's or group's rights (dropped for an administrator too, whom the system lets keep them).
// A file whose owner or group the new content cannot keep is left as it is, and the refusal says
// why: the streamer's own file in a group that is not one of theirs was refused with a bare
// « accès refusé », as if the account could not write it. Made as root, met as a plain account.
TEST(ExportedFile, SetIdBitsAreDroppedAndAnOwnerOrGroupThatCannotBeKeptIsSaidWithItsWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "only an administrator can make another account's files";
  const mode_t mask = ::umask(022);
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path folder = dir / "exports";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    const auto make = [&](const char* name, uid_t owner, gid_t group, mode_t mode) {
      write_file(folder / name, "ancien");
      EXPECT_EQ(::chown((folder / name).c_str(), owner, group), 0);
      EXPECT_EQ(::chmod((folder / name).c_str(), mode), 0);
      return folder / name;
    };
    struct Case {
      const char* name;
      uid_t owner;
      gid_t group;
      mode_t mode;
      std::string said;   // "écrit" or the refusal's detail
      mode_t mode_after;  // when written
    };
    const Case cases[] = {
        {"setuid.sh", 65534, 65534, 04755, "écrit", 0755},
        {"setgid.sh", 65534, 65534, 02775, "écrit", 0775},
        {"les-deux.sh", 65534, 65534, 06750, "écrit", 0750},
        {"groupe.json", 65534, 4343, 0664,
         fmt::format("le fichier appartient au groupe « {} », dont tu ne fais pas partie ; réécrit, il perdrait ce "
                     "groupe",
                     group_shown(4343)),
         0},
        {"autre.json", 4242, 65534, 0666,
         fmt::format("le fichier appartient à un autre compte (« {} ») ; réécrit, il deviendrait le tien",
                     user_shown(4242)),
         0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path file = make(c.name, c.owner, c.group, c.mode);
      const std::string said = as_plain_account([&] {
        const auto written = write_by(way, file, "nouveau");
        return written ? std::string("écrit") : written.error().detail;
      });
      EXPECT_EQ(said, c.said);
      if (c.said == "écrit") {
        EXPECT_EQ(read_file(file), "nouveau");
        EXPECT_EQ(status_of(file), (Status{c.mode_after, c.owner, c.group}));
      } else {
        EXPECT_EQ(read_file(file), "ancien");
        EXPECT_EQ(status_of(file), (Status{c.mode, c.owner, c.group}));
      }
    }
    // The administrator's own export drops them too.
    const fs::path own = dir / "root.sh";
    write_file(own, "ancien");
    ASSERT_EQ(::chmod(own.c_str(), 06755), 0);
    ASSERT_TRUE(write_by(way, own, "nouveau"));
    EXPECT_EQ(status_of(own), (Status{0755, 0, 0}));
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"autre.json", "groupe.json", "les-deux.sh", "setgid.sh", "setuid.sh"}));
  }
  ::umask(mask);
}

}  // namespace
}  // namespace trovalen::files::exported_file_test

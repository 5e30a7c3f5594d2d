#include "base/files.h"

#include "fakes/small_file_system.h"
#include "fakes/temp_dir.h"

#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// ---- A record of the calls that make a replace durable -----------------------------------------
// The program's own fsync and rename calls land here first (the definitions of the executable
// come before the C library's); each is recorded while a test asks for it, then passed on.

namespace {

struct SystemCall {
  std::string name;  // "fsync" or "rename"
  std::string path;  // the synced file or folder; the renamed file
  std::string to;    // the rename's new name
  friend bool operator==(const SystemCall&, const SystemCall&) = default;
};

void PrintTo(const SystemCall& call, std::ostream* out) {
  *out << call.name << "(" << call.path << (call.to.empty() ? "" : " -> " + call.to) << ")";
}

std::mutex g_calls_mutex;
std::vector<SystemCall>* g_calls = nullptr;

void record(SystemCall call) {
  std::lock_guard lock(g_calls_mutex);
  if (g_calls) g_calls->push_back(std::move(call));
}

std::string path_of_descriptor(int fd) {
  std::array<char, PATH_MAX> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  return length < 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  record({"fsync", path_of_descriptor(fd), {}});
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto next = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  record({"rename", from, to});
  return next(from, to);
}

namespace trovalen::files {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Records the fsync and rename calls made while it lives.
class CallRecorder {
 public:
  CallRecorder() {
    std::lock_guard lock(g_calls_mutex);
    g_calls = &calls_;
  }
  ~CallRecorder() {
    std::lock_guard lock(g_calls_mutex);
    g_calls = nullptr;
  }
  std::vector<SystemCall> calls() {
    std::lock_guard lock(g_calls_mutex);
    return calls_;
  }

 private:
  std::vector<SystemCall> calls_;
};

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Replacing -------------------------------------------------------------------------------

TEST(ReplaceFile, FlushesTheFileRenamesItThenFlushesTheFolder) {
  TempDir dir;
  const fs::path folder = fs::canonical(dir.path());
  write_file(folder / "store.json", "old");
  {
    CallRecorder recorder;
    ASSERT_TRUE(replace_file(folder / "store.json", folder / "store.json.tmp", "new"));
    EXPECT_EQ(recorder.calls(), (std::vector<SystemCall>{
                                    {"fsync", (folder / "store.json.tmp").string(), {}},
                                    {"rename", (folder / "store.json.tmp").string(), (folder / "store.json").string()},
                                    {"fsync", folder.string(), {}}}));
  }
  EXPECT_EQ(read_file(folder / "store.json"), "new");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"store.json"});

  // Left to the cache: the rename alone.
  CallRecorder recorder;
  ASSERT_TRUE(
      replace_file(folder / "store.json", folder / "store.json.tmp", "newer", {.durability = Durability::cached}));
  EXPECT_EQ(
      recorder.calls(),
      (std::vector<SystemCall>{{"rename", (folder / "store.json.tmp").string(), (folder / "store.json").string()}}));
  EXPECT_EQ(read_file(folder / "store.json"), "newer");
}

// A relative target has its folder flushed too: the current folder.
TEST(ReplaceFile, ARelativeTargetFlushesTheCurrentFolder) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  CallRecorder recorder;
  auto replaced = replace_file("store.json", "store.json.tmp", "x");
  const auto calls = recorder.calls();
  fs::current_path(before);
  ASSERT_TRUE(replaced);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], (SystemCall{"fsync", fs::canonical(dir.path()).string(), {}}));
}

TEST(ReplaceFile, AFailureKeepsThePreviousContentAndLeavesNoTemporary) {
  TempDir dir;
  write_file(dir / "store.json", "old");

  // The temporary cannot be written: a folder holds its name.
  fs::create_directories(dir / "busy.tmp");
  auto unwritten = replace_file(dir / "store.json", dir / "busy.tmp", "new");
  ASSERT_FALSE(unwritten);
  EXPECT_EQ(unwritten.error().code, std::errc::is_a_directory);
  EXPECT_EQ(unwritten.error().detail, "un dossier occupe la place du fichier");
  EXPECT_EQ(read_file(dir / "store.json"), "old");
  fs::remove(dir / "busy.tmp");

  // The rename fails: a non-empty folder holds the target's name.
  write_file(dir / "folder.json" / "keep", "x");
  auto unrenamed = replace_file(dir / "folder.json", dir / "folder.json.tmp", "new");
  ASSERT_FALSE(unrenamed);
  EXPECT_EQ(unrenamed.error().kind, FileErrorKind::other);
  EXPECT_FALSE(unrenamed.error().detail.empty());
  EXPECT_EQ(read_file(dir / "folder.json" / "keep"), "x");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.json", "store.json"}));
}

// Readers of the target while it is replaced again and again see one whole version or the other,
// never a missing, empty or half-written file.
TEST(ReplaceFile, ReadersSeeTheOldOrTheNewContentOnly) {
  TempDir dir;
  const fs::path target = dir / "board.json";
  const std::array<std::string, 2> versions = {std::string(300'000, 'a'), std::string(200'000, 'b')};
  ASSERT_TRUE(replace_file(target, dir / "board.json.tmp", versions[0], {.durability = Durability::cached}));

  std::atomic<bool> done = false;
  std::atomic<int> bad_reads = 0;
  std::atomic<int> reads = 0;
  std::thread reader([&] {
    while (!done) {
      auto text = files::read_file(target);
      if (!text || (*text != versions[0] && *text != versions[1])) ++bad_reads;
      ++reads;
    }
  });
  for (int round = 1; round <= 200; ++round) {
    ASSERT_TRUE(replace_file(target, dir / "board.json.tmp", versions[round % 2], {.durability = Durability::cached}));
  }
  done = true;
  reader.join();
  EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
  EXPECT_EQ(read_file(target), versions[0]);
}

TEST(StagedFile, UncommittedItLeavesTheTargetAlone) {
  TempDir dir;
  write_file(dir / "store.json", "old");
  {
    auto staged = StagedFile::write(dir / "store.json", dir / "store.json.tmp", "new");
    ASSERT_TRUE(staged);
    EXPECT_EQ(read_file(dir / "store.json.tmp"), "new");
    StagedFile moved = std::move(*staged);  // the moved-from one removes nothing
    EXPECT_TRUE(fs::exists(dir / "store.json.tmp"));
  }
  EXPECT_EQ(read_file(dir / "store.json"), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.json"});

  // Committed, it puts the new content in place.
  auto staged = StagedFile::write(dir / "store.json", dir / "store.json.tmp", "new");
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->commit());
  EXPECT_EQ(read_file(dir / "store.json"), "new");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.json"});
}

// ---- Writing and reading ---------------------------------------------------------------------

TEST(WriteFile, OwnerOnlyFilesArePrivateWhateverTheUmaskOrTheFileBefore) {
  TempDir dir;
  const mode_t previous_umask = ::umask(0);
  write_file(dir / "open.json", "x");
  fs::permissions(dir / "open.json", fs::perms::all);
  auto written = files::write_file(dir / "open.json", "secret", {.access = FileAccess::owner_only});
  auto standard = files::write_file(dir / "standard.json", "plain");
  ::umask(022);
  auto masked = files::write_file(dir / "masked.json", "plain");
  ::umask(previous_umask);

  ASSERT_TRUE(written);
  ASSERT_TRUE(standard);
  ASSERT_TRUE(masked);
  EXPECT_EQ(fs::status(dir / "open.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_file(dir / "open.json"), "secret");
  // Under a umask of 000, never writable by another account.
  EXPECT_EQ(fs::status(dir / "standard.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(fs::status(dir / "masked.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// Under a umask of 000 the program made its data folder 0777 and its stores 0666: another account
// could replace any of them. Whatever the umask, nothing the file operations make is writable by
// another account, and every folder they make for the user's data is the user's alone.
TEST(FileRights, NothingTheFileOperationsMakeIsWritableByAnotherAccountWhateverTheUmask) {
  struct Writer {
    const char* name;
    // Makes `path` (a file, or a folder below the test's folder); whether it did.
    std::function<bool(const fs::path& path)> make;
    bool folder = false;
    bool copy = false;  // keeps the source's other rights (its execution)
  };
  const Writer writers[] = {
      {"write_file", [](const fs::path& path) { return files::write_file(path, "x").has_value(); }},
      {"replace_file",
       [](const fs::path& path) { return files::replace_file(path, fs::path(path) += ".tmp", "x").has_value(); }},
      {"a staged file",
       [](const fs::path& path) {
         auto staged = files::StagedFile::write(path, fs::path(path) += ".tmp", "x");
         return staged && staged->commit().has_value();
       }},
      {"a file written piece by piece",
       [](const fs::path& path) {
         auto writer = files::FileWriter::create(path);
         return writer && writer->append("x") && writer->finish();
       }},
      {"a file appended to",
       [](const fs::path& path) {
         auto file = files::AppendFile::open(path);
         return file && file->append("x");
       }},
      {"a stream emptied",
       [](const fs::path& path) {
         std::FILE* stream = files::open_stream(path, "wb");
         return stream != nullptr && std::fclose(stream) == 0;
       }},
      {"a stream added to",
       [](const fs::path& path) {
         std::FILE* stream = files::open_stream(path, "ab");
         return stream != nullptr && std::fclose(stream) == 0;
       }},
      {"a copy of a file every account may write",
       [](const fs::path& path) {
         const fs::path source = path.parent_path() / "from a USB stick";
         write_file(source, "x");
         fs::permissions(source, fs::perms::all);
         std::error_code error;
         return files::copy_file_as_own(source, path, fs::copy_options::none, error) && !error;
       },
       false, true},
      {"folders made on the way",
       [](const fs::path& path) {
         std::error_code error;
         return files::make_folders(path / "b" / "c", error) && !error;
       },
       true},
  };
  for (const mode_t umask : {mode_t{022}, mode_t{0}, mode_t{002}}) {
    for (const Writer& w : writers) {
      SCOPED_TRACE(std::string(w.name) + ", umask " + std::to_string(umask));
      TempDir dir;
      const fs::path path = dir / "made";
      const mode_t previous = ::umask(umask);
      const bool made = w.make(path);
      ::umask(previous);
      ASSERT_TRUE(made);
      std::vector<fs::path> entries{path};
      if (w.folder) entries = {path, path / "b", path / "b" / "c"};
      for (const fs::path& entry : entries) {
        struct stat info {};
        ASSERT_EQ(::lstat(entry.c_str(), &info), 0) << entry;
        EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u) << entry;
        if (!w.copy) {
          EXPECT_EQ(info.st_mode & 07777, w.folder ? 0700u : 0644u & ~umask) << entry;
        }
      }
    }
  }
}

// A folder made in another program's place (a game's) has the rights the umask gives, as that
// program's own; one already there is left as it is, a file in the way is refused, and the answer
// says whether it was made.
TEST(FileRights, MakeFoldersLeavesWhatIsThereAndFollowsTheUmaskOnlyWhenAsked) {
  TempDir dir;
  const mode_t previous = ::umask(022);
  std::error_code error;
  EXPECT_TRUE(files::make_folders(dir / "game" / "mods", error, files::FolderAccess::standard));
  EXPECT_FALSE(error);
  fs::create_directory(dir / "there");
  fs::permissions(dir / "there", fs::perms::all, fs::perm_options::replace);
  EXPECT_FALSE(files::make_folders(dir / "there", error)) << "a folder there is not made";
  EXPECT_FALSE(error);
  EXPECT_TRUE(files::make_folders(dir / "there" / "inside/", error)) << "a closing slash names the same folder";
  write_file(dir / "file", "x");
  EXPECT_FALSE(files::make_folders(dir / "file" / "below", error));
  EXPECT_EQ(error, std::errc::not_a_directory);
  ::umask(previous);
  EXPECT_EQ(fs::status(dir / "game").permissions(), fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec);
  EXPECT_EQ(fs::status(dir / "there").permissions(), fs::perms::all) << "left as it was";
  EXPECT_EQ(fs::status(dir / "there" / "inside").permissions(), fs::perms::owner_all);
}

TEST(ReadFile, ReadsEveryByte) {
  TempDir dir;
  std::string bytes(200'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write_file(dir / "data", bytes);
  EXPECT_EQ(files::read_file(dir / "data"), bytes);
  write_file(dir / "empty", "");
  EXPECT_EQ(files::read_file(dir / "empty"), "");
}

TEST(ReadFilePrefix, StopsAtTheLimitAndReadsShorterFilesWhole) {
  TempDir dir;
  std::string bytes(200'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write_file(dir / "data", bytes);
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{65'537}, std::size_t{199'999},
                            std::size_t{200'000}, std::size_t{500'000}}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(files::read_file_prefix(dir / "data", limit), bytes.substr(0, limit));
  }
  auto folder = files::read_file_prefix(dir.path(), 10);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().detail, "un dossier occupe la place du fichier");
  auto missing = files::read_file_prefix(dir / "missing", 10);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FileErrorKind::not_found);
}

TEST(ReadRegularFilePrefix, ReadsSmallRegularFilesAndNeverWaitsOnOtherEntries) {
  TempDir dir;
  write_file(dir / "ten", std::string(10, 'x'));
  const struct {
    std::size_t max;
    std::size_t read;  // bytes read
  } cases[] = {{10, 10}, {11, 10}, {9, 0}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    auto prefix = files::read_regular_file_prefix(dir / "ten", c.max);
    ASSERT_TRUE(prefix) << prefix.error().detail;
    EXPECT_EQ(prefix->size_bytes, 10u);
    EXPECT_EQ(prefix->bytes, std::string(c.read, 'x'));
  }
  // A link to a regular file is followed.
  std::filesystem::create_symlink(dir / "ten", dir / "link");
  EXPECT_EQ(files::read_regular_file_prefix(dir / "link", 10)->bytes, std::string(10, 'x'));

  // A FIFO reports size 0 and, opened plainly, waits for a writer, then reads for as long as it
  // writes: it is refused at once.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::filesystem::path others[] = {dir / "fifo", "/dev/zero", dir.path()};
  for (const auto& other : others) {
    SCOPED_TRACE(other.string());
    auto refused = files::read_regular_file_prefix(other, 10);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FileErrorKind::not_regular);
  }
  EXPECT_EQ(files::read_regular_file_prefix(dir / "missing", 10).error().kind, FileErrorKind::not_found);
}

TEST(ReadFilePieces, HandsOnEveryPieceInOrderAndStopsWhenAsked) {
  TempDir dir;
  std::string bytes(200'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write_file(dir / "data", bytes);
  std::string joined;
  std::size_t pieces = 0;
  ASSERT_TRUE(read_file_pieces(dir / "data", 65'536, [&](std::string_view piece) {
    EXPECT_LE(piece.size(), 65'536u);
    joined.append(piece);
    ++pieces;
    return true;
  }));
  EXPECT_EQ(joined, bytes);
  EXPECT_GE(pieces, 4u);

  std::size_t seen = 0;
  ASSERT_TRUE(read_file_pieces(dir / "data", 1000, [&](std::string_view piece) {
    seen += piece.size();
    return seen < 3000;
  }));
  EXPECT_EQ(seen, 3000u) << "no piece after the one that stopped the reading";

  auto missing = read_file_pieces(dir / "missing", 10, [](std::string_view) { return true; });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FileErrorKind::not_found);
}

// A file a test makes unreadable fails every read, stays as it was, and reads again once the test
// lets it go; the path matches however it is written.
TEST(ReadFailureForTesting, FailsEveryReadOfThePathWhileItLives) {
  TempDir dir;
  write_file(dir / "store.json", "{}");
  write_file(dir / "other.json", "[]");
  {
    ReadFailureForTesting failure(dir / "sub" / ".." / "store.json");
    auto whole = files::read_file(dir / "store.json");
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().kind, FileErrorKind::other);
    EXPECT_EQ(whole.error().code, std::errc::io_error);
    EXPECT_FALSE(read_file_prefix(dir / "store.json", 1));
    EXPECT_FALSE(read_file_pieces(dir / "store.json", 1, [](std::string_view) { return true; }));
    EXPECT_TRUE(check_readable(dir / "store.json")) << "a disk error fails the reading, not the opening";
    EXPECT_EQ(files::read_file(dir / "other.json"), "[]");
    EXPECT_EQ(testing::read_file(dir / "store.json"), "{}");
  }
  EXPECT_EQ(files::read_file(dir / "store.json"), "{}");
  {
    // Rights that refuse reading refuse the opening too.
    ReadFailureForTesting refused(dir / "store.json", std::make_error_code(std::errc::permission_denied));
    auto opened = check_readable(dir / "store.json");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, FileErrorKind::access_denied);
    EXPECT_EQ(opened.error().detail, "accès refusé");
    EXPECT_TRUE(check_readable(dir / "other.json"));
  }
  EXPECT_TRUE(check_readable(dir / "store.json"));
  EXPECT_EQ(check_readable(dir / "missing.json").error().kind, FileErrorKind::not_found);
}

// A folder a test makes full or read-only refuses every new file in it, at any depth, with the
// code given, whichever way the file is written; the files already there stay, a folder whose name
// only begins the same takes files, and all of it takes them again once the test lets it go.
TEST(WriteFailureForTesting, RefusesEveryWriteUnderTheFolderWhileItLives) {
  TempDir dir;
  write_file(dir / "data" / "old.json", "{}");
  fs::create_directories(dir / "data" / "deep");
  fs::create_directories(dir / "database");
  const auto writes = [&](const fs::path& folder) {
    std::vector<std::expected<void, FileError>> out;
    out.push_back(files::write_file(folder / "a.json", "a"));
    out.push_back(replace_file(folder / "b.json", folder / "b.json.tmp", "b"));
    auto writer = FileWriter::create(folder / "c.bin");
    out.push_back(writer ? writer->finish() : std::unexpected(writer.error()));
    auto log = AppendFile::open(folder / "d.log");
    out.push_back(log ? log->append("d") : std::unexpected(log.error()));
    return out;
  };
  for (const int code : {ENOSPC, EROFS}) {
    SCOPED_TRACE(code);
    {
      WriteFailureForTesting full(dir / "sub" / ".." / "data" / "", std::error_code(code, std::system_category()));
      for (const fs::path& folder : {dir / "data", dir / "data" / "deep"}) {
        for (const auto& written : writes(folder)) {
          ASSERT_FALSE(written) << folder;
          EXPECT_EQ(written.error().code.value(), code);
          EXPECT_EQ(written.error().detail, cause_text(std::error_code(code, std::system_category())));
        }
        EXPECT_FALSE(fs::exists(folder / "a.json") || fs::exists(folder / "b.json.tmp") ||
                     fs::exists(folder / "c.bin") || fs::exists(folder / "d.log"));
      }
      for (const auto& written : writes(dir / "database")) EXPECT_TRUE(written) << "another folder";
      EXPECT_EQ(files::read_file(dir / "data" / "old.json"), "{}");
    }
    for (const auto& written : writes(dir / "data" / "deep")) EXPECT_TRUE(written) << "once let go";
    for (const fs::path& folder : {dir / "data" / "deep", dir / "database"}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
  }
}

// ---- Writing piece by piece ------------------------------------------------------------------

TEST(FileWriter, WritesANewFilePieceByPieceAndFlushesItAtTheEnd) {
  TempDir dir;
  const fs::path folder = fs::canonical(dir.path());
  {
    CallRecorder recorder;
    auto writer = FileWriter::create(folder / "copy");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append("first "));
    ASSERT_TRUE(writer->append(std::string(100'000, 'x')));
    EXPECT_TRUE(recorder.calls().empty());
    ASSERT_TRUE(writer->finish());
    EXPECT_EQ(recorder.calls(), (std::vector<SystemCall>{{"fsync", (folder / "copy").string(), {}}}));
    EXPECT_FALSE(writer->append("late"));
  }
  EXPECT_EQ(read_file(folder / "copy"), "first " + std::string(100'000, 'x'));

  // Never over an existing file.
  auto again = FileWriter::create(folder / "copy");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, std::errc::file_exists);

  CallRecorder recorder;
  auto cached = FileWriter::create(folder / "cached", {.durability = Durability::cached});
  ASSERT_TRUE(cached);
  ASSERT_TRUE(cached->append("c"));
  ASSERT_TRUE(cached->finish());
  EXPECT_TRUE(recorder.calls().empty());
  EXPECT_EQ(read_file(folder / "cached"), "c");
}

// ---- Renaming and looking at entries ---------------------------------------------------------

TEST(RenameDurably, FlushesTheFolderOfTheNewNameAndOfTheOldOneWhenItIsAnother) {
  TempDir dir;
  const fs::path folder = fs::canonical(dir.path());
  write_file(folder / "a" / ".tmp-1", "one");
  fs::create_directories(folder / "b");
  {
    CallRecorder recorder;
    ASSERT_TRUE(rename_durably(folder / "a" / ".tmp-1", folder / "a" / "one"));
    EXPECT_EQ(recorder.calls(),
              (std::vector<SystemCall>{{"rename", (folder / "a" / ".tmp-1").string(), (folder / "a" / "one").string()},
                                       {"fsync", (folder / "a").string(), {}}}));
  }
  {
    CallRecorder recorder;
    ASSERT_TRUE(rename_durably(folder / "a" / "one", folder / "b" / "one"));
    EXPECT_EQ(recorder.calls(),
              (std::vector<SystemCall>{{"rename", (folder / "a" / "one").string(), (folder / "b" / "one").string()},
                                       {"fsync", (folder / "b").string(), {}},
                                       {"fsync", (folder / "a").string(), {}}}));
  }
  EXPECT_EQ(read_file(folder / "b" / "one"), "one");

  // A folder moves as a whole; a missing source is an error and flushes nothing.
  ASSERT_TRUE(rename_durably(folder / "b", folder / "c"));
  EXPECT_EQ(read_file(folder / "c" / "one"), "one");
  CallRecorder recorder;
  auto missing = rename_durably(folder / "b", folder / "d");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FileErrorKind::not_found);
  EXPECT_EQ(recorder.calls().size(), 1u) << "the failed rename only";
}

TEST(EntryStatus, TellsTheEntryItselfWithoutFollowingLinks) {
  TempDir dir;
  write_file(dir / "file", "12345");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  auto file = entry_status(dir / "file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, EntryKind::regular);
  EXPECT_EQ(file->size_bytes, 5u);
  const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(dir / "file")).time_since_epoch();
  EXPECT_EQ(file->modified_ns,
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(written).count()));
  EXPECT_EQ(entry_status(dir / "folder")->kind, EntryKind::directory);
  EXPECT_EQ(entry_status(dir / "link")->kind, EntryKind::link);
  EXPECT_EQ(entry_status(dir / "dangling")->kind, EntryKind::link);
  EXPECT_EQ(entry_status(dir / "missing").error().kind, FileErrorKind::not_found);

  EXPECT_EQ(regular_file_size(dir / "file"), 5u);
  EXPECT_EQ(regular_file_size(dir / "link"), std::nullopt);
  EXPECT_EQ(regular_file_size(dir / "folder"), std::nullopt);
  EXPECT_EQ(regular_file_size(dir / "missing"), std::nullopt);
}

// ---- Errors ----------------------------------------------------------------------------------

TEST(FileErrors, KindsOfTheUsualFailures) {
  TempDir dir;
  write_file(dir / "plain", "x");
  fs::create_directories(dir / "folder");
  struct Case {
    const char* name;
    std::expected<void, FileError> result;
    FileErrorKind kind;
    std::string detail;
  };
  auto void_of = [](auto result) -> std::expected<void, FileError> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  const std::vector<Case> cases = {
      {"missing file read", void_of(files::read_file(dir / "missing")), FileErrorKind::not_found,
       "fichier ou dossier introuvable"},
      {"replace in a missing folder", replace_file(dir / "no" / "f", dir / "no" / "f.tmp", "x"),
       FileErrorKind::not_found, "fichier ou dossier introuvable"},
      {"missing file set aside", void_of(set_file_aside(dir / "missing", "missing.bad")), FileErrorKind::not_found,
       "fichier ou dossier introuvable"},
      {"folder read", void_of(files::read_file(dir / "folder")), FileErrorKind::other,
       "un dossier occupe la place du fichier"},
      {"a file on the path", files::write_file(dir / "plain" / "f", "x"), FileErrorKind::other,
       "un fichier occupe la place d'un dossier du chemin"},
      {"a name too long", void_of(files::read_file(dir / std::string(300, 'n'))), FileErrorKind::other,
       "nom trop long"},
      {"a named file with a name too long", void_of(named_file_size(dir / std::string(300, 'n'))), FileErrorKind::other,
       "nom trop long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error().kind, c.kind);
    EXPECT_EQ(c.result.error().detail, c.detail);
  }
}

// A system error inside a French sentence stayed English (« Fichier « f.png » illisible (File
// name too long). »): the usual causes are worded in French, the rare ones keep the system's text.
TEST(FileErrors, RegressionTheUsualCausesReadInFrench) {
  const std::pair<int, std::string_view> cases[] = {
      {ENOENT, "fichier ou dossier introuvable"},
      {EACCES, "accès refusé"},
      {EPERM, "accès refusé"},
      {ENAMETOOLONG, "nom trop long"},
      {ENOSPC, "plus de place sur le disque"},
      {EROFS, "disque en lecture seule"},
      {EIO, "erreur de lecture ou d'écriture du disque"},
      {EISDIR, "un dossier occupe la place du fichier"},
      {ENOTDIR, "un fichier occupe la place d'un dossier du chemin"},
      {EEXIST, "le nom est déjà pris"},
      {ELOOP, "Too many levels of symbolic links"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(cause_text(std::error_code(code, std::system_category())), text) << code;
    EXPECT_EQ(cause_text(std::error_code(code, std::generic_category())), text) << code;
    EXPECT_EQ(FileError::from_code(std::error_code(code, std::system_category())).detail, text) << code;
  }
}

// Runs `operation` in a child process that first gives up root when it has it (root passes every
// permission check); the child exits with 0 on success, else 1 + the error's kind.
template <class Operation>
[[noreturn]] void run_without_root(Operation operation) {
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
    std::_Exit(100);
  }
  std::expected<void, FileError> result = operation();
  std::_Exit(result ? 0 : 1 + static_cast<int>(result.error().kind));
}

TEST(FileErrors, AFolderWithoutWritePermissionIsAccessDenied) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directories(dir / "locked");
  write_file(dir / "locked" / "store.json", "old");
  fs::permissions(dir / "locked" / "store.json", fs::perms::all);
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const int denied = 1 + static_cast<int>(FileErrorKind::access_denied);

  EXPECT_EXIT(run_without_root([&] { return replace_file(dir / "locked" / "store.json", dir / "locked" / "t", "x"); }),
              ::testing::ExitedWithCode(denied), "");
  EXPECT_EXIT(run_without_root([&] {
                auto moved = set_file_aside(dir / "locked" / "store.json", "store.json.bad");
                return moved ? std::expected<void, FileError>() : std::unexpected(moved.error());
              }),
              ::testing::ExitedWithCode(denied), "");
  EXPECT_EQ(read_file(dir / "locked" / "store.json"), "old");
}

// ---- Whether a folder takes writes -----------------------------------------------------------

// A writable folder is left as it was; a folder whose rights refuse writing, or that the fake file
// layer makes full, names its cause. A folder of the probe's name made every start say the data
// folder could not be written while every save worked: whatever holds that name (a folder, a
// file, a link whose target is never touched) is the user's, left as it is, and in no way.
TEST(CheckFolderWritable, AWritableFolderIsLeftAsItWasAndARefusalNamesItsCause) {
  TempDir dir;
  fs::create_directories(dir / "data");
  EXPECT_TRUE(check_folder_writable(dir / "data", ".probe"));
  EXPECT_TRUE(names_in(dir / "data").empty());
  write_file(dir / "target", "kept");
  struct Case {
    const char* name;
    std::function<void(const fs::path& probe)> make;
  };
  const Case cases[] = {
      {"a folder with a file in it", [](const fs::path& probe) { write_file(probe / "note.txt", "à moi"); }},
      {"an empty folder", [](const fs::path& probe) { fs::create_directories(probe); }},
      {"a file", [](const fs::path& probe) { write_file(probe, "à moi"); }},
      {"a link", [&](const fs::path& probe) { fs::create_symlink(dir / "target", probe); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path probe = dir / "data" / ".probe";
    c.make(probe);
    const auto checked = check_folder_writable(dir / "data", ".probe");
    EXPECT_TRUE(checked) << checked.error().detail;
    EXPECT_EQ(names_in(dir / "data"), std::vector<std::string>{".probe"});
    EXPECT_TRUE(fs::exists(fs::symlink_status(probe)));
    if (fs::is_directory(fs::symlink_status(probe)) && fs::exists(probe / "note.txt")) {
      EXPECT_EQ(read_file(probe / "note.txt"), "à moi");
    }
    fs::remove_all(probe);
  }
  EXPECT_EQ(read_file(dir / "target"), "kept");

  {
    WriteFailureForTesting full(dir / "data", std::error_code(ENOSPC, std::system_category()));
    const auto refused = check_folder_writable(dir / "data", ".probe");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().detail, "plus de place sur le disque");
  }

  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(dir / "data", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EXIT(run_without_root([&] { return check_folder_writable(dir / "data", ".probe"); }),
              ::testing::ExitedWithCode(1 + static_cast<int>(FileErrorKind::access_denied)), "");
  fs::permissions(dir / "data", fs::perms::owner_all, fs::perm_options::add);
  EXPECT_TRUE(names_in(dir / "data").empty());
}

// On a read-only file system and on a full one (a small file system of the test's own, where an
// empty file still fits), the check names the cause and leaves nothing there.
TEST(CheckFolderWritable, AReadOnlyOrFullFileSystemIsNamedAndKeepsNothingOfTheCheck) {
  TempDir dir;
  fs::create_directories(dir / "disk");
  struct Case {
    const char* name;
    std::function<std::optional<std::string>(const fs::path& disk)> leave;
    const char* cause;
  };
  const Case cases[] = {
      {"a read-only file system", [](const fs::path& disk) { return testing::make_read_only(disk); },
       "disque en lecture seule"},
      {"a full disk",
       [](const fs::path& disk) {
         testing::fill_up(disk / "filler");
         return std::optional<std::string>();
       },
       "plus de place sur le disque"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = testing::run_on_small_file_system(dir / "disk", 256 * 1024, [&]() -> std::string {
      std::error_code ignored;
      fs::create_directories(dir / "disk" / "data", ignored);
      testing::write_file(dir / "disk" / "data" / "settings.json", "{}");
      if (auto refused = c.leave(dir / "disk")) return "no case: " + *refused;
      const auto checked = check_folder_writable(dir / "disk" / "data", ".probe");
      std::string said = checked ? "writable" : checked.error().detail;
      for (const std::string& name : names_in(dir / "disk" / "data")) said += " | " + name;
      return said;
    });
    if (!found) GTEST_SKIP() << "no file system of the test's own can be mounted here: " << found.error();
    EXPECT_EQ(*found, std::string(c.cause) + " | settings.json");
  }
}

// ---- Second names ----------------------------------------------------------------------------

TEST(LinkFile, GivesASecondNameThatKeepsTheContentWhenTheFirstIsReplaced) {
  TempDir dir;
  write_file(dir / "store.json", "old");
  ASSERT_TRUE(link_file(dir / "store.json", dir / "store.json.bak"));
  EXPECT_EQ(read_file(dir / "store.json.bak"), "old");
  ASSERT_TRUE(replace_file(dir / "store.json", dir / "store.json.tmp", "new"));
  EXPECT_EQ(read_file(dir / "store.json"), "new");
  EXPECT_EQ(read_file(dir / "store.json.bak"), "old");

  auto taken = link_file(dir / "store.json", dir / "store.json.bak");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().code, std::errc::file_exists);
  EXPECT_EQ(link_file(dir / "missing", dir / "other").error().kind, FileErrorKind::not_found);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"store.json", "store.json.bak"}));
}

// ---- Setting aside ---------------------------------------------------------------------------

TEST(SetFileAside, RenamesInTheSameFolderReplacingAnOlderOne) {
  TempDir dir;
  write_file(dir / "gifts.json", "damaged");
  write_file(dir / "gifts.json.bad", "older");
  auto moved = set_file_aside(dir / "gifts.json", "gifts.json.bad");
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, dir / "gifts.json.bad");
  EXPECT_EQ(read_file(dir / "gifts.json.bad"), "damaged");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"gifts.json.bad"});

  // Names are bytes: one that is not UTF-8 is kept as it is.
  const std::string odd =
      "a\xFF"
      "b.json";
  write_file(dir / odd, "x");
  auto odd_moved = set_file_aside(dir / odd, odd + ".bak-1700000000");
  ASSERT_TRUE(odd_moved);
  EXPECT_EQ(odd_moved->filename().native(), odd + ".bak-1700000000");
  EXPECT_EQ(read_file(*odd_moved), "x");
}

TEST(RenameNoReplace, NeverReplacesWhatHoldsTheName) {
  TempDir dir;
  write_file(dir / "a", "first");
  write_file(dir / "b", "kept");
  fs::create_directories(dir / "folder");
  for (const char* taken : {"b", "folder"}) {
    SCOPED_TRACE(taken);
    auto refused = rename_no_replace(dir / "a", dir / taken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, std::errc::file_exists);
    EXPECT_EQ(read_file(dir / "a"), "first");
  }
  EXPECT_EQ(read_file(dir / "b"), "kept");
  ASSERT_TRUE(rename_no_replace(dir / "a", dir / "c"));
  EXPECT_EQ(read_file(dir / "c"), "first");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"b", "c", "folder"}));
}

// A file someone else names is refused when its own name is a symbolic link; the folders on the
// way are followed (a home folder reached through a link stays the user's); a FIFO (without
// waiting for a writer), a device or a folder is no file.
TEST(NamedFile, OnlyARegularFileThatIsNoLinkIsRead) {
  TempDir dir;
  write_file(dir / "ten", std::string(10, 'x'));
  fs::create_directories(dir / "real");
  write_file(dir / "real" / "ten", std::string(10, 'x'));
  fs::create_symlink(dir / "ten", dir / "link");
  fs::create_symlink(dir / "real", dir / "linked");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::optional<FileErrorKind> refused;
  };
  const std::vector<Case> cases = {
      {dir / "ten", std::nullopt},
      {dir / "real" / ".." / "real" / "ten", std::nullopt},
      {dir / "link", FileErrorKind::link},
      {dir / "linked" / "ten", std::nullopt},  // a folder on the way may be a link
      {dir / "real", FileErrorKind::not_regular},
      {dir / "fifo", FileErrorKind::not_regular},
      {"/dev/zero", FileErrorKind::not_regular},
      {dir / "missing", FileErrorKind::not_found},
      {dir / "missing" / "ten", FileErrorKind::not_found},
      {dir / "ten" / "ten", FileErrorKind::not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto size = named_file_size(c.path);
    auto prefix = read_named_file_prefix(c.path, 10);
    auto head = read_named_file_head(c.path, 4);
    if (!c.refused) {
      ASSERT_TRUE(size) << size.error().detail;
      EXPECT_EQ(*size, 10u);
      ASSERT_TRUE(prefix);
      EXPECT_EQ(prefix->bytes, std::string(10, 'x'));
      ASSERT_TRUE(head);
      EXPECT_EQ(head->bytes, "xxxx");
      EXPECT_EQ(head->size_bytes, 10u);
      continue;
    }
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().kind, *c.refused);
    ASSERT_FALSE(prefix);
    EXPECT_EQ(prefix.error().kind, *c.refused);
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error().kind, *c.refused);
  }
}

// A relative path was read from the program's working directory, whatever file lay there: it is
// refused, even when it names a file there.
TEST(NamedFile, RegressionARelativePathIsRefused) {
  TempDir dir;
  fs::create_directories(dir / "real");
  write_file(dir / "real" / "ten", std::string(10, 'x'));
  write_file(dir / "ten", std::string(10, 'x'));
  struct BackToBefore {
    fs::path before = fs::current_path();
    ~BackToBefore() { fs::current_path(before); }
  } back;
  fs::current_path(dir / "real");
  for (const char* path : {"ten", "./ten", "../ten", "../real/ten", ""}) {
    SCOPED_TRACE(path);
    auto size = named_file_size(path);
    auto prefix = read_named_file_prefix(path, 10);
    auto head = read_named_file_head(path, 4);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().kind, FileErrorKind::relative);
    ASSERT_FALSE(prefix);
    EXPECT_EQ(prefix.error().kind, FileErrorKind::relative);
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error().kind, FileErrorKind::relative);
  }
  EXPECT_TRUE(named_file_size(fs::current_path() / "ten")) << "the same file named in full";
}

// An import checked the file by its name, then opened the name again to copy it: another account
// that may rename entries in the folder swapped in a link to a private file between the two, and
// the private file was copied. Once open, a named file is read through that opening alone: its
// name taken by a link to a private file, by another file renamed over it, or removed, its size
// and every read (each from its beginning, whatever was read before) are those of the file that
// was checked.
TEST(NamedFile, WhatIsReadIsTheFileThatWasOpenedWhateverTakesItsNameAfterwards) {
  const std::string picked = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(70'000, 'p');
  const std::string secret = std::string("\x89PNG\r\n\x1a\n", 8) + "SECRET-MARKER";
  struct Case {
    const char* what;
    std::function<void(const fs::path& name, const fs::path& secret_file)> swap;
  };
  const Case cases[] = {
      {"a link to a private file put in its place",
       [](const fs::path& name, const fs::path& secret_file) {
         fs::remove(name);
         fs::create_symlink(secret_file, name);
       }},
      {"another file renamed over it",
       [](const fs::path& name, const fs::path& secret_file) {
         fs::copy_file(secret_file, name.string() + ".autre");
         fs::rename(name.string() + ".autre", name);
       }},
      {"its name removed", [](const fs::path& name, const fs::path&) { fs::remove(name); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path name = dir / "photo.png";
    const fs::path secret_file = dir / "prive" / "cle.png";
    write_file(name, picked);
    fs::create_directories(secret_file.parent_path());
    write_file(secret_file, secret);
    ASSERT_EQ(::chmod(secret_file.c_str(), 0600), 0);

    auto file = NamedFile::open(name);
    ASSERT_TRUE(file) << file.error().detail;
    c.swap(name, secret_file);
    EXPECT_EQ(file->path(), name);
    EXPECT_EQ(file->size_bytes(), picked.size());
    auto head = file->head(8);
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, picked.substr(0, 8));
    std::string pieces;
    ASSERT_TRUE(file->read_pieces(4096, [&](std::string_view piece) {
      pieces += piece;
      return true;
    }));
    EXPECT_EQ(pieces, picked) << "the whole file from its start, after its head was read";
    auto prefix = file->prefix(picked.size());
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->size_bytes, picked.size());
    EXPECT_EQ(prefix->bytes, picked);
    // A piece reader that stops early stops the reading; the next read starts over.
    std::string first;
    ASSERT_TRUE(file->read_pieces(10, [&](std::string_view piece) {
      first = piece;
      return false;
    }));
    EXPECT_EQ(first, picked.substr(0, 10));
    EXPECT_EQ(file->head(3).value_or(""), picked.substr(0, 3));
  }
}

// The test hook runs once per opening, after the checks and before any read: a link put in the
// name there is the swap another account makes between the check and the copy; a second opening
// by the name meets the link and is refused.
TEST(NamedFile, TheOpeningHookRunsBetweenTheCheckAndTheReading) {
  TempDir dir;
  write_file(dir / "photo.png", "vrai");
  write_file(dir / "prive.png", "secret");
  std::vector<fs::path> opened;
  {
    NamedFileOpenedForTesting hook([&](const fs::path& path) {
      opened.push_back(path);
      if (opened.size() == 1) {
        fs::remove(path);
        fs::create_symlink(dir / "prive.png", path);
      }
    });
    auto file = NamedFile::open(dir / "photo.png");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->head(100).value_or(""), "vrai");
    auto again = NamedFile::open(dir / "photo.png");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, FileErrorKind::link);
    EXPECT_FALSE(NamedFile::open(dir / "absent.png")) << "a refused opening calls no hook";
  }
  EXPECT_EQ(opened, (std::vector<fs::path>{dir / "photo.png"}));
  EXPECT_TRUE(NamedFile::open(dir / "prive.png")) << "the hook is gone with its object";
  EXPECT_EQ(opened.size(), 1u);
}

// A failure a test sets for the path fails the opening, and a reading of a file opened before it
// was set, as a disk that fails meanwhile does.
TEST(NamedFile, ReadFailuresForTestingHoldForTheOpeningAndTheReads) {
  TempDir dir;
  write_file(dir / "photo.png", "vrai");
  auto file = NamedFile::open(dir / "photo.png");
  ASSERT_TRUE(file);
  ReadFailureForTesting failing(dir / "photo.png", std::make_error_code(std::errc::io_error));
  EXPECT_EQ(NamedFile::open(dir / "photo.png").error().code, std::errc::io_error);
  EXPECT_EQ(file->head(4).error().code, std::errc::io_error);
  EXPECT_EQ(file->prefix(4).error().code, std::errc::io_error);
  EXPECT_EQ(file->read_pieces(4, [](std::string_view) { return true; }).error().code, std::errc::io_error);
}

// A file of a folder named by the program (a game's file in its install folder) follows its links
// while they stay inside the folder; where it ends is what the system says of the open file.
TEST(NamedFile, AFileWithinAFolderIsTakenOnlyWhereItsOpeningLiesInside) {
  TempDir dir;
  const fs::path folder = dir / "jeu";
  write_file(folder / "server" / "rcon.txt", "dedans");
  write_file(dir / "dehors.txt", "dehors");
  fs::create_symlink(folder / "server" / "rcon.txt", folder / "lien-dedans.txt");
  fs::create_symlink(dir / "dehors.txt", folder / "lien-dehors.txt");
  fs::create_directory_symlink(folder / "server", folder / "dossier-lie");
  fs::create_directory_symlink(dir.path(), folder / "dossier-dehors");
  fs::create_directory_symlink(folder, dir / "jeu-lie");
  struct Case {
    fs::path folder;
    fs::path path;
    std::optional<FileErrorKind> refused;
  };
  const Case cases[] = {
      {folder, folder / "server" / "rcon.txt", std::nullopt},
      {folder, folder / "lien-dedans.txt", std::nullopt},
      {folder, folder / "dossier-lie" / "rcon.txt", std::nullopt},
      {dir / "jeu-lie", dir / "jeu-lie" / "server" / "rcon.txt", std::nullopt},  // the folder itself a link
      {folder, folder / "lien-dehors.txt", FileErrorKind::link},
      {folder, folder / "dossier-dehors" / "dehors.txt", FileErrorKind::link},
      {folder, folder / "server", FileErrorKind::not_regular},
      {folder, folder / "absent.txt", FileErrorKind::not_found},
      {folder, folder / "server" / "rcon.txt" / "x", FileErrorKind::not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto file = NamedFile::open_within(c.folder, c.path);
    if (!c.refused) {
      ASSERT_TRUE(file) << file.error().detail;
      EXPECT_EQ(file->head(100).value_or(""), "dedans");
      continue;
    }
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, *c.refused);
  }
}

}  // namespace
}  // namespace trovalen::files

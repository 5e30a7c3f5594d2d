#include "fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace trovalen::testing {

namespace {

// Under the test watchdog (tests/fakes/test_watchdog.cpp), the case that makes a test folder is
// noted for it, so that a folder left behind is named with its case: a line "PATH<TAB>Suite.Case"
// on the descriptor it handed on (TROVALEN_TEST_FOLDER_NOTES_FD), while it is still its file (a
// test may have closed it and opened another under that number).
void note_folder(const std::filesystem::path& path) {
  const char* given = std::getenv("TROVALEN_TEST_FOLDER_NOTES_FD");
  const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
  if (given == nullptr || running == nullptr) return;
  const int fd = std::atoi(given);
  std::error_code ec;
  const auto file = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec || !file.string().starts_with("/memfd:trovalen-test-folder-notes")) return;
  const std::string line = path.string() + '\t' + running->test_suite_name() + '.' + running->name() + '\n';
  if (::write(fd, line.data(), line.size()) < 0) return;  // a note lost names no case, nothing more
}

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  std::string tmpl = (parent / "trovalen-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  note_folder(path_);
}

TempDir::~TempDir() {
  // A helper process the test started (the web engine's, a bus) may still be writing its last
  // files here as it ends, which a busy machine lets it do after the first pass: the folder is
  // removed again until it is gone, for a few seconds at most.
  for (int pass = 0; pass < 50; ++pass) {
    std::error_code ec;
    // Tests may leave read-only folders behind; give the permissions back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
    if (!std::filesystem::exists(path_, ec) && !ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

TmpdirAt::TmpdirAt(const std::filesystem::path& folder) {
  if (const char* value = std::getenv("TMPDIR")) before_ = value;
  std::filesystem::create_directories(folder);
  ::setenv("TMPDIR", folder.c_str(), 1);
}

TmpdirAt::~TmpdirAt() {
  if (before_) {
    ::setenv("TMPDIR", before_->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string shell_word(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'')
      word += "'\\''";
    else
      word += c;
  }
  return word + "'";
}

}  // namespace trovalen::testing

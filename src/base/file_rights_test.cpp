// Every file and folder the program makes takes its rights from the file operations (base/files.h):
// a file no other account may write, a folder of the user's data the user's alone. A store written
// by std::ofstream, a download by std::fopen, a copy by std::filesystem::copy_file (the source's own
// rights) or a folder by std::filesystem::create_directories had the umask's rights instead: under a
// umask of 000 the data folder was 0777 and its stores 0666, for every account to replace. The few
// places that choose their rights otherwise are named here, each with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace trovalen::files {
namespace {

namespace fs = std::filesystem;

// What makes a file or a folder with rights of its own choosing, or the umask's: `pattern`, looked
// for only in files holding one of the `words` (a regular expression over every file is slow).
struct Maker {
  const char* name;
  std::vector<std::string> words;
  std::regex pattern;
};

// The files that choose their rights themselves, and why.
const std::map<std::string, std::string>& chosen_elsewhere() {
  static const std::map<std::string, std::string> places{
      {"src/base/files_linux.cpp", "the file operations themselves"},
      {"src/base/exported_file_linux.cpp",
       "an export goes where the streamer chose, with the rights of the file it replaces, else the umask's"},
      {"src/platform/data_folder_linux.cpp", "the data folder's lock file, the user's alone (0600)"},
      {"src/platform/file_secret_store_linux.cpp", "the credentials file, made by mkostemp (0600)"},
      {"src/mods/game_mod.cpp",
       "a mod's files in the game's own folder keep the rights the umask gives, as the game's"},
      {"shell/single_instance.cpp", "the single-instance channel's own folder, the user's alone (0700)"},
  };
  return places;
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The code of a source file without its line comments' text (a comment may name what it does not
// do). A "//" in a string (an address) ends the line's code there too: what follows it on that line
// is not looked at.
std::string code_of(const std::string& text) {
  std::string code;
  code.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t comment = text.find("//", at);
    if (comment == std::string::npos) {
      code.append(text, at);
      break;
    }
    code.append(text, at, comment - at);
    const std::size_t line_end = text.find('\n', comment);
    if (line_end == std::string::npos) break;
    at = line_end;
  }
  return code;
}

bool makes(const std::string& code, const Maker& maker) {
  bool worded = false;
  for (const std::string& word : maker.words) worded = worded || code.find(word) != std::string::npos;
  return worded && std::regex_search(code, maker.pattern);
}

TEST(FileRights, EveryFileAndFolderTheProgramMakesTakesTheFileOperationsRights) {
  const std::vector<Maker> makers{
      {"std::filesystem::create_directories or create_directory",
       {"create_director"},
       std::regex(R"(\bcreate_director(y|ies)\s*\()")},
      {"std::filesystem::copy_file", {"copy_file"}, std::regex(R"(\bcopy_file\s*\()")},
      {"std::ofstream", {"ofstream"}, std::regex(R"(\bofstream\b)")},
      // Reading ("r", "rb") makes nothing.
      {"std::fopen for writing", {"fopen"}, std::regex(R"(\bfopen\s*\((?![^;]*,\s*"rb?"\s*\)))")},
      {"open with O_CREAT", {"O_CREAT"}, std::regex(R"(\bO_CREAT\b)")},
      {"mkdir", {"mkdir"}, std::regex(R"(\bmkdir(at)?\s*\()")},
      {"a temporary file of the C library",
       {"stemp", "tmpfile"},
       std::regex(R"(\bmk(o|s)?stemps?\s*\(|\btmpfile\s*\()")},
      {"Qt's file writing",
       {"QSaveFile", "mkpath", "WriteOnly", "ReadWrite"},
       std::regex(R"(\bQSaveFile\b|\bmkpath\s*\(|WriteOnly|ReadWrite)")},
      {"a folder with the umask's rights", {"FolderAccess::standard"}, std::regex(R"(FolderAccess::standard)")},
  };
  const fs::path root = TROVALEN_SOURCE_DIR;
  std::vector<std::string> found;
  std::size_t read = 0;
  for (const char* top : {"src", "shell", "castwell"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file()) continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      const std::string name = entry.path().filename().string();
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      // The tests, their helpers and the build's tools write what they like where they like.
      if (name.find("_test.") != std::string::npos || name.find("_for_test.") != std::string::npos ||
          name == "test_main.cpp" || rel.starts_with("shell/tools/")) {
        continue;
      }
      if (rel == "src/base/files.h") continue;  // the operations' own declarations
      ++read;
      const std::string code = code_of(text_of(entry.path()));
      const bool chosen = chosen_elsewhere().contains(rel);
      for (const Maker& maker : makers) {
        if (chosen || !makes(code, maker)) continue;
        found.push_back(rel + ": " + maker.name);
      }
    }
  }
  EXPECT_GT(read, 0u) << "no source read under " << root;
  std::string list;
  for (const std::string& line : found) list += "\n  " + line;
  EXPECT_TRUE(found.empty())
      << "files or folders made with rights of their own (use files::make_folders, files::copy_file_as_own, "
         "files::open_stream, files::write_file and the like, or name the place and its reason here):"
      << list;
  // Every place named makes something still: a name left when its code went would excuse new code there.
  for (const auto& [rel, reason] : chosen_elsewhere()) {
    const std::string code = code_of(text_of(root / rel));
    bool made = false;
    for (const Maker& maker : makers) made = made || makes(code, maker);
    EXPECT_TRUE(made) << rel << " (" << reason << ") makes nothing of that kind any more";
  }
}

}  // namespace
}  // namespace trovalen::files

// The interface's list of commands and events (ui/commands.json, from which the pages' command
// wrappers and event listeners are generated) and the back end must agree, both ways. A registered
// command missing from the list could never be called by a page, and a listed command of a
// feature marked as built that the table lacks would fail on the user's screen. An event the back
// end pushes that the list lacks has no listener for the pages, and a listed event of a feature
// marked as built that nothing pushes leaves a page waiting for it in vain.
#include "app/state_builder.h"
#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "shell/setup_env_for_test.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace trovalen {
namespace {

struct InterfaceList {
  std::map<std::string, bool> feature_built;      // feature -> built
  std::map<std::string, std::string> feature_of;  // command -> feature
  std::map<std::string, bool> command_mark;       // commands with a `"built"` mark of their own
  std::set<std::string> sync;
  std::map<std::string, std::string> event_feature;  // event -> feature
  std::map<std::string, bool> event_mark;            // events with a `"built"` mark of their own

  // The interface calls the back end for a command only when it is built: its own mark, else its
  // feature's.
  [[nodiscard]] bool built(const std::string& name) const {
    auto mark = command_mark.find(name);
    return mark != command_mark.end() ? mark->second : feature_built.at(feature_of.at(name));
  }
  // An event is pushed once its own mark, else its feature's, says built.
  [[nodiscard]] bool event_built(const std::string& name) const {
    auto mark = event_mark.find(name);
    return mark != event_mark.end() ? mark->second : feature_built.at(event_feature.at(name));
  }
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records the entry's own "built" mark, when it has one.
void read_mark(const boost::json::value& entry, const std::string& name, std::map<std::string, bool>& marks) {
  if (const auto* built = entry.as_object().if_contains("built")) marks[name] = built->as_bool();
}

InterfaceList read_interface_list() {
  boost::json::value doc = boost::json::parse(read_text(TROVALEN_COMMAND_LIST));
  InterfaceList list;
  for (const auto& [feature, record] : doc.at("features").as_object()) {
    list.feature_built[std::string(feature)] = record.at("built").as_bool();
  }
  for (const auto& command : doc.at("commands").as_array()) {
    std::string name(command.at("name").as_string());
    std::string feature(command.at("feature").as_string());
    EXPECT_TRUE(list.feature_built.contains(feature)) << name << " names an unknown feature " << feature;
    EXPECT_TRUE(list.feature_of.emplace(name, feature).second) << name << " is listed twice";
    if (const auto* sync = command.as_object().if_contains("sync"); sync && sync->as_bool()) list.sync.insert(name);
    read_mark(command, name, list.command_mark);
  }
  for (const auto& event : doc.at("events").as_array()) {
    std::string name(event.at("name").as_string());
    std::string feature(event.at("feature").as_string());
    EXPECT_TRUE(list.feature_built.contains(feature)) << name << " names an unknown feature " << feature;
    EXPECT_TRUE(list.event_feature.emplace(name, feature).second) << name << " is listed twice";
    read_mark(event, name, list.event_mark);
  }
  return list;
}

// Whether `pos` lies after a line comment's "//" on its line (the "://" of an address does not
// count).
bool in_line_comment(const std::string& text, std::size_t pos) {
  std::size_t line = text.rfind('\n', pos);
  line = line == std::string::npos ? 0 : line + 1;
  for (std::size_t at = text.find("//", line); at < pos; at = text.find("//", at + 2)) {
    if (at == 0 || text[at - 1] != ':') return true;
  }
  return false;
}

// Every event that the back end's own code pushes (tests left out), with a file that pushes it:
// the literal name that a call to an emitting function receives first or second
// (`emit_or_log(ui, "name", ...)`, `ui.emit("name", ...)`, `emit_event("name", ...)`, or a helper
// of that kind such as `record_emitter<T>(ui, "name")`). Event names are written at the call that
// pushes them, never passed along in a variable, so that this reading sees them all.
std::map<std::string, std::string> pushed_events() {
  namespace fs = std::filesystem;
  // What follows the name of an emitting function: template arguments, then the call with the
  // event's name as its first or second argument.
  static const std::regex kCall(R"re(\s*(?:<[^<>;]*>)?\s*\(\s*(?:[^,;()"]+,\s*)?"([a-z0-9_]+)")re");
  std::map<std::string, std::string> pushed;
  const fs::path root(TROVALEN_SOURCE_DIR);
  for (const char* folder : {"src", "shell"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      const std::string file = path.filename().string();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
      if (file.ends_with("_test.cpp") || file.ends_with("_test.h") || file.ends_with("_fuzzer.cpp")) continue;
      const std::string text = read_text(path);
      for (std::size_t at = text.find("emit"); at != std::string::npos; at = text.find("emit", at + 4)) {
        std::size_t end = at + 4;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        if (in_line_comment(text, at)) continue;
        std::smatch call;
        if (std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(end),
                              text.cbegin() + static_cast<std::ptrdiff_t>(std::min(text.size(), end + 400)), call,
                              kCall, std::regex_constants::match_continuous)) {
          pushed.emplace(call[1].str(), fs::relative(path, root).string());
        }
      }
    }
  }
  return pushed;
}

TEST(CommandList, HoldsTheWholeTableOfTheInterfaceWithElevenSynchronousCommands) {
  InterfaceList list = read_interface_list();
  EXPECT_EQ(list.feature_of.size(), 285u);
  EXPECT_EQ(list.sync.size(), 11u);
  for (const auto& [name, feature] : list.feature_of) {
    EXPECT_GE(name.size(), 8u) << name;
    EXPECT_LE(name.size(), 31u) << name;
  }
}

TEST(CommandList, MatchesTheNamesThatTheApplicationRegisters) {
  InterfaceList list = read_interface_list();
  trovalen::testing::TempDir dir;
  RecordingUiEvents ui;
  async::Runtime runtime;
  SetupEnv env = shell::testing::test_env(dir, runtime, ui);
  auto state = setup_state(env, async::CancellationToken());
  ASSERT_TRUE(state) << state.error();
  const commands::CommandTable& table = (*state)->commands;

  std::size_t registered_and_listed = 0;
  for (const auto& [name, feature] : list.feature_of) {
    if (table.contains(name)) {
      ++registered_and_listed;
      // A command the interface thinks missing never reaches the back end that has it.
      EXPECT_TRUE(list.built(name)) << name << " is registered, but the list marks it (or " << feature
                                    << ") as not built";
    } else {
      EXPECT_FALSE(list.built(name)) << name << " belongs to " << feature
                                     << ", marked as built, but the table does not register it";
    }
  }
  EXPECT_EQ(registered_and_listed, table.size())
      << "the table registers commands that the interface's list lacks; add them to ui/commands.json";
}

TEST(EventList, MatchesTheEventsThatTheBackEndPushes) {
  InterfaceList list = read_interface_list();
  std::map<std::string, std::string> pushed = pushed_events();
  // One event of each way of pushing, so that a reading that misses a way fails here first.
  for (const char* name :
       {"zeza_status", "presets_changed", "overlay_status", "game_startup_hang", "sound_preview_ended"}) {
    EXPECT_TRUE(pushed.contains(name)) << name << " was not found among the pushed events";
  }
  for (const auto& [name, file] : pushed) {
    if (!list.event_feature.contains(name)) {
      ADD_FAILURE() << file << " pushes " << name << ", which the events of ui/commands.json lack";
    } else {
      EXPECT_TRUE(list.event_built(name)) << name << " is pushed by " << file << ", but the list marks it (or "
                                          << list.event_feature.at(name) << ") as not built";
    }
  }
  for (const auto& [name, feature] : list.event_feature) {
    if (list.event_built(name)) {
      EXPECT_TRUE(pushed.contains(name)) << name << " belongs to " << feature
                                         << ", marked as built, but nothing in the back end pushes it";
    }
  }
}

// The arguments each listed command takes, by name.
std::map<std::string, std::vector<std::string>> listed_arguments() {
  boost::json::value doc = boost::json::parse(read_text(TROVALEN_COMMAND_LIST));
  std::map<std::string, std::vector<std::string>> arguments;
  for (const auto& command : doc.at("commands").as_array()) {
    auto& names = arguments[std::string(command.at("name").as_string())];
    for (const auto& name : command.at("args").as_array()) names.emplace_back(name.as_string());
  }
  return arguments;
}

// Arguments whose name speaks of a file or a folder but that name none of this computer's, each
// with what it names instead.
const std::map<std::pair<std::string, std::string>, std::string> kNotAPathOfThisComputer = {
    {{"custom_game_create", "exe"}, "the game's program name, kept bare"},
    {{"dock_profile_save", "profile"}, "a dock profile's record"},
    {{"myinstants_add", "path"}, "a sound's page on the sound site"},
    {{"myinstants_preview", "path"}, "a sound's page on the sound site"},
    {{"media_delete", "file"}, "a file of the media library, by its name there"},
    {{"media_rename", "file"}, "a file of the media library, by its name there"},
    {{"media_users", "file"}, "a file of the media library, by its name there"},
    {{"sounds_data_url", "file"}, "a file of the sound library, by its name there"},
    {{"sounds_delete", "file"}, "a file of the sound library, by its name there"},
    {{"sounds_rename", "file"}, "a file of the sound library, by its name there"},
    {{"sounds_users", "file"}, "a file of the sound library, by its name there"},
    {{"creations_image_data", "file"}, "a picture of a creation, by its name there"},
    {{"creations_copy_pictures", "files"}, "pictures of a creation, by their names there"},
};

// A command that takes a file or a folder of this computer from a page follows the rule for what
// it does with it: it reads a file (a regular file, no symbolic link, the main window only), writes
// one (only a file the main window's save dialog returned, written whole, nothing beside it), or
// uses a folder (only one the calling window's folder dialog returned). The commands are found
// from the interface's list: any argument whose name speaks of a path, a file, a folder or a
// target counts, so that a command added with one and no rule fails here, whoever writes it.
TEST(CommandList, EveryCommandNamingAFileOrAFolderOfThisComputerFollowsTheRuleForWhatItDoes) {
  const std::regex kPathLike("path|file|folder|dir|dest|target|exe", std::regex::icase);
  const auto arguments = listed_arguments();
  trovalen::testing::TempDir dir;
  RecordingUiEvents ui;
  async::Runtime runtime;
  SetupEnv env = shell::testing::test_env(dir, runtime, ui);
  auto state = setup_state(env, async::CancellationToken());
  ASSERT_TRUE(state) << state.error();
  const commands::CommandTable& table = (*state)->commands;

  std::set<std::string> named_paths;
  for (const auto& [name, args] : arguments) {
    if (!table.contains(name)) continue;
    for (const std::string& arg : args) {
      if (!std::regex_search(arg, kPathLike) || kNotAPathOfThisComputer.contains({name, arg})) continue;
      named_paths.insert(name);
      EXPECT_NE(table.named_path_use(name), commands::NamedPathUse::none)
          << name << " takes « " << arg << " » from a page under no rule: mark it with restrict_file_reading or "
          << "restrict_file_writing (commands/named_file.h), or list what it names in kNotAPathOfThisComputer";
    }
  }
  using commands::NamedPathUse;
  for (const NamedPathUse use : {NamedPathUse::reads_file, NamedPathUse::writes_file, NamedPathUse::picked_folder}) {
    for (const std::string& name : table.named_path_commands(use)) {
      EXPECT_TRUE(named_paths.contains(name)) << name << " is marked, but lists no argument naming a path";
      if (use != NamedPathUse::picked_folder) {
        EXPECT_TRUE(table.main_window_only(name)) << name;
      }
    }
  }
  // What the search of every command found: these four write a file a page names.
  EXPECT_EQ(
      table.named_path_commands(NamedPathUse::writes_file),
      (std::vector<std::string>{"dock_profile_export", "export_preset", "export_viewers_csv", "overlays_export"}));
}

// The writing of a file the streamer chose without its rule is reached only through that rule:
// files::write_exported_file is called by commands/named_file.cpp alone.
TEST(CommandList, AnExportedFileIsWrittenOnlyThroughTheRuleOfTheCommandsThatWriteOne) {
  namespace fs = std::filesystem;
  const fs::path root(TROVALEN_SOURCE_DIR);
  std::size_t callers = 0;
  for (const char* folder : {"src", "shell"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      const std::string file = path.filename().string();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
      if (file.ends_with("_test.cpp") || file.ends_with("_test.h") || file.starts_with("exported_file")) continue;
      const std::string text = read_text(path);
      if (text.find("write_exported_file(") == std::string::npos) continue;
      ++callers;
      EXPECT_EQ(fs::relative(path, root).string(), "src/commands/named_file.cpp")
          << "writes an exported file past the rule of the commands that write one";
    }
  }
  EXPECT_EQ(callers, 1u);
}

}  // namespace
}  // namespace trovalen

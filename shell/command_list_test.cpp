// The interface's command list (ui/commands.json, from which the pages' command wrappers are
// generated) and the dispatch table that the application registers must agree: a registered
// command missing from the list could never be called by a page, and a listed command of a
// feature marked as built that the table lacks would fail on the user's screen.
#include "app/state_builder.h"
#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "shell/setup_env_for_test.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace trovalen {
namespace {

struct CommandList {
  std::map<std::string, bool> feature_built;      // feature -> built
  std::map<std::string, std::string> feature_of;  // command -> feature
  std::set<std::string> not_built;                // commands marked `"built": false` in a built feature
  std::set<std::string> sync;

  // The interface calls the back end for a command only when it is built: its own mark, else its
  // feature's.
  [[nodiscard]] bool built(const std::string& name) const {
    return !not_built.contains(name) && feature_built.at(feature_of.at(name));
  }
};

CommandList read_command_list() {
  std::ifstream in(TROVALEN_COMMAND_LIST);
  std::stringstream text;
  text << in.rdbuf();
  boost::json::value doc = boost::json::parse(text.str());
  CommandList list;
  for (const auto& [feature, record] : doc.at("features").as_object()) {
    list.feature_built[std::string(feature)] = record.at("built").as_bool();
  }
  for (const auto& command : doc.at("commands").as_array()) {
    std::string name(command.at("name").as_string());
    std::string feature(command.at("feature").as_string());
    EXPECT_TRUE(list.feature_built.contains(feature)) << name << " names an unknown feature " << feature;
    EXPECT_TRUE(list.feature_of.emplace(name, feature).second) << name << " is listed twice";
    if (const auto* sync = command.as_object().if_contains("sync"); sync && sync->as_bool()) list.sync.insert(name);
    if (const auto* built = command.as_object().if_contains("built"); built && !built->as_bool()) {
      list.not_built.insert(name);
    }
  }
  return list;
}

TEST(CommandList, HoldsTheWholeTableOfTheInterfaceWithElevenSynchronousCommands) {
  CommandList list = read_command_list();
  EXPECT_EQ(list.feature_of.size(), 282u);
  EXPECT_EQ(list.sync.size(), 11u);
  for (const auto& [name, feature] : list.feature_of) {
    EXPECT_GE(name.size(), 8u) << name;
    EXPECT_LE(name.size(), 31u) << name;
  }
}

TEST(CommandList, MatchesTheNamesThatTheApplicationRegisters) {
  CommandList list = read_command_list();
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

}  // namespace
}  // namespace trovalen

// For the scenes' tests: JSON text as a value, and the games registered at run time as a plain
// table the test fills.
#pragma once

#include "base/json.h"
#include "presets/catalog.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::presets::test_games {

inline json::Json parse(std::string_view text) { return json::parse_strict(text).value(); }

class FakeRegisteredGames final : public RegisteredGames {
 public:
  std::map<std::string, ActionIds, std::less<>> games;
  std::optional<ActionIds> catalog_action_ids(std::string_view game) const override {
    auto found = games.find(game);
    if (found == games.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace trovalen::presets::test_games

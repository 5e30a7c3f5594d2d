#include "zeza/bookkeeping.h"

#include "fakes/log_capture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace trovalen::zeza {
namespace {

using K = ZezaEventKind;

// ----- handles --------------------------------------------------------------------------------------

TEST(ViewerHandle, OnlyNumericIdsOfUpTo24DigitsAreMapped) {
  struct Case {
    const char* id;
    std::optional<std::string> handle;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"007", "lea", "lea"},
      {" 42 ", "@lea", "lea"},
      {"000", "lea", std::nullopt},
      {"1234567890123456789012345", "lea", std::nullopt},
      {"12a", "lea", std::nullopt},
      {"", "lea", std::nullopt},
      {"42", std::nullopt, std::nullopt},
      {"42", "@", std::nullopt},
  };
  for (const Case& c : cases) {
    ZezaUser user;
    user.id = c.id;
    user.handle = c.handle;
    EXPECT_EQ(handle_mapping(user), c.key) << c.id;
  }
}

TEST(ViewerHandle, HandlesDifferingOnlyInLetterCaseMapToOneKey) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"Lea", "lea"},
      {" @Léa ", "léa"},
      {"LEA", "lea"},
      {"@@lea", std::nullopt},
      {"le a", std::nullopt},
      {std::string(64, 'A'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
      {"lea\x01", std::nullopt},
  };
  for (const auto& [handle, key] : cases) {
    ZezaUser user;
    user.id = "42";
    user.handle = handle;
    EXPECT_EQ(handle_mapping(user), key) << *handle;
  }
}

}  // namespace
}  // namespace trovalen::zeza

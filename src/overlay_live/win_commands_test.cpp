#include "overlay_live/win_commands.h"

#include "overlay_live/commands_fixture_for_test.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::OverlayKind;

class WinCommands : public LiveCommandsTest {
 protected:
  commands::CommandResult reset(std::string_view id) { return run("overlays_win_reset", {{"id", id}}); }
  bool has_counter(const std::string& id) const {
    return state->live.with([&](const LiveData& live) { return live.win_counters.contains(id); });
  }
};

TEST_F(WinCommands, AResetDropsTheCounterAndWakesThePages) {
  const std::string win = add_overlay(OverlayKind::win);
  const std::string other = add_overlay(OverlayKind::win);
  state->live.with([&](LiveData& live) {
    live.win_counters[win] = {7, 3, 42};
    live.win_counters[other] = {2, 1, 42};
  });
  const std::uint64_t version = state->changed.version();
  ASSERT_TRUE(reset(win));
  EXPECT_FALSE(has_counter(win));
  EXPECT_TRUE(has_counter(other));
  EXPECT_NE(state->changed.version(), version);
  ASSERT_TRUE(reset(win)) << "a counter that never counted resets too";
}

TEST_F(WinCommands, OnlyAWinOverlayIsReset) {
  const std::string timer = add_overlay(OverlayKind::timer);
  state->live.with([&](LiveData& live) { live.win_counters[timer] = {7, 3, 42}; });
  const std::uint64_t version = state->changed.version();
  for (const auto& [id, text] : {std::pair{std::string("absent"), "Overlay introuvable."},
                                 std::pair{timer, "Cet overlay n'est pas un overlay WIN."}}) {
    auto answer = reset(id);
    ASSERT_FALSE(answer) << id;
    EXPECT_EQ(answer.error(), text);
  }
  EXPECT_TRUE(has_counter(timer));
  EXPECT_EQ(state->changed.version(), version) << "a refusal changes nothing";
}

}  // namespace
}  // namespace trovalen::overlay_live

#include "overlay_live/word_board_commands.h"

#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/consumer.h"
#include "overlay_store/word_boards.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::OverlayKind;
using overlay_store::WordBoards;
using overlay_store::WordBoardSettings;
using overlay_store::WordState;

class WordBoardCommands : public LiveCommandsTest {
 protected:
  std::string add_board(std::string words, bool round_enabled, std::uint32_t round_s = 120) {
    return add_overlay(OverlayKind::word_board, [&](overlay_store::OverlaySettings& settings) {
      auto& board = *settings.get_if<WordBoardSettings>();
      board.words = words;
      board.round_enabled = round_enabled;
      board.round_s = round_s;
    });
  }
  // Gives the board a tally under `key`, saved, so that what the commands change shows.
  void tally(const std::string& id, std::string key) {
    stores->state.word_boards->with([&](WordBoards& boards) {
      WordState& board = overlay_store::word_board_entry(boards, id);
      board.key = std::move(key);
      overlay_store::record_word_hit(board, "u1", "Léa", std::nullopt, 4);
      boards.dirty = true;
    });
    ASSERT_TRUE(stores->state.word_boards->save_if_changed());
  }
  std::optional<WordState> board(const std::string& id) {
    return stores->state.word_boards->with([&](WordBoards& boards) -> std::optional<WordState> {
      const auto found = boards.boards.find(id);
      if (found == boards.boards.end()) return std::nullopt;
      return found->second;
    });
  }
  bool dirty() {
    return stores->state.word_boards->with([](WordBoards& boards) { return boards.dirty; });
  }
};

TEST_F(WordBoardCommands, OnlyAWordBoardIsResetOrStarted) {
  const std::string timer = add_overlay(OverlayKind::timer);
  const std::string off = add_board("gg", false);
  struct Case {
    const char* command;
    std::string id;
    const char* text;
  };
  const Case cases[] = {
      {"overlays_word_board_reset", "absent", "Overlay introuvable."},
      {"overlays_word_board_reset", timer, "Cet overlay n'est pas un classement de mots."},
      {"overlays_word_board_start_round", "absent", "Overlay introuvable."},
      {"overlays_word_board_start_round", timer, "Cet overlay n'est pas un classement de mots."},
      {"overlays_word_board_start_round", off, "La manche chronométrée n'est pas activée pour cet overlay."},
  };
  tally(off, "gg");
  const std::uint64_t version = state->changed.version();
  for (const Case& c : cases) {
    const auto answer = run(c.command, {{"id", c.id}});
    ASSERT_FALSE(answer) << c.command << " " << c.id;
    EXPECT_EQ(answer.error(), c.text);
  }
  EXPECT_EQ(board(off)->entries.size(), 1u) << "a refused round changes nothing";
  EXPECT_FALSE(board(off)->ends_at);
  EXPECT_FALSE(dirty());
  EXPECT_EQ(state->changed.version(), version);
}

TEST_F(WordBoardCommands, ResetForgetsTheTallyAndMarksItForSaving) {
  const std::string id = add_board("gg", false);
  tally(id, "gg");
  const std::uint64_t version = state->changed.version();
  ASSERT_TRUE(run("overlays_word_board_reset", {{"id", id}}));
  EXPECT_FALSE(board(id));
  EXPECT_TRUE(dirty());
  EXPECT_GT(state->changed.version(), version);
  // A board with nothing stored answers alike and leaves nothing to save.
  ASSERT_TRUE(stores->state.word_boards->save_if_changed());
  ASSERT_TRUE(run("overlays_word_board_reset", {{"id", id}}));
  EXPECT_FALSE(dirty());
}

TEST_F(WordBoardCommands, ARoundLastsAMinuteToAnHourUnderTheNewListKey) {
  struct Case {
    std::uint32_t round_s;
    std::uint64_t lasts_s;
  };
  const Case cases[] = {{0, 60}, {30, 60}, {60, 60}, {61, 61}, {3600, 3600}, {10'000, 3600}};
  for (const Case& c : cases) {
    const std::string id = add_board("Bonne année; bravo", true, c.round_s);
    tally(id, "ancienne liste");
    ASSERT_TRUE(run("overlays_word_board_start_round", {{"id", id}})) << c.round_s;
    const WordState started = board(id).value();
    EXPECT_EQ(started.ends_at, clock->now_ms() + c.lasts_s * 1000) << c.round_s;
    EXPECT_EQ(started.key, "bonne annee|bravo");
    EXPECT_TRUE(started.entries.empty());
    EXPECT_TRUE(dirty());
  }
}

TEST_F(WordBoardCommands, AStartedRoundLetsTheChatCount) {
  const std::string id = add_board("gg", true);
  ZezaEvent chat;
  chat.kind = ZezaEventKind::Chat{"gg"};
  chat.user = ZezaUser{.id = "u1", .nick = "Léa"};
  (void)apply_zeza_event(*state, chat, *clock);
  EXPECT_FALSE(board(id)) << "no round yet";
  ASSERT_TRUE(run("overlays_word_board_start_round", {{"id", id}}));
  (void)apply_zeza_event(*state, chat, *clock);
  ASSERT_EQ(board(id)->entries.size(), 1u);
  EXPECT_EQ(board(id)->entries[0].total, 1u);
  clock->advance(120'000);
  (void)apply_zeza_event(*state, chat, *clock);
  EXPECT_EQ(board(id)->entries[0].total, 1u) << "the round is over";
}

}  // namespace
}  // namespace trovalen::overlay_live

#include "base/text.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/linked_rules.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"
#include "overlay_store/word_lists.h"

#include <algorithm>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::WordBoardSettings;
using overlay_store::WordEntry;

// A simulated or demonstrated round is always shown running with this much left.
constexpr std::uint64_t kShownRoundLeftMs = 83'000;

std::size_t word_board_rows(const WordBoardSettings& settings) {
  return std::clamp<std::size_t>(settings.lignes, 1, 10);
}

std::string words_key(const WordBoardSettings& settings) {
  return overlay_store::join_word_keys(overlay_store::word_list_keys(settings.words));
}

std::vector<WordEntry> word_board_lines(const SnapshotContext& ctx, const WordBoardSettings& settings) {
  const std::size_t rows = word_board_rows(settings);
  if (ctx.from_live()) {
    return overlay_live::word_board_top_lines(*ctx.state.stores->state.word_boards, ctx.instance.id,
                                              words_key(settings), rows);
  }
  if (!ctx.simulation || !ctx.simulation->word_board) return {};
  return overlay_live::top_entries(ctx.simulation->word_board->entries, rows);
}

struct RoundView {
  std::string_view state;
  std::uint64_t left_ms = 0;
};

RoundView word_board_round(SnapshotContext& ctx, const WordBoardSettings& settings) {
  if (!ctx.from_live()) return {"running", kShownRoundLeftMs};
  const auto ends_at = overlay_live::word_board_ends_at(*ctx.state.stores->state.word_boards, ctx.instance.id);
  if (!ends_at) return {"waiting", std::uint64_t{settings.round_s} * 1'000};
  if (*ends_at <= ctx.now_ms) return {"finished", 0};
  ctx.offer_refresh(*ends_at);
  return {"running", *ends_at - ctx.now_ms};
}

std::string word_board_line(const WordBoardSettings& settings) {
  if (!settings.show_word) return {};
  const std::vector<std::string> words = overlay_store::split_word_list(settings.words);
  if (words.empty()) return {};
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += ", ";
    joined += word;
  }
  return std::string(words.size() == 1 ? "Mot" : "Mots") + " : " + to_upper_unicode(joined);
}

}  // namespace

bool word_board_has_content(const SnapshotContext& ctx) {
  const auto& settings = ctx.settings<WordBoardSettings>();
  if (ctx.from_live()) {
    return overlay_live::word_board_has_entries(*ctx.state.stores->state.word_boards, ctx.instance.id,
                                                words_key(settings));
  }
  return ctx.simulation && ctx.simulation->word_board && !ctx.simulation->word_board->entries.empty();
}

void write_word_board_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<WordBoardSettings>();
  const std::vector<WordEntry> lines = word_board_lines(ctx, settings);
  out.field("titre", settings.titre);
  out.field("periode", "zeza");
  out.field("lignes", settings.lignes);
  out.key("boards").begin_array();
  out.begin_object();
  out.field("metric", "words");
  out.field("titre", "TOP SPAM");
  out.key("rows").begin_array();
  std::uint32_t rank = 0;
  for (const WordEntry& line : lines) write_snap_row(out, ++rank, line.nick, line.avatar, line.total, std::nullopt);
  out.end_array();
  out.end_object();
  out.end_array();
  out.field("vue", "classique");
  out.field("mot", word_board_line(settings));
  out.field("word_size", std::clamp<std::uint16_t>(settings.word_size, 50, 400));
  if (settings.round_enabled) {
    const RoundView round = word_board_round(ctx, settings);
    out.key("round").begin_object();
    out.field("state", round.state);
    out.field("left_ms", round.left_ms);
    out.end_object();
  }
}

}  // namespace trovalen::overlay_engine

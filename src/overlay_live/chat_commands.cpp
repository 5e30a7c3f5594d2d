#include "overlay_live/chat_commands.h"

#include "base/logging.h"
#include "base/text.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/settings.h"
#include "overlay_store/word_boards.h"

#include <algorithm>
#include <vector>

namespace trovalen::overlay_live {
namespace {

using overlay_store::IdCardSettings;
using overlay_store::InstanceList;
using overlay_store::OverlayInstance;
using overlay_store::ScoreSettings;
using overlay_store::TapCardSettings;
using overlay_store::WordBoardSettings;
using overlay_store::WordKey;

constexpr auto chat_commands_log = logging::logger<"trovalen_app::overlays_v2::live">;
constexpr std::size_t kKeyChars = 64;

// The first word of a text in its compared form (folded: case, accents, full-width forms).
std::string first_word(std::string_view text) {
  const std::string line = clean_single_line(text);
  std::string_view word = trim_white_space(line);
  word = word.substr(0, word.find(' '));
  return fold_text(word);
}

// Calls `f(overlay, settings)` for each overlay whose settings are a `Settings`, in store order.
template <class Settings, class F>
void each_overlay(const InstanceList& list, F&& f) {
  for (const auto& overlay : list) {
    if (const auto* settings = overlay.settings.template get_if<Settings>()) f(overlay, *settings);
  }
}

// A card overlay that a chat line or a like concerns, with what it needs under the lock.
struct CardTarget {
  const OverlayInstance* overlay = nullptr;
  CardTiming timing;
  std::optional<RuleSound> sound;
  std::optional<std::uint64_t> milestone;  // tap cards called by a like
};

enum class CardAnswer : std::uint8_t { refused, queued, shown };

// Asks each target for a card under one hold of the live-data lock: a viewer's request, or a
// milestone card that skips the viewer cooldown. One answer per target, in order.
std::vector<CardAnswer> ask_cards(OverlaysState& state, std::span<const CardTarget> targets, const Viewer& viewer,
                                  std::uint64_t now_ms) {
  return state.live.with([&](LiveData& live) {
    std::vector<CardAnswer> answers;
    for (const CardTarget& target : targets) {
      CardRequests& queue = card_queue_of(live, target.overlay->id, target.timing, state.hash_seed);
      const auto shown_before = queue.cards.current ? std::optional(queue.cards.current->seq) : std::nullopt;
      bool queued = true;
      if (target.milestone) {
        queue.cards.gap_ms = card_gap_ms(target.timing);
        (void)enqueue_card(queue, CardRequest{viewer, target.milestone}, std::uint64_t{target.timing.duration_s} * 1000,
                           now_ms);
      } else {
        queued = request_card(queue, target.timing, viewer.id, CardRequest{viewer, std::nullopt}, now_ms);
      }
      const bool shown = queue.cards.current && queue.cards.current->seq != shown_before;
      answers.push_back(!queued ? CardAnswer::refused : shown ? CardAnswer::shown : CardAnswer::queued);
    }
    return answers;
  });
}

// Whether any card was queued; the sounds of the cards that came on screen at once are added.
bool card_outcome(std::span<const CardTarget> targets, std::span<const CardAnswer> answers, OverlayEffects& effects) {
  bool changed = false;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    changed |= answers[i] != CardAnswer::refused;
    if (answers[i] == CardAnswer::shown && targets[i].sound) effects.sounds.push_back(*targets[i].sound);
  }
  return changed;
}

bool score_cards(OverlaysState& state, const InstanceList& list, std::string_view text, const Viewer& viewer,
                 std::uint64_t now_ms, OverlayEffects& effects) {
  std::vector<CardTarget> targets;
  each_overlay<ScoreSettings>(list, [&](const OverlayInstance& overlay, const ScoreSettings& settings) {
    if (chat_command_matches(overlay_store::command_or_default(settings.command, kScoreCommand), text))
      targets.push_back({&overlay, card_timing(settings), std::nullopt, std::nullopt});
  });
  if (targets.empty()) return false;
  // Score cards play no sound: their targets carry none.
  return card_outcome(targets, ask_cards(state, targets, viewer, now_ms), effects);
}

bool id_cards(OverlaysState& state, const InstanceList& list, std::string_view text, const Viewer& viewer,
              std::uint64_t now_ms, OverlayEffects& effects) {
  std::vector<CardTarget> targets;
  each_overlay<IdCardSettings>(list, [&](const OverlayInstance& overlay, const IdCardSettings& settings) {
    if (settings.command_enabled &&
        chat_command_matches(overlay_store::command_or_default(settings.command, kIdCardCommand), text))
      targets.push_back({&overlay, card_timing(settings), settings.sound, std::nullopt});
  });
  if (targets.empty()) return false;
  const auto answers = ask_cards(state, targets, viewer, now_ms);
  for (CardAnswer answer : answers) {
    if (answer == CardAnswer::refused) {
      chat_commands_log().info(
          "carte d'identité : commande de {} reçue mais en attente (délai par spectateur ou entre deux cartes)",
          viewer.nick);
    } else {
      chat_commands_log().info("carte d'identité demandée par {}", viewer.nick);
    }
  }
  return card_outcome(targets, answers, effects);
}

// The largest milestone above `previous` and at most `total`, in a list in any order.
std::optional<std::uint64_t> crossed_milestone(std::span<const std::uint64_t> milestones, std::uint64_t previous,
                                               std::uint64_t total) {
  std::optional<std::uint64_t> crossed;
  for (std::uint64_t m : milestones) {
    if (m > previous && m <= total && (!crossed || m > *crossed)) crossed = m;
  }
  return crossed;
}

// Counts the line on each word board whose words it holds. A board with a timed round counts only
// while its round runs; a board whose word list changed starts a new tally.
bool count_word_boards(OverlaysState& state, const InstanceList& list, std::string_view text, const Viewer& viewer,
                       const std::string& viewer_key, std::uint64_t now_ms) {
  struct Board {
    const OverlayInstance* overlay;
    std::vector<WordKey> words;
    bool round_enabled;
  };
  std::vector<Board> boards;
  each_overlay<WordBoardSettings>(list, [&](const OverlayInstance& overlay, const WordBoardSettings& settings) {
    auto words = overlay_store::word_list_keys(settings.words);
    if (!words.empty()) boards.push_back({&overlay, std::move(words), settings.round_enabled});
  });
  if (boards.empty() || !state.stores->state.word_boards) return false;
  const WordKey tokens = overlay_store::word_key(text);
  if (tokens.empty()) return false;

  bool changed = false;
  for (const Board& board : boards) {
    const std::uint64_t hits = count_word_hits(board.words, tokens);
    if (hits == 0) continue;
    const std::string key = overlay_store::join_word_keys(board.words);
    changed |= state.stores->state.word_boards->with([&](overlay_store::WordBoards& stored) {
      if (board.round_enabled) {
        const auto found = stored.boards.find(board.overlay->id);
        if (found == stored.boards.end() || !found->second.ends_at || *found->second.ends_at <= now_ms) return false;
      }
      overlay_store::WordState& tally = overlay_store::word_board_entry(stored, board.overlay->id);
      if (tally.key != key) {
        tally.entries.clear();
        tally.index.clear();
        tally.key = key;
      }
      overlay_store::record_word_hit(tally, viewer_key, viewer.nick, viewer.avatar, hits);
      stored.dirty = true;
      return true;
    });
  }
  return changed;
}

}  // namespace

bool chat_command_matches(std::string_view command, std::string_view text) {
  const std::string word = first_word(text);
  return !word.empty() && word == first_word(command);
}

std::optional<std::string> word_board_viewer_key(const ZezaUser& user) {
  const std::string_view id = trim_white_space(user.id);
  if (!id.empty() && id != "0") return std::string(id);
  if (user.handle) {
    std::string handle = sanitize_text(*user.handle, kKeyChars);
    if (!handle.empty()) return "@" + handle;
  }
  std::string nick = sanitize_text(user.nick, kKeyChars);
  if (!nick.empty()) return "~" + nick;
  return std::nullopt;
}

std::uint64_t count_word_hits(std::span<const WordKey> words, const WordKey& tokens) {
  std::uint64_t hits = 0;
  for (const WordKey& word : words) {
    if (word.empty() || word.size() > tokens.size()) continue;
    for (std::size_t at = 0; at + word.size() <= tokens.size(); ++at) {
      if (std::equal(word.begin(), word.end(), tokens.begin() + static_cast<std::ptrdiff_t>(at))) ++hits;
    }
  }
  return hits;
}

bool apply_chat_commands(OverlaysState& state, const InstanceList& list, const ZezaEvent& event, const Viewer& viewer,
                         std::uint64_t now_ms, OverlayEffects& effects) {
  const auto* chat = event.kind.get_if<ZezaEventKind::Chat>();
  if (!chat || !event.user) return false;
  bool changed = score_cards(state, list, chat->text, viewer, now_ms, effects);
  if (const auto key = word_board_viewer_key(*event.user))
    changed |= count_word_boards(state, list, chat->text, viewer, *key, now_ms);
  changed |= id_cards(state, list, chat->text, viewer, now_ms, effects);
  return changed;
}

bool apply_tap_cards(OverlaysState& state, const InstanceList& list, const ZezaEventKind& kind, const Viewer& viewer,
                     std::uint64_t now_ms, OverlayEffects& effects) {
  const auto* chat = kind.get_if<ZezaEventKind::Chat>();
  const auto* like = kind.get_if<ZezaEventKind::Like>();
  if (!chat && !(like && like->count != 0)) return false;

  std::vector<CardTarget> targets;
  std::vector<const TapCardSettings*> settings_of;
  each_overlay<TapCardSettings>(list, [&](const OverlayInstance& overlay, const TapCardSettings& settings) {
    const bool asked = chat ? settings.command_enabled &&
                                  chat_command_matches(
                                      overlay_store::command_or_default(settings.command, kTapCardCommand), chat->text)
                            : settings.milestones_enabled;
    if (!asked) return;
    targets.push_back({&overlay, card_timing(settings), settings.sound, std::nullopt});
    settings_of.push_back(&settings);
  });
  if (targets.empty()) return false;

  if (like) {
    const auto taps = state.live.with([](const LiveData& live) { return live.taps; });
    const std::uint64_t total = taps ? viewer_period_value(*taps, PointsPeriod::toujours, viewer.id) : 0;
    const std::uint64_t previous = total > like->count ? total - like->count : 0;
    std::vector<CardTarget> called;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (previous >= total) break;
      targets[i].milestone = crossed_milestone(settings_of[i]->milestones, previous, total);
      if (targets[i].milestone) called.push_back(targets[i]);
    }
    targets = std::move(called);
    if (targets.empty()) return false;
  }
  const auto answers = ask_cards(state, targets, viewer, now_ms);
  return card_outcome(targets, answers, effects);
}

void set_tap_totals(OverlaysState& state, std::shared_ptr<const PointsValues> taps) {
  state.live.with([&](LiveData& live) { live.taps = std::move(taps); });
}

void set_point_totals(OverlaysState& state, std::shared_ptr<const PointsValues> points) {
  state.live.with([&](LiveData& live) { live.points = std::move(points); });
}

}  // namespace trovalen::overlay_live

#include "engine/rules_engine.h"

#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "engine/internal/chat_pattern.h"
#include "presets/checks.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace trovalen::engine {
namespace {

constexpr auto rules_engine_log = logging::logger<"trovalen_app::engine">;

// A streak update more than this long after the previous one starts a new streak.
constexpr std::uint64_t kStreakLiveMs = 59'999;
// Streaks this old may be swept when the table is full.
constexpr std::uint64_t kStreakStaleMs = 60'000;
constexpr std::size_t kStreakTableLimit = 1024;
constexpr std::size_t kUserSweepFloor = 1024;
// The chat rate window: at most this many firings of one chat rule within it.
constexpr std::uint64_t kChatWindowMs = 1'000;
constexpr std::size_t kChatWindowFirings = 10;
constexpr std::size_t kMessageMaxChars = 200;
// The chat rules read at most this many characters of a line, far more than the platform lets a
// viewer send: a pasted huge line costs the live task no more than a long one.
constexpr std::size_t kChatMatchMaxChars = 1'000;

// Time since `then`, 0 when the clock went back.
constexpr std::uint64_t elapsed_since(std::uint64_t now, std::uint64_t then) { return then > now ? 0 : now - then; }

std::size_t hash_mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class V>
using ByRuleId = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// (rule id, user id), and its view for look-ups that allocate nothing.
struct RuleUser {
  std::string rule_id;
  std::string user_id;
};
struct RuleUserView {
  std::string_view rule_id;
  std::string_view user_id;
};
struct RuleUserHash {
  using is_transparent = void;
  std::size_t operator()(const RuleUserView& key) const noexcept {
    return hash_mix(std::hash<std::string_view>{}(key.rule_id), std::hash<std::string_view>{}(key.user_id));
  }
  std::size_t operator()(const RuleUser& key) const noexcept { return (*this)(RuleUserView{key.rule_id, key.user_id}); }
};
struct RuleUserEqual {
  using is_transparent = void;
  static RuleUserView view(const RuleUser& key) { return {key.rule_id, key.user_id}; }
  static RuleUserView view(const RuleUserView& key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    const RuleUserView x = view(a);
    const RuleUserView y = view(b);
    return x.rule_id == y.rule_id && x.user_id == y.user_id;
  }
};

struct UserCooldown {
  std::uint64_t last_ms = 0;
  std::uint64_t cooldown_ms = 0;
};

struct LikeProgress {
  std::uint64_t bucket = 0;
  std::uint64_t last_total = 0;
  std::uint32_t every_n = 0;
};

struct StreakKey {
  std::string user_id;
  std::uint64_t gift_id = 0;
  std::uint64_t group = 0;
};
struct StreakKeyView {
  std::string_view user_id;
  std::uint64_t gift_id = 0;
  std::uint64_t group = 0;
};
struct StreakKeyHash {
  using is_transparent = void;
  std::size_t operator()(const StreakKeyView& key) const noexcept {
    std::size_t seed = std::hash<std::string_view>{}(key.user_id);
    seed = hash_mix(seed, std::hash<std::uint64_t>{}(key.gift_id));
    return hash_mix(seed, std::hash<std::uint64_t>{}(key.group));
  }
  std::size_t operator()(const StreakKey& key) const noexcept {
    return (*this)(StreakKeyView{key.user_id, key.gift_id, key.group});
  }
};
struct StreakKeyEqual {
  using is_transparent = void;
  static StreakKeyView view(const StreakKey& key) { return {key.user_id, key.gift_id, key.group}; }
  static StreakKeyView view(const StreakKeyView& key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    const StreakKeyView x = view(a);
    const StreakKeyView y = view(b);
    return x.gift_id == y.gift_id && x.group == y.group && x.user_id == y.user_id;
  }
};

// Rule ids a streak remembers, each with the serial of the evaluation that added it.
using RuleMemory = ByRuleId<std::uint64_t>;

struct StreakState {
  RuleMemory sounded;  // rules whose sound was queued during the streak
  RuleMemory fired;    // rules that fired during the streak
  std::uint64_t last_ms = 0;
  std::uint32_t last_count = 0;  // the count of the last update that advanced the streak
  std::uint32_t consumed = 0;    // the highest count already turned into actions
};

struct CachedPattern {
  std::string pattern;
  std::optional<internal::ChatPattern> regex;  // none when the pattern does not compile
};

void add_once(RuleMemory& ids, std::string_view id, std::uint64_t serial) {
  if (ids.find(id) == ids.end()) ids.emplace(std::string(id), serial);
}

// A streak's list as it was before the update under way: the ids that earlier evaluations added.
struct StreakMemory {
  const RuleMemory* ids = nullptr;
  std::uint64_t serial = 0;  // the evaluation under way

  [[nodiscard]] bool holds(std::string_view id) const {
    if (ids == nullptr) return false;
    const auto found = ids->find(id);
    return found != ids->end() && found->second < serial;
  }
};

// What a rule's trigger asks, prepared at reload so that an evaluation reads no rule text.
enum class Test { Never, GiftId, GiftName, GiftAny, GiftThreshold, LikeThreshold, Follow, Share, Subscribe, Chat };

struct PreparedRule {
  Test test = Test::Never;
  bool gift_exact = false;
  bool any_comment = false;  // a chat rule for any line: its pattern is the same for all of them
  std::uint64_t gift_id = 0;
  std::string gift_name_lower;  // gift_exact by name
  std::uint32_t threshold = 0;  // min_diamonds or every_n
  const CachedPattern* pattern = nullptr;
};

PreparedRule prepare(const presets::Rule& rule) {
  PreparedRule prepared;
  std::visit(
      [&prepared](const auto& trigger) {
        using T = std::decay_t<decltype(trigger)>;
        if constexpr (std::is_same_v<T, presets::GiftExact>) {
          prepared.gift_exact = true;
          if (trigger.gift_id) {
            prepared.test = Test::GiftId;
            prepared.gift_id = *trigger.gift_id;
          } else if (trigger.gift_name) {
            prepared.test = Test::GiftName;
            prepared.gift_name_lower = to_lower_unicode(*trigger.gift_name);
          }
        } else if constexpr (std::is_same_v<T, presets::GiftAny>) {
          prepared.test = Test::GiftAny;
        } else if constexpr (std::is_same_v<T, presets::GiftThreshold>) {
          prepared.test = Test::GiftThreshold;
          prepared.threshold = trigger.min_diamonds;
        } else if constexpr (std::is_same_v<T, presets::LikeThreshold>) {
          prepared.test = Test::LikeThreshold;
          prepared.threshold = trigger.every_n;
        } else if constexpr (std::is_same_v<T, presets::Follow>) {
          prepared.test = Test::Follow;
        } else if constexpr (std::is_same_v<T, presets::Share>) {
          prepared.test = Test::Share;
        } else if constexpr (std::is_same_v<T, presets::Subscribe>) {
          prepared.test = Test::Subscribe;
        } else if constexpr (std::is_same_v<T, presets::CommentCommand>) {
          prepared.test = Test::Chat;
        }
      },
      rule.trigger);
  return prepared;
}

const std::string* chat_pattern_of(const presets::Rule& rule) {
  const auto* command = std::get_if<presets::CommentCommand>(&rule.trigger);
  return command ? &command->pattern : nullptr;
}

std::optional<std::uint32_t> like_every_n_of(const presets::Rule& rule) {
  const auto* like = std::get_if<presets::LikeThreshold>(&rule.trigger);
  if (!like) return std::nullopt;
  return like->every_n;
}

bool has_visible_char(std::string_view text) { return !trim_white_space(text).empty(); }

// `base` with the rules of `more` (lists of rule positions, each ascending) in `out`, ascending
// and each rule once; `base` itself when `more` adds nothing.
const std::vector<std::size_t>& merged_rules(const std::vector<std::size_t>& base,
                                             std::span<const std::vector<std::size_t>* const> more,
                                             std::vector<std::size_t>& out) {
  std::size_t added = 0;
  for (const std::vector<std::size_t>* list : more) added += list != nullptr ? list->size() : 0;
  if (added == 0) return base;
  out.assign(base.begin(), base.end());
  for (const std::vector<std::size_t>* list : more) {
    if (list == nullptr) continue;
    const auto middle = static_cast<std::ptrdiff_t>(out.size());
    out.insert(out.end(), list->begin(), list->end());
    std::inplace_merge(out.begin(), out.begin() + middle, out.end());
  }
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The position of an alternative in the event kinds.
template <class Alternative, std::size_t Index = 0>
constexpr std::size_t kind_index_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<Index, ZezaEventKind::Variant>, Alternative>) {
    return Index;
  } else {
    return kind_index_of<Alternative, Index + 1>();
  }
}
template <class Alternative>
constexpr std::size_t kind_index = kind_index_of<Alternative>();

std::string_view source_word(const ZezaEventKind& kind) {
  static constexpr std::string_view kWords[] = {"connected", "disconnected", "gift",        "like",
                                                "follow",    "share",        "subscribe",   "comment",
                                                "join",      "room_stats",   "viewer_total"};
  static_assert(std::size(kWords) == std::variant_size_v<ZezaEventKind::Variant>);
  return kWords[kind.index()];
}

}  // namespace

MatchContext match_context_of(const ZezaEvent& event) {
  MatchContext context;
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  if (gift) {
    context.gift_id = gift->gift_id;
    context.gift_name = gift->gift_name;
    context.diamonds = gift->diamonds;
  }
  if (event.user) {
    context.nick = event.user->nick;
    context.avatar = event.user->avatar;
    if (has_visible_char(event.user->id)) context.user_id = event.user->id;
    if (event.user->handle && has_visible_char(*event.user->handle)) context.handle = event.user->handle;
  }
  context.source = std::string(source_word(event.kind));
  if (const auto* chat = event.kind.get_if<ZezaEventKind::Chat>()) {
    context.message = std::string(trim_white_space(first_chars(trim_white_space(chat->text), kMessageMaxChars)));
  }
  return context;
}

struct RulesEngine::State {
  std::shared_ptr<const Clock> clock;
  GiftIdentityLookup gift_identity;
  GiftIdsLookup gift_ids;  // only beside gift_identity

  std::vector<presets::Rule> rules;
  std::vector<PreparedRule> prepared;  // one per rule, same order
  // For each kind of event, the enabled rules whose trigger can match it, in rule order: the
  // other rules would be skipped at their trigger test without touching any memory. Chat lines
  // and gifts narrow it further, through the indexes below.
  std::array<std::vector<std::size_t>, std::variant_size_v<ZezaEventKind::Variant>> candidates;
  // The enabled chat rules, in rule order: those of one command word under the word's key, so
  // that a line is tried only against the rules of its own command, and the others (any line,
  // or a pattern of their own), tried against every line.
  std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> chat_words;
  std::vector<std::size_t> chat_others;
  std::vector<std::size_t> chat_candidates;  // the rules one chat line may fire (reused)
  // The same for gifts: the rules for one gift id under the id (unless the identity index can
  // only be read one way: then they are with the others), those for one gift name under its
  // lower-case form, and the others (any gift, a price).
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> gifts_by_id;
  std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> gifts_by_name;
  std::vector<std::size_t> gift_others;
  std::vector<std::size_t> gift_candidates;                 // the rules one gift may fire (reused)
  std::vector<const std::vector<std::size_t>*> gift_lists;  // where they come from (reused)
  std::uint64_t serial = 0;                                 // counts the evaluations
  std::vector<PendingSound> pending_sounds;
  std::optional<std::string> zeza_key;
  bool last_streak_tracked = false;
  std::uint32_t last_streak_delta = 0;

  ByRuleId<CachedPattern> patterns;
  ByRuleId<std::uint64_t> cooldowns;
  std::unordered_map<RuleUser, UserCooldown, RuleUserHash, RuleUserEqual> user_cooldowns;
  std::size_t user_sweep_at = kUserSweepFloor;
  ByRuleId<LikeProgress> like_progress;
  std::unordered_map<StreakKey, StreakState, StreakKeyHash, StreakKeyEqual> streaks;
  std::unordered_set<RuleUser, RuleUserHash, RuleUserEqual> followed_once;
  ByRuleId<std::deque<std::uint64_t>> chat_windows;
  std::uint64_t like_sum = 0;
  bool like_totals_seen = false;

  void reload(std::vector<presets::Rule> new_rules);
  std::vector<RuleMatch> evaluate(const ZezaEvent& event, std::uint64_t group);

  // What one evaluation knows of its event, computed at most once.
  struct EventFacts {
    const ZezaEvent& event;
    const ZezaEventKind::Gift* gift = nullptr;
    const ZezaEventKind::Chat* chat = nullptr;
    std::string_view chat_text;  // the part of the line the chat rules read
    std::uint64_t like_total = 0;
    std::optional<std::string> gift_name_lower;
    std::optional<std::optional<GiftIdentity>> gift_identity;  // the event gift's identity
    std::optional<std::optional<std::string>> chat_nfkc;       // none inside: the text is its own form
    std::optional<bool> any_comment;                           // what the rules for any line answer
    std::optional<MatchContext> context;
  };

  // What the event's gift streak means for this evaluation. Filled in place: `sounded` and
  // `fired` may point into its own lists.
  struct StreakStep {
    bool tracked = false;  // the gift streaks and its streak is followed
    bool advanced = false;
    bool in_progress = false;
    bool fresh = false;
    std::uint32_t delta = 0;
    // The streak's memory as it was before this update (the rule loop only adds to a running
    // streak's lists).
    StreakMemory sounded;
    StreakMemory fired;
    RuleMemory ended_sounded;  // the lists of a streak that this update finishes
    RuleMemory ended_fired;
    StreakState* entry = nullptr;  // the streak's entry while it runs on

    StreakStep() = default;
    StreakStep(const StreakStep&) = delete;
    StreakStep& operator=(const StreakStep&) = delete;
  };

  bool gift_matches_id(EventFacts& facts, std::uint64_t trigger_id);
  bool like_matches(const presets::Rule& rule, std::uint32_t every_n, std::uint64_t like_total);
  bool trigger_matches(const presets::Rule& rule, const PreparedRule& prepared, EventFacts& facts);
  bool chat_matches(const internal::ChatPattern& pattern, EventFacts& facts);
  const std::vector<std::size_t>& chat_rules_for(EventFacts& facts);
  const std::vector<std::size_t>& gift_rules_for(EventFacts& facts);
  void make_room_for_streak(std::uint64_t now);
  void sweep_user_cooldowns(std::uint64_t now);

  // The steps of one evaluation.
  void track_streak(StreakStep& streak, const ZezaEventKind::Gift* gift, const std::string* user_id,
                    std::uint64_t group, std::uint64_t now);
  std::uint64_t room_like_total(const ZezaEventKind::Like& like);
  void apply_rule(std::size_t index, EventFacts& facts, const StreakStep& streak, const std::string* user_id,
                  std::uint64_t now, std::vector<RuleMatch>& matches);
  bool streak_admits(const presets::Rule& rule, const StreakStep& streak, bool in_fired, bool once, bool sound_eligible,
                     std::size_t at);
  std::deque<std::uint64_t>* recent_chat_firings(const std::string& rule_id, std::uint64_t now);
  bool take_cooldowns(const presets::Rule& rule, const std::string* user_id, std::uint64_t now);
};

void RulesEngine::State::reload(std::vector<presets::Rule> new_rules) {
  // 1. Like progress survives only for a rule that keeps its id, its trigger and its step.
  std::erase_if(like_progress, [&new_rules](const auto& entry) {
    return std::none_of(new_rules.begin(), new_rules.end(), [&entry](const presets::Rule& rule) {
      const std::optional<std::uint32_t> every_n = like_every_n_of(rule);
      return rule.id == entry.first && every_n && *every_n == entry.second.every_n;
    });
  });

  // 2. Chat patterns: an unchanged pattern keeps its compiled form (and a failed one stays
  // failed without a second warning).
  ByRuleId<CachedPattern> new_patterns;
  for (const presets::Rule& rule : new_rules) {
    const std::string* pattern = chat_pattern_of(rule);
    if (!pattern) continue;
    CachedPattern entry;
    auto old = patterns.extract(rule.id);
    if (!old.empty() && old.mapped().pattern == *pattern) {
      entry = std::move(old.mapped());
    } else {
      entry.pattern = *pattern;
      auto compiled = internal::ChatPattern::compile(*pattern);
      if (compiled) {
        entry.regex = std::move(*compiled);
      } else {
        rules_engine_log().warn("rule {}: invalid chat pattern {}, it never matches: {}", quoted_text(rule.name),
                                quoted_text(*pattern), compiled.error());
      }
    }
    new_patterns.insert_or_assign(rule.id, std::move(entry));
  }
  patterns = std::move(new_patterns);

  // 3. Memory that outlives a live stays for the rule ids that are still there.
  std::unordered_set<std::string_view> ids;
  for (const presets::Rule& rule : new_rules) ids.insert(rule.id);
  std::erase_if(cooldowns, [&ids](const auto& entry) { return !ids.contains(entry.first); });
  std::erase_if(user_cooldowns, [&ids](const auto& entry) { return !ids.contains(entry.first.rule_id); });
  std::erase_if(chat_windows, [&ids](const auto& entry) { return !ids.contains(entry.first); });

  // 4.
  rules = std::move(new_rules);
  prepared.clear();
  prepared.reserve(rules.size());
  for (const presets::Rule& rule : rules) {
    PreparedRule made = prepare(rule);
    if (made.test == Test::Chat) {
      const auto found = patterns.find(rule.id);
      if (found != patterns.end()) made.pattern = &found->second;
    }
    prepared.push_back(std::move(made));
  }
  for (std::vector<std::size_t>& list : candidates) list.clear();
  chat_words.clear();
  chat_others.clear();
  gifts_by_id.clear();
  gifts_by_name.clear();
  gift_others.clear();
  for (std::size_t index = 0; index < rules.size(); ++index) {
    if (!rules[index].enabled) continue;
    switch (prepared[index].test) {
      case Test::Never: break;
      case Test::GiftId:
        if (gift_identity && !gift_ids) {
          gift_others.push_back(index);
        } else {
          gifts_by_id[prepared[index].gift_id].push_back(index);
        }
        break;
      case Test::GiftName: gifts_by_name[prepared[index].gift_name_lower].push_back(index); break;
      case Test::GiftAny:
      case Test::GiftThreshold: gift_others.push_back(index); break;
      case Test::LikeThreshold: candidates[kind_index<ZezaEventKind::Like>].push_back(index); break;
      case Test::Follow: candidates[kind_index<ZezaEventKind::Follow>].push_back(index); break;
      case Test::Share: candidates[kind_index<ZezaEventKind::Share>].push_back(index); break;
      case Test::Subscribe: candidates[kind_index<ZezaEventKind::Subscribe>].push_back(index); break;
      case Test::Chat: {
        const presets::CommandWord command = presets::chat_command_word(*chat_pattern_of(rules[index]));
        prepared[index].any_comment = command.kind == presets::CommandWord::Kind::any_comment;
        if (command.kind == presets::CommandWord::Kind::word) {
          chat_words[internal::command_key(command.word)].push_back(index);
        } else {
          chat_others.push_back(index);
        }
        break;
      }
    }
  }
}

bool RulesEngine::State::gift_matches_id(EventFacts& facts, std::uint64_t trigger_id) {
  if (facts.gift->gift_id == trigger_id) return true;
  if (!gift_identity) return false;
  const std::optional<GiftIdentity> wanted = gift_identity(trigger_id);
  if (!wanted) return false;
  if (!facts.gift_identity) facts.gift_identity = gift_identity(facts.gift->gift_id);
  if (*facts.gift_identity) {
    return (*facts.gift_identity)->name == wanted->name && (*facts.gift_identity)->diamonds == wanted->diamonds;
  }
  // The catalogue does not know the event's id: the event's own name and price stand for it,
  // and a gift without a price is no evidence.
  if (facts.gift->diamonds == 0) return false;
  return facts.gift->diamonds == wanted->diamonds &&
         to_lower_unicode(trim_white_space(facts.gift->gift_name)) == wanted->name;
}

bool RulesEngine::State::like_matches(const presets::Rule& rule, std::uint32_t every_n, std::uint64_t like_total) {
  if (like_total == 0 || every_n == 0) return false;
  const std::uint64_t bucket = like_total / every_n;
  const auto found = like_progress.find(rule.id);
  if (found == like_progress.end()) {
    // The first like event sets the starting point.
    like_progress.emplace(rule.id, LikeProgress{bucket, like_total, every_n});
    return false;
  }
  LikeProgress& progress = found->second;
  if (like_total < progress.last_total) {
    // A small step back is noise; a fall below half is a new count (the room was reset).
    if (like_total >= progress.last_total / 2) return false;
    progress = LikeProgress{bucket, like_total, every_n};
    return false;
  }
  progress.last_total = like_total;
  if (bucket <= progress.bucket) return false;
  progress.bucket = bucket;
  return true;
}

bool RulesEngine::State::trigger_matches(const presets::Rule& rule, const PreparedRule& prepared, EventFacts& facts) {
  const ZezaEventKind& kind = facts.event.kind;
  switch (prepared.test) {
    case Test::Never: return false;
    case Test::GiftId: return facts.gift && gift_matches_id(facts, prepared.gift_id);
    case Test::GiftName:
      if (!facts.gift) return false;
      if (!facts.gift_name_lower) facts.gift_name_lower = to_lower_unicode(facts.gift->gift_name);
      return *facts.gift_name_lower == prepared.gift_name_lower;
    case Test::GiftAny: return facts.gift != nullptr;
    case Test::GiftThreshold: return facts.gift && facts.gift->diamonds >= prepared.threshold;
    case Test::LikeThreshold:
      return kind.is<ZezaEventKind::Like>() && like_matches(rule, prepared.threshold, facts.like_total);
    case Test::Follow: return kind.is<ZezaEventKind::Follow>();
    case Test::Share: return kind.is<ZezaEventKind::Share>();
    case Test::Subscribe: return kind.is<ZezaEventKind::Subscribe>();
    case Test::Chat:
      if (!facts.chat || !prepared.pattern || !prepared.pattern->regex) return false;
      if (!prepared.any_comment) return chat_matches(*prepared.pattern->regex, facts);
      if (!facts.any_comment) facts.any_comment = chat_matches(*prepared.pattern->regex, facts);
      return *facts.any_comment;
  }
  return false;
}

bool RulesEngine::State::chat_matches(const internal::ChatPattern& pattern, EventFacts& facts) {
  if (pattern.matches(facts.chat_text)) return true;
  if (!facts.chat_nfkc) facts.chat_nfkc = internal::nfkc_form(facts.chat_text);
  return *facts.chat_nfkc && pattern.matches(**facts.chat_nfkc);
}

// A command rule's pattern matches a line only where the line opens with its word, as read from
// the line or from its normal form: only the rules of those words are tried, with the others.
const std::vector<std::size_t>& RulesEngine::State::chat_rules_for(EventFacts& facts) {
  if (chat_words.empty()) return chat_others;
  const auto rules_of = [this](std::optional<std::string_view> word) -> const std::vector<std::size_t>* {
    if (!word) return nullptr;
    const auto found = chat_words.find(internal::command_key(*word));
    return found != chat_words.end() ? &found->second : nullptr;
  };
  const std::vector<std::size_t>* as_written = rules_of(internal::command_token(facts.chat_text));
  if (!facts.chat_nfkc) facts.chat_nfkc = internal::nfkc_form(facts.chat_text);
  const std::vector<std::size_t>* as_normal =
      *facts.chat_nfkc ? rules_of(internal::command_token(**facts.chat_nfkc)) : nullptr;
  if (as_normal == as_written) as_normal = nullptr;
  const std::array<const std::vector<std::size_t>*, 2> words{as_written, as_normal};
  return merged_rules(chat_others, words, chat_candidates);
}

// A gift rule for one id matches a gift of that id or of an id that the identity index holds for
// the same gift (the gift's own identity, else its name and price when it has a price): only the
// rules of those ids are tried, with those of its name and the others.
const std::vector<std::size_t>& RulesEngine::State::gift_rules_for(EventFacts& facts) {
  const ZezaEventKind::Gift& gift = *facts.gift;
  if (gifts_by_id.empty() && gifts_by_name.empty()) return gift_others;
  std::vector<const std::vector<std::size_t>*>& lists = gift_lists;
  lists.clear();
  if (const auto found = gifts_by_id.find(gift.gift_id); found != gifts_by_id.end()) lists.push_back(&found->second);
  if (!gifts_by_name.empty()) {
    if (!facts.gift_name_lower) facts.gift_name_lower = to_lower_unicode(gift.gift_name);
    if (const auto found = gifts_by_name.find(*facts.gift_name_lower); found != gifts_by_name.end()) {
      lists.push_back(&found->second);
    }
  }
  if (gift_ids && !gifts_by_id.empty()) {
    if (!facts.gift_identity) facts.gift_identity = gift_identity(gift.gift_id);
    std::optional<GiftIdentity> same = *facts.gift_identity;
    if (!same && gift.diamonds != 0)
      same = GiftIdentity{to_lower_unicode(trim_white_space(gift.gift_name)), gift.diamonds};
    if (same) {
      for (const std::uint64_t id : gift_ids(*same)) {
        if (id == gift.gift_id) continue;
        if (const auto found = gifts_by_id.find(id); found != gifts_by_id.end()) lists.push_back(&found->second);
      }
    }
  }
  return merged_rules(gift_others, lists, gift_candidates);
}

void RulesEngine::State::make_room_for_streak(std::uint64_t now) {
  std::erase_if(streaks,
                [now](const auto& entry) { return elapsed_since(now, entry.second.last_ms) >= kStreakStaleMs; });
  if (streaks.size() < kStreakTableLimit) return;
  const auto oldest = std::min_element(
      streaks.begin(), streaks.end(), [](const auto& a, const auto& b) { return a.second.last_ms < b.second.last_ms; });
  streaks.erase(oldest);
}

void RulesEngine::State::sweep_user_cooldowns(std::uint64_t now) {
  std::erase_if(user_cooldowns, [now](const auto& entry) {
    return elapsed_since(now, entry.second.last_ms) >= entry.second.cooldown_ms;
  });
  user_sweep_at = std::max(kUserSweepFloor, 2 * user_cooldowns.size());
}

void RulesEngine::State::track_streak(StreakStep& streak, const ZezaEventKind::Gift* gift, const std::string* user_id,
                                      std::uint64_t group, std::uint64_t now) {
  if (!gift || !gift->streakable) {
    streak.in_progress = gift && !gift->streak_finished;
    return;
  }
  streak.tracked = true;
  const StreakKeyView key{user_id ? std::string_view(*user_id) : std::string_view(), gift->gift_id, group};
  std::uint32_t consumed = 0;
  bool keeps_memory = false;
  streak.advanced = true;
  const auto found = streaks.find(key);
  if (found != streaks.end() && elapsed_since(now, found->second.last_ms) <= kStreakLiveMs) {
    const StreakState& live = found->second;
    streak.advanced = live.last_count < gift->count;
    if (!streak.advanced && live.last_count >= 2 && gift->count == 1) {
      // The viewer started the same gift again.
      streak.advanced = true;
    } else {
      keeps_memory = true;
      consumed = live.consumed;
    }
  }
  streak.delta = gift->count > consumed ? gift->count - consumed : 0;
  streak.fresh = consumed == 0;
  if (gift->streak_finished) {
    if (found != streaks.end()) {
      if (keeps_memory) {
        streak.ended_sounded = std::move(found->second.sounded);
        streak.ended_fired = std::move(found->second.fired);
      }
      streaks.erase(found);
    }
    streak.sounded = {&streak.ended_sounded, serial};
    streak.fired = {&streak.ended_fired, serial};
    streak.in_progress = false;
    return;
  }
  auto slot = found;
  if (slot == streaks.end()) {
    if (streaks.size() >= kStreakTableLimit) make_room_for_streak(now);
    StreakState made;
    made.last_ms = now;
    made.last_count = gift->count;
    slot = streaks.emplace(StreakKey{std::string(key.user_id), key.gift_id, key.group}, std::move(made)).first;
  }
  StreakState& state = slot->second;
  if (streak.advanced) state.last_count = gift->count;
  state.last_ms = now;
  if (!keeps_memory) {
    state.sounded.clear();
    state.fired.clear();
  }
  state.consumed = std::max(gift->count, consumed);
  streak.sounded = {&state.sounded, serial};
  streak.fired = {&state.fired, serial};
  streak.entry = &state;
  streak.in_progress = true;
}

std::uint64_t RulesEngine::State::room_like_total(const ZezaEventKind::Like& like) {
  if (like.total != 0) {
    like_totals_seen = true;
    return like.total;
  }
  if (like_totals_seen) return 0;
  like_sum = add_saturating(like_sum, like.count);
  return like_sum;
}

bool RulesEngine::State::streak_admits(const presets::Rule& rule, const StreakStep& streak, bool in_fired, bool once,
                                       bool sound_eligible, std::size_t at) {
  if (streak.delta == 0) {
    const bool already_sounded = !streak.advanced && streak.sounded.holds(rule.id);
    if (!already_sounded && in_fired && !streak.in_progress && sound_eligible) {
      pending_sounds.push_back({*rule.sound, at, at});
    }
    return false;
  }
  // A rule joins a streak only at its first update.
  if (!in_fired && !streak.fresh) return false;
  if (in_fired && once) {
    if (sound_eligible && streak.advanced) {
      pending_sounds.push_back({*rule.sound, at, at});
      if (streak.in_progress) add_once(streak.entry->sounded, rule.id, serial);
    }
    return false;
  }
  return true;
}

std::deque<std::uint64_t>* RulesEngine::State::recent_chat_firings(const std::string& rule_id, std::uint64_t now) {
  const auto found = chat_windows.find(rule_id);
  if (found == chat_windows.end()) return nullptr;
  std::deque<std::uint64_t>& window = found->second;
  std::erase_if(window, [now](std::uint64_t t) { return t > now || now - t >= kChatWindowMs; });
  return &window;
}

bool RulesEngine::State::take_cooldowns(const presets::Rule& rule, const std::string* user_id, std::uint64_t now) {
  const presets::RuleOptions& options = rule.options;
  if (options.cooldown_ms > 0) {
    const auto found = cooldowns.find(rule.id);
    if (found != cooldowns.end() && elapsed_since(now, found->second) < options.cooldown_ms) return false;
  }
  const bool per_user = options.per_user_cooldown_ms > 0 && user_id != nullptr;
  if (per_user) {
    const auto found = user_cooldowns.find(RuleUserView{rule.id, *user_id});
    if (found != user_cooldowns.end() && elapsed_since(now, found->second.last_ms) < options.per_user_cooldown_ms) {
      return false;
    }
  }
  if (options.cooldown_ms > 0) cooldowns.insert_or_assign(rule.id, now);
  if (per_user) {
    user_cooldowns.insert_or_assign(RuleUser{rule.id, *user_id}, UserCooldown{now, options.per_user_cooldown_ms});
    if (user_cooldowns.size() >= user_sweep_at) sweep_user_cooldowns(now);
  }
  return true;
}

void RulesEngine::State::apply_rule(std::size_t index, EventFacts& facts, const StreakStep& streak,
                                    const std::string* user_id, std::uint64_t now, std::vector<RuleMatch>& matches) {
  const presets::Rule& rule = rules[index];
  const PreparedRule& prepared = this->prepared[index];
  const bool sound_eligible = rule.sound && (prepared.gift_exact || prepared.test == Test::Follow);
  bool in_fired = false;
  if (!streak.tracked) {
    // A gift still on its way as a streak that is not tracked triggers nothing until it ends.
    if (streak.in_progress) return;
  } else {
    in_fired = streak.fired.holds(rule.id);
  }
  if (!trigger_matches(rule, prepared, facts)) return;

  const bool once = rule.options.count_mode == presets::CountMode::once;
  if (streak.tracked && !streak_admits(rule, streak, in_fired, once, sound_eligible, matches.size())) return;

  const bool follow_once = rule.options.follow_once_per_zeza && prepared.test == Test::Follow && user_id != nullptr;
  if (follow_once && followed_once.contains(RuleUserView{rule.id, *user_id})) return;

  std::deque<std::uint64_t>* chat_window = prepared.test == Test::Chat ? recent_chat_firings(rule.id, now) : nullptr;
  if (chat_window && chat_window->size() >= kChatWindowFirings) return;

  // A rule that fired earlier in the running streak ignores its cooldowns until it ends.
  if (!in_fired && !take_cooldowns(rule, user_id, now)) return;

  // The firing.
  if (streak.in_progress) add_once(streak.entry->fired, rule.id, serial);
  if (follow_once) followed_once.insert(RuleUser{rule.id, *user_id});
  if (prepared.test == Test::Chat) {
    if (!chat_window) chat_window = &chat_windows[rule.id];
    chat_window->push_back(now);
  }

  std::uint32_t count = streak.tracked ? streak.delta : (facts.gift ? facts.gift->count : 1);
  if (count == 0 || once || !facts.gift) count = 1;

  if (!facts.context) facts.context = match_context_of(facts.event);
  const std::size_t first = matches.size();
  for (const ActionRef& action : rule.actions) matches.push_back(RuleMatch{*facts.context, action, count});

  if (sound_eligible && !(streak.tracked && !streak.advanced && streak.sounded.holds(rule.id))) {
    pending_sounds.push_back({*rule.sound, first, matches.size()});
    if (streak.in_progress) add_once(streak.entry->sounded, rule.id, serial);
  }
}

std::vector<RuleMatch> RulesEngine::State::evaluate(const ZezaEvent& event, std::uint64_t group) {
  // Step 1.
  pending_sounds.clear();
  ++serial;
  const std::uint64_t now = clock->now_ms();
  EventFacts facts{.event = event};
  facts.gift = event.kind.get_if<ZezaEventKind::Gift>();
  facts.chat = event.kind.get_if<ZezaEventKind::Chat>();
  if (facts.chat) facts.chat_text = first_chars(facts.chat->text, kChatMatchMaxChars);
  const std::string* user_id = event.user ? &event.user->id : nullptr;

  // Step 2: gift streaks.
  StreakStep streak;
  track_streak(streak, facts.gift, user_id, group, now);
  last_streak_tracked = streak.tracked;
  if (streak.tracked) last_streak_delta = streak.delta;

  // Step 3: the room's like total.
  if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) facts.like_total = room_like_total(*like);

  // Step 4: the rules.
  std::vector<RuleMatch> matches;
  const std::vector<std::size_t>& candidate_rules = facts.chat   ? chat_rules_for(facts)
                                                    : facts.gift ? gift_rules_for(facts)
                                                                 : candidates[event.kind.index()];
  if (!candidate_rules.empty()) matches.reserve(4);
  for (const std::size_t index : candidate_rules) apply_rule(index, facts, streak, user_id, now, matches);
  return matches;
}

RulesEngine::RulesEngine(std::shared_ptr<const Clock> clock, GiftIdentityLookup gift_identity, GiftIdsLookup gift_ids)
    : state_(std::make_unique<State>()) {
  state_->clock = std::move(clock);
  state_->gift_identity = std::move(gift_identity);
  if (state_->gift_identity) state_->gift_ids = std::move(gift_ids);
}

RulesEngine::~RulesEngine() = default;
RulesEngine::RulesEngine(RulesEngine&&) noexcept = default;
RulesEngine& RulesEngine::operator=(RulesEngine&&) noexcept = default;

void RulesEngine::reload_rules(std::vector<presets::Rule> rules) { state_->reload(std::move(rules)); }

std::vector<RuleMatch> RulesEngine::evaluate_rules(const ZezaEvent& event, std::uint64_t group) {
  return state_->evaluate(event, group);
}

void RulesEngine::reset_zeza_state(std::string zeza_key) {
  state_->like_progress.clear();
  state_->streaks.clear();
  state_->followed_once.clear();
  state_->like_sum = 0;
  state_->like_totals_seen = false;
  state_->zeza_key = std::move(zeza_key);
}

std::vector<PendingSound> RulesEngine::take_pending_sounds() { return std::exchange(state_->pending_sounds, {}); }
const std::vector<PendingSound>& RulesEngine::pending_sounds() const { return state_->pending_sounds; }
bool RulesEngine::last_streak_tracked() const { return state_->last_streak_tracked; }
std::uint32_t RulesEngine::last_streak_delta() const { return state_->last_streak_delta; }
const std::optional<std::string>& RulesEngine::zeza_key() const { return state_->zeza_key; }
const std::vector<presets::Rule>& RulesEngine::rules() const { return state_->rules; }
std::size_t RulesEngine::user_cooldown_entries_for_testing() const { return state_->user_cooldowns.size(); }

bool trigger_matches(const presets::Trigger& trigger, const ZezaEvent& event) {
  const PreparedRule prepared = prepare(presets::Rule{.trigger = trigger});
  const ZezaEventKind& kind = event.kind;
  const auto* gift = kind.get_if<ZezaEventKind::Gift>();
  switch (prepared.test) {
    case Test::GiftId: return gift && gift->gift_id == prepared.gift_id;
    case Test::GiftName: return gift && to_lower_unicode(gift->gift_name) == prepared.gift_name_lower;
    case Test::GiftAny: return gift != nullptr;
    case Test::GiftThreshold: return gift && gift->diamonds >= prepared.threshold;
    case Test::Follow: return kind.is<ZezaEventKind::Follow>();
    case Test::Share: return kind.is<ZezaEventKind::Share>();
    case Test::Subscribe: return kind.is<ZezaEventKind::Subscribe>();
    case Test::Never:
    case Test::LikeThreshold:
    case Test::Chat: return false;
  }
  return false;
}

RulesEngine new_rules_engine(std::shared_ptr<const Clock> clock) { return RulesEngine(std::move(clock)); }

}  // namespace trovalen::engine

// Temporary: the rule records as the engine reads them, until the scenes module provides them.
#pragma once

#include "rule_match.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trovalen::presets {

enum class CountMode { repeat, scale, once };

struct RuleSound {
  std::string file;
  std::uint64_t start_ms = 0;
  std::optional<std::uint64_t> end_ms;
  std::uint8_t volume = 80;
  friend bool operator==(const RuleSound&, const RuleSound&) = default;
};

struct RuleOptions {
  std::uint64_t cooldown_ms = 0;
  std::uint64_t per_user_cooldown_ms = 0;
  CountMode count_mode = CountMode::repeat;
  bool follow_once_per_zeza = false;
  friend bool operator==(const RuleOptions&, const RuleOptions&) = default;
};

struct GiftExact {
  std::optional<std::uint64_t> gift_id;
  std::optional<std::string> gift_name;
  friend bool operator==(const GiftExact&, const GiftExact&) = default;
};
struct GiftAny {
  friend bool operator==(const GiftAny&, const GiftAny&) = default;
};
struct GiftThreshold {
  std::uint32_t min_diamonds = 0;
  friend bool operator==(const GiftThreshold&, const GiftThreshold&) = default;
};
struct LikeThreshold {
  std::uint32_t every_n = 0;
  friend bool operator==(const LikeThreshold&, const LikeThreshold&) = default;
};
struct Follow {
  friend bool operator==(const Follow&, const Follow&) = default;
};
struct Share {
  friend bool operator==(const Share&, const Share&) = default;
};
struct Subscribe {
  friend bool operator==(const Subscribe&, const Subscribe&) = default;
};
struct CommentCommand {
  std::string pattern;
  friend bool operator==(const CommentCommand&, const CommentCommand&) = default;
};

using Trigger =
    std::variant<GiftExact, GiftAny, GiftThreshold, LikeThreshold, Follow, Share, Subscribe, CommentCommand>;

struct Rule {
  std::string id;
  std::string name;
  bool enabled = true;
  Trigger trigger;
  std::vector<ActionRef> actions;
  RuleOptions options;
  std::optional<RuleSound> sound;
  friend bool operator==(const Rule&, const Rule&) = default;
};

}  // namespace trovalen::presets

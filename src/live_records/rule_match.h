// An action that a rule fires, as the rules engine hands it on towards a game: which action of
// which game, the facts of the live event that the game may use, and how many times. Plain
// records shared by the scenes, the rules engine, the live task and the orchestrator.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace trovalen {

// One action of one game fired by a rule. `game` "overlay" marks an action on an overlay.
struct ActionRef {
  std::string game;
  std::string action_id;
  boost::json::value params;  // as a rule an object of the action's parameters; not validated

  friend bool operator==(const ActionRef&, const ActionRef&) = default;
};

// The facts of a live event that travel with each matched action to the game, in this order.
struct MatchContext {
  std::optional<std::uint64_t> gift_id;  // gift events
  std::string nick;                      // the sender's nick; empty without a sender
  // The event's kind ("gift", "like", "follow", "share", "subscribe", "comment", ...), or the
  // word of a job that does not come from the rules ("test", "manual").
  std::string source;
  std::optional<std::string> gift_name;
  std::optional<std::string> avatar;
  std::optional<std::string> user_id;  // only when it holds more than white space
  std::optional<std::string> message;  // chat events: trimmed, at most 200 characters
  std::optional<std::string> handle;   // only when it holds more than white space
  std::optional<std::uint32_t> diamonds;

  friend bool operator==(const MatchContext&, const MatchContext&) = default;
};

// One action of a firing rule, as the rules engine returns it.
struct RuleMatch {
  MatchContext context;
  ActionRef action;
  std::uint32_t count = 1;  // at least 1

  friend bool operator==(const RuleMatch&, const RuleMatch&) = default;
};

}  // namespace trovalen

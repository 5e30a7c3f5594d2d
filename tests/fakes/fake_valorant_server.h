// A local fake of the Valorant overlay's outside services, on one TLS server on 127.0.0.1 that
// answers under their three host names: the statistics service (the MMR, rating history and
// matches of each account it knows, refusing every key but the one it is given), the public
// assets API's list of agents, and the media host's agent pictures. Clients reach it through
// host overrides and its own certificate authority, so the address and certificate checks of the
// program run unchanged. Answers are in the services' own shapes; the builders below make them.
#pragma once

#include "fakes/fake_http_server.h"
#include "net/http_client.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::testing {

// One match as the statistics service lists it, seen by one player of it.
struct FakeValorantMatch {
  std::string id = "match-1";
  std::string started_at = "2024-05-01T20:00:00.000Z";  // RFC 3339
  std::string map = "Ascent";
  std::string agent = "Jett";
  std::string agent_id = "add6443a-41bd-e414-f6ad-e58d267f4e95";
  bool won = true;
  std::int64_t rounds_won = 13;
  std::int64_t rounds_lost = 9;
  std::int64_t kills = 20, deaths = 10, assists = 5;
  std::int64_t headshots = 15, bodyshots = 40, legshots = 3, score = 5'000;
  // How many round records the match carries (each with per-player statistics, as the service
  // gives them); none: no `rounds` array.
  std::optional<std::size_t> round_records;
  std::size_t other_players = 9;  // besides the player, split over the two teams
};

// The MMR answer: the account's spelling, its current rank (tier id, tier name, rating, last
// change) and a peak.
std::string fake_mmr_body(std::string_view name, std::string_view tag, std::int64_t tier, std::string_view tier_name,
                          std::int64_t rr, std::int64_t last_change);

struct FakeRrChange {
  std::string match_id;
  std::string date;  // RFC 3339
  std::int64_t last_change = 0;
};
// The rating history answer.
std::string fake_history_body(const std::vector<FakeRrChange>& changes);

// The matches answer, the player named `name`#`tag` in each match (on the red team).
std::string fake_matches_body(std::string_view name, std::string_view tag,
                              const std::vector<FakeValorantMatch>& matches);

// An error answer of the service: {"errors": [{"message", "code", "status"}]} (no code when absent).
FakeHttpResponse fake_stats_error(int status, std::optional<std::int64_t> code = std::nullopt);

// The assets API's agents list answer.
struct FakeAgent {
  std::string uuid;
  std::string name;
  std::optional<bool> playable = true;  // none: the key is left out
};
std::string fake_agents_body(const std::vector<FakeAgent>& agents);

// A valid 1x1 PNG picture.
std::string fake_png(std::size_t at_least_bytes = 0);

// One account of the statistics service and its three answers.
struct FakeValorantAccount {
  std::string region = "eu";
  std::string name;  // as the path carries it, before percent-encoding
  std::string tag;
  FakeHttpResponse mmr;
  FakeHttpResponse history;
  FakeHttpResponse matches;
};

class FakeValorantServer {
 public:
  FakeValorantServer(std::string stats_host, std::string assets_host, std::string media_host);

  // The statistics service answers for this account from now on (replacing its answers).
  void set_account(const FakeValorantAccount& account);
  // Only this key is accepted: any other Authorization gets 401. None: every key passes.
  void accept_only_key(std::optional<std::string> key);

  // The agents list answer (replacing the earlier one; 404 until set).
  void set_agents(FakeHttpResponse response);
  // The media host's answer for a path ("/agents/<uuid>/displayicon.png").
  void serve_media(const std::string& path, FakeHttpResponse response);
  // Both pictures of an agent, as valid PNG files.
  void serve_agent_pictures(std::string_view uuid);

  // Every connection to the three hosts goes to this server instead.
  [[nodiscard]] std::vector<net::HostOverride> host_overrides() const;
  [[nodiscard]] const std::string& root_pem() const;
  [[nodiscard]] std::vector<FakeHttpRequest> requests() const;
  // The requests whose path starts with `prefix`.
  [[nodiscard]] std::size_t count(std::string_view prefix) const;
  [[nodiscard]] FakeHttpServer& server() { return *server_; }

 private:
  struct State;
  std::string stats_host_;
  std::string assets_host_;
  std::string media_host_;
  std::shared_ptr<State> state_;
  std::unique_ptr<FakeHttpServer> server_;
};

}  // namespace trovalen::testing

#include "fakes/fake_valorant_server.h"

#include "base/base64.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <map>
#include <mutex>

namespace trovalen::testing {

namespace {

using boost::json::array;
using boost::json::object;

constexpr std::string_view kOnePixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

std::string encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '.' || byte == '_' || byte == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

FakeHttpResponse json_answer(std::string body, int status = 200) {
  return FakeHttpResponse::text(std::move(body), status, "application/json");
}

// Each service answers under its own host name only.
bool for_host(const FakeHttpRequest& request, const std::string& host) { return request.header("Host") == host; }
FakeHttpResponse misdirected() { return FakeHttpResponse::text("misdirected", 421); }

object player_object(std::string_view name, std::string_view tag, std::string_view team, const FakeValorantMatch& m,
                     bool the_player) {
  object agent{{"id", the_player ? m.agent_id : "569fdd95-4d10-43ab-ca70-79becc718b46"},
               {"name", the_player ? m.agent : "Sage"}};
  object stats{{"score", the_player ? m.score : 3'000},      {"kills", the_player ? m.kills : 12},
               {"deaths", the_player ? m.deaths : 14},       {"assists", the_player ? m.assists : 4},
               {"headshots", the_player ? m.headshots : 10}, {"bodyshots", the_player ? m.bodyshots : 30},
               {"legshots", the_player ? m.legshots : 2},    {"damage", object{{"dealt", 2'800}, {"received", 2'600}}}};
  return object{{"puuid", std::string(name) + "-puuid"},
                {"name", name},
                {"tag", tag},
                {"team_id", team},
                {"platform", "pc"},
                {"party_id", "party"},
                {"agent", std::move(agent)},
                {"stats", std::move(stats)},
                {"ability_casts", object{{"grenade", 10}, {"ability1", 8}, {"ability2", 12}, {"ultimate", 2}}},
                {"tier", object{{"id", 21}, {"name", "Ascendant 1"}}},
                {"account_level", 180}};
}

array round_records(const FakeValorantMatch& m, const std::vector<object>& players) {
  array rounds;
  for (std::size_t r = 0; r < *m.round_records; ++r) {
    array stats;
    for (const object& player : players) {
      array damage;
      for (int hit = 0; hit < 3; ++hit) {
        damage.push_back(object{{"player", object{{"puuid", "victim-puuid"}, {"name", "Victim"}, {"tag", "000"}}},
                                {"damage", 52},
                                {"headshots", 1},
                                {"bodyshots", 0},
                                {"legshots", 0}});
      }
      stats.push_back(object{
          {"player", object{{"puuid", player.at("puuid")}, {"name", player.at("name")}, {"tag", player.at("tag")}}},
          {"ability_casts", object{{"grenade", 1}, {"ability_1", 0}, {"ability_2", 1}, {"ultimate", 0}}},
          {"damage_events", std::move(damage)},
          {"stats", object{{"score", 240}, {"kills", 1}, {"headshots", 1}, {"bodyshots", 2}, {"legshots", 0}}},
          {"economy", object{{"loadout_value", 3'900},
                             {"weapon", object{{"id", "9c82e19d-4575-0200-1a81-3eacf00cf872"}, {"name", "Vandal"}}},
                             {"armor", object{{"id", "822bcab2-40a2-324e-c137-e09195ad7692"}, {"name", "Heavy"}}},
                             {"remaining", 1'200}}},
          {"was_afk", false},
          {"received_penalty", false},
          {"stayed_in_spawn", false}});
    }
    rounds.push_back(object{{"id", static_cast<std::int64_t>(r)},
                            {"result", "Elimination"},
                            {"ceremony", "CeremonyDefault"},
                            {"winning_team", r % 2 == 0 ? "Red" : "Blue"},
                            {"plant", nullptr},
                            {"defuse", nullptr},
                            {"stats", std::move(stats)}});
  }
  return rounds;
}

}  // namespace

std::string fake_mmr_body(std::string_view name, std::string_view tag, std::int64_t tier, std::string_view tier_name,
                          std::int64_t rr, std::int64_t last_change) {
  object current{{"tier", object{{"id", tier}, {"name", tier_name}}},
                 {"rr", rr},
                 {"last_change", last_change},
                 {"elo", tier * 100 + rr},
                 {"games_needed_for_rating", 0},
                 {"leaderboard_placement", nullptr}};
  object peak{{"season", object{{"id", "season"}, {"short", "e9a3"}}},
              {"ranking_schema", "ascendant"},
              {"tier", object{{"id", tier + 1}, {"name", "Peak"}}}};
  object data{{"account", object{{"puuid", std::string(name) + "-puuid"}, {"name", name}, {"tag", tag}}},
              {"peak", std::move(peak)},
              {"current", std::move(current)},
              {"seasonal", array{}}};
  return boost::json::serialize(object{{"status", 200}, {"data", std::move(data)}});
}

std::string fake_history_body(const std::vector<FakeRrChange>& changes) {
  array history;
  for (const FakeRrChange& change : changes) {
    history.push_back(object{{"match_id", change.match_id},
                             {"tier", object{{"id", 21}, {"name", "Ascendant 1"}}},
                             {"map", object{{"id", "map"}, {"name", "Ascent"}}},
                             {"season", object{{"id", "season"}, {"short", "e9a3"}}},
                             {"rr", 50},
                             {"last_change", change.last_change},
                             {"elo", 2'150},
                             {"refunded_rr", 0},
                             {"was_derank_protected", false},
                             {"date", change.date}});
  }
  object data{{"account", object{{"puuid", "puuid"}, {"name", "Player"}, {"tag", "TAG"}}},
              {"history", std::move(history)}};
  return boost::json::serialize(object{{"status", 200}, {"data", std::move(data)}});
}

std::string fake_matches_body(std::string_view name, std::string_view tag,
                              const std::vector<FakeValorantMatch>& matches) {
  array data;
  for (const FakeValorantMatch& m : matches) {
    std::vector<object> players{player_object(name, tag, "Red", m, true)};
    for (std::size_t i = 0; i < m.other_players; ++i) {
      players.push_back(
          player_object("Joueur" + std::to_string(i), "00" + std::to_string(i), i % 2 == 0 ? "Blue" : "Red", m, false));
    }
    object match{{"metadata",
                  object{{"match_id", m.id},
                         {"map", object{{"id", "map-id"}, {"name", m.map}}},
                         {"game_version", "release-09.00"},
                         {"game_length_in_ms", 2'100'000},
                         {"started_at", m.started_at},
                         {"is_completed", true},
                         {"queue", object{{"id", "competitive"}, {"name", "Competitive"}, {"mode_type", "Standard"}}},
                         {"season", object{{"id", "season"}, {"short", "e9a3"}}},
                         {"platform", "pc"},
                         {"region", "eu"},
                         {"cluster", "Paris"}}},
                 {"players", array(players.begin(), players.end())},
                 {"observers", array{}},
                 {"coaches", array{}},
                 {"teams", array{object{{"team_id", "Red"},
                                        {"rounds", object{{"won", m.rounds_won}, {"lost", m.rounds_lost}}},
                                        {"won", m.won},
                                        {"premier_roster", nullptr}},
                                 object{{"team_id", "Blue"},
                                        {"rounds", object{{"won", m.rounds_lost}, {"lost", m.rounds_won}}},
                                        {"won", !m.won && m.rounds_won != m.rounds_lost},
                                        {"premier_roster", nullptr}}}},
                 {"kills", array{}}};
    if (m.round_records) match["rounds"] = round_records(m, players);
    data.push_back(std::move(match));
  }
  return boost::json::serialize(object{{"status", 200}, {"data", std::move(data)}});
}

FakeHttpResponse fake_stats_error(int status, std::optional<std::int64_t> code) {
  object error{{"message", "refused"}, {"status", status}};
  if (code) error["code"] = *code;
  return json_answer(boost::json::serialize(object{{"errors", array{std::move(error)}}}), status);
}

std::string fake_agents_body(const std::vector<FakeAgent>& agents) {
  array data;
  for (const FakeAgent& agent : agents) {
    object entry{{"uuid", agent.uuid},
                 {"displayName", agent.name},
                 {"description", "Un agent."},
                 {"displayIcon", "https://media.example/agents/" + agent.uuid + "/displayicon.png"},
                 {"isFullPortraitRightFacing", false},
                 {"role", object{{"displayName", "Duelliste"}}}};
    if (agent.playable) entry["isPlayableCharacter"] = *agent.playable;
    data.push_back(std::move(entry));
  }
  return boost::json::serialize(object{{"status", 200}, {"data", std::move(data)}});
}

std::string fake_png(std::size_t at_least_bytes) {
  std::string png = decode_base64(kOnePixelPng).value_or(std::string());
  if (png.size() < at_least_bytes) png.resize(at_least_bytes, '\0');
  return png;
}

struct FakeValorantServer::State {
  std::mutex mutex;
  std::optional<std::string> key;
  std::map<std::string, FakeHttpResponse> stats;
  std::optional<FakeHttpResponse> agents;
  std::map<std::string, FakeHttpResponse> media;
};

FakeValorantServer::FakeValorantServer(std::string stats_host, std::string assets_host, std::string media_host)
    : stats_host_(std::move(stats_host)),
      assets_host_(std::move(assets_host)),
      media_host_(std::move(media_host)),
      state_(std::make_shared<State>()) {
  FakeHttpServerOptions options;
  options.tls = true;
  options.extra_dns_names = {stats_host_, assets_host_, media_host_};
  server_ = std::make_unique<FakeHttpServer>(options);
  server_->route("GET", "/v1/agents", [state = state_, host = assets_host_](const FakeHttpRequest& request) {
    if (!for_host(request, host)) return misdirected();
    std::lock_guard lock(state->mutex);
    return state->agents.value_or(FakeHttpResponse::text("{\"status\":404}", 404, "application/json"));
  });
}

void FakeValorantServer::set_account(const FakeValorantAccount& account) {
  const std::string part = account.region + "/pc/" + encoded(account.name) + "/" + encoded(account.tag);
  const std::pair<std::string, const FakeHttpResponse*> routes[] = {
      {"/valorant/v3/mmr/" + part, &account.mmr},
      {"/valorant/v2/mmr-history/" + part, &account.history},
      {"/valorant/v4/matches/" + part, &account.matches}};
  for (const auto& [path, response] : routes) {
    {
      std::lock_guard lock(state_->mutex);
      state_->stats.insert_or_assign(path, *response);
    }
    server_->route("GET", path, [state = state_, path, host = stats_host_](const FakeHttpRequest& request) {
      if (!for_host(request, host)) return misdirected();
      std::lock_guard lock(state->mutex);
      if (state->key && request.header("Authorization") != *state->key) {
        return fake_stats_error(401, 0);
      }
      return state->stats.at(path);
    });
  }
}

void FakeValorantServer::accept_only_key(std::optional<std::string> key) {
  std::lock_guard lock(state_->mutex);
  state_->key = std::move(key);
}

void FakeValorantServer::set_agents(FakeHttpResponse response) {
  std::lock_guard lock(state_->mutex);
  state_->agents = std::move(response);
}

void FakeValorantServer::serve_media(const std::string& path, FakeHttpResponse response) {
  {
    std::lock_guard lock(state_->mutex);
    state_->media.insert_or_assign(path, std::move(response));
  }
  server_->route("GET", path, [state = state_, path, host = media_host_](const FakeHttpRequest& request) {
    if (!for_host(request, host)) return misdirected();
    std::lock_guard lock(state->mutex);
    return state->media.at(path);
  });
}

void FakeValorantServer::serve_agent_pictures(std::string_view uuid) {
  for (std::string_view file : {"displayicon.png", "minimapportrait.png"}) {
    serve_media("/agents/" + std::string(uuid) + "/" + std::string(file),
                FakeHttpResponse::text(fake_png(), 200, "image/png"));
  }
}

std::vector<net::HostOverride> FakeValorantServer::host_overrides() const {
  std::vector<net::HostOverride> overrides;
  for (const std::string& host : {stats_host_, assets_host_, media_host_}) {
    overrides.push_back(net::HostOverride{host, {"127.0.0.1"}, server_->port()});
  }
  return overrides;
}

const std::string& FakeValorantServer::root_pem() const { return server_->root_pem(); }

std::vector<FakeHttpRequest> FakeValorantServer::requests() const { return server_->requests(); }

std::size_t FakeValorantServer::count(std::string_view prefix) const {
  std::size_t n = 0;
  for (const FakeHttpRequest& request : server_->requests()) {
    if (request.path.starts_with(prefix)) ++n;
  }
  return n;
}

}  // namespace trovalen::testing

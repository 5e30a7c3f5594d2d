// A test-only program (never built into the application): the interface's page tests reach the
// real back end through it. It builds the application state as the shell does, in a throw-away
// data folder, with the live pointed at a local fake of the webcast service, the MyInstants
// search at a local fake of the site, the online voice at a local fake of its service (a text
// holding "panne" makes it fail), the Valorant statistics, agents and pictures at a local fake of
// their services (the player Pemblor#EUW of region eu, whose matches are today's; only the key
// "KRVD-bridge-key-0123456789" is accepted, any other is refused), the local voices of espeak-ng,
// and SDL's "disk" driver as the audio output. It speaks the
// messages of the pages' bridge as JSON lines: commands on standard input, their replies and
// every pushed event on standard output.
//
// In:  {"id": 1, "invoke": "sounds_list", "args": {}}
//      {"id": 2, "live": {"type": "gift", "nick": "Léa", "gift": "Rose", "count": 3, "diamonds": 1}}
//      ("chat" with "text", "like" with "count", "follow", "share", "join" with an optional fan
//      club level "team", "viewers" with "count" and "total": the room's viewer counts; any of them
//      but "viewers" with "user", the viewer's id (else one per message), and "repeat", how many
//      copies go in the one frame): pushed by the fake live to the connected client
//      {"id": 3, "valorant": "stop"}: the fake Valorant services stop answering (as without
//      internet)
// Out: {"ready": {"audio_file": ..., "files": {name: path}, "data_dir": ..., "overlay_port": ...,
//      "overlay_held": false, "overlay_key": ...}} once, first (the overlay server listens on an
//      ephemeral port: its pages are at http://127.0.0.1:<overlay_port>/k/<overlay_key>/...;
//      "overlay_held": another program holds TROVALEN_UI_BRIDGE_OVERLAY_PORT, and the server
//      tries again until it is free)
//      {"reply": 1, "ok": true, "value": ...}, {"reply": 1, "ok": false, "value": "French text"}
//      {"event": "sounds_changed", "payload": ...}
//      {"id": 3, "packs": {"catalogue": {"version": 1, "games": [{"game": "amis", "label": ..., "author": ...,
//      "pack": {"version": 1, "bytes": 2000000, "tampered": false}}]}}}: publishes a signed
//      collaborators' catalogue on the local fake of the catalogue service (its games reach the web
//      hooks of a local fake mod, their packs the fake download host; a tampered pack is served
//      with one byte changed); {"packs": {"requests": "/amis/"}}: the requests that reached the
//      fakes under that path ({path, range}); {"packs": {"mod_requests": true}}: the paths the fake
//      mod received
//      {"id": 4, "mods": {"publish": {"version": "1.3.0", "latest": "1.3.0", "tampered": false}}}:
//      the mods server's package of "mod-test" signed for that version (one byte changed after the
//      signing when tampered), its versions list saying `latest`; {"mods": "rcon"}: the commands the
//      fake RCON server of "serveur-test" received; {"mods": "installer"}: the programs the scripted
//      installer ran (see ui_bridge_mods_test.h for the test games)
//      {"id": 5, "picked": "/a/folder"}: the main window's folder dialog returned that folder (the
//      test answers the dialog; the shell records what its own returns)
//      {"id": 6, "saved": "/a/file.json"}: the main window's save dialog returned that file (the
//      test answers the dialog; the shell records what its own returns)
// The end of standard input runs the application's exit sequence and ends the program, which then
// writes {"ended": {"mods": {"rcon": [...], "server_running": false}}}. The pages' commands come
// from the main window.
// TROVALEN_UI_BRIDGE_MODS_SYSTEM_INSTALLER=1: the mods' installers run by the system's runner (on
// Linux it refuses them) in place of the scripted one.
// The share server is a local fake over TLS (its shares, images and library kept in memory for
// the run): creations published through the commands can be adopted and shown as shared pages,
// which follow a republish or a withdrawal within moments.
// TROVALEN_UI_BRIDGE_UNREACHABLE_LIVE=1: the live's platform cannot be reached (no internet).
// TROVALEN_UI_BRIDGE_NEWS=<file>: the maker's host (a local fake) serves that file as its news;
// without it the host cannot be reached.
// TROVALEN_UI_BRIDGE_NO_HOSTS=1: a build that names none of the maker's hosts nor their keys: no
// news address, no game-pack service, no collaborators' catalogue, no signing key.
// TROVALEN_UI_BRIDGE_FOLDER=<folder>: the application's folders there, kept after the end.
// TROVALEN_UI_BRIDGE_SILENT_NAMES=1: the name server stays silent, so the overlay links' host is
// not chosen, until {"id": 7, "names": "answer"}; then every link name leads to 127.0.0.1.
// The gift animations' effect list and CDN are a local fake: effect 7 is the test archive (a
// gift of the catalogue with that effect id has an animation), effect 8's archive fails its MD5.
// TROVALEN_UI_BRIDGE_TIK360_HISTORY=1: TIK360's widget socket on a local stand-in with a small gift
// history (see widget_history_answer).
// TROVALEN_UI_BRIDGE_PACK_RATE=<bytes per second>: the game packs' download rate during a live.
// TROVALEN_UI_BRIDGE_VOICES=1: the offline voices' packs on a local fake of the content server,
// each body sent in pieces of 64 KiB, one every TROVALEN_UI_BRIDGE_VOICE_PACE_MS (default 0); the
// Piper program is the stand-in of the test helpers, which notes what it reads in the file that
// the ready line's "piper_log" names. The packs' bytes are the same at every start. With
// TROVALEN_UI_BRIDGE_VOICES_HELD=1 the content server holds every request it gets (nothing of the
// answer sent) until {"id": 6, "voices": "release"}: the download stays where it is while a page
// is opened on it.
#include "app/app_state.h"
#include "app/exit.h"
#include "app/state_builder.h"
#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "audio/audio_setup.h"
#include "audio/test_sounds.h"
#include "base/files.h"
#include "base/json.h"
#include "base/logging.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "commands/picked_folders.h"
#include "core/messages_gift.h"
#include "core/messages_interaction.h"
#include "core/messages_room.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_mod_server.h"
#include "fakes/fake_online_voice.h"
#include "fakes/fake_pack_service.h"
#include "fakes/fake_share_server.h"
#include "fakes/fake_valorant_server.h"
#include "fakes/fake_voice_server.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/fake_widget_peer.h"
#include "fakes/minisign_signer.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "game_packs/game_packs_setup.h"
#include "gift_fx/archive.h"
#include "gift_fx/archive_samples_test.h"
#include "gift_fx/gift_fx_setup.h"
#include "net/http_clients.h"
#include "news/news_feed.h"
#include "news/news_setup.h"
#include "overlay/link_code.h"
#include "overlay/overlay_setup.h"
#include "overlay/status.h"
#include "packages/digests.h"
#include "platform/secret_store.h"
#include "sharing/client.h"
#include "sharing/sharing_setup.h"
#include "shell/setup_env_for_test.h"
#include "shell/tools/ui_bridge_mods_test.h"
#include "tik360/tik360_setup.h"
#include "tiktok/castwell_adapter.h"
#include "tiktok/test_records.h"
#include "tts/tts_setup.h"
#include "valorant/service_hosts.h"
#include "valorant/valorant_setup.h"
#include "voice_packs/voice_packs_setup.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen {
namespace {

namespace cw = castwell;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using boost::json::object;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;

// One JSON object per line on the protocol's output, from any thread.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}
  void write(const object& message) {
    std::string text = json::to_compact(message) + "\n";
    std::lock_guard lock(mutex_);
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
  }

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

class LineUiEvents final : public UiEvents {
 public:
  explicit LineUiEvents(LineWriter& out) : out_(out) {}
  std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) override {
    out_.write(object{{"event", name}, {"payload", std::move(payload)}});
    return {};
  }

 private:
  LineWriter& out_;
};

// The site's search page with two sounds, and no second page.
std::string search_page() {
  auto result = [](std::string_view path, std::string_view title, std::string_view page) {
    return R"x(<button class="small-button" onclick="play(')x" + std::string(path) +
           R"x(', 'loader-1', '1')" title="Jouer le son de )x" + std::string(title) + R"x("></button><a href=")x" +
           std::string(page) + R"x(" class="instant-link link-secondary">)x" + std::string(title) + "</a>";
  };
  return "<html><body>" + result("/media/sounds/ding-dong.mp3", "Ding Dong", "/fr/instant/ding-dong/") +
         result("/media/sounds/tada.mp3", "Tada &lt;img src=x onerror=window.__xss=1&gt;", "/fr/instant/tada/") +
         "</body></html>";
}

// The packs of the fake content server: a file of each kind the check fetches, the Piper program
// the stand-in one, the model large enough for its download to be seen going.
std::map<std::string, std::string> voice_pack_files() {
  auto patterned = [](std::size_t size, unsigned salt) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + salt) % 251);
    return out;
  };
  std::ifstream piper(TROVALEN_FAKE_PIPER, std::ios::binary);
  std::string program((std::istreambuf_iterator<char>(piper)), std::istreambuf_iterator<char>());
  return {
      {"licences/PIPER-MIT.txt", "Licence MIT de Piper (texte d'essai)."},
      {"piper-fr-mls/piper/espeak-ng-data/fr_dict", patterned(64 * 1024, 3)},
      {"piper-fr-mls/piper/piper", std::move(program)},
      {"piper-fr-mls/voices/fr_FR-mls-medium.onnx", patterned(2 * 1024 * 1024, 7)},
      {"piper-fr-mls/voices/fr_FR-mls-medium.onnx.json", "{}"},
      {"supertonic-3/onnx/tts.json", R"({"ae":{"sample_rate":44100,"base_chunk_size":512},"ttl":[6,24]})"},
  };
}

std::shared_ptr<const voice_packs::VoiceManifest> manifest_of(const std::map<std::string, std::string>& files) {
  std::vector<voice_packs::VoicePackFile> entries;
  for (const auto& [path, bytes] : files) {
    voice_packs::VoicePackFile entry{path, bytes.size(), {}};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), entry.sha256.data(), &length, EVP_sha256(), nullptr);
    entries.push_back(std::move(entry));
  }
  return std::make_shared<const voice_packs::VoiceManifest>(*voice_packs::make_voice_manifest(std::move(entries), 1));
}

cw::WebcastMessage live_message(const object& spec, std::int64_t id) {
  namespace records = tiktok::testing;
  auto text = [&](std::string_view key, std::string_view fallback) {
    const auto* v = spec.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string(fallback);
  };
  auto number = [&](std::string_view key, std::int64_t fallback) {
    const auto* v = spec.if_contains(key);
    return v && v->is_int64() ? v->get_int64() : fallback;
  };
  const std::string type = text("type", "gift");
  const std::int64_t user_id = number("user", id);
  cw::WebcastUser user = records::user(user_id, text("nick", "Léa"), "viewer" + std::to_string(user_id));
  if (const std::int64_t team = number("team", 0); team > 0) {
    user.badges.push_back(records::badge_of_scene(10));
    records::with_level_text(user.badges.back(), std::to_string(team));
  }
  auto common = records::common(id, 1'700'000'000'000);
  if (type == "follow" || type == "share") {
    cw::WebcastSocialMessage m;
    common.display_text.emplace().key = type == "follow" ? "pm_mt_msg_viewer_follow_x" : "pm_main_SHARE_room";
    m.common.emplace() = common;
    m.user.emplace() = user;
    return cw::testing::message_entry(std::string(cw::protocol::kMethodSocial), cw::wire::encode(m));
  }
  if (type == "join") {
    cw::WebcastMemberMessage m;
    m.common.emplace() = common;
    m.user.emplace() = user;
    return cw::testing::message_entry(std::string(cw::protocol::kMethodMember), cw::wire::encode(m));
  }
  if (type == "chat") {
    cw::WebcastChatMessage m;
    m.common.emplace() = common;
    m.user.emplace() = user;
    m.text = text("text", "Bonjour");
    return cw::testing::message_entry(std::string(cw::protocol::kMethodChat), cw::wire::encode(m));
  }
  if (type == "viewers") {
    cw::WebcastRoomUserSeqMessage m;
    m.common.emplace() = common;
    m.viewer_count = number("count", 1);
    m.viewer_total = static_cast<std::int32_t>(number("total", 0));
    return cw::testing::message_entry(std::string(cw::protocol::kMethodRoomUserSeq), cw::wire::encode(m));
  }
  if (type == "like") {
    cw::WebcastLikeMessage m;
    m.common.emplace() = common;
    m.user.emplace() = user;
    m.count = static_cast<std::int32_t>(number("count", 1));
    m.total = m.count;
    return cw::testing::message_entry(std::string(cw::protocol::kMethodLike), cw::wire::encode(m));
  }
  cw::WebcastGiftMessage m;
  m.common.emplace() = common;
  m.user.emplace() = user;
  m.gift_id = number("gift_id", 5655);
  m.repeat_count = static_cast<std::int32_t>(number("count", 1));
  m.repeat_end = 1;
  m.group_id = id;
  cw::GiftDetails& details = m.details.emplace();
  details.name = text("gift", "Rose");
  details.gift_type = 1;
  details.diamond_count = static_cast<std::int32_t>(number("diamonds", 1));
  return cw::testing::message_entry(std::string(cw::protocol::kMethodGift), cw::wire::encode(m));
}

// An RFC 3339 time `ago_s` seconds before now.
std::string rfc3339_ago(std::int64_t ago_s) {
  const std::time_t at = std::time(nullptr) - ago_s;
  std::tm utc{};
  ::gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

constexpr std::string_view kBridgeJett = "add6443a-41bd-e414-f6ad-e58d267f4e95";
constexpr std::string_view kBridgeReyna = "a3bfb853-43b2-7238-a4f1-ad90e9e46bcc";

// The Valorant services: the player Pemblor#EUW (Ascendant 2, 78 RR, two matches today and one
// yesterday), the agents Jett and Reyna with their pictures.
std::unique_ptr<trovalen::testing::FakeValorantServer> valorant_services() {
  using trovalen::testing::FakeValorantMatch;
  auto fake = std::make_unique<trovalen::testing::FakeValorantServer>(
      std::string(valorant::kStatsHost), std::string(valorant::kAssetsHost), std::string(valorant::kValorantMediaHost));
  fake->accept_only_key("KRVD-bridge-key-0123456789");
  FakeValorantMatch won;
  won.id = "m-1";
  won.started_at = rfc3339_ago(3'600);
  won.map = "Ascent";
  FakeValorantMatch lost = won;
  lost.id = "m-2";
  lost.started_at = rfc3339_ago(7'200);
  lost.map = "Bind";
  lost.won = false;
  lost.rounds_won = 9;
  lost.rounds_lost = 13;
  FakeValorantMatch older = won;
  older.id = "m-3";
  older.started_at = rfc3339_ago(2 * 86'400);
  older.map = "Lotus";
  older.agent = "Reyna";
  older.agent_id = std::string(kBridgeReyna);
  trovalen::testing::FakeValorantAccount account;
  account.name = "Pemblor";
  account.tag = "EUW";
  account.mmr = FakeHttpResponse::text(trovalen::testing::fake_mmr_body("Pemblor", "EUW", 22, "Ascendant 2", 78, 16),
                                       200, "application/json");
  account.history = FakeHttpResponse::text(
      trovalen::testing::fake_history_body({{"m-1", won.started_at, 16}, {"m-2", lost.started_at, -12}}), 200,
      "application/json");
  account.matches = FakeHttpResponse::text(trovalen::testing::fake_matches_body("Pemblor", "EUW", {won, lost, older}),
                                           200, "application/json");
  fake->set_account(account);
  fake->set_agents(FakeHttpResponse::text(
      trovalen::testing::fake_agents_body({{std::string(kBridgeJett), "Jett"}, {std::string(kBridgeReyna), "Reyna"}}),
      200, "application/json"));
  for (std::string_view uuid : {kBridgeJett, kBridgeReyna}) fake->serve_agent_pictures(uuid);
  return fake;
}

// The archive of one version of a collaborator's pack: its check file and `bytes` of data that do
// not compress, the same bytes for the same game, version and size (so that a download resumed by
// another run of the program fits the part already on disk).
std::string pack_archive(const std::string& game, std::uint32_t version, std::uint64_t bytes) {
  std::string data(static_cast<std::size_t>(bytes), '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ std::hash<std::string>{}(game) ^ version;
  for (char& c : data) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 32);
  }
  return trovalen::testing::make_zip({{"jeu/", ""},
                                      {"jeu/main.js", "console.log('v" + std::to_string(version) + "');"},
                                      {"jeu/donnees.bin", std::move(data), trovalen::testing::ZipMethod::store}});
}

// Publishes the catalogue `spec` describes on the fakes.
void publish_catalogue(const object& spec, trovalen::testing::FakePackService& packs,
                       const trovalen::testing::MinisignSigner& signer, std::uint16_t mod_port) {
  boost::json::array games;
  const auto* listed = spec.if_contains("games");
  for (const auto& item : listed && listed->is_array() ? listed->get_array() : boost::json::array{}) {
    const object& game = item.as_object();
    const std::string id(game.at("game").as_string());
    const std::string card = trovalen::testing::webp_card(id);
    packs.set_card(id, card);
    object catalog{
        {"game", id},
        {"label", game.contains("label") ? game.at("label") : boost::json::value(id)},
        {"transport", "webhook"},
        {"endpoint", {{"base_url", "http://127.0.0.1:" + std::to_string(mod_port)}}},
        {"install_check_path", "jeu/main.js"},
        {"launch_relative_path", "jeu/Jeu.exe"},
        {"description", game.contains("description") ? game.at("description") : boost::json::value("")},
        {"actions",
         boost::json::array{
             {{"id", "saut"}, {"label", "Sauter"}, {"category", "Mouvements"}, {"request", {{"path", "/saut"}}}}}}};
    object entry{{"game", id},
                 {"auteur", game.contains("author") ? game.at("author") : boost::json::value("Ami")},
                 {"version", "1.0"},
                 {"carte", "cartes/" + id + ".webp"},
                 {"carte_sha256", packages::sha256_hex(card)},
                 {"catalog", catalog}};
    if (const auto* pack = game.if_contains("pack"); pack && pack->is_object()) {
      const object& p = pack->as_object();
      const auto version = static_cast<std::uint32_t>(p.at("version").to_number<std::int64_t>());
      const auto bytes =
          static_cast<std::uint64_t>(p.contains("bytes") ? p.at("bytes").to_number<std::int64_t>() : 100000);
      const std::string archive = pack_archive(id, version, bytes);
      object manifest = packs.manifest(id, version, archive, signer);
      const std::string path = id + "/" + id + "-v" + std::to_string(version) + ".zip";
      manifest["url"] = packs.collab_url(path);
      std::string served = archive;
      if (p.contains("tampered") && p.at("tampered").is_bool() && p.at("tampered").as_bool()) {
        served[served.size() / 2] = static_cast<char>(served[served.size() / 2] ^ 0x01);
      }
      packs.serve_archive("/" + path, std::move(served));
      entry["version"] = std::to_string(version) + ".0";
      entry["telechargement"] = manifest;
    }
    games.push_back(std::move(entry));
  }
  const auto number = spec.contains("version") ? spec.at("version").to_number<std::int64_t>() : 1;
  packs.publish_catalogue(json::to_compact(object{{"format", 1}, {"version", number}, {"jeux", games}}), signer);
}

// The stand-in widget socket's answers: the donors of gift 42 within the asked time range.
std::vector<std::string> widget_history_answer(const trovalen::testing::FakeWidgetPeer::Question& q) {
  struct Donation {
    const char* user;
    const char* nick;
    std::int64_t at_ms;
    std::uint64_t count;
    std::uint64_t coins;
  };
  static constexpr Donation kDonations[] = {{"31", "<img src=x onerror=\"window.__xss=1\">", 1736510400000, 3, 15},
                                            {"32", "Léa", 1738497600000, 1, 5}};
  const boost::json::object* params = q.params.if_object();
  boost::json::array data;
  const auto number = [&](std::string_view key) { return params->at(key).to_number<std::int64_t>(); };
  if (params && params->contains("giftId") && number("giftId") == 42) {
    for (const Donation& d : kDonations) {
      if (params->contains("startTimestamp") &&
          (d.at_ms < number("startTimestamp") || d.at_ms > number("endTimestamp")))
        continue;
      data.push_back(object{
          {"user_id", d.user}, {"nickname", d.nick}, {"gift_count", d.count}, {"total_diamonds_donated", d.coins}});
    }
  }
  return {trovalen::testing::FakeWidgetPeer::ack(q.id, boost::json::array{object{{"data", data}}})};
}

int run() {
  // The protocol keeps the original standard output; whatever else writes there (a log line when
  // no log file could be opened) goes to standard error.
  const int protocol_fd = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  std::FILE* protocol = ::fdopen(protocol_fd, "w");
  if (!protocol) return 2;
  LineWriter out(protocol);
  logging::install(std::nullopt);  // the log lines go to standard error, where a failing test shows them

  trovalen::testing::TempDir dir;
  const fs::path audio_file = dir / "sortie-audio.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);

  // Sound files that a test can import, as the user would pick them.
  const fs::path files = dir / "fichiers";
  fs::create_directories(files);
  object file_paths;
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"Alerte.mp3", audio::testing::mp3_tone(1.5)},
                                    {"Cloche.wav", audio::testing::wav_tone(0.8)},
                                    {"notes.txt", "pas un son"}}) {
    trovalen::testing::write_file(files / name, bytes);
    file_paths[name] = (files / name).string();
  }

  cw::testing::FakeWebcastPeer peer;
  peer.set_room_answer(FakeHttpResponse::text(
      R"({"data":{"status":2,"title":"Live","user_count":5,"stats":{"like_count":12,"total_user":40},)"
      R"("id_str":"7123","owner":{"id_str":"9"}}})",
      200, "application/json"));

  trovalen::testing::FakeHttpServer myinstants{[] {
    trovalen::testing::FakeHttpServerOptions options;
    options.tls = true;
    options.extra_dns_names = {std::string(net::kMyInstantsWebHost)};
    return options;
  }()};
  const std::string sound = audio::testing::mp3_tone(1.0);
  myinstants.route("GET", "/fr/search/", [](const FakeHttpRequest& request) {
    if (request.target.find("&page=1") == std::string::npos) {
      return FakeHttpResponse::text("<title>Not Found</title>", 404, "text/html");
    }
    return FakeHttpResponse::text(search_page(), 200, "text/html");
  });
  for (const char* path : {"/media/sounds/ding-dong.mp3", "/media/sounds/tada.mp3"}) {
    myinstants.route("GET", path,
                     [sound](const FakeHttpRequest&) { return FakeHttpResponse::text(sound, 200, "audio/mpeg"); });
  }

  // The maker's host for the news: the file the test names, read at each download.
  trovalen::testing::FakeHttpServer maker{[] {
    trovalen::testing::FakeHttpServerOptions options;
    options.tls = true;
    options.extra_dns_names = {"trovalen.invalid"};
    return options;
  }()};
  const char* news_file = std::getenv("TROVALEN_UI_BRIDGE_NEWS");
  const std::string news_path = news_file ? news_file : "";
  maker.route("GET", "/updates/news.json", [news_path](const FakeHttpRequest&) {
    auto bytes = files::read_file(news_path);
    return bytes ? FakeHttpResponse::text(*bytes, 200, "application/json") : FakeHttpResponse::text("absent", 404);
  });

  async::Runtime runtime;
  async::CancellationToken token;
  LineUiEvents ui(out);
  // TROVALEN_UI_BRIDGE_FOLDER: the application's folders in that folder, left in place at the end,
  // so that a test can start the program again on what an earlier run stored.
  const char* kept = std::getenv("TROVALEN_UI_BRIDGE_FOLDER");
  const fs::path home = kept && *kept ? fs::path(kept) : dir.path();
  SetupEnv env = shell::testing::test_env(home, runtime, ui);
  // TROVALEN_UI_BRIDGE_OVERLAY_PORT: the overlay server's port (by default one the system gives),
  // for the tests whose pages follow the server's status to their previews: the status's
  // addresses carry the configured port.
  const char* overlay_port = std::getenv("TROVALEN_UI_BRIDGE_OVERLAY_PORT");
  // TROVALEN_UI_BRIDGE_RESOURCES: the program's resource folder (the build's, with its IRL
  // animations); by default none, as a program without one.
  if (const char* resources = std::getenv("TROVALEN_UI_BRIDGE_RESOURCES"); resources && *resources) {
    const fs::path folder(resources);
    if (fs::is_directory(folder)) env.resource_dir = folder;
  }
  env.overlay_port = overlay_port && *overlay_port ? static_cast<std::uint16_t>(std::stoi(overlay_port)) : 0;
  // A silent name server: every look-up of a link name waits for the test's word (or the exit).
  auto names_answer = std::make_shared<std::atomic<bool>>(false);
  const char* silent_names = std::getenv("TROVALEN_UI_BRIDGE_SILENT_NAMES");
  const bool names_silent = silent_names && *silent_names == '1';
  if (names_silent) {
    shell::testing::resolve_link_names_once_answered(env.test_overrides, names_answer, token);
  }
  // The ready line waits for the port the overlay server was given, so that page tests can reach it.
  auto bound = std::make_shared<std::promise<std::uint16_t>>();
  auto bound_port = bound->get_future();
  env.on_overlay_bound = [bound](std::uint16_t port) { bound->set_value(port); };
  // The secrets (a personal game's server password) in a file beside the data folder, outside
  // it, as a desktop's vault would keep them apart from it.
  env.secrets = std::make_shared<platform::FileSecretStore>(home / "vault" / "secrets.json");
  auto adapter = std::make_shared<tiktok::AdapterSettings>();
  adapter->sign_api_base = peer.http().url("/");
  adapter->network = peer.network();
  adapter->timings.signing_spacing = 0ms;
  // A live whose platform cannot be reached at all (as without internet): its look-ups go to a
  // loopback port nothing listens on.
  if (const char* unreachable = std::getenv("TROVALEN_UI_BRIDGE_UNREACHABLE_LIVE");
      unreachable && *unreachable == '1') {
    adapter->network.site_root = "http://127.0.0.1:" + std::to_string(trovalen::testing::closed_loopback_port());
  }
  env.test_overrides.set<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService, adapter);
  auto site = std::make_shared<net::HttpClientOptions>(net::myinstants_client_options());
  site->extra_root_pem_for_testing = myinstants.root_pem();
  site->host_overrides.push_back(
      net::HostOverride{std::string(net::kMyInstantsWebHost), {"127.0.0.1"}, myinstants.port()});
  env.test_overrides.set<const net::HttpClientOptions>(audio::kSoundSearchService, site);
  trovalen::testing::FakeOnlineVoice online_voice{std::string(tts::kOnlineVoiceHost)};
  auto speech = std::make_shared<tts::TtsSetupOptions>();
  speech->online.host_overrides_for_testing = online_voice.host_overrides();
  speech->online.extra_root_pem_for_testing = online_voice.root_pem();
  env.test_overrides.set<const tts::TtsSetupOptions>(tts::kSpeechService, speech);
  const char* no_hosts_setting = std::getenv("TROVALEN_UI_BRIDGE_NO_HOSTS");
  const bool no_hosts = no_hosts_setting && *no_hosts_setting == '1';
  auto news_options = std::make_shared<news::NewsSetupOptions>(news::NewsSetupOptions{
      .url = no_hosts ? "" : "https://trovalen.invalid/updates/news.json", .client = news::news_client_options()});
  news_options->client.extra_root_pem_for_testing = maker.root_pem();
  news_options->client.host_overrides.push_back(net::HostOverride{
      "trovalen.invalid", {"127.0.0.1"}, news_path.empty() ? trovalen::testing::closed_loopback_port() : maker.port()});
  env.test_overrides.set<const news::NewsSetupOptions>(news::kNewsService, news_options);
  std::unique_ptr<trovalen::testing::FakeVoiceServer> voice_server;
  const fs::path piper_log = home / "piper.log";
  if (const char* voices = std::getenv("TROVALEN_UI_BRIDGE_VOICES"); voices && *voices == '1') {
    const auto files = voice_pack_files();
    voice_server = std::make_unique<trovalen::testing::FakeVoiceServer>(files);
    const char* pace = std::getenv("TROVALEN_UI_BRIDGE_VOICE_PACE_MS");
    voice_server->pace(64 * 1024, std::chrono::milliseconds(pace && *pace ? std::stoi(pace) : 0));
    if (const char* held = std::getenv("TROVALEN_UI_BRIDGE_VOICES_HELD"); held && *held == '1')
      voice_server->hold(true);
    auto voice_options = std::make_shared<voice_packs::VoicePacksSetupOptions>();
    voice_options->manifest = manifest_of(files);
    voice_options->base_url = voice_server->base_url();
    voice_options->allow_loopback = true;
    voice_options->timings.zeza_gate_pause = 200ms;
    voice_options->timings.retry_step = 100ms;
    env.test_overrides.set<const voice_packs::VoicePacksSetupOptions>(voice_packs::kVoicePacksService, voice_options);
    ::setenv("FAKE_PIPER_LOG", piper_log.c_str(), 1);
  }
  // The live read of TIK360 launches the stand-in program of the test helpers.
  if (const char* tik360 = std::getenv("TROVALEN_UI_BRIDGE_TIK360"); tik360 && *tik360 == '1') {
    auto tik360_options = std::make_shared<tik360::Tik360TestOptions>();
    tik360_options->program = TROVALEN_FAKE_TIK360;
    // The stand-in either quits at once or serves its port: a short watch for a quit at start
    // spares each launch the full eight seconds.
    tik360::DriverTimings timings;
    timings.early_exit_watch = 500ms;
    timings.early_exit_check = 20ms;
    timings.rescan_pause = 20ms;
    tik360_options->timings = timings;
    env.test_overrides.set<const tik360::Tik360TestOptions>(tik360::kTik360Service, tik360_options);
  }
  // TROVALEN_UI_BRIDGE_TIK360_HISTORY=1: TIK360's widget socket on a local stand-in that knows
  // gift 42: viewer 31 sent 3 (15 coins) on 10 January 2025, viewer 32 one (5 coins) on 2 February
  // 2025, both at noon UTC; the history import asks about the gift ids up to 60.
  std::unique_ptr<trovalen::testing::FakeWidgetPeer> widget_socket;
  if (const char* history = std::getenv("TROVALEN_UI_BRIDGE_TIK360_HISTORY"); history && *history == '1') {
    widget_socket = std::make_unique<trovalen::testing::FakeWidgetPeer>(widget_history_answer);
    auto stand_in = std::make_shared<tik360::WidgetSocketTestOptions>();
    stand_in->port = widget_socket->port();
    stand_in->probed_gift_ids = 60;
    env.test_overrides.set<const tik360::WidgetSocketTestOptions>(tik360::kWidgetSocketService, stand_in);
  }
  auto valorant_fake = valorant_services();
  auto valorant_options = std::make_shared<valorant::ValorantSetupOptions>();
  valorant_options->network = {valorant_fake->host_overrides(), valorant_fake->root_pem()};
  // A tick a tenth of the program's: a new key refetches within moments.
  valorant_options->timings.tick = 500ms;
  env.test_overrides.set<const valorant::ValorantSetupOptions>(valorant::kValorantService, valorant_options);
  // The game packs and the collaborators' catalogue on local fakes, signed by keys that every run
  // shares (a restarted program trusts what an earlier run installed); the catalogue is looked at
  // every 300 ms.
  trovalen::testing::FakePackService packs;
  trovalen::testing::MinisignSigner pack_signer{"clé des jeux"};
  trovalen::testing::MinisignSigner collab_signer{"clé des collaborateurs"};
  trovalen::testing::FakeModServer collab_mod;
  collab_mod.accept("/saut");
  const char* pack_rate = std::getenv("TROVALEN_UI_BRIDGE_PACK_RATE");
  auto pack_options = std::make_shared<game_packs::GamePackTestOptions>();
  pack_options->adjust_config = [&packs, &pack_signer, &collab_signer, pack_rate,
                                 no_hosts](game_packs::GamePackConfig& c) {
    c.base_url = no_hosts ? "" : packs.games_url();
    c.pack_key = no_hosts ? "" : pack_signer.public_key_text();
    c.collab_keys = no_hosts
                        ? std::vector<std::string>{"", ""}
                        : std::vector<std::string>{collab_signer.public_key_text(), collab_signer.public_key_text()};
    packs.configure_client(c.client);
    c.loopback_peers_for_testing = true;
    c.timings.live_wait = 200ms;
    if (pack_rate && *pack_rate) c.pacing_bytes_per_second = std::stoull(pack_rate);
  };
  game_packs::CatalogueService catalogue;
  catalogue.base_url = no_hosts ? "" : packs.catalogue_url();
  catalogue.key_text = no_hosts ? "" : collab_signer.public_key_text();
  catalogue.client = net::app_client_options("TrovalenZEZA-games", 15s, 0ms, net::RedirectPolicy::follow(10));
  packs.configure_client(catalogue.client);
  catalogue.first_wait = 0ms;
  catalogue.interval = 300ms;
  pack_options->catalogue = catalogue;
  env.test_overrides.set<const game_packs::GamePackTestOptions>(game_packs::kGamePacksService, pack_options);
  trovalen::testing::FakeShareServer shares;
  auto share_options = std::make_shared<sharing::ShareServerOptions>();
  share_options->base = shares.base();
  share_options->client = shares.client_options();
  env.test_overrides.set<const sharing::ShareServerOptions>(sharing::kShareServerService, share_options);
  // An open shared page asks the share server again every 300 ms, never content with its cached
  // copy: a republish or a withdrawal reaches the page within moments.
  env.test_overrides.set<const sharing::SharedPagesTestOptions>(
      sharing::kSharedPagesService, std::make_shared<sharing::SharedPagesTestOptions>(
                                        sharing::SharedPagesTestOptions{.recheck = 300ms, .max_age = 0ms}));

  // The gift animations' list and archives.
  const std::string fx_cdn = "p16-webcast.tiktokcdn.com";
  trovalen::testing::FakeHttpServer fx_server{
      {.tls = true, .extra_dns_names = {gift_fx::EffectHosts{}.webcast_host, fx_cdn}}};
  const std::string fx_archive = gift_fx::testing::sample_archive();
  fx_server.route("GET", "/webcast/assets/effects/", [&](const trovalen::testing::FakeHttpRequest&) {
    return trovalen::testing::FakeHttpResponse::text(fmt::format(
        R"({{"status_code":0,"data":{{"assets":[)"
        R"({{"id":7,"resource_type":4,"md5":"{0}","resource_url":{{"url_list":["https://{1}/fx/7.zip"]}}}},)"
        R"({{"id":8,"resource_type":4,"md5":"{0}","resource_url":{{"url_list":["https://{1}/fx/8.zip"]}}}}]}}}})",
        gift_fx::md5_hex(fx_archive), fx_cdn));
  });
  fx_server.route("GET", "/fx/7.zip", [&](const trovalen::testing::FakeHttpRequest&) {
    return trovalen::testing::FakeHttpResponse::text(fx_archive);
  });
  fx_server.route("GET", "/fx/8.zip", [&](const trovalen::testing::FakeHttpRequest&) {
    std::string changed = fx_archive;
    changed.back() ^= 1;
    return trovalen::testing::FakeHttpResponse::text(changed);
  });
  auto fx_options = std::make_shared<gift_fx::GiftFxSetupOptions>();
  fx_options->client.extra_root_pem_for_testing = fx_server.root_pem();
  for (const auto& host : {gift_fx::EffectHosts{}.webcast_host, fx_cdn}) {
    fx_options->client.host_overrides.push_back(net::HostOverride{host, {"127.0.0.1"}, fx_server.port()});
  }
  env.test_overrides.set<const gift_fx::GiftFxSetupOptions>(gift_fx::kGiftFxService, fx_options);

  // The mods' services and test games (see ui_bridge_mods_test.h).
  const char* system_installer = std::getenv("TROVALEN_UI_BRIDGE_MODS_SYSTEM_INSTALLER");
  ui_bridge::BridgeMods bridge_mods(home, system_installer && *system_installer == '1');
  bridge_mods.set_overrides(env.test_overrides);

  auto built = setup_state(env, token);
  if (!built) {
    out.write(object{{"fatal", built.error()}});
    return 1;
  }
  std::shared_ptr<AppState> state = *built;
  if (auto registered = bridge_mods.register_games(*state); !registered) {
    out.write(object{{"fatal", registered.error()}});
    return 1;
  }
  if (auto routed = bridge_mods.route_rcon_games(*state, runtime, token); !routed) {
    out.write(object{{"fatal", routed.error()}});
    return 1;
  }
  // The pages speak as the main window's, whose folder and save dialogs the test answers: the
  // folders and files it answers are recorded as the shell records those its dialogs return.
  auto picked = std::make_shared<commands::PickedFolders>();
  auto saved = std::make_shared<commands::PickedFolders>();
  auto ctx = std::make_shared<commands::CommandContext>(
      commands::CommandContext{&ui, runtime.executor(), runtime.blocking_pool(), "main", picked, saved});
  const auto overlays = state->owners->find_for_testing<overlay::OverlayServer>();
  // The start made the server's first attempt: a port another program holds (a test's listener)
  // is told as held, the server trying again meanwhile, and the pages' tests go on from there.
  const bool overlay_held = overlays && overlays->status->with([](const overlay::OverlayServerStatus& s) {
    return s.state == overlay::ServerState::port_held;
  });
  if (!overlay_held && bound_port.wait_for(10s) != std::future_status::ready) {
    out.write(object{{"fatal", "the overlay server did not listen"}});
    return 1;
  }
  out.write(object{
      {"ready", object{{"audio_file", audio_file.string()},
                       {"files", file_paths},
                       {"data_dir", env.app_data_dir->string()},
                       {"overlay_port", overlay_held ? env.overlay_port.value_or(0) : bound_port.get()},
                       {"overlay_held", overlay_held},
                       {"overlay_key", overlays ? overlays->link_code->load() : std::string()},
                       {"voices_dir", env.app_local_data_dir ? (*env.app_local_data_dir / "voices").string() : ""},
                       {"piper_log", piper_log.string()},
                       {"mods", bridge_mods.ready_info()}}}});

  std::int64_t next_message = 1000;
  std::string line;
  while (std::getline(std::cin, line)) {
    // As the shell's bridge reads a page's arguments: half of an emoji reads as U+FFFD.
    auto parsed = json::parse_strict(json::without_lone_surrogates(line));
    if (!parsed || !parsed->is_object()) {
      std::cerr << "ui bridge: unreadable line: " << line << "\n";
      continue;
    }
    const object& message = parsed->get_object();
    const boost::json::value id = message.contains("id") ? message.at("id") : boost::json::value(nullptr);
    auto reply = [&out, id](commands::CommandResult result) {
      if (result) {
        out.write(object{{"reply", id}, {"ok", true}, {"value", std::move(*result)}});
      } else {
        out.write(object{{"reply", id}, {"ok", false}, {"value", result.error()}});
      }
    };
    if (const auto* name = message.if_contains("invoke"); name && name->is_string()) {
      const auto* args = message.if_contains("args");
      boost::json::value arguments = args ? *args : boost::json::value(object{});
      if (!state->commands.invoke(ctx, name->get_string(), std::move(arguments), reply)) {
        reply(std::unexpected(commands::unknown_command_text(name->get_string())));
      }
    } else if (const auto* live = message.if_contains("live"); live && live->is_object()) {
      if (!peer.server().wait_for_connections(1, 10s)) {
        reply(std::unexpected(std::string("no live connection to the fake webcast service")));
        continue;
      }
      const auto* repeat = live->get_object().if_contains("repeat");
      const std::int64_t copies =
          repeat && repeat->is_int64() ? std::clamp<std::int64_t>(repeat->get_int64(), 1, 5000) : 1;
      std::vector<cw::WebcastMessage> batch;
      for (std::int64_t i = 0; i < copies; ++i) batch.push_back(live_message(live->get_object(), next_message++));
      peer.server().push(cw::testing::messages_frame(std::move(batch)));
      reply(boost::json::value(true));
    } else if (const auto* valorant = message.if_contains("valorant"); valorant && *valorant == "stop") {
      valorant_fake.reset();
      reply(boost::json::value(true));
    } else if (const auto* voices = message.if_contains("voices"); voices && *voices == "release") {
      if (!voice_server) {
        reply(std::unexpected(std::string("no fake content server for the voices (TROVALEN_UI_BRIDGE_VOICES=1)")));
        continue;
      }
      voice_server->hold(false);
      reply(boost::json::value(true));
    } else if (const auto* spec = message.if_contains("packs"); spec && spec->is_object()) {
      const object& what = spec->get_object();
      if (const auto* published = what.if_contains("catalogue"); published && published->is_object()) {
        publish_catalogue(published->get_object(), packs, collab_signer, collab_mod.port());
        reply(boost::json::value(true));
      } else if (const auto* prefix = what.if_contains("requests"); prefix && prefix->is_string()) {
        boost::json::array seen;
        for (const auto& request : packs.requests_to(prefix->get_string())) {
          seen.push_back(object{{"path", request.path}, {"range", request.header("Range").value_or("")}});
        }
        reply(boost::json::value(std::move(seen)));
      } else if (what.contains("mod_requests")) {
        boost::json::array seen;
        for (const auto& request : collab_mod.requests()) seen.push_back(boost::json::value(request.path));
        reply(boost::json::value(std::move(seen)));
      } else {
        reply(std::unexpected(std::string("unknown packs message")));
      }
    } else if (const auto* mods_spec = message.if_contains("mods")) {
      reply(bridge_mods.handle(*mods_spec));
    } else if (const auto* names = message.if_contains("names"); names && *names == "answer") {
      if (!names_silent) {
        reply(std::unexpected(std::string("the name server is not silent (TROVALEN_UI_BRIDGE_SILENT_NAMES=1)")));
        continue;
      }
      names_answer->store(true);
      reply(boost::json::value(true));
    } else if (const auto* folder = message.if_contains("picked"); folder && folder->is_string()) {
      picked->record("main", std::string(folder->get_string()));
      reply(boost::json::value(true));
    } else if (const auto* file = message.if_contains("saved"); file && file->is_string()) {
      saved->record("main", std::string(file->get_string()));
      reply(boost::json::value(true));
    } else {
      reply(std::unexpected(std::string("unknown message")));
    }
  }

  run_exit_sequence(state, token, runtime);
  out.write(object{{"ended", object{{"mods", bridge_mods.ended()}}}});
  return 0;
}

}  // namespace
}  // namespace trovalen

int main() { return trovalen::run(); }

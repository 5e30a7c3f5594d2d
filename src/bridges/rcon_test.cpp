#include "async/runtime.h"
#include "base/files.h"
#include "bridges/rcon_client.h"
#include "bridges/rcon_protocol.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/temp_dir.h"

#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace trovalen::bridges {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using testing::FakeRconAnswer;
using testing::FakeRconServer;

std::string le32(std::int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

std::string packet(std::int32_t id, std::int32_t type, const std::string& body) {
  return le32(static_cast<std::int32_t>(body.size() + 10)) + le32(id) + le32(type) + body + std::string(2, '\0');
}

// A connected pair on loopback: the client socket for the code under test, the peer written by
// the test with a blocking socket of its own.
struct Pair {
  asio::io_context peer_io;
  tcp::socket peer{peer_io};
  std::uint16_t port = 0;
  tcp::acceptor acceptor{peer_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  Pair() { port = acceptor.local_endpoint().port(); }
};

// Runs `body(socket)` on the runtime against a peer that writes `reply` once connected (and then
// closes when `close_after`), and returns what the code under test wrote.
template <class T>
std::pair<T, std::string> with_peer(const std::string& reply, bool close_after,
                                    std::function<asio::awaitable<T>(tcp::socket&)> body,
                                    std::chrono::milliseconds reply_delay = 0ms) {
  async::Runtime runtime;
  Pair pair;
  std::string received;
  std::thread peer([&] {
    pair.acceptor.accept(pair.peer);
    if (reply_delay.count() > 0) std::this_thread::sleep_for(reply_delay);
    boost::system::error_code ec;
    asio::write(pair.peer, asio::buffer(reply), ec);
    if (close_after) pair.peer.shutdown(tcp::socket::shutdown_send, ec);
    char buf[4096];
    while (true) {
      std::size_t n = pair.peer.read_some(asio::buffer(buf), ec);
      if (ec) break;
      received.append(buf, n);
    }
  });
  auto op = [&]() -> asio::awaitable<T> {
    tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), pair.port), asio::use_awaitable);
    T result = co_await body(socket);
    socket.close();
    co_return result;
  };
  T result = runtime.run_blocking(op());
  peer.join();
  return {std::move(result), received};
}

TEST(RconProtocol, EncodesPacketsByteExactAndRefusesLongBodies) {
  auto empty = encode_rcon_packet(2, 2, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, std::string("\x0a\0\0\0\x02\0\0\0\x02\0\0\0\0\0", 14));
  auto full = encode_rcon_packet(2, 2, std::string(1400, 'a'));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), 1414u);
  auto too_long = encode_rcon_packet(2, 2, std::string(1401, 'a'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), (RconFailure{"commande RCON trop longue", RconFailureKind::Protocol}));
}

TEST(RconProtocol, ReadsPacketsAndRefusesBadSizes) {
  struct Case {
    std::string bytes;
    std::string body_or_error;
    bool ok;
  };
  std::string trailer_garbage = le32(10) + le32(5) + le32(0) + "\x07\x09";
  std::vector<Case> cases = {
      {le32(10) + le32(4) + le32(0) + std::string(2, '\0'), "", true},
      {trailer_garbage, "", true},
      {le32(9) + std::string(9, '\0'), "paquet RCON invalide (longueur 9)", false},
      {le32(65537), "paquet RCON invalide (longueur 65537)", false},
      {std::string("\xff\xff\xff\xff", 4), "paquet RCON invalide (longueur -1)", false},
      {le32(20) + le32(1), "paquet RCON incomplet (connexion fermée)", false},
      {std::string("\x0a\0", 2), "connexion RCON perdue (connexion fermée)", false},
  };
  for (const auto& c : cases) {
    auto [result, written] = with_peer<std::expected<RconPacket, RconFailure>>(
        c.bytes, true, [](tcp::socket& s) { return read_rcon_packet(s, 2s); });
    if (c.ok) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result->body, c.body_or_error);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.body_or_error);
    }
  }
}

TEST(RconProtocol, AuthenticationAnswers) {
  struct Case {
    std::string reply;
    std::optional<std::string> error;
  };
  std::vector<Case> cases = {
      {packet(1, 0, "") + packet(1, 2, ""), std::nullopt},
      {packet(-1, 2, ""), "mot de passe RCON refusé"},
      {packet(5, 2, ""), "réponse d'authentification RCON invalide"},
      {packet(1, 0, "") + packet(1, 0, "") + packet(1, 0, "") + packet(1, 0, ""),
       "réponse d'authentification RCON manquante"},
  };
  for (const auto& c : cases) {
    auto [result, written] = with_peer<std::expected<void, RconFailure>>(
        c.reply, false, [](tcp::socket& s) { return rcon_authenticate(s, "pw", 2s); });
    EXPECT_EQ(written, packet(1, 3, "pw"));
    if (!c.error) {
      EXPECT_TRUE(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, *c.error);
      EXPECT_EQ(result.error().kind, RconFailureKind::Protocol);
    }
  }
}

TEST(RconProtocol, CommandRepliesAcrossPacketsAndIds) {
  auto run = [](const std::string& reply, bool close = true) {
    return with_peer<RunOutcome>(reply, close, [](tcp::socket& s) { return rcon_run_command(s, "list", 1s); });
  };
  {
    auto [outcome, written] = run(packet(7, 0, "x") + packet(2, 0, " second \n"));
    EXPECT_EQ(written, packet(2, 2, "list"));
    ASSERT_EQ(outcome.kind, RunOutcome::Kind::Replied);
    EXPECT_EQ(outcome.reply.text, " second \n");
    EXPECT_TRUE(outcome.reply.complete);
  }
  {
    auto [outcome, written] = run(packet(7, 0, "") + packet(8, 0, "") + packet(9, 0, "") + packet(10, 0, ""));
    ASSERT_EQ(outcome.kind, RunOutcome::Kind::Aborted);
    EXPECT_EQ(outcome.failure.message, "réponse RCON manquante");
  }
  {
    auto [outcome, written] = run(packet(-1, 2, ""));
    EXPECT_EQ(outcome.failure.message, "mot de passe RCON refusé");
  }
  {  // 3999 bytes are the whole reply: no end marker.
    auto [outcome, written] = run(packet(2, 0, std::string(3999, 'a')));
    EXPECT_TRUE(outcome.reply.complete);
    EXPECT_EQ(written, packet(2, 2, "list"));
  }
  {  // 4000 bytes: the end marker, parts appended, a part past 65536 bytes dropped, the echo ends it.
    std::string reply = packet(2, 0, std::string(4000, 'a')) + packet(2, 0, "b") +
                        packet(2, 0, std::string(62000, 'c')) + packet(2, 0, "d") + packet(3, 0, "");
    auto [outcome, written] = run(reply, false);
    EXPECT_EQ(written, packet(2, 2, "list") + packet(3, 0, ""));
    ASSERT_EQ(outcome.kind, RunOutcome::Kind::Replied);
    EXPECT_TRUE(outcome.reply.complete);
    EXPECT_EQ(outcome.reply.text, std::string(4000, 'a') + "bd");
  }
  {  // No echo: what was collected, incomplete, at the connection's end.
    auto [outcome, written] = run(packet(2, 0, std::string(4000, 'a')) + packet(2, 0, "b"));
    ASSERT_EQ(outcome.kind, RunOutcome::Kind::Replied);
    EXPECT_FALSE(outcome.reply.complete);
    EXPECT_EQ(outcome.reply.text.size(), 4001u);
  }
  {  // Invalid UTF-8 becomes U+FFFD.
    auto [outcome, written] = run(packet(2, 0, "a\xff"));
    EXPECT_EQ(outcome.reply.text, "a\xEF\xBF\xBD");
  }
}

TEST(RconProtocol, ClosedBeforeAnswerIsNotDeliveredAndSilenceIsAborted) {
  auto [closed, w1] = with_peer<RunOutcome>("", true, [](tcp::socket& s) { return rcon_run_command(s, "list", 1s); });
  EXPECT_EQ(closed.kind, RunOutcome::Kind::NotDelivered);
  EXPECT_EQ(closed.failure.message, "connexion RCON perdue (connexion fermée)");
  auto [silent, w2] =
      with_peer<RunOutcome>("", false, [](tcp::socket& s) { return rcon_run_command(s, "list", 200ms); });
  EXPECT_EQ(silent.kind, RunOutcome::Kind::Aborted);
  EXPECT_EQ(silent.failure.message, "serveur RCON injoignable (lecture: délai dépassé)");
  EXPECT_EQ(silent.failure.kind, RconFailureKind::Unreachable);
}

TEST(RconCommandLines, RenderAndCheckByFamily) {
  CommandValues values{"Bob", "Rose", "Steve", 3};
  EXPECT_EQ(render_rcon_command("say {pseudo} x{quantite}", custom_game_rules(), values).value(), "say Bob x3");
  EXPECT_EQ(render_rcon_command("give {joueur} diamond", custom_game_rules(), values).value(), "give {joueur} diamond");
  EXPECT_EQ(render_rcon_command("give {joueur} diamond", minecraft_rules(), values).value(), "give Steve diamond");
  EXPECT_EQ(render_rcon_command("/say hi", minecraft_rules(), values).error(),
            "commande Minecraft invalide (/ initial)");
  EXPECT_TRUE(render_rcon_command(" /say hi", minecraft_rules(), values));
  EXPECT_TRUE(render_rcon_command("/say hi", custom_game_rules(), values));
  EXPECT_EQ(build_rcon_command("   ", custom_game_rules()).error(), "commande RCON vide");
  EXPECT_EQ(build_rcon_command("say\ta", custom_game_rules()).error(), "commande RCON invalide (saut de ligne)");
  std::string accented;
  for (int i = 0; i < 1000; ++i) accented += "é";
  EXPECT_TRUE(build_rcon_command(accented, custom_game_rules()));
  EXPECT_EQ(build_rcon_command(std::string(1001, 'a'), custom_game_rules()).error(), "commande RCON trop longue");

  EXPECT_EQ(sanitize_command_value("Jean Dupont", "viewer"), "Jean_Dupont");
  EXPECT_EQ(sanitize_command_value("Zoé!", "viewer"), "Zo");
  EXPECT_EQ(sanitize_command_value("!!!", "viewer"), "viewer");
  EXPECT_EQ(sanitize_command_value(std::string(40, 'a'), "viewer"), std::string(32, 'a'));
}

TEST(RconClientTest, KeepsOneConnectionAndReconnectsOnceWhenItDied) {
  FakeRconServer server("pw");
  server.set_handler([](const std::string& c) { return FakeRconAnswer::text("ok " + c); });
  async::Runtime runtime;
  auto client = new_rcon_client("RCON", "127.0.0.1", server.port(), "pw");
  EXPECT_EQ(runtime.run_blocking(client->send("a")).value(), "ok a");
  EXPECT_EQ(runtime.run_blocking(client->send("b")).value(), "ok b");
  EXPECT_EQ(server.connections(), 1u);
  server.drop_connections();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(runtime.run_blocking(client->send("c")).value(), "ok c");
  EXPECT_EQ(server.connections(), 2u);
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"a", "b", "c"}));

  auto refused = runtime.run_blocking(client->send(std::string(1401, 'x')));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "commande RCON trop longue");
  EXPECT_TRUE(refused.error().refused);
  EXPECT_EQ(runtime.run_blocking(client->send("a\nb")).error().message, "commande RCON invalide");
}

TEST(RconClientTest, WrongPasswordAndAbsentServer) {
  FakeRconServer server("pw");
  async::Runtime runtime;
  auto wrong = runtime.run_blocking(new_rcon_client("Minecraft", "127.0.0.1", server.port(), "nope")->send("list"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "mot de passe RCON refusé");
  EXPECT_TRUE(wrong.error().refused);
  std::uint16_t free_port = 0;
  {
    FakeRconServer gone;
    free_port = gone.port();
  }
  auto absent = runtime.run_blocking(new_rcon_client("Minecraft", "[127.0.0.1]", free_port, "pw")->send("list"));
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message, "serveur Minecraft injoignable (connexion refusée)");
  EXPECT_FALSE(absent.error().refused);
}

TEST(RconClientTest, IncompleteReplyIsGivenAndTheNextCommandReconnects) {
  FakeRconServer server("pw");
  server.set_handler([](const std::string& c) {
    FakeRconAnswer a = FakeRconAnswer::text(c == "long" ? std::string(5000, 'z') : "ok");
    a.echo_end_marker = false;
    return a;
  });
  async::Runtime runtime;
  auto client = new_rcon_client("RCON", "127.0.0.1", server.port(), "pw", RconClientTimings{300ms});
  EXPECT_EQ(runtime.run_blocking(client->send("long")).value().size(), 5000u);
  EXPECT_EQ(runtime.run_blocking(client->send("short")).value(), "ok");
  EXPECT_EQ(server.connections(), 2u);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RconPassword, ReadsTheFirstLineInsideTheInstallFolderOnly) {
  testing::TempDir dir;
  auto game = dir.path() / "game";
  write_file(game / "server" / "rcon.txt", "\xEF\xBB\xBF  s3cret \r\nsecond line\n");
  EXPECT_EQ(read_rcon_password(game, "server\\rcon.txt").value(), "s3cret");
  EXPECT_EQ(read_rcon_password(game, "./server//rcon.txt").value(), "s3cret");
  EXPECT_EQ(read_rcon_password(game, "../game/server/rcon.txt").error(),
            "fichier du mot de passe RCON invalide (../game/server/rcon.txt)");
  EXPECT_EQ(read_rcon_password(game, "C:/x").error(), "fichier du mot de passe RCON invalide (C:/x)");
  EXPECT_EQ(read_rcon_password(game, "none.txt").error(), "fichier du mot de passe RCON introuvable (none.txt)");
  EXPECT_EQ(read_rcon_password(game, "server").error(), "fichier du mot de passe RCON invalide (server)");
  EXPECT_EQ(read_rcon_password(game, "./").error(), "fichier du mot de passe RCON invalide (./)");
  write_file(game / "big.txt", std::string(4097, 'a'));
  EXPECT_EQ(read_rcon_password(game, "big.txt").error(), "fichier du mot de passe RCON invalide (big.txt)");
  write_file(game / "blank.txt", "   \nx");
  EXPECT_EQ(read_rcon_password(game, "blank.txt").error(), "mot de passe RCON vide (blank.txt)");
  write_file(game / "empty.txt", "");
  EXPECT_EQ(read_rcon_password(game, "empty.txt").error(), "mot de passe RCON vide (empty.txt)");

  // A link that leads out of the install folder is refused; one that stays inside is followed.
  write_file(dir.path() / "outside.txt", "elsewhere");
  std::filesystem::create_symlink(dir.path() / "outside.txt", game / "out.txt");
  EXPECT_EQ(read_rcon_password(game, "out.txt").error(), "fichier du mot de passe RCON invalide (out.txt)");
  std::filesystem::create_symlink(game / "server" / "rcon.txt", game / "in.txt");
  EXPECT_EQ(read_rcon_password(game, "in.txt").value(), "s3cret");
}

// The password file was judged where its links led, then opened again by its name: an account that
// may rename entries in a shared game folder put a link to a private file on its way in between,
// and the private file's first line went to whatever listened on the RCON port. The file is opened
// once and judged where the system says that opening is: a link put in its place once it is open
// (the test hook) changes nothing of what is read, and a folder on the way swapped for a link
// that leads out of the install folder is refused.
TEST(RconPassword, TheFileReadIsTheOneJudgedInsideTheInstallFolder) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const fs::path game = dir.path() / "game";
  write_file(game / "server" / "rcon.txt", "s3cret\n");
  write_file(dir.path() / "prive" / "cle.txt", "cle-privee\n");
  write_file(dir.path() / "prive" / "rcon.txt", "cle-privee\n");
  {
    int openings = 0;
    files::NamedFileOpenedForTesting hook([&](const fs::path& path) {
      if (++openings != 1) return;
      fs::remove(path);
      fs::create_symlink(dir.path() / "prive" / "cle.txt", path);
    });
    EXPECT_EQ(read_rcon_password(game, "server/rcon.txt").value(), "s3cret");
    EXPECT_EQ(openings, 1);
  }
  fs::rename(game / "server", game / "server-parti");
  fs::create_directory_symlink(dir.path() / "prive", game / "server");
  EXPECT_EQ(read_rcon_password(game, "server/rcon.txt").error(),
            "fichier du mot de passe RCON invalide (server/rcon.txt)");
  // A folder on the way that is a link inside the install folder is followed.
  fs::remove(game / "server");
  fs::create_directory_symlink(game / "server-parti", game / "server");
  fs::remove(game / "server-parti" / "rcon.txt");  // the link the hook left
  write_file(game / "server-parti" / "rcon.txt", "s3cret\n");
  EXPECT_EQ(read_rcon_password(game, "server/rcon.txt").value(), "s3cret");
}

TEST(RconExchange, OneCommandWithThePasswordFile) {
  testing::TempDir dir;
  write_file(dir.path() / "pw.txt", "pw\n");
  FakeRconServer server("pw");
  server.set_handler([](const std::string&) { return FakeRconAnswer::text("Stopping"); });
  async::Runtime runtime;
  EXPECT_EQ(runtime.run_blocking(rcon_exchange(dir.path(), "pw.txt", server.port(), "stop")).value(), "Stopping");
  EXPECT_EQ(runtime.run_blocking(rcon_exchange(dir.path(), "pw.txt", server.port(), "")).error(),
            (RconFailure{"commande RCON invalide", RconFailureKind::Setup}));
  EXPECT_EQ(runtime.run_blocking(rcon_exchange(dir.path(), "pw.txt", server.port(), "   ")).value(), "Stopping");
  std::uint16_t free_port = 0;
  {
    FakeRconServer gone;
    free_port = gone.port();
  }
  EXPECT_EQ(runtime.run_blocking(rcon_exchange(dir.path(), "pw.txt", free_port, "stop")).error(),
            (RconFailure{"serveur RCON injoignable (connexion refusée)", RconFailureKind::Unreachable}));
}

}  // namespace
}  // namespace trovalen::bridges

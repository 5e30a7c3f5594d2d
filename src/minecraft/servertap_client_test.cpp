#include "minecraft/servertap_client.h"

#include "async/runtime.h"
#include "fakes/fake_servertap_server.h"

#include <gtest/gtest.h>

namespace trovalen::minecraft {
namespace {

using testing::FakeHttpResponse;
using testing::FakeServerTapServer;

// A failure's message and whether it was refused, comparable in one expectation.
using Failure = std::pair<std::string, bool>;
Failure failure(const SendResult& result) {
  if (result) return {"(réussi) " + *result, false};
  return {result.error().message, result.error().refused};
}

struct TapFixture {
  async::Runtime runtime;
  ServerTapTimeouts timeouts{std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)};

  std::shared_ptr<ServerTapClient> client(std::uint16_t port, std::optional<std::string> key = std::nullopt) {
    auto made = servertap_client_new("127.0.0.1", port, std::move(key), runtime.blocking_pool(), timeouts);
    EXPECT_TRUE(made.has_value());
    return *made;
  }
  SendResult send(LinkClient& client, std::string command) { return runtime.run_blocking(client.send(command)); }
};

TEST(ServerTapClient, AddressesGiveTheExecUrl) {
  async::Runtime runtime;
  auto pool = runtime.blocking_pool();
  EXPECT_EQ(servertap_client_new("127.0.0.1", 4567, std::nullopt, pool).value()->url(),
            "http://127.0.0.1:4567/v1/server/exec");
  EXPECT_EQ(servertap_client_new("HTTPS://mc.example.org", 4567, std::nullopt, pool).value()->url(),
            "https://mc.example.org:4567/v1/server/exec");
  EXPECT_EQ(servertap_client_new("http://MC.local", 80, std::nullopt, pool).value()->url(),
            "http://MC.local:80/v1/server/exec");
  EXPECT_EQ(servertap_client_new("[::1]", 4567, std::nullopt, pool).value()->url(), "http://[::1]:4567/v1/server/exec");
  EXPECT_EQ(servertap_client_new("http://", 4567, std::nullopt, pool).error(), "Adresse ServerTap invalide");
}

TEST(ServerTapClient, SendsTheCommandAsAFormWithTheKeyHeader) {
  TapFixture f;
  FakeServerTapServer server("s3cret");
  auto reply = f.send(*f.client(server.port(), "s3cret"), "say hello à tous");
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(*reply, "ran: say hello à tous");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/server/exec");
  EXPECT_EQ(requests[0].body, "command=say+hello+%C3%A0+tous&time=0");
  EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].header("key"), "s3cret");

  FakeServerTapServer open;
  ASSERT_TRUE(f.send(*f.client(open.port()), "list"));
  EXPECT_EQ(open.requests().at(0).header("key"), std::nullopt);
}

TEST(ServerTapClient, BadCommandsFailBeforeAnyRequest) {
  TapFixture f;
  FakeServerTapServer server;
  auto client = f.client(server.port());
  for (std::string bad : {std::string(), std::string("   "), std::string("say a\nb"), std::string(1401, 'a')}) {
    auto reply = f.send(*client, bad);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().refused);
    EXPECT_EQ(reply.error().message,
              bad.size() > 1400 ? "commande Minecraft trop longue" : "commande Minecraft invalide");
  }
  EXPECT_TRUE(server.commands().empty());
  EXPECT_TRUE(f.send(*client, std::string(1400, 'a')));
  EXPECT_EQ(server.commands().size(), 1u);
}

TEST(ServerTapClient, RepliesAreJsonStringsOrText) {
  TapFixture f;
  FakeServerTapServer server;
  auto client = f.client(server.port());
  struct Case {
    FakeHttpResponse answer;
    std::string reply;
  };
  std::vector<Case> cases = {
      {FakeHttpResponse::text("\"There are 0 of a max of 20 players online\"\n"),
       "There are 0 of a max of 20 players online"},
      {FakeHttpResponse::text("plain text, not JSON"), "plain text, not JSON"},
      {FakeHttpResponse::text(""), ""},
      {FakeHttpResponse::text("[\"a\"]"), "[\"a\"]"},
  };
  for (const auto& c : cases) {
    server.on_command([&](const std::string&) { return c.answer; });
    auto reply = f.send(*client, "list");
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(*reply, c.reply);
  }
}

TEST(ServerTapClient, RepliesAreCutAt64KiB) {
  TapFixture f;
  FakeServerTapServer server;
  server.on_command([](const std::string&) {
    FakeHttpResponse answer;
    answer.generated_body_bytes = 100000;
    return answer;
  });
  auto reply = f.send(*f.client(server.port()), "list");
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->size(), kServerTapReplyCap);
  EXPECT_EQ(*reply, std::string(kServerTapReplyCap, 'x'));
}

TEST(ServerTapClient, StatusesAndErrorShapesAreRefusals) {
  TapFixture f;
  FakeServerTapServer server;
  auto client = f.client(server.port());
  struct Case {
    FakeHttpResponse answer;
    std::string message;
  };
  std::vector<Case> cases = {
      {FakeHttpResponse::redirect(302, "http://127.0.0.1:1/elsewhere"), "redirection refusée (ServerTap)"},
      {FakeHttpResponse::text("no", 401), "clé ServerTap refusée"},
      {FakeHttpResponse::text("no", 403), "clé ServerTap refusée"},
      {FakeHttpResponse::text("?", 404), "ServerTap introuvable à cette adresse (vérifiez le port et le plugin)"},
      {FakeHttpResponse::text("boom", 500), "ServerTap a répondu 500"},
      {FakeHttpResponse::text(R"({"error":"Unknown command. Type \"/help\" for help."})"),
       "ServerTap a refusé la commande : Unknown command. Type \"/help\" for help."},
      {FakeHttpResponse::text(R"({"code":400,"message":"Missing command"})"),
       "ServerTap a refusé la commande : Missing command"},
  };
  for (const auto& c : cases) {
    server.on_command([&](const std::string&) { return c.answer; });
    auto reply = f.send(*client, "list");
    ASSERT_FALSE(reply);
    EXPECT_EQ(failure(reply), (Failure{c.message, true}));
  }
  // The wrong key: the fake answers 401.
  FakeServerTapServer keyed("right");
  EXPECT_EQ(f.send(*f.client(keyed.port(), "wrong"), "list").error().message, "clé ServerTap refusée");
}

TEST(ServerTapClient, UnreachableServers) {
  TapFixture f;
  std::uint16_t closed_port = 0;
  {
    FakeServerTapServer gone;
    closed_port = gone.port();
  }
  EXPECT_EQ(failure(f.send(*f.client(closed_port), "list")),
            (Failure{"serveur Minecraft injoignable (connexion refusée)", false}));

  f.timeouts = {std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
  FakeServerTapServer silent;
  silent.on_command([](const std::string&) {
    FakeHttpResponse answer = FakeHttpResponse::text("late");
    answer.header_delay = std::chrono::milliseconds(1500);
    return answer;
  });
  EXPECT_EQ(failure(f.send(*f.client(silent.port()), "list")),
            (Failure{"serveur Minecraft injoignable (délai dépassé)", false}));

  f.timeouts = {std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)};
  FakeServerTapServer broken;
  broken.on_command([](const std::string&) {
    FakeHttpResponse answer = FakeHttpResponse::text(std::string(5000, 'y'));
    answer.piece_bytes = 1000;
    answer.cut_after_body_bytes = 1000;
    return answer;
  });
  EXPECT_EQ(failure(f.send(*f.client(broken.port()), "list")),
            (Failure{"serveur Minecraft injoignable (réponse interrompue)", false}));
}

TEST(UnavailableClient, RefusesEveryCommand) {
  async::Runtime runtime;
  UnavailableClient client("Minecraft non configuré (port invalide)");
  EXPECT_EQ(failure(runtime.run_blocking(client.send("list"))),
            (Failure{"Minecraft non configuré (port invalide)", true}));
}

}  // namespace
}  // namespace trovalen::minecraft

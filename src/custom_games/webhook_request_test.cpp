#include "custom_games/webhook_request.h"

#include "custom_games/webhook_hosts.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace trovalen::custom_games {
namespace {

using orchestrator::BridgeCall;

BridgeCall gift_call(std::uint32_t count = 1) {
  BridgeCall c;
  c.dispatch_id = "d-1";
  c.action_id = "hook";
  c.count = count;
  c.params = boost::json::object();
  c.event_context.source = "gift";
  c.event_context.nick = "Jo Lee";
  c.event_context.handle = "@@ann";
  c.event_context.gift_id = 5655;
  c.event_context.gift_name = "Rose";
  c.event_context.diamonds = 3;
  return c;
}

WebhookAction get(std::string url) { return WebhookAction{WebhookMethod::get, std::move(url), std::nullopt}; }

TEST(WebhookRequest, ValuesCannotMoveTheAddress) {
  struct Case {
    const char* url;
    const char* nick;
    std::optional<std::string> address;  // none: refused
  };
  const Case cases[] = {
      {"http://h.example/u/{pseudo}", "Jo/Lee", "http://h.example/u/Jo%2FLee?trigger=gift&sender=ann"},
      {"http://h.example/u/{pseudo}", "a?b#c:d@e", "http://h.example/u/a%3Fb%23c%3Ad%40e?trigger=gift&sender=ann"},
      {"http://{pseudo}.example/", "y", std::nullopt},
      {"http://{pseudo}/", "x", "http://x/?trigger=gift&sender=ann"},  // the filled value equals the probe
      {"ftp://h.example/{pseudo}", "x", std::nullopt},
      {"http://h.example:{pseudo}/", "80", std::nullopt},
      {"http://h.example/{pseudo}", "..", "http://h.example/viewer?trigger=gift&sender=ann"},
      {"http://h.example/a/{avatar}/b", "x", std::nullopt},  // the avatar ".." would climb a segment
  };
  for (const auto& c : cases) {
    auto call = gift_call();
    call.event_context.nick = c.nick;
    call.event_context.avatar = "..";
    call.event_context.gift_id.reset();
    call.event_context.gift_name.reset();
    call.event_context.source = "gift";
    auto plan = plan_webhook(get(c.url), call, 7);
    if (!c.address) {
      EXPECT_EQ(plan ? std::string() : plan.error(), kInvalidWebhookAddress) << c.url;
      continue;
    }
    ASSERT_TRUE(plan) << c.url;
    EXPECT_EQ(plan->address, *c.address + "&giftCount=1&timestamp=7") << c.url;
  }
}

TEST(WebhookRequest, GetKeepsTheQueryAndAppendsTheOtherFields) {
  auto call = gift_call(2);
  call.event_context.handle.reset();
  auto plan = plan_webhook(get("https://h.example/hook?trigger=mine&x={pseudo}#frag"), call, 1700000000000);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->post);
  EXPECT_FALSE(plan->body);
  EXPECT_EQ(plan->host, "h.example");
  EXPECT_EQ(plan->address,
            "https://h.example/hook?trigger=mine&x=Jo%20Lee&sender=Jo%20Lee&giftId=5655&giftName=Rose&giftCount=2&"
            "timestamp=1700000000000");

  // An address without a query gets the fields alone; a follow and a chat message say so.
  call = gift_call();
  call.event_context = MatchContext{};
  call.event_context.source = "follow";
  plan = plan_webhook(get("http://127.0.0.1:8080/f"), call, 1);
  EXPECT_EQ(plan->address, "http://127.0.0.1:8080/f?trigger=follower&sender=viewer&timestamp=1");
  call.event_context.source = "comment";
  EXPECT_EQ(plan_webhook(get("http://127.0.0.1:8080/f?"), call, 1)->address,
            "http://127.0.0.1:8080/f?trigger=chat&sender=viewer&timestamp=1");
}

TEST(WebhookRequest, PostBodies) {
  auto call = gift_call(0);
  WebhookAction fields{WebhookMethod::post, "http://h.example/p?k=v", std::nullopt};
  auto plan = plan_webhook(fields, call, 9);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->address, "http://h.example/p?k=v");
  EXPECT_EQ(*plan->body,
            R"({"giftCount":1,"giftId":5655,"giftName":"Rose","sender":"ann","timestamp":9,"trigger":"gift"})");

  call.event_context.nick = "Jo \"Q\"\nLee";
  WebhookAction templated{WebhookMethod::post, "http://h.example/p",
                          R"({"who": "{pseudo}", "n": {quantite}, "d": {diamants}, "x": "{Inconnu}"})"};
  plan = plan_webhook(templated, call, 9);
  ASSERT_TRUE(plan);
  const auto body = boost::json::parse(*plan->body).as_object();
  EXPECT_EQ(body.at("who").as_string(), "Jo \"Q\"Lee");  // the line break is cleaned away
  EXPECT_EQ(body.at("n").as_int64(), 1);
  EXPECT_EQ(body.at("d").as_int64(), 3);
  EXPECT_EQ(body.at("x").as_string(), "");
}

TEST(WebhookRequest, ValuesFromTheEvent) {
  auto call = gift_call();
  call.event_context.message = "...";
  call.event_context.handle = "@.";
  auto values = webhook_values(call, false);
  EXPECT_EQ(values.message, "");
  EXPECT_EQ(values.username, "Jo Lee");  // a handle of dots gives the nickname
  EXPECT_EQ(values.quantity, 1u);
  call.event_context.handle = "@@ann";
  call.event_context.nick = "";
  call.event_context.gift_name = " ";
  values = webhook_values(call, false);
  EXPECT_EQ(values.username, "ann");
  EXPECT_EQ(values.nickname, "viewer");
  EXPECT_EQ(values.gift, "cadeau");
}

TEST(WebhookRequest, SendsFollowRepetitionsAndQuantity) {
  struct Case {
    const char* url;
    std::uint32_t count;
    const char* params;
    std::uint64_t requested;
    std::uint32_t sends;
    const char* diamants;  // as the address carries it
  };
  const Case cases[] = {
      {"http://h/{diamants}", 5, R"({"repetitions": 2})", 10, 10, "3"},
      {"http://h/{quantite}/{diamants}", 5, R"({"repetitions": 2})", 2, 2, "15"},
      {"http://h/{Quantite}/{diamants}", 5, R"({"repetitions": 2})", 10, 10, "3"},  // not exactly "quantite"
      {"http://h/{diamants}", 0, R"({})", 0, 1, "3"},
      {"http://h/{diamants}", 150000, R"({})", 150000, 100000, "3"},
      {"http://h/{diamants}", 100000, R"({"repetitions": 100000})", 4294967295, 100000, "3"},
  };
  for (const auto& c : cases) {
    auto call = gift_call(c.count);
    call.params = boost::json::parse(c.params);
    auto plan = plan_webhook(get(c.url), call, 1);
    ASSERT_TRUE(plan) << c.url;
    EXPECT_EQ(plan->requested, c.requested) << c.url << " x" << c.count;
    EXPECT_EQ(plan->sends, c.sends) << c.url << " x" << c.count;
    EXPECT_NE(plan->address.find(std::string("/") + c.diamants + "?"), std::string::npos) << plan->address;
  }
}

TEST(WebhookAddresses, ImportedGamesConnectOnlyWhereTheirConsentCovers) {
  struct Case {
    const char* url;
    const char* resolved;
    bool allowed;
  };
  const Case cases[] = {
      {"http://hooks.example/x", "93.184.216.34", true},
      {"http://hooks.example/x", "127.0.0.1", false},  // a name that resolves to this PC
      {"http://hooks.example/x", "::1", false},
      {"http://hooks.example/x", "::ffff:127.0.0.1", false},
      {"http://hooks.example/x", "192.168.1.20", false},
      {"http://hooks.example/x", "10.0.0.5", false},
      {"http://hooks.example/x", "172.16.0.1", false},
      {"http://hooks.example/x", "172.32.0.1", true},
      {"http://hooks.example/x", "169.254.169.254", false},
      {"http://hooks.example/x", "100.64.1.1", false},
      {"http://hooks.example/x", "0.0.0.0", false},
      {"http://hooks.example/x", "224.0.0.251", false},
      {"http://hooks.example/x", "fd12::1", false},
      {"http://hooks.example/x", "fe80::1", false},
      {"http://hooks.example/x", "fec0::1", false},
      {"http://hooks.example/x", "ff02::1", false},
      {"http://hooks.example/x", "::", false},
      {"http://hooks.example/x", "::10.0.0.1", false},  // IPv4-compatible
      {"http://hooks.example/x", "64:ff9b::a00:1", false},
      {"http://hooks.example/x", "2002:c0a8:0101::1", false},
      {"http://hooks.example/x", "::ffff:10.1.2.3", false},
      {"http://hooks.example/x", "2606:4700::1111", true},
      // Loopback only for an address that names loopback itself, which the user confirmed.
      {"http://localhost:8080/x", "127.0.0.1", true},
      {"http://LOCALHOST./x", "::1", true},
      {"http://127.0.0.2/x", "127.0.0.2", true},
      {"http://[::1]:9000/x", "::1", true},
      {"http://localhost:8080/x", "192.168.1.2", false},
  };
  for (const auto& c : cases) {
    const auto host = webhook_host(c.url);
    ASSERT_TRUE(host) << c.url;
    const auto refusal = imported_connection_refusal(*host, boost::asio::ip::make_address(c.resolved));
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.url << " -> " << c.resolved << " : " << refusal.value_or("");
  }
  const auto refusal =
      imported_connection_refusal(*webhook_host("http://hooks.example/x"), boost::asio::ip::make_address("10.0.0.5"));
  EXPECT_EQ(refusal, "adresse du réseau local refusée pour un jeu importé (hooks.example → 10.0.0.5)");
}

TEST(WebhookRequest, ImportMarkSurvivesEditsThatKeepItsAddresses) {
  CustomGame previous{"custom-a", "A", std::nullopt, {}, std::nullopt, true};
  previous.actions.push_back({"h", "H", WebhookAction{WebhookMethod::get, "http://hooks.example/a", std::nullopt}});
  CustomGame edited = previous;
  edited.name = "B";
  edited.actions.push_back({"k", "K", KeyAction{"F5", 0}});
  EXPECT_TRUE(keeps_import_mark(previous, edited));
  edited.actions.push_back({"h2", "H2", WebhookAction{WebhookMethod::post, "http://192.168.1.5/", std::nullopt}});
  EXPECT_FALSE(keeps_import_mark(previous, edited));
  previous.imported = false;
  EXPECT_FALSE(keeps_import_mark(previous, previous));
}

}  // namespace
}  // namespace trovalen::custom_games

#include "net/http_clients.h"

#include "fakes/fake_http_server.h"
#include "net/test_support.h"
#include "net/trust_anchors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace trovalen::net {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeHttpRequest;
using testing::FakeHttpResponse;
using testing::FakeHttpServer;
using testing::FakeHttpServerOptions;
using testing::FakeTlsVersion;

using test_support::get;
using test_support::make_client;

// Time-outs that only a hung test reaches (TLS set-up loads every carried root, slow under sanitizers).
constexpr auto kPatient = std::chrono::milliseconds(30s);

FakeHttpServerOptions tls_server(FakeTlsVersion max = FakeTlsVersion::tls1_3) {
  FakeHttpServerOptions options;
  options.tls = true;
  options.max_tls_version = max;
  return options;
}

TEST(HttpClients, UserAgentsCarryTheApplicationVersion) {
  EXPECT_EQ(kMakerUserAgent, "Trovalen-ZEZA/1.0.94");
  EXPECT_EQ(kBrowserUserAgent,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) TrovalenZEZA/1.0.94 "
            "Chrome/140.0.0.0 Safari/537.36");
}

TEST(HttpClients, CarriedTrustAnchorsAreRootCertificates) {
  const auto roots = carried_root_pems();
  ASSERT_GT(roots.size(), 100u);
  for (const std::string_view pem : roots) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(cert, nullptr) << pem.substr(0, 80);
    EXPECT_EQ(X509_check_ca(cert), 1);
    X509_free(cert);
  }
  // Each configuration holds its own copy.
  const TlsConfig a = build_http_client();
  const TlsConfig b = build_http_client();
  EXPECT_EQ(a.root_pems, b.root_pems);
  EXPECT_NE(a.root_pems.data(), b.root_pems.data());
}

TEST(HttpClients, ServerChainingToAnUnknownRootIsRefused) {
  FakeHttpServer server(tls_server());
  server.route("GET", "/", [](const FakeHttpRequest&) { return FakeHttpResponse::text("secret"); });
  auto options = app_client_options(kMakerUserAgent, kPatient, kPatient);

  const auto refused = make_client(options).perform(get(server.url("/")));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, HttpErrorKind::tls) << refused.error().message;
  EXPECT_TRUE(server.requests().empty());

  options.extra_root_pem_for_testing = server.root_pem();
  const auto accepted = make_client(options).perform(get(server.url("/")));
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message;
  EXPECT_EQ(accepted->body, "secret");
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), "Trovalen-ZEZA/1.0.94");

  // The configuration's anchors are the whole trust set: with only the test root, it is trusted.
  auto own_roots = app_client_options(kMakerUserAgent, kPatient, kPatient);
  own_roots.tls->root_pems = server.root_pem();
  const auto own = make_client(own_roots).perform(get(server.url("/")));
  ASSERT_TRUE(own.has_value()) << own.error().message;
}

TEST(HttpClients, ServerNameMustMatchTheCertificate) {
  FakeHttpServer server(tls_server());  // certificate for localhost, 127.0.0.1 and ::1 only
  server.route("GET", "/", [](const FakeHttpRequest&) { return FakeHttpResponse::text("x"); });
  auto options = app_client_options(kMakerUserAgent, kPatient, kPatient);
  options.extra_root_pem_for_testing = server.root_pem();
  options.host_overrides.push_back(HostOverride{"other.example", {"127.0.0.1"}, std::nullopt});
  const auto result = make_client(options).perform(get("https://other.example:" + std::to_string(server.port()) + "/"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, HttpErrorKind::tls);
}

TEST(HttpClients, ClientHelloOffersOnlyTheRecipe) {
  FakeHttpServer server(tls_server());
  server.route("GET", "/", [](const FakeHttpRequest&) { return FakeHttpResponse::text("x"); });
  auto options = app_client_options(kMakerUserAgent, kPatient, kPatient);
  options.extra_root_pem_for_testing = server.root_pem();
  const auto result = make_client(options).perform(get(server.url("/")));
  ASSERT_TRUE(result.has_value()) << result.error().message;

  const auto handshakes = server.handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  const auto& hello = handshakes[0];
  EXPECT_THAT(hello.offered_versions, ElementsAre("TLSv1.3", "TLSv1.2"));
  EXPECT_THAT(hello.offered_ciphers,
              ElementsAre("TLS_AES_256_GCM_SHA384", "TLS_AES_128_GCM_SHA256", "TLS_CHACHA20_POLY1305_SHA256",
                          "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
                          "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",
                          "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"));
  EXPECT_THAT(hello.offered_groups, ElementsAre("x25519", "secp256r1", "secp384r1"));
  EXPECT_THAT(hello.offered_alpn, ElementsAre("http/1.1"));
  EXPECT_EQ(hello.version, "TLSv1.3");
  EXPECT_EQ(hello.cipher, "TLS_AES_256_GCM_SHA384");
  EXPECT_EQ(server.requests().at(0).version, 11u);
}

TEST(HttpClients, ProtocolVersionsBelowTls12AreRefused) {
  struct Case {
    FakeTlsVersion max;
    bool succeeds;
  };
  for (const auto& c : {Case{FakeTlsVersion::tls1_1, false}, Case{FakeTlsVersion::tls1_2, true}}) {
    SCOPED_TRACE(c.succeeds ? "TLS 1.2 server" : "TLS 1.1 server");
    FakeHttpServer server(tls_server(c.max));
    server.route("GET", "/", [](const FakeHttpRequest&) { return FakeHttpResponse::text("x"); });
    auto options = app_client_options(kMakerUserAgent, kPatient, kPatient);
    options.extra_root_pem_for_testing = server.root_pem();
    const auto result = make_client(options).perform(get(server.url("/")));
    EXPECT_EQ(result.has_value(), c.succeeds);
    if (!result) {
      EXPECT_EQ(result.error().kind, HttpErrorKind::tls) << result.error().message;
    }
    const auto handshakes = server.handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].completed, c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(handshakes[0].version, "TLSv1.2");
      EXPECT_EQ(handshakes[0].cipher, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384");
    }
  }
}

// ----- MyInstants ------------------------------------------------------------------------------

TEST(HttpClients, MyInstantsRedirectRule) {
  const std::string start = "https://www.myinstants.com/fr/search/?name=x";
  const std::vector<std::string> one{start};
  const std::vector<std::string> two{start, "https://www.myinstants.com/a"};
  const std::vector<std::string> three{start, "https://www.myinstants.com/a", "https://www.myinstants.com/b"};
  const std::string outside = "redirection hors de MyInstants refusée";
  struct Case {
    std::string target;
    const std::vector<std::string>* visited;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"https://www.myinstants.com/media/sounds/a.mp3", &one, std::nullopt},
      {"https://WWW.MyInstants.com/b", &two, std::nullopt},
      {"https://www.myinstants.com:443/b", &one, std::nullopt},
      {"https://www.myinstants.com/c", &three, "trop de redirections"},
      {"http://www.myinstants.com/b", &one, outside},
      {"https://myinstants.com/b", &one, outside},
      {"https://cdn.myinstants.com/b", &one, outside},
      {"https://www.myinstants.com.evil.example/b", &one, outside},
      {"https://www.myinstants.com:8443/b", &one, outside},
      {"https://user:pw@www.myinstants.com/b", &one, outside},
      {"https://user@www.myinstants.com/b", &one, outside},
      {"not an address", &one, outside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto decision = myinstants_redirect_rule(c.target, *c.visited);
    if (c.error) {
      ASSERT_FALSE(decision.has_value());
      EXPECT_EQ(decision.error().message, *c.error);
    } else {
      EXPECT_TRUE(decision.has_value()) << decision.error().message;
    }
  }
}

TEST(HttpClients, MyInstantsClientFollowsTwoRedirectsOnItsOwnHostOnly) {
  FakeHttpServerOptions server_options = tls_server();
  server_options.extra_dns_names = {"www.myinstants.com", "myinstants.com"};
  FakeHttpServer server(server_options);
  const std::string site = "https://www.myinstants.com";
  auto chain = [&](const std::string& from, const std::string& to) {
    server.route("GET", from, [to](const FakeHttpRequest&) { return FakeHttpResponse::redirect(302, to); });
  };
  chain("/two/1", site + "/two/2");
  chain("/two/2", "/two/end");  // relative, resolved on the site
  chain("/three/1", site + "/three/2");
  chain("/three/2", site + "/three/3");
  chain("/three/3", site + "/three/end");
  chain("/away", "https://myinstants.com/x");
  for (const char* end : {"/two/end", "/three/end", "/x"}) {
    server.route("GET", end, [](const FakeHttpRequest&) { return FakeHttpResponse::text("son"); });
  }

  auto options = myinstants_client_options();
  options.extra_root_pem_for_testing = server.root_pem();
  options.connect_timeout = kPatient;
  options.total_timeout = kPatient;
  // The site's default https port leads to the fake.
  for (const char* host : {"www.myinstants.com", "myinstants.com"}) {
    options.host_overrides.push_back(HostOverride{host, {"127.0.0.1"}, server.port()});
  }
  auto client = make_client(options);

  const auto two = client.perform(get(site + "/two/1"));
  ASSERT_TRUE(two.has_value()) << two.error().message;
  EXPECT_EQ(two->body, "son");
  EXPECT_EQ(two->final_url, site + "/two/end");
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), std::string(kMyInstantsUserAgent));
  EXPECT_EQ(server.requests().at(0).header("Host"), "www.myinstants.com");

  const auto three = client.perform(get(site + "/three/1"));
  ASSERT_FALSE(three.has_value());
  EXPECT_EQ(three.error().message, "trop de redirections");
  EXPECT_EQ(three.error().kind, HttpErrorKind::too_many_redirects);

  const auto away = client.perform(get(site + "/away"));
  ASSERT_FALSE(away.has_value());
  EXPECT_EQ(away.error().message, "redirection hors de MyInstants refusée");
  EXPECT_EQ(away.error().kind, HttpErrorKind::redirect_refused);

  const std::size_t connections = server.connection_count();
  const auto plain = client.perform(get("http://www.myinstants.com/two/1"));
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().kind, HttpErrorKind::scheme_refused);
  EXPECT_EQ(server.connection_count(), connections);
}

TEST(HttpClients, MyInstantsClientSettings) {
  const auto options = myinstants_client_options();
  EXPECT_EQ(options.user_agent, kMyInstantsUserAgent);
  EXPECT_EQ(options.connect_timeout, 8s);
  EXPECT_EQ(options.total_timeout, 8s);
  EXPECT_EQ(options.schemes, AllowedSchemes::https_only);
  EXPECT_TRUE(options.http1_only);
  EXPECT_FALSE(options.loopback_test_mode);
  EXPECT_TRUE(options.extra_root_pem_for_testing.empty());
  EXPECT_TRUE(myinstants_http_client().has_value());
}

// ----- the web-hook client ---------------------------------------------------------------------

TEST(HttpClients, BrowserClientSettings) {
  const auto options = browser_client_options();
  EXPECT_EQ(options.user_agent, kBrowserUserAgent);
  EXPECT_EQ(options.connect_timeout, 3s);
  EXPECT_EQ(options.total_timeout, 10s);
  EXPECT_EQ(options.schemes, AllowedSchemes::http_and_https);
  EXPECT_TRUE(options.no_connection_reuse);
  EXPECT_FALSE(options.loopback_test_mode);
  EXPECT_TRUE(options.extra_root_pem_for_testing.empty());
  EXPECT_TRUE(browser_http_client().has_value());
}

TEST(HttpClients, BrowserClientSendsItsHeadersOnceAndFollowsTenRedirects) {
  FakeHttpServer server;
  for (int n = 1; n <= 11; ++n) {
    server.route("POST", "/hook/" + std::to_string(n), [n](const FakeHttpRequest&) {
      return FakeHttpResponse::redirect(307, "/hook/" + std::to_string(n - 1));
    });
  }
  server.route("POST", "/hook/0", [](const FakeHttpRequest& request) { return FakeHttpResponse::text(request.body); });
  auto client = *browser_http_client();
  const std::string base = "http://localhost:" + std::to_string(server.port());

  HttpRequest hook;
  hook.method = "POST";
  hook.url = base + "/hook/10";
  hook.body = R"({"event":"gift"})";
  hook.headers = {{"Content-Type", "application/json"}, {"accept-language", "de"}};
  const auto ten = client.perform(hook);
  ASSERT_TRUE(ten.has_value()) << ten.error().message;
  EXPECT_EQ(ten->body, hook.body);
  const auto first = server.requests().at(0);
  EXPECT_EQ(first.header("User-Agent"), std::string(kBrowserUserAgent));
  EXPECT_EQ(first.header("Accept"), "*/*");
  EXPECT_EQ(first.header("Accept-Language"), "de");
  int accept_fields = 0;
  for (const auto& [name, value] : first.headers) {
    accept_fields += name == "Accept" ? 1 : 0;
  }
  EXPECT_EQ(accept_fields, 1);
  // Every request opened its own connection.
  EXPECT_EQ(server.connection_count(), 11u);

  hook.url = base + "/hook/11";
  const auto eleven = client.perform(hook);
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().kind, HttpErrorKind::too_many_redirects);
}

TEST(HttpClients, BrowserClientResolvesLocalhostToIpv4ThenIpv6) {
  struct Case {
    bool ipv4;
    bool ipv6;
    const char* reached;
  };
  for (const auto& c : {Case{true, false, "127.0.0.1"}, Case{false, true, "::1"}, Case{true, true, "127.0.0.1"}}) {
    SCOPED_TRACE(c.reached);
    FakeHttpServerOptions server_options;
    server_options.ipv4 = c.ipv4;
    server_options.ipv6 = c.ipv6;
    FakeHttpServer server(server_options);
    server.route("GET", "/", [](const FakeHttpRequest&) { return FakeHttpResponse::text("hi"); });
    const auto result = browser_http_client()->perform(get("http://LocalHost:" + std::to_string(server.port()) + "/"));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(server.requests().at(0).local_address, c.reached);
  }
}

TEST(HttpClients, HostOverrideNeedsNoResolver) {
  FakeHttpServer server;
  server.route("GET", "/",
               [](const FakeHttpRequest& request) { return FakeHttpResponse::text(*request.header("Host")); });
  auto options = browser_client_options();
  options.host_overrides.push_back(HostOverride{"hooks.zeza.invalid", {"127.0.0.1"}, std::nullopt});
  const std::string address = "hooks.zeza.invalid:" + std::to_string(server.port());
  const auto result = make_client(options).perform(get("http://" + address + "/"));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->body, address);
}

}  // namespace
}  // namespace trovalen::net

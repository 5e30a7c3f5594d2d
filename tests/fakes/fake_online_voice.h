// A local stand-in for the online voice's speech endpoint, over HTTPS with a test certificate for
// the service's own host name: it answers each chunk's GET with a short real MP3, and with HTTP
// 503 for a text holding "panne", so that tests see the voice fail. Header only: the tests that
// use it point the online voice at it through its test hooks.
#pragma once

#include "audio/test_sounds.h"
#include "fakes/fake_http_server.h"
#include "net/http_client.h"

#include <string>
#include <vector>

namespace trovalen::testing {

class FakeOnlineVoice {
 public:
  explicit FakeOnlineVoice(std::string host) : host_(std::move(host)), server_(options(host_)) {
    server_.route("GET", "/translate_tts", [sound = audio::testing::mp3_tone(0.4)](const FakeHttpRequest& request) {
      if (request.target.find("panne") != std::string::npos) {
        return FakeHttpResponse::text("indisponible", 503);
      }
      return FakeHttpResponse::text(sound, 200, "audio/mpeg");
    });
  }

  // Where the voice's connections to its host go instead.
  [[nodiscard]] std::vector<net::HostOverride> host_overrides() const {
    return {net::HostOverride{host_, {"127.0.0.1"}, server_.port()}};
  }
  [[nodiscard]] const std::string& root_pem() const { return server_.root_pem(); }
  [[nodiscard]] FakeHttpServer& server() { return server_; }

 private:
  static FakeHttpServerOptions options(const std::string& host) {
    FakeHttpServerOptions o;
    o.tls = true;
    o.extra_dns_names = {host};
    return o;
  }

  std::string host_;
  FakeHttpServer server_;
};

}  // namespace trovalen::testing

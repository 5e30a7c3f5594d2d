// Local fakes of the gift catalogue's two outside services: the platform's gift list endpoint
// (plain http on 127.0.0.1, for the list fetcher's loopback test mode) and its image CDN (https
// on 127.0.0.1 under CDN host names, which the picture client reaches through host overrides and
// the fake's own root certificate, so the production address checks run unchanged).
#pragma once

#include "fakes/fake_http_server.h"
#include "net/http_client.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

// One gift of a fake list reply.
struct FakeListGift {
  std::uint64_t id = 0;
  bool id_as_text = false;  // "id": "5655" instead of 5655
  std::string name;
  std::uint32_t diamonds = 0;
  int type = 1;  // 1: streakable
  std::optional<std::string> image_url;
};

// {"status_code": 0, "data": {"gifts": [...]}}; with `per_page`, the gifts go into
// data.pages[i].gifts instead, that many to a page.
std::string gift_list_body(const std::vector<FakeListGift>& gifts, std::size_t per_page = 0);

// The gift list endpoint.
class FakeGiftListServer {
 public:
  FakeGiftListServer();

  // What the next requests get (a reply of gift_list_body with no gift until set).
  void reply(FakeHttpResponse response);
  void reply_gifts(const std::vector<FakeListGift>& gifts, std::size_t per_page = 0);

  // "http://127.0.0.1:<port>/webcast/gift/list/".
  [[nodiscard]] std::string list_url() const;
  [[nodiscard]] std::vector<FakeHttpRequest> requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  FakeHttpServer server_;
};

// The image CDN: one TLS server answering for several CDN host names.
class FakeImageHost {
 public:
  explicit FakeImageHost(std::vector<std::string> hosts = {"p16-webcast.tiktokcdn.com", "p19-webcast.tiktokcdn.com",
                                                           "p77-webcast.tiktokcdn.com"});

  // Serves `response` on `path` for every host name.
  void serve(std::string path, FakeHttpResponse response);
  // Serves bytes with a content type.
  void serve_bytes(std::string path, std::string bytes, std::string content_type = "image/png");

  // "https://<host><path>" with the first host name (or `host`).
  [[nodiscard]] std::string url(std::string_view path) const;
  [[nodiscard]] std::string url(std::string_view host, std::string_view path) const;

  // Every host name to this server; add them and root_pem() to the picture client's options.
  [[nodiscard]] std::vector<net::HostOverride> host_overrides() const;
  [[nodiscard]] const std::string& root_pem() const;
  [[nodiscard]] std::vector<FakeHttpRequest> requests() const;

 private:
  std::vector<std::string> hosts_;
  FakeHttpServer server_;
};

// Bytes that a picture sniffer takes for the given kind ("png", "webp", "jpeg", "gif"), padded
// to `size` bytes (at least the signature).
std::string fake_image_bytes(std::string_view kind, std::size_t size = 64);

}  // namespace trovalen::testing

// TikTok's effect list: for effect ids, where each effect's zip archive lies on the webcast asset
// CDN, its size and usually its MD5. The client of the webcast effect endpoint, the reading of its
// answers, and the address checks that guard the endpoint and every archive address.
#pragma once

#include "net/http_client.h"
#include "net/url.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::gift_fx {

inline constexpr std::uint64_t kMaxArchiveBytes = 31'457'280;
inline constexpr std::uint64_t kMaxEffectListBytes = 2'097'152;
inline constexpr std::size_t kEffectBatch = 50;

// The hosts the list and the archives come from.
struct EffectHosts {
  std::string webcast_host = "webcast.tiktok.com";   // the effect endpoint's host
  std::string cdn_domain = "webcast.tiktokcdn.com";  // archive hosts are "<1-32 letters or digits>-" + this
};

// One effect archive as the list gives it.
struct EffectAsset {
  std::uint64_t id = 0;
  std::optional<std::string> md5;  // 32 lower-case hexadecimal digits
  std::string url;                 // as the answer wrote it
  std::uint64_t size = 0;          // announced, capped at 30 MiB; 0: not given
  friend bool operator==(const EffectAsset&, const EffectAsset&) = default;
};

// Where effect lists come from.
class EffectSource {
 public:
  virtual ~EffectSource() = default;
  // The archives of the ids (0 dropped), or the French reason the list could not be had.
  virtual boost::asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> fetch_effects(
      std::vector<std::uint64_t> ids) const = 0;
};

// The source when none could be built: every call fails with "animations TikTok indisponibles".
class UnavailableEffectSource final : public EffectSource {
 public:
  boost::asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> fetch_effects(
      std::vector<std::uint64_t> ids) const override;
};

// TikTok's webcast effect endpoint, asked in batches of 50 ids, one after another.
class WebcastEffectSource final : public EffectSource {
 public:
  // The effect endpoint's client: https only, 8 s for the whole request, redirects not followed,
  // 2 MiB at most. `tune` lets tests point the hosts at a local fake.
  [[nodiscard]] static std::expected<std::shared_ptr<WebcastEffectSource>, std::string> create(
      EffectHosts hosts, boost::asio::any_io_executor pool, net::HttpClientOptions tune = {});

  boost::asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> fetch_effects(
      std::vector<std::uint64_t> ids) const override;

  WebcastEffectSource(EffectHosts hosts, net::Url base, net::HttpClient client, boost::asio::any_io_executor pool);

 private:
  EffectHosts hosts_;
  net::Url base_;
  net::HttpClient client_;
  boost::asio::any_io_executor pool_;
};

// The effect endpoint's address check: no credentials, https, the webcast host on 443, the path
// "/webcast/assets/effects/".
[[nodiscard]] std::expected<void, std::string> check_effects_url(const net::Url& url, const EffectHosts& hosts);

// An archive address check: https on 443 to "<1-32 letters or digits>-<CDN domain>", no IP
// literal nor credentials, a path ending in ".zip".
[[nodiscard]] std::expected<net::Url, std::string> check_effect_download_url(std::string_view text,
                                                                             const EffectHosts& hosts);

// The archive client's redirect rule: two redirects at most, each target checked again.
[[nodiscard]] net::RedirectPolicy effect_redirect_policy(EffectHosts hosts);

// One answer of the endpoint read into its records (the checks on each element), or the French
// reason it is refused.
[[nodiscard]] std::expected<std::vector<EffectAsset>, std::string> parse_effects_answer(std::string_view body,
                                                                                        const EffectHosts& hosts);

}  // namespace trovalen::gift_fx

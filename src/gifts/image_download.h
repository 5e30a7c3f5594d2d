// Gift pictures: the download of one picture from the platform's image CDN (address check,
// shared download slots, deadline, size cap while reading, content check), and the image pass
// that fetches the catalogue's missing pictures four at a time, stores them and attaches them
// to their gifts.
#pragma once

#include "gifts/catalogue.h"
#include "net/http_client.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace trovalen::gifts {

// How the picture downloads behave; the shipped program keeps the defaults.
struct GiftImageFetcherSettings {
  std::chrono::milliseconds timeout{5000};  // per picture, from the moment it has a download slot
  std::size_t permits = 4;                  // downloads at once through one fetcher
  // Test hook, never set by the shipped program: plain http to 127.0.0.1 only.
  bool local_test = false;
};

// The settings of the picture client: connect and whole-request time-outs, https only, redirects
// decided by download_redirect_rule, and the picture size cap enforced while reading.
[[nodiscard]] net::HttpClientOptions gift_image_client_options(const GiftImageFetcherSettings& settings);

// Downloads pictures over HTTP through the client of gift_image_client_options.
class HttpGiftImageFetcher final : public GiftImageFetcher {
 public:
  // `pool` runs the blocking transfers.
  HttpGiftImageFetcher(net::HttpClient client, asio::any_io_executor pool, GiftImageFetcherSettings settings = {});

  asio::awaitable<std::expected<FetchedImage, std::string>> fetch_gift_image(std::string url) override;

 private:
  net::HttpClient client_;
  asio::any_io_executor pool_;
  GiftImageFetcherSettings settings_;
  async::Semaphore permits_;
};

// Used when the picture client could not be built: every fetch fails at once.
class DisabledGiftImageFetcher final : public GiftImageFetcher {
 public:
  asio::awaitable<std::expected<FetchedImage, std::string>> fetch_gift_image(std::string url) override;
};

// What an image pass did: pictures attached to their gift, and downloads that failed.
struct ImagePassResult {
  std::uint64_t downloaded = 0;
  std::uint64_t failed = 0;
  friend bool operator==(const ImagePassResult&, const ImagePassResult&) = default;
};

// Fetches the picture of every gift that has an address but no picture (addresses that failed
// since the last refresh excepted), in gift id order, four at a time. In refresh mode progress
// goes to on_progress; every 100 pictures the cache is saved and on_updated told. The caller
// holds image_lock.
asio::awaitable<ImagePassResult> download_gift_images(std::shared_ptr<GiftCatalogue> catalogue, GiftReason mode);

}  // namespace trovalen::gifts

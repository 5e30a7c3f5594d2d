// The pictures that live on the share server: the image cache that the overlay pages and the
// interface share, the image library's fetch (with its retries) and its commands, and the
// adapter through which the creations' picture routes reach them.
#pragma once

#include "async/change_channel.h"
#include "commands/command_table.h"
#include "creation_kit/shared_images.h"
#include "sharing/client.h"
#include "sharing/shared_creations.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::sharing {

inline constexpr std::uint64_t kImageCacheBytes = 64ull << 20;
inline constexpr std::string_view kLibraryUnreachable =
    "Serveur de la bibliothèque injoignable (connexion internet ?).";
inline constexpr std::string_view kLibraryUnreadable = "Réponse illisible du serveur de la bibliothèque.";

// A cached picture: its bytes shared, never copied on a hit.
struct CachedImage {
  std::shared_ptr<const std::string> bytes;
  std::string content_type;
};

// Pictures kept in memory by key, evicted oldest first past 64 MiB.
class ImageCache {
 public:
  explicit ImageCache(std::uint64_t max_bytes = kImageCacheBytes) : max_bytes_(max_bytes) {}

  [[nodiscard]] std::optional<CachedImage> find(std::string_view key) const;
  // Keeps the picture unless the key is there already.
  void store(const std::string& key, CachedImage image);
  void drop_prefix(std::string_view prefix);
  void drop(std::string_view key);
  [[nodiscard]] std::uint64_t total_bytes() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, CachedImage, std::less<>> images_;
  std::deque<std::string> order_;
  std::uint64_t total_ = 0;
  std::uint64_t max_bytes_;
};

// "image/png", "image/jpeg", "image/webp", else "image/gif", by the name's extension.
[[nodiscard]] std::string_view image_content_type(std::string_view name);

// Waits between two attempts of a library fetch (a timer; tests record the waits instead).
using RetryWait = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)>;
[[nodiscard]] RetryWait timer_wait();

// What the library's pictures need.
struct LibraryImages {
  std::shared_ptr<ShareServer> server;
  std::shared_ptr<ImageCache> cache;
  RetryWait wait;
};

// A library picture ("b-" name) from the cache, else from the share server in up to four
// attempts; nothing for another name, a 404, a picture over 4 MiB or whose bytes are not of the
// format its name says, or four failures.
boost::asio::awaitable<std::optional<CachedImage>> serve_library_image(const LibraryImages& library, std::string name);

// What the pictures of shared creations need: the creations that pages have fetched decide which
// pictures may be asked for.
struct SharedCreationImages {
  std::shared_ptr<ShareServer> server;
  std::shared_ptr<ImageCache> cache;
  std::shared_ptr<const SharedCreations> shared;
};

// A picture of the shared creation `id` from the cache, else in one request to the share server
// (its moderation copy for a moderator's preview); nothing for a creation not fetched yet, a name
// it does not use, a failure, a picture over 20 MiB or whose bytes are not of its name's format.
boost::asio::awaitable<std::optional<CachedImage>> serve_shared_creation_image(const SharedCreationImages& images,
                                                                               std::string id, std::string name);

// Requests for one missing picture share one download: the first starts it, the others wait for
// its outcome without holding a thread. Thread-safe.
class PictureDownloads {
 public:
  using Download = std::function<boost::asio::awaitable<std::optional<CachedImage>>()>;

  // The outcome of the download of `key` running now, else of `download` started now.
  boost::asio::awaitable<std::optional<CachedImage>> fetch(std::string key, Download download);
  // How many requests wait on the download of `key` now, the one that started it included.
  [[nodiscard]] std::size_t waiting(std::string_view key) const;

 private:
  struct Running {
    async::ChangeChannel<std::optional<CachedImage>> outcome;
    std::size_t waiting = 1;
  };
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Running>, std::less<>> running_;
};

// The creations' picture routes' and page streams' view of the share server's pictures.
class SharedImagesFromServer final : public creations::SharedImages {
 public:
  SharedImagesFromServer(LibraryImages library, SharedCreationImages creations, boost::asio::any_io_executor executor)
      : library_(std::move(library)), creations_(std::move(creations)), executor_(std::move(executor)) {}
  [[nodiscard]] std::optional<creations::PictureBytes> library_image(std::string_view name) const override;
  [[nodiscard]] std::optional<creations::PictureBytes> shared_creation_image(std::string_view id,
                                                                             std::string_view name) const override;
  // The routes' fetches: awaited on the overlay server's coroutine, one download per picture.
  [[nodiscard]] boost::asio::awaitable<std::optional<creations::PictureBytes>> fetch_library_image(
      std::string name) const override;
  [[nodiscard]] boost::asio::awaitable<std::optional<creations::PictureBytes>> fetch_shared_creation_image(
      std::string id, std::string name) const override;
  // How many route requests wait on the download of that picture now.
  [[nodiscard]] std::size_t downloads_waiting(std::string_view cache_key) const {
    return downloads_->waiting(cache_key);
  }

 private:
  // Runs a fetch on the pool and waits for it (the routes answer whole, from a network thread).
  [[nodiscard]] std::optional<CachedImage> wait_for(boost::asio::awaitable<std::optional<CachedImage>> fetch) const;

  LibraryImages library_;
  SharedCreationImages creations_;
  boost::asio::any_io_executor executor_;
  std::shared_ptr<PictureDownloads> downloads_ = std::make_shared<PictureDownloads>();
};

// library_list, library_add, library_edit, library_delete, library_image, library_read_file.
void register_library_commands(commands::CommandTable& table, LibraryImages library);

// The query of a library listing ("liste", "liste?jeu=...&q=...").
[[nodiscard]] std::string library_listing_path(std::string_view jeu, std::string_view q);

}  // namespace trovalen::sharing

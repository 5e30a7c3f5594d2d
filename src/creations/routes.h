// The creations' pages and pictures on the overlay server: the page of a creation at
// "/o/w/creation-<key>", its pictures at "/o/creation-image/:key/:name" and the shared image
// library's pictures at "/o/bib/:name". Pictures that are not on this computer (those of shared
// creations, those of the library) come from the sharing feature through SharedImages.
#pragma once

#include "creations/store.h"
#include "overlay/route_registry.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::creations {

// A picture held in memory with its content type.
struct PictureBytes {
  std::string bytes;
  std::string content_type;
};

// The pictures that the share server keeps: a library picture by name, a picture of a shared
// creation by its key and name. Nothing when there is none (or no share service).
class SharedImages {
 public:
  virtual ~SharedImages() = default;
  [[nodiscard]] virtual std::optional<PictureBytes> library_image(std::string_view name) const = 0;
  [[nodiscard]] virtual std::optional<PictureBytes> shared_creation_image(std::string_view key,
                                                                          std::string_view name) const = 0;
  // The same, awaited by the picture routes: a picture still to download is waited for without
  // holding the overlay server's network thread. By default the answers above.
  [[nodiscard]] virtual boost::asio::awaitable<std::optional<PictureBytes>> fetch_library_image(std::string name) const;
  [[nodiscard]] virtual boost::asio::awaitable<std::optional<PictureBytes>> fetch_shared_creation_image(
      std::string key, std::string name) const;
};

// No share service on this installation yet: every shared picture is missing.
class NoSharedImages final : public SharedImages {
 public:
  [[nodiscard]] std::optional<PictureBytes> library_image(std::string_view) const override { return std::nullopt; }
  [[nodiscard]] std::optional<PictureBytes> shared_creation_image(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

// The sharing feature's pictures, set once that feature is set up (after the creations): until
// then, and without it, every shared picture is missing.
class SharedImagesSlot final : public SharedImages {
 public:
  void set(std::shared_ptr<const SharedImages> images) {
    std::lock_guard lock(mutex_);
    images_ = std::move(images);
  }
  [[nodiscard]] std::optional<PictureBytes> library_image(std::string_view name) const override {
    auto images = get();
    return images ? images->library_image(name) : std::nullopt;
  }
  [[nodiscard]] std::optional<PictureBytes> shared_creation_image(std::string_view key,
                                                                  std::string_view name) const override {
    auto images = get();
    return images ? images->shared_creation_image(key, name) : std::nullopt;
  }
  [[nodiscard]] boost::asio::awaitable<std::optional<PictureBytes>> fetch_library_image(
      std::string name) const override;
  [[nodiscard]] boost::asio::awaitable<std::optional<PictureBytes>> fetch_shared_creation_image(
      std::string key, std::string name) const override;

 private:
  [[nodiscard]] std::shared_ptr<const SharedImages> get() const {
    std::lock_guard lock(mutex_);
    return images_;
  }
  mutable std::mutex mutex_;
  std::shared_ptr<const SharedImages> images_;
};

// "/o/creation-image/:key/:name": a local picture from disk (byte ranges honoured), else the share
// server's picture of that shared creation (an answer the server awaits), else "Introuvable.".
[[nodiscard]] overlay::Response serve_creation_image(const CreationsStore* store,
                                                     std::shared_ptr<const SharedImages> shared, std::string_view key,
                                                     std::string_view name, const overlay::Headers& request_headers);
// "/o/bib/:name": the library picture (an answer the server awaits), else "Introuvable.".
[[nodiscard]] overlay::Response serve_library_image(std::shared_ptr<const SharedImages> shared, std::string_view name);

// Registers the picture routes and the creation page kind: its page and the stream given.
void register_creation_routes(overlay::RouteRegistry& routes, std::shared_ptr<const CreationsStore> store,
                              std::shared_ptr<const SharedImages> shared, overlay::RouteHandler stream = {});

}  // namespace trovalen::creations

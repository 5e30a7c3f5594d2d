// The pictures that are not on this computer, which a creation's page may show: the share
// server's library pictures and the pictures of shared creations. The creations' pages read them
// through this interface; the sharing feature gives them.
#pragma once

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

}  // namespace trovalen::creations

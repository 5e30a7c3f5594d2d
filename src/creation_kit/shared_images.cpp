#include "creation_kit/shared_images.h"

namespace trovalen::creations {

boost::asio::awaitable<std::optional<PictureBytes>> SharedImages::fetch_library_image(std::string name) const {
  co_return library_image(name);
}

boost::asio::awaitable<std::optional<PictureBytes>> SharedImages::fetch_shared_creation_image(std::string key,
                                                                                              std::string name) const {
  co_return shared_creation_image(key, name);
}

boost::asio::awaitable<std::optional<PictureBytes>> SharedImagesSlot::fetch_library_image(std::string name) const {
  auto images = get();
  if (!images) co_return std::nullopt;
  co_return co_await images->fetch_library_image(std::move(name));
}

boost::asio::awaitable<std::optional<PictureBytes>> SharedImagesSlot::fetch_shared_creation_image(
    std::string key, std::string name) const {
  auto images = get();
  if (!images) co_return std::nullopt;
  co_return co_await images->fetch_shared_creation_image(std::move(key), std::move(name));
}

}  // namespace trovalen::creations

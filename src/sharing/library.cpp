#include "sharing/library.h"

#include "async/spawn_blocking.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "base/logging.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/named_file.h"
#include "creation_kit/image_names.h"
#include "creation_kit/records.h"
#include "sharing/codes.h"
#include "sharing/share_checks.h"
#include "sharing/share_copy.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace trovalen::sharing {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr auto library_log = logging::logger<"trovalen_app::creations::shared">;
constexpr std::array<std::chrono::milliseconds, 4> kLibraryWaits = {
    std::chrono::milliseconds(0), std::chrono::milliseconds(700), std::chrono::milliseconds(2000),
    std::chrono::milliseconds(4000)};
constexpr std::uint64_t kMaxReadFileBytes = 31'457'280;
constexpr std::string_view kImageNotFound = "Image introuvable.";
constexpr std::string_view kNotAPicture = "Ce fichier n'est pas une image (PNG, JPG, WebP ou GIF).";

// The library's answers as records.
struct LibraryList {
  std::vector<creations::LibraryItem> items;
  std::vector<creations::LibraryGame> games;
};
BOOST_DESCRIBE_STRUCT(LibraryList, (), (items, games))
constexpr std::array<std::string_view, 1> kItems = {"items"};
[[maybe_unused]] json::RecordForm json_record_form(json::MapTag, const LibraryList*) { return {.required = kItems}; }

std::string data_url(std::string_view content_type, std::string_view bytes) {
  std::string url = fmt::format("data:{};base64,", content_type);
  append_base64(url, bytes);
  return url;
}

std::optional<std::string_view> sniff_picture(std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (bytes.size() < 3) return std::nullopt;
  if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return "image/jpeg";
  if (bytes.size() >= 13 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "GIF8") return "image/gif";
  return std::nullopt;
}

// A library reply body read as a record: the French text of any failure.
template <class T>
std::expected<T, std::string> library_record(const std::expected<ShareReply, std::string>& reply) {
  if (!reply) return std::unexpected(std::string(kLibraryUnreachable));
  if (!reply->ok()) return std::unexpected(share_server_error(*reply));
  if (!reply->complete) return std::unexpected(std::string(kLibraryUnreadable));
  auto record = read_server_record<T>(reply->body);
  if (!record) return std::unexpected(std::string(kLibraryUnreadable));
  return std::move(*record);
}

template <class T>
T library_or_throw(std::expected<T, std::string> result) {
  if (!result) throw CommandError(result.error());
  return std::move(*result);
}

// The library's pictures and the file of each item that its answers named, so that a deleted
// item's picture leaves the cache by its own key (its id says nothing of its file).
struct Library {
  LibraryImages images;
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> files;  // item id -> picture name

  void learn(const creations::LibraryItem& item) {
    std::lock_guard lock(mutex);
    files[item.id] = item.file;
  }
  std::optional<std::string> file_of(std::string_view id) {
    std::lock_guard lock(mutex);
    if (auto it = files.find(id); it != files.end()) return it->second;
    return std::nullopt;
  }
  void drop_picture(const std::string& file) {
    if (creations::is_library_image_name(file)) images.cache->drop("bib/" + file);
  }
};

// The bytes of a picture as the interface sends one to the library: Base64 in the URL-safe
// alphabet, without its "=" fill. Nothing for another text.
std::optional<std::string> decode_url_safe_base64(std::string_view text) {
  if (text.find_first_of("+/=") != std::string_view::npos) return std::nullopt;
  std::string standard(text);
  std::ranges::replace(standard, '-', '+');
  std::ranges::replace(standard, '_', '/');
  standard.append((4 - standard.size() % 4) % 4, '=');
  return decode_base64(standard);
}

// What the library refuses of a picture before it is sent: the interface's own limits.
void check_library_picture(std::string_view image) {
  const auto bytes = decode_url_safe_base64(image);
  if (!bytes) throw CommandError("Image illisible.");
  if (auto problem = library_picture_problem(bytes->size(), image_dimensions(*bytes))) {
    throw CommandError(std::move(*problem));
  }
}

}  // namespace

std::optional<CachedImage> ImageCache::find(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (auto it = images_.find(key); it != images_.end()) return it->second;
  return std::nullopt;
}

void ImageCache::store(const std::string& key, CachedImage image) {
  std::lock_guard lock(mutex_);
  if (images_.contains(key)) return;
  total_ += image.bytes ? image.bytes->size() : 0;
  order_.push_back(key);
  images_.emplace(key, std::move(image));
  while (total_ > max_bytes_ && !order_.empty()) {
    auto it = images_.find(order_.front());
    if (it != images_.end()) {
      total_ -= it->second.bytes ? it->second.bytes->size() : 0;
      images_.erase(it);
    }
    order_.pop_front();
  }
}

void ImageCache::drop_prefix(std::string_view prefix) {
  std::lock_guard lock(mutex_);
  std::erase_if(order_, [&](const std::string& key) {
    if (!std::string_view(key).starts_with(prefix)) return false;
    if (auto it = images_.find(key); it != images_.end()) {
      total_ -= it->second.bytes ? it->second.bytes->size() : 0;
      images_.erase(it);
    }
    return true;
  });
}

void ImageCache::drop(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = images_.find(key);
  if (it == images_.end()) return;
  total_ -= it->second.bytes ? it->second.bytes->size() : 0;
  images_.erase(it);
  std::erase(order_, std::string(key));
}

std::uint64_t ImageCache::total_bytes() const {
  std::lock_guard lock(mutex_);
  return total_;
}

std::string_view image_content_type(std::string_view name) {
  const auto dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (ext == "png") return "image/png";
  if (ext == "jpg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  return "image/gif";
}

RetryWait timer_wait() {
  return [](std::chrono::milliseconds delay) -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
  };
}

asio::awaitable<std::optional<CachedImage>> serve_library_image(const LibraryImages& library, std::string name) {
  if (!creations::is_library_image_name(name)) co_return std::nullopt;
  const std::string key = "bib/" + name;
  if (auto hit = library.cache->find(key)) co_return hit;
  const std::string url = library_url(library.server->base(), "img/" + name);
  for (std::size_t attempt = 0; attempt < kLibraryWaits.size(); ++attempt) {
    if (attempt > 0 && library.wait) co_await library.wait(kLibraryWaits[attempt]);
    auto reply = co_await library.server->get_url(url, {.max_bytes = kMaxLibraryImageBytes});
    if (!reply) {
      library_log().warn("bibliothèque : {} (name={}, attempt={})", kLibraryUnreachable, name, attempt + 1);
      continue;
    }
    if (reply->status == 404) co_return std::nullopt;
    if (!reply->ok()) {
      library_log().warn("bibliothèque : image non reçue (name={}, status={}, attempt={})", name, reply->status,
                         attempt + 1);
      continue;
    }
    if (!reply->complete) {
      // Over the cap: a larger picture is never taken.
      if (reply->too_large) co_return std::nullopt;
      continue;
    }
    // Bytes from elsewhere pass for a picture only when they are one of the name's format.
    if (!bytes_match_name(name, reply->body)) co_return std::nullopt;
    CachedImage image{std::make_shared<const std::string>(std::move(reply->body)),
                      std::string(image_content_type(name))};
    library.cache->store(key, image);
    co_return image;
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<CachedImage>> serve_shared_creation_image(const SharedCreationImages& images,
                                                                        std::string id, std::string name) {
  if (!is_share_id(id) || !creations::is_creation_image_name(name) || !images.shared) co_return std::nullopt;
  // Only a picture that a fetched creation uses is asked for: the page decides nothing here.
  std::optional<SharedCreations::Entry> entry = images.shared->find(id);
  if (!entry || !entry->creation) co_return std::nullopt;
  const std::vector<std::string> used = creations::list_creation_images(entry->creation->elements);
  if (!std::ranges::binary_search(used, name)) co_return std::nullopt;
  const std::string key = id + "/" + name;
  if (auto hit = images.cache->find(key)) co_return hit;
  const std::string path = (entry->moderation ? "moderation/img/" : "img/") + id + "/" + name;
  auto reply = co_await images.server->request(path, {.max_bytes = kMaxImageBytes});
  if (!reply || !reply->ok() || !reply->complete) co_return std::nullopt;
  // Bytes from elsewhere pass for a picture only when they are one of the name's format.
  if (!bytes_match_name(name, reply->body, true)) co_return std::nullopt;
  CachedImage image{std::make_shared<const std::string>(std::move(reply->body)), std::string(image_content_type(name))};
  images.cache->store(key, image);
  co_return image;
}

asio::awaitable<std::optional<CachedImage>> PictureDownloads::fetch(std::string key, Download download) {
  std::shared_ptr<Running> joined;
  std::shared_ptr<Running> started;
  std::optional<async::ChangeChannel<std::optional<CachedImage>>::Subscriber> subscriber;
  {
    std::lock_guard lock(mutex_);
    if (auto it = running_.find(key); it != running_.end()) {
      joined = it->second;
      ++joined->waiting;
      // Subscribed while the download runs: its outcome is set only once it left the table.
      subscriber.emplace(joined->outcome.subscribe());
    } else {
      started = std::make_shared<Running>();
      running_.emplace(key, started);
    }
  }
  // Results are named first: GCC 12 loses a co_await result assigned straight to an existing object.
  if (joined) {
    std::optional<CachedImage> outcome;
    try {
      std::optional<std::optional<CachedImage>> given = co_await subscriber->changed();
      if (given) outcome = std::move(*given);
    } catch (const std::exception&) {
      outcome.reset();
    }
    {
      std::lock_guard lock(mutex_);
      --joined->waiting;
    }
    co_return outcome;
  }
  std::optional<CachedImage> image;
  try {
    std::optional<CachedImage> downloaded = co_await download();
    image = std::move(downloaded);
  } catch (const std::exception&) {
    image.reset();
  }
  {
    std::lock_guard lock(mutex_);
    running_.erase(key);
  }
  started->outcome.set(image);
  co_return image;
}

std::size_t PictureDownloads::waiting(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = running_.find(key);
  return it == running_.end() ? 0 : it->second->waiting;
}

std::optional<CachedImage> SharedImagesFromServer::wait_for(asio::awaitable<std::optional<CachedImage>> fetch) const {
  if (!executor_) return std::nullopt;
  // The route answers whole: the fetch runs on the pool while this network thread waits.
  auto fetched = asio::co_spawn(executor_, std::move(fetch), asio::use_future);
  try {
    return fetched.get();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<creations::PictureBytes> SharedImagesFromServer::library_image(std::string_view name) const {
  if (!creations::is_library_image_name(name)) return std::nullopt;
  std::optional<CachedImage> image = library_.cache->find("bib/" + std::string(name));
  if (!image) image = wait_for(serve_library_image(library_, std::string(name)));
  if (!image) return std::nullopt;
  return creations::PictureBytes{*image->bytes, image->content_type};
}

std::optional<creations::PictureBytes> SharedImagesFromServer::shared_creation_image(std::string_view id,
                                                                                     std::string_view name) const {
  if (!creations_.server || !creations_.cache) return std::nullopt;
  std::optional<CachedImage> image =
      wait_for(serve_shared_creation_image(creations_, std::string(id), std::string(name)));
  if (!image) return std::nullopt;
  return creations::PictureBytes{*image->bytes, image->content_type};
}

asio::awaitable<std::optional<creations::PictureBytes>> SharedImagesFromServer::fetch_library_image(
    std::string name) const {
  if (!creations::is_library_image_name(name) || !library_.server || !library_.cache) co_return std::nullopt;
  const std::string key = "bib/" + name;
  if (auto hit = library_.cache->find(key)) co_return creations::PictureBytes{*hit->bytes, hit->content_type};
  // Named first: GCC 12 mishandles a temporary function object inside a co_await expression.
  PictureDownloads::Download download = [library = library_, name] { return serve_library_image(library, name); };
  std::optional<CachedImage> image = co_await downloads_->fetch(key, std::move(download));
  if (!image) co_return std::nullopt;
  co_return creations::PictureBytes{*image->bytes, image->content_type};
}

asio::awaitable<std::optional<creations::PictureBytes>> SharedImagesFromServer::fetch_shared_creation_image(
    std::string id, std::string name) const {
  if (!creations_.server || !creations_.cache) co_return std::nullopt;
  if (!is_share_id(id) || !creations::is_creation_image_name(name)) co_return std::nullopt;
  // The checks (a creation fetched, a name it uses) are the download's own: a request that joins a
  // running download asks for the same picture of the same creation.
  // Named first: GCC 12 mishandles a temporary function object inside a co_await expression.
  std::string key = id + "/" + name;
  PictureDownloads::Download download = [creations = creations_, id, name] {
    return serve_shared_creation_image(creations, id, name);
  };
  std::optional<CachedImage> image = co_await downloads_->fetch(std::move(key), std::move(download));
  if (!image) co_return std::nullopt;
  co_return creations::PictureBytes{*image->bytes, image->content_type};
}

std::string library_listing_path(std::string_view jeu, std::string_view q) {
  std::string path = "liste";
  char separator = '?';
  if (!jeu.empty() && jeu.size() <= kMaxListingGameBytes) {
    path += separator + ("jeu=" + form_encode(jeu));
    separator = '&';
  }
  if (const std::string_view trimmed = trim_white_space(q); !trimmed.empty()) {
    path += separator + ("q=" + form_encode(first_chars(trimmed, kMaxListingQueryChars)));
  }
  return path;
}

void register_library_commands(commands::CommandTable& table, LibraryImages images) {
  auto lib = std::make_shared<Library>();
  lib->images = std::move(images);
  ShareServer& server = *lib->images.server;
  table.add("library_list", [lib, &server](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    const auto jeu = arg<std::string>(args, "jeu");
    const auto q = arg<std::string>(args, "q");
    auto reply = co_await server.get_url(library_url(server.base(), library_listing_path(jeu, q)));
    LibraryList list = library_or_throw(library_record<LibraryList>(reply));
    for (const auto& item : list.items) lib->learn(item);
    co_return json::to_json(list);
  });
  const auto post_item = [lib, &server](std::string path, bj::object body) -> asio::awaitable<creations::LibraryItem> {
    auto reply = co_await server.post_url(library_url(server.base(), path), json::to_compact(body));
    creations::LibraryItem item = library_or_throw(library_record<creations::LibraryItem>(reply));
    // A changed item's old picture must not be served after the change.
    if (auto before = lib->file_of(item.id)) lib->drop_picture(*before);
    lib->drop_picture(item.file);
    lib->learn(item);
    co_return item;
  };
  table.add("library_add", [post_item](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    auto image = arg<std::string>(args, "image");
    check_library_picture(image);
    bj::object body{{"name", arg<std::string>(args, "name")},
                    {"game", arg<std::string>(args, "game")},
                    {"image", std::move(image)}};
    co_return json::to_json(co_await post_item("ajouter", std::move(body)));
  });
  table.add("library_edit", [post_item](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    bj::object body{{"id", arg<std::string>(args, "id")},
                    {"name", arg<std::string>(args, "name")},
                    {"game", arg<std::string>(args, "game")}};
    co_return json::to_json(co_await post_item("modifier", std::move(body)));
  });
  table.add("library_delete", [lib, &server](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    const auto id = arg<std::string>(args, "id");
    const bj::object body{{"id", id}};
    auto reply = co_await server.post_url(library_url(server.base(), "supprimer"), json::to_compact(body));
    if (!reply) throw CommandError(std::string(kLibraryUnreachable));
    if (!reply->ok()) throw CommandError(share_server_error(*reply));
    // Any success counts, an empty body included.
    if (auto file = lib->file_of(id)) lib->drop_picture(*file);
    co_return nullptr;
  });
  table.add("library_image", [lib](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    auto image = co_await serve_library_image(lib->images, arg<std::string>(args, "name"));
    if (!image) throw CommandError(std::string(kImageNotFound));
    co_return Json(data_url(image->content_type, *image->bytes));
  });
  table.add("library_read_file", [](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const std::filesystem::path path(arg<std::string>(args, "path"));
    auto read = co_await async::spawn_blocking(ctx.blocking, [&]() -> std::expected<std::string, std::string> {
      auto file = files::read_named_file_prefix(path, kMaxReadFileBytes);
      if (!file) return std::unexpected(commands::named_file_error_text(file.error(), path));
      if (file->size_bytes > kMaxReadFileBytes || file->bytes.size() > kMaxReadFileBytes) {
        return std::unexpected(std::string("Image trop lourde (30 Mo au plus)."));
      }
      const auto type = sniff_picture(file->bytes);
      if (!type) return std::unexpected(std::string(kNotAPicture));
      return data_url(*type, file->bytes);
    });
    co_return Json(library_or_throw(std::move(read)));
  });
  commands::restrict_file_reading(table, "library_read_file");
}

}  // namespace trovalen::sharing

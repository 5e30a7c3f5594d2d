#include "fakes/fake_gift_server.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <mutex>

namespace trovalen::testing {

namespace {

boost::json::object gift_object(const FakeListGift& gift) {
  boost::json::object out;
  if (gift.id_as_text) {
    out.emplace("id", std::to_string(gift.id));
  } else {
    out.emplace("id", gift.id);
  }
  out.emplace("name", gift.name);
  out.emplace("diamond_count", gift.diamonds);
  out.emplace("type", gift.type);
  if (gift.image_url) {
    boost::json::object image;
    image.emplace("url_list", boost::json::array{boost::json::value(*gift.image_url)});
    out.emplace("image", std::move(image));
  }
  return out;
}

}  // namespace

std::string gift_list_body(const std::vector<FakeListGift>& gifts, std::size_t per_page) {
  boost::json::object data;
  if (per_page == 0) {
    boost::json::array list;
    for (const auto& gift : gifts) list.push_back(gift_object(gift));
    data.emplace("gifts", std::move(list));
  } else {
    boost::json::array pages;
    for (std::size_t i = 0; i < gifts.size(); i += per_page) {
      boost::json::array list;
      for (std::size_t j = i; j < gifts.size() && j < i + per_page; ++j) list.push_back(gift_object(gifts[j]));
      boost::json::object page;
      page.emplace("gifts", std::move(list));
      pages.push_back(std::move(page));
    }
    data.emplace("pages", std::move(pages));
  }
  boost::json::object root;
  root.emplace("status_code", 0);
  root.emplace("data", std::move(data));
  return boost::json::serialize(root);
}

struct FakeGiftListServer::State {
  std::mutex mutex;
  FakeHttpResponse response = FakeHttpResponse::text(gift_list_body({}), 200, "application/json");
};

FakeGiftListServer::FakeGiftListServer() : state_(std::make_shared<State>()) {
  server_.route("GET", "/webcast/gift/list/", [state = state_](const FakeHttpRequest&) {
    std::lock_guard lock(state->mutex);
    return state->response;
  });
}

void FakeGiftListServer::reply(FakeHttpResponse response) {
  std::lock_guard lock(state_->mutex);
  state_->response = std::move(response);
}

void FakeGiftListServer::reply_gifts(const std::vector<FakeListGift>& gifts, std::size_t per_page) {
  reply(FakeHttpResponse::text(gift_list_body(gifts, per_page), 200, "application/json"));
}

std::string FakeGiftListServer::list_url() const { return server_.url("/webcast/gift/list/"); }

std::vector<FakeHttpRequest> FakeGiftListServer::requests() const { return server_.requests(); }

FakeImageHost::FakeImageHost(std::vector<std::string> hosts)
    : hosts_(std::move(hosts)), server_(FakeHttpServerOptions{.tls = true, .extra_dns_names = hosts_}) {}

void FakeImageHost::serve(std::string path, FakeHttpResponse response) {
  server_.route("GET", std::move(path), [response = std::move(response)](const FakeHttpRequest&) { return response; });
}

void FakeImageHost::serve_bytes(std::string path, std::string bytes, std::string content_type) {
  serve(std::move(path), FakeHttpResponse::text(std::move(bytes), 200, std::move(content_type)));
}

std::string FakeImageHost::url(std::string_view path) const { return url(hosts_.front(), path); }

std::string FakeImageHost::url(std::string_view host, std::string_view path) const {
  return "https://" + std::string(host) + std::string(path);
}

std::vector<net::HostOverride> FakeImageHost::host_overrides() const {
  std::vector<net::HostOverride> out;
  for (const auto& host : hosts_)
    out.push_back(net::HostOverride{host, {"127.0.0.1"}, static_cast<int>(server_.port())});
  return out;
}

const std::string& FakeImageHost::root_pem() const { return server_.root_pem(); }

std::vector<FakeHttpRequest> FakeImageHost::requests() const { return server_.requests(); }

std::string fake_image_bytes(std::string_view kind, std::size_t size) {
  std::string bytes;
  if (kind == "png") {
    bytes.assign("\x89PNG\r\n\x1a\n", 8);
  } else if (kind == "webp") {
    bytes.assign("RIFF\0\0\0\0WEBP", 12);
  } else if (kind == "jpeg") {
    bytes.assign("\xFF\xD8\xFF", 3);
  } else if (kind == "gif") {
    bytes = "GIF89a";
  }
  if (bytes.size() < size) bytes.resize(size, 'x');
  return bytes;
}

}  // namespace trovalen::testing

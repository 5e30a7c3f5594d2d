#include "fakes/fake_cdp_peer.h"

#include "fakes/fake_ws_peer.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <map>
#include <mutex>
#include <optional>

namespace trovalen::testing {

namespace bj = boost::json;

struct FakeCdpPeer::Impl {
  explicit Impl(Answer given) : answer(std::move(given)) {}

  const Answer answer;
  mutable std::mutex mutex;
  std::vector<bj::object> requests;
  std::map<std::string, std::string> json_bodies;  // HTTP path -> body

  // A plain GET of the debugging port's HTTP side: the body set for its path, else 404.
  std::optional<FakeWsPeer::Response> request(const FakeWsPeer::Request& request) {
    if (request.upgrade) return std::nullopt;
    const std::lock_guard hold(mutex);
    const auto found = json_bodies.find(request.target);
    if (found == json_bodies.end()) return FakeWsPeer::Response{404, "application/json", ""};
    return FakeWsPeer::Response{200, "application/json", found->second};
  }

  FakeWsPeer::Frames received(const std::string& text) {
    bj::error_code parse_error;
    bj::value value = bj::parse(text, parse_error);
    bj::object request;
    if (!parse_error && value.is_object()) {
      request = value.as_object();
    } else {
      request["raw"] = text;
    }
    {
      const std::lock_guard hold(mutex);
      requests.push_back(request);
    }
    if (answer) return answer(request);
    if (const auto* id = request.if_contains("id"))
      return {bj::serialize(bj::object{{"id", *id}, {"result", bj::object{}}})};
    return {};
  }

  // The hooks keep the records alive until the listener's thread has ended.
  static FakeWsPeer::Hooks hooks(const std::shared_ptr<Impl>& impl) {
    return {
        .request = [impl](const FakeWsPeer::Request& request) { return impl->request(request); },
        .greeting = {},
        .received = [impl](const std::string& text) { return impl->received(text); },
    };
  }
};

FakeCdpPeer::FakeCdpPeer(Answer answer) : FakeCdpPeer(std::make_shared<Impl>(std::move(answer))) {}

FakeCdpPeer::FakeCdpPeer(std::shared_ptr<Impl> impl) : FakeWsPeer(Impl::hooks(impl)), impl_(std::move(impl)) {}

FakeCdpPeer::~FakeCdpPeer() = default;

std::string FakeCdpPeer::address(std::string_view id) const {
  return fmt::format("ws://127.0.0.1:{}/devtools/page/{}", port(), id);
}

void FakeCdpPeer::serve_json(std::string path, std::string body) {
  const std::lock_guard hold(impl_->mutex);
  impl_->json_bodies.insert_or_assign(std::move(path), std::move(body));
}

std::vector<bj::object> FakeCdpPeer::requests() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->requests;
}

}  // namespace trovalen::testing

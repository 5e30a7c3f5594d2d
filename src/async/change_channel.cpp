#include "async/change_channel.h"

namespace trovalen::async {

ChangeSignal::ChangeSignal() = default;

void ChangeSignal::notify() const { channel_.set(std::monostate{}); }

std::uint64_t ChangeSignal::version() const { return channel_.get().version; }

void ChangeSignal::close() const { channel_.close(); }

ChangeSignal::Subscriber ChangeSignal::subscribe() const { return Subscriber(channel_.subscribe()); }

namespace {

asio::awaitable<bool> changed_once(ChangeChannel<std::monostate>::Subscriber subscriber) {
  std::optional<std::monostate> change = co_await subscriber.changed();
  co_return change.has_value();
}

}  // namespace

asio::awaitable<bool> ChangeSignal::Subscriber::changed() {
  // The inner subscriber is a handle of shared reader state, so a copy sees the same versions.
  return changed_once(inner_);
}

}  // namespace trovalen::async

#include "fakes/fake_widget_peer.h"

#include "fakes/fake_ws_peer.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <charconv>
#include <mutex>
#include <optional>

namespace trovalen::testing {

namespace bj = boost::json;

namespace {

// "42<id>[name, params]"; nothing when the frame is no acknowledged event.
std::optional<FakeWidgetPeer::Question> read_question(std::string_view text) {
  if (!text.starts_with("42")) return std::nullopt;
  text.remove_prefix(2);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  FakeWidgetPeer::Question question;
  std::from_chars(text.data(), text.data() + digits, question.id);
  bj::error_code error;
  const bj::value event = bj::parse(text.substr(digits), error);
  if (error || !event.is_array() || event.as_array().empty() || !event.as_array()[0].is_string()) return std::nullopt;
  question.name = std::string(event.as_array()[0].as_string());
  if (event.as_array().size() > 1) question.params = event.as_array()[1];
  return question;
}

}  // namespace

struct FakeWidgetPeer::Impl {
  Impl(Answer given, Join joining) : answer(std::move(given)), join(joining) {}

  const Answer answer;
  const Join join;
  mutable std::mutex mutex;
  std::vector<std::string> frames;
  std::vector<Question> questions;
  std::vector<std::string> targets;

  std::optional<FakeWsPeer::Response> request(const FakeWsPeer::Request& upgrade) {
    const std::lock_guard hold(mutex);
    targets.push_back(upgrade.target);
    return std::nullopt;
  }

  FakeWsPeer::Frames received(const std::string& text) {
    std::optional<Question> question = read_question(text);
    {
      const std::lock_guard hold(mutex);
      frames.push_back(text);
      if (question) questions.push_back(*question);
    }
    if (text == "40") {
      if (join == Join::accept) return {R"(40{"sid":"fake-ns"})"};
      if (join == Join::refuse) return {R"(44{"message":"refusé"})"};
      return {};
    }
    if (!question) return {};
    if (answer) return answer(*question);
    return {ack(question->id, bj::array{bj::object{{"data", bj::array{}}}})};
  }

  // The hooks keep the records alive until the listener's thread has ended.
  static FakeWsPeer::Hooks hooks(const std::shared_ptr<Impl>& impl) {
    return {
        .request = [impl](const FakeWsPeer::Request& upgrade) { return impl->request(upgrade); },
        .greeting = {R"(0{"sid":"fake","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})"},
        .received = [impl](const std::string& text) { return impl->received(text); },
    };
  }
};

FakeWidgetPeer::FakeWidgetPeer(Answer answer, Join join)
    : FakeWidgetPeer(std::make_shared<Impl>(std::move(answer), join)) {}

FakeWidgetPeer::FakeWidgetPeer(std::shared_ptr<Impl> impl) : FakeWsPeer(Impl::hooks(impl)), impl_(std::move(impl)) {}

FakeWidgetPeer::~FakeWidgetPeer() = default;

std::string FakeWidgetPeer::ack(std::uint64_t id, const bj::value& args) {
  return fmt::format("43{}{}", id, bj::serialize(args));
}

std::vector<std::string> FakeWidgetPeer::frames() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->frames;
}

std::vector<FakeWidgetPeer::Question> FakeWidgetPeer::questions() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->questions;
}

std::vector<std::string> FakeWidgetPeer::targets() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->targets;
}

}  // namespace trovalen::testing

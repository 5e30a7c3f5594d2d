// Anonymous copies (no viewer, no source id) of gifts, follows, shares and subscriptions for the
// pages that listen.
#include "zeza/live_steps.h"

namespace trovalen::zeza {
namespace {

class AnonymousFeedStep final : public LiveEventConsumer {
 public:
  explicit AnonymousFeedStep(std::shared_ptr<AnonymousFeed> feed) : feed_(std::move(feed)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (!(event.kind.is<ZezaEventKind::Gift>() || event.kind.is<ZezaEventKind::Follow>() ||
          event.kind.is<ZezaEventKind::Share>() || event.kind.is<ZezaEventKind::Subscribe>())) {
      return;
    }
    if (!feed_->has_receivers()) return;
    auto copy = std::make_shared<ZezaEvent>();
    copy->ts = event.ts;
    copy->kind = clone_zeza_event_kind(event.kind);
    copy->simulated = event.simulated;
    feed_->send(std::move(copy));
  }

 private:
  std::shared_ptr<AnonymousFeed> feed_;
};

}  // namespace

void add_anonymous_feed_step(LiveConsumers& live, std::shared_ptr<AnonymousFeed> feed) {
  if (!feed) return;
  live.add(live_position::anonymous_feed, std::make_shared<AnonymousFeedStep>(std::move(feed)), SimulatedEvents::reach);
}

}  // namespace trovalen::zeza

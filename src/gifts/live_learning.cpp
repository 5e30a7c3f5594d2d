#include "gifts/live_learning.h"

#include "gifts/catalogue.h"
#include "gifts/refresh.h"

namespace trovalen::gifts {
namespace {

class GiftLearning final : public LiveEventConsumer {
 public:
  explicit GiftLearning(std::shared_ptr<GiftCatalogue> catalogue) : catalogue_(std::move(catalogue)) {}

  void on_live_event(const ZezaEvent& event) override {
    const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
    if (!gift) return;
    ZezaGift seen;
    seen.gift_id = gift->gift_id;
    seen.gift_name = gift->gift_name;
    seen.diamonds = gift->diamonds;
    // A message without the gift's description says nothing of its streak: the catalogue keeps
    // what it knows rather than learn the default.
    if (gift->streak_known) seen.streakable = gift->streakable;
    seen.gift_image_url = gift->gift_image_url;
    (void)learn_zeza_gift(*catalogue_, seen);
  }

 private:
  std::shared_ptr<GiftCatalogue> catalogue_;
};

}  // namespace

std::shared_ptr<LiveEventConsumer> gift_learning_consumer(std::shared_ptr<GiftCatalogue> catalogue) {
  if (!catalogue) return nullptr;
  return std::make_shared<GiftLearning>(std::move(catalogue));
}

void add_gift_learning(LiveConsumers& live, std::shared_ptr<GiftCatalogue> catalogue) {
  live.add(live_position::gift_learning, gift_learning_consumer(std::move(catalogue)), SimulatedEvents::kept_out);
}

}  // namespace trovalen::gifts

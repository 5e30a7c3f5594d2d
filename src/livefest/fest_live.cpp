#include "livefest/fest_live.h"

#include "base/text.h"
#include "gifts/image_urls.h"
#include "live_records/gift_value.h"
#include "live_records/zeza_event.h"
#include "livefest/fest_store.h"
#include "startup/live_consumers.h"

namespace trovalen::livefest {
namespace {

class FestLiveStep final : public LiveEventConsumer {
 public:
  explicit FestLiveStep(std::shared_ptr<ZezaFest> fest) : fest_(std::move(fest)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (auto gift = counted_gift(event)) fest_->record_gift(gift->viewer, gift->gift_id, gift->count, gift->diamonds);
  }
  void on_new_live(const std::string&) override { fest_->reset_zeza(); }

 private:
  std::shared_ptr<ZezaFest> fest_;
};

}  // namespace

std::optional<CountedGift> counted_gift(const ZezaEvent& event) {
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  if (!gift || gift->count == 0 || mid_streak(*gift)) return std::nullopt;
  if (!event.user || event.user->id.empty()) return std::nullopt;
  static const gifts::CdnImageUrlCache avatars;
  CountedGift out;
  out.viewer.id = event.user->id;
  out.viewer.nick = sanitize_text(event.user->nick, kNickChars);
  if (out.viewer.nick.empty()) out.viewer.nick = "Anonyme";
  if (event.user->avatar) out.viewer.avatar = avatars.check(*event.user->avatar);
  out.gift_id = gift->gift_id;
  out.count = gift->count;
  out.diamonds = gift->diamonds;
  return out;
}

void add_livefest_step(LiveConsumers& live, std::shared_ptr<ZezaFest> fest) {
  live.add(live_position::livefest, std::make_shared<FestLiveStep>(std::move(fest)), SimulatedEvents::kept_out);
}

}  // namespace trovalen::livefest

// The features that the application event sink feeds with each live event and status, each seen
// through the few operations the sink calls. Every feature keeps its own data behind its own lock
// and takes it inside these calls; the sink never holds two of them at once. A feature that is
// not installed is simply left out of the fan-out.
#pragma once

#include "live_records/zeza_event.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::zeza {

// Anonymous copies of gifts, follows, shares and subscriptions for those who listen.
class AnonymousFeed {
 public:
  virtual ~AnonymousFeed() = default;
  virtual bool has_receivers() const = 0;
  virtual void send(std::shared_ptr<const ZezaEvent> event) = 0;
};

}  // namespace trovalen::zeza

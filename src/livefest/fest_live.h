// What the ZEZA Fest takes from the live: each finished real gift of an identified viewer (a
// streak counts once, when it ends, with its final count; a simulated gift never counts), and the
// start of a new live, whose points start again from 0.
#pragma once

#include "livefest/fest_records.h"

#include <memory>
#include <optional>

namespace trovalen {
class LiveConsumers;
struct ZezaEvent;
}  // namespace trovalen

namespace trovalen::livefest {

class ZezaFest;

// A gift that counts, with its viewer as the fest keeps it: the nick cleaned (at most 64
// characters, "Anonyme" when nothing is left) and the picture only when it is the platform's.
struct CountedGift {
  FestViewer viewer;
  std::uint64_t gift_id = 0;
  std::uint32_t count = 0;
  std::uint32_t diamonds = 0;
};
[[nodiscard]] std::optional<CountedGift> counted_gift(const ZezaEvent& event);

// Registers the fest at live_position::livefest, simulated events kept out.
void add_livefest_step(LiveConsumers& live, std::shared_ptr<ZezaFest> fest);

}  // namespace trovalen::livefest

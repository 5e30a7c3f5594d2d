// What the dock page's stream reads of the dock profiles, which another module keeps: a
// subscription to their revision, and the "profile" event's data for one page, read under their
// lock. The dock's routes know nothing else of them.
#pragma once

#include "async/change_channel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trovalen::overlay_dock {

// Which profile a page shows: the one its "profil" names (when that is a profile id and a
// profile has it), else the floating dock's or the broadcasting software's.
struct DockProfileChoice {
  std::optional<std::string> pinned;  // the page's "profil", as the page gave it
  bool flottant = false;              // the floating dock window's page ("flottant=1")
};

class DockProfileSource {
 public:
  virtual ~DockProfileSource() = default;
  // Woken at each publication of a new revision; starts having seen the current one.
  [[nodiscard]] virtual async::ChangeChannel<std::uint64_t>::Subscriber subscribe_revisions() const = 0;
  // {"rev": the revision, "profile": the chosen profile or null}, compact; {"rev":0,"profile":null}
  // when it cannot be written.
  [[nodiscard]] virtual std::string profile_event(const DockProfileChoice& choice) const = 0;
};

}  // namespace trovalen::overlay_dock

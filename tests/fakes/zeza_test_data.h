// What the tests of the live's stores build again and again: a viewer's event, a gift, and a
// data folder with the clock its stores read. Header-only.
#pragma once

#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "live_records/zeza_event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace trovalen::testing {

// An event of the viewer `id` called `nick`, at `ts` (Unix time in seconds).
inline ZezaEvent viewer_event(std::string id, std::string nick, ZezaEventKind kind, std::int64_t ts = 0) {
  ZezaEvent e;
  e.ts = ts;
  e.kind = std::move(kind);
  e.user = ZezaUser{};
  e.user->id = std::move(id);
  e.user->nick = std::move(nick);
  return e;
}

// `count` roses (gift 5655 unless told) at `diamonds` each; a streak's middle when `streakable`
// and not `finished`.
inline ZezaEventKind::Gift gift(std::uint32_t count, std::uint32_t diamonds, bool streakable = false,
                                bool finished = true, std::uint64_t id = 5655) {
  ZezaEventKind::Gift g;
  g.gift_id = id;
  g.gift_name = "Rose";
  g.count = count;
  g.diamonds = diamonds;
  g.streakable = streakable;
  g.streak_finished = finished;
  return g;
}

// A fresh data folder, removed after the test, and a clock the test moves, set at `now_ms`.
struct DataFolderFixture : ::testing::Test {
  explicit DataFolderFixture(std::uint64_t now_ms, LocalZone zone = LocalZone::fixed(std::chrono::minutes{0}))
      : clock(std::make_shared<ManualClock>(now_ms, zone)) {}

  TempDir dir;
  std::shared_ptr<ManualClock> clock;
};

}  // namespace trovalen::testing

// The ports the tests hand the programs they start: free a moment ago, and never one the program
// takes when it is given none (a streamer-developer's own running copy holds it, or the program a
// test started without a port of its own does).
#include "fakes/loopback_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace trovalen::testing {
namespace {

using loopback_port_internal::pick_port;

// A drawing that gives `ports` in turn, then 0 (nothing left to draw).
auto drawing(std::vector<std::uint16_t> ports) {
  return [ports, next = std::size_t{0}]() mutable -> std::uint16_t { return next < ports.size() ? ports[next++] : 0; };
}

TEST(LoopbackPort, ADrawnDefaultPortOfTheProgramIsNeverHandedEvenWhenFree) {
  const auto every_port_free = [](std::uint16_t& port) {
    if (port == 0) port = 40000;
    return true;
  };
  for (std::uint16_t taken : kProgramDefaultPorts) {
    EXPECT_EQ(pick_port(drawing({taken, 15000}), every_port_free), 15000) << taken;
  }
  EXPECT_EQ(pick_port(drawing({overlay::kDefaultOverlayPort}), every_port_free), 40000)
      << "past the draws, the system's pick";
}

TEST(LoopbackPort, TheSystemsPickIsTakenOnlyWhenNoDrawnPortIsFreeAndNeverAsADefault) {
  // Every drawn port is held; the system then hands the overlay server's default first.
  std::vector<std::uint16_t> system = {overlay::kDefaultOverlayPort, 41000};
  std::set<std::uint16_t> probed;
  const auto held_but_the_systems = [&](std::uint16_t& port) {
    if (port != 0) {
      probed.insert(port);
      return false;
    }
    port = system.front();
    system.erase(system.begin());
    return true;
  };
  EXPECT_EQ(pick_port(drawing({13000, 14000}), held_but_the_systems), 41000);
  EXPECT_EQ(probed, (std::set<std::uint16_t>{13000, 14000}));

  const auto nothing_free = [](std::uint16_t&) { return false; };
  EXPECT_EQ(pick_port(drawing({13000}), nothing_free), 0);
}

}  // namespace
}  // namespace trovalen::testing

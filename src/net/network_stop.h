// Network work that the program's stop abandons instead of waiting for it. A name server that
// takes the queries and never answers, or a peer that takes the connection and never speaks,
// must not hold the stop: what is under way then is given up at once, and the stop says what.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trovalen::net {

// Keeps one piece of network work known to the stop while it lives (a name look-up, a request,
// a connection's set-up). Move-only; destroying it forgets the work, and waits when the stop is
// abandoning it at that very moment.
class [[nodiscard]] NetworkWork {
 public:
  NetworkWork() = default;
  // `what` names the work in French ("recherche du nom example.com"); `abandon` is called at
  // most once, from the stopping thread, and must only signal the work and return (it must
  // neither create nor destroy a NetworkWork).
  NetworkWork(std::string what, std::function<void()> abandon);
  NetworkWork(NetworkWork&& other) noexcept;
  NetworkWork& operator=(NetworkWork&& other) noexcept;
  NetworkWork(const NetworkWork&) = delete;
  NetworkWork& operator=(const NetworkWork&) = delete;
  ~NetworkWork();

  void reset();

 private:
  std::uint64_t id_ = 0;
};

// Abandons every piece of network work under way, and returns what each was (in the order they
// started, the same text once). Work started later runs as usual until the next call.
[[nodiscard]] std::vector<std::string> abandon_network_work();

// The stop's log line for what abandon_network_work returned; empty when nothing was abandoned.
[[nodiscard]] std::string abandoned_network_line(const std::vector<std::string>& abandoned);

}  // namespace trovalen::net

// The live control channel: requests to the live task (join an account, stop the connection or
// the waiting, reload the rules, run a batch of game actions, play a simulated live). Many
// producers (commands, auto-connect, linked scenes) send; the live task is the only receiver.
#pragma once

#include "async/channel.h"
#include "live_records/dispatch_job.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen {

// A simulated series of gifts from one made-up viewer (the simulate command's request).
struct ZezaSimulation {
  std::string viewer_id = "sim-viewer";
  std::string viewer_nick = "SimViewer";
  std::string gift_name;
  std::uint64_t gift_id = 0;
  std::uint64_t group_id = 0;
  std::uint64_t gap_ms = 2000;
  std::uint32_t diamonds = 1;
  std::uint32_t count_each = 1;  // 0 counts as 1
  std::uint32_t events = 10;
  bool streakable = true;
  bool finished_each = false;
  friend bool operator==(const ZezaSimulation&, const ZezaSimulation&) = default;
};

// The live task's answer to a simulation: taken, or turned down with its cause.
enum class SimulationAnswer : std::uint8_t {
  taken,
  live_running,        // connected (or connecting) to a live
  simulation_running,  // another simulation is playing
  reconnecting,        // waiting to connect to the live again
};

// The live task's answer to a request it may turn down. The sender keeps `answers()` (never the
// ack itself); the request carries the ack. A request dropped unanswered closes the answer
// channel when its ack goes, so the sender is never left waiting.
class ZezaAck {
 public:
  ZezaAck() = default;
  ZezaAck(const ZezaAck&) = delete;
  ZezaAck& operator=(const ZezaAck&) = delete;
  ~ZezaAck() { answers_.close(); }

  // Taken up or turned down; only the first answer counts.
  void answer(SimulationAnswer answer) const {
    (void)answers_.try_send(answer);
    answers_.close();
  }
  // Where the answer arrives; closed and empty when the request went unanswered.
  async::Channel<SimulationAnswer> answers() const { return answers_; }

 private:
  async::Channel<SimulationAnswer> answers_{1};
};

// One request to the live task.
struct ZezaControl {
  // Join this account's live (the live task switches to it).
  struct Connect {
    std::string username;
    friend bool operator==(const Connect&, const Connect&) = default;
  };
  // Stop the connection or the waiting.
  struct Disconnect {
    friend bool operator==(const Disconnect&, const Disconnect&) = default;
  };
  // The active scene's rules changed.
  struct ReloadRules {
    friend bool operator==(const ReloadRules&, const ReloadRules&) = default;
  };
  // Run these game actions, in order.
  struct Dispatch {
    std::vector<DispatchJob> jobs;
    friend bool operator==(const Dispatch&, const Dispatch&) = default;
  };
  // Play a simulated live (only while no live session runs); `ack` tells whether it started.
  struct Simulate {
    ZezaSimulation request;
    std::shared_ptr<const ZezaAck> ack;
    friend bool operator==(const Simulate&, const Simulate&) = default;
  };

  std::variant<Connect, Disconnect, ReloadRules, Dispatch, Simulate> request;
  friend bool operator==(const ZezaControl&, const ZezaControl&) = default;
};

// Requests waiting for the live task beyond this many are refused.
inline constexpr std::size_t kZezaControlCapacity = 32;

using ZezaControlChannel = async::Channel<ZezaControl>;

// The reason texts of a refused send.
inline constexpr std::string_view kControlFullText = "no available capacity";
inline constexpr std::string_view kControlClosedText = "channel closed";

// Puts one request on the channel without waiting. Fails with "no available capacity" when the
// channel is full and "channel closed" when the live task's receiving end is gone; the request
// is then dropped.
[[nodiscard]] inline std::expected<void, std::string> send_zeza_control(const ZezaControlChannel& channel,
                                                                        ZezaControl request) {
  switch (channel.try_send(std::move(request))) {
    case async::SendResult::Ok: return {};
    case async::SendResult::Full: return std::unexpected(std::string(kControlFullText));
    case async::SendResult::Closed: break;
  }
  return std::unexpected(std::string(kControlClosedText));
}

}  // namespace trovalen

// A local stand-in for the socket TIK360 serves its widgets on: a WebSocket on 127.0.0.1 that
// speaks the Engine.IO open packet, the default namespace's join ("40" answered "40{...}", or
// refused with "44", or never answered) and acknowledged events ("42<id>[name, params]"), which a
// test-given answer turns into the frames to send back ("43<id>[...]", anything else, or nothing
// to answer later with `send`). It also records what the client sent (pongs included).
#pragma once

#include "fakes/fake_ws_peer.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

class FakeWidgetPeer : public FakeWsPeer {
 public:
  // One acknowledged event: its id, its name and its params.
  struct Question {
    std::uint64_t id = 0;
    std::string name;
    boost::json::value params;
  };
  // The frames to send for a question; empty: none now.
  using Answer = std::function<std::vector<std::string>(const Question& question)>;
  enum class Join { accept, refuse, silent };

  // Answers every question with "43<id>[{"data":[]}]" unless `answer` says otherwise.
  explicit FakeWidgetPeer(Answer answer = {}, Join join = Join::accept);
  ~FakeWidgetPeer();
  FakeWidgetPeer(const FakeWidgetPeer&) = delete;
  FakeWidgetPeer& operator=(const FakeWidgetPeer&) = delete;

  // "43<id>" followed by the compact JSON array of the acknowledgement's arguments.
  [[nodiscard]] static std::string ack(std::uint64_t id, const boost::json::value& args);

  // Every text frame the client sent, in order; the questions among them; the request targets.
  [[nodiscard]] std::vector<std::string> frames() const;
  [[nodiscard]] std::vector<Question> questions() const;
  [[nodiscard]] std::vector<std::string> targets() const;

  struct Impl;

 private:
  explicit FakeWidgetPeer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace trovalen::testing

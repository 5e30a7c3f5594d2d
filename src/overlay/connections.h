// The overlay server's open connections, shared by its listeners, held under a cap. Idle loopback
// connections cost a local program nothing: without a cap they used every descriptor of the
// process and no page loaded any more. At the cap the connection that has waited longest for a
// request makes room; when every connection is busy (streams, answers being sent) the new one is
// turned away instead.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace trovalen::overlay {

struct ConnectionSettings {
  std::size_t max_open = 256;                   // connections held at once, both listeners together
  std::chrono::milliseconds accept_pause{100};  // out of descriptors: no accepting for this long
};

class ConnectionTable {
  struct Shared;

 public:
  explicit ConnectionTable(ConnectionSettings settings = {});

  // One admitted connection; it leaves the table when destroyed.
  class Entry {
   public:
    Entry(std::shared_ptr<Shared> shared, std::function<void()> close);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Waiting for the next request: the first to go when room is needed.
    void idle();
    // Handling a request or carrying a stream: never closed to make room.
    void busy();

   private:
    friend class ConnectionTable;
    std::shared_ptr<Shared> shared_;
    std::function<void()> close_;
    std::list<Entry*>::iterator in_idle_;
    bool idle_ = false;
    bool closing_ = false;
  };

  // Admits a new connection, given how to close it (from any thread). At the cap the oldest idle
  // connection is closed first; nothing when none is idle (the caller closes the new one).
  [[nodiscard]] std::unique_ptr<Entry> admit(std::function<void()> close);

  // An accept is attempted (counted, to show that the loop waits when it must).
  void accepting();
  // Accepting failed for want of descriptors: closes the oldest idle connection, so that the
  // next attempt, after the pause, finds one.
  void out_of_descriptors();

  // Test hook: while on, every accept attempt fails as if the process had no descriptor left
  // (running a sanitized test process out of descriptors makes the sanitizers fail instead).
  void set_out_of_descriptors_for_testing(bool on);
  [[nodiscard]] bool out_of_descriptors_for_testing() const;

  [[nodiscard]] const ConnectionSettings& settings() const { return settings_; }

  struct Counts {
    std::size_t open = 0;               // admitted and not yet ended
    std::uint64_t admitted = 0;         // every admission since the start
    std::uint64_t evicted = 0;          // idle connections closed to make room
    std::uint64_t turned_away = 0;      // new connections closed because every one was busy
    std::uint64_t accept_attempts = 0;  // accepts started
    std::uint64_t accept_pauses = 0;    // times accepting stopped for want of descriptors
  };
  [[nodiscard]] Counts counts() const;

 private:
  // Picks the oldest idle connection to close, with the mutex held; returns its close, to call
  // once the mutex is released (empty when none is idle).
  std::function<void()> take_oldest_idle();

  ConnectionSettings settings_;
  std::shared_ptr<Shared> shared_;
  std::atomic<bool> failing_for_testing_{false};
};

}  // namespace trovalen::overlay

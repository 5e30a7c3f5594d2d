// The attributes of every program this one starts with posix_spawn: the child starts with no
// blocked signal, whatever the starting thread blocks, and with the default action of the signals
// this program ignores or handles itself, as a program started from a shell; with a new session
// it leads a process group of its own, out of reach of the terminal this program was started from.
#pragma once

#include <spawn.h>

#include <initializer_list>

namespace trovalen::platform {

enum class SpawnSession : bool { same, new_session };

class SpawnAttributes {
 public:
  SpawnAttributes(std::initializer_list<int> default_signals, SpawnSession session);
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes();

  // 0, or the error number of the step that failed: then nothing may be started with them.
  [[nodiscard]] int error() const { return error_; }
  [[nodiscard]] const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool made_ = false;
  int error_ = 0;
};

}  // namespace trovalen::platform

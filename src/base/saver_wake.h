// How a store in memory wakes the task that saves it: after a pass the saver asks whether the
// store has something to write; when it has nothing the saver sleeps, and the store's first change
// after that answer calls the hook (outside the store's lock), which wakes the saver. So a saver
// of a store that does not change never wakes on its own.
#pragma once

#include "base/hook_slot.h"

#include <utility>

namespace trovalen {

class SaverWake {
 public:
  // Set by the start-up to wake the saver; called with no lock of the store held.
  HookSlot<void()> hook;

  // Under the store's lock, when the saver is told there is nothing to write.
  void nothing_pending_locked() { told_ = false; }

  // Declared before the store's lock guard (so that it ends after it): `mark` under the lock at a
  // change; at its end the hook is called when that change was the first since the saver heard
  // "nothing".
  class Scope {
   public:
    explicit Scope(SaverWake& wake) : wake_(wake) {}
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() {
      if (tell_) wake_.hook.call();
    }
    void mark() {
      if (!std::exchange(wake_.told_, true)) tell_ = true;
    }

   private:
    SaverWake& wake_;
    bool tell_ = false;
  };

 private:
  bool told_ = false;  // guarded by the store's lock
};

}  // namespace trovalen

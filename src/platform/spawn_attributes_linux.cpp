#include "platform/spawn_attributes_linux.h"

#include <signal.h>

namespace trovalen::platform {

SpawnAttributes::SpawnAttributes(std::initializer_list<int> default_signals, SpawnSession session) {
  error_ = ::posix_spawnattr_init(&attributes_);
  if (error_ != 0) return;
  made_ = true;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : default_signals) sigaddset(&defaults, signal);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (session == SpawnSession::new_session) flags |= POSIX_SPAWN_SETSID;
  error_ = ::posix_spawnattr_setsigmask(&attributes_, &none);
  if (error_ == 0) error_ = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
  if (error_ == 0) error_ = ::posix_spawnattr_setflags(&attributes_, flags);
}

SpawnAttributes::~SpawnAttributes() {
  if (made_) ::posix_spawnattr_destroy(&attributes_);
}

}  // namespace trovalen::platform

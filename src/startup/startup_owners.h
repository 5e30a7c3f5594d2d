// The handles of the features' setups that nothing else holds: kept alive as long as the
// application state, and released newest first, in the reverse order of the start-up, so that a
// feature goes before the features it was built on.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace trovalen {

class StartupOwners {
 public:
  StartupOwners() = default;
  StartupOwners(const StartupOwners&) = delete;
  StartupOwners& operator=(const StartupOwners&) = delete;
  ~StartupOwners() {
    while (!kept_.empty()) kept_.pop_back();
  }

  // Keeps `handle` (nothing for an empty one). Called during the start-up only.
  template <class T>
  void keep(std::shared_ptr<T> handle) {
    if (handle) kept_.push_back(Kept{type_of<T>(), std::move(handle)});
  }

  // The first handle of type T kept, or none: for tests that check what the start-up built.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> find_for_testing() const {
    for (const Kept& kept : kept_) {
      if (kept.type == type_of<T>()) {
        return std::static_pointer_cast<T>(std::const_pointer_cast<void>(kept.handle));
      }
    }
    return nullptr;
  }

 private:
  // One address per type, without asking the type to be complete (setups return handles to
  // types the start-up only declares).
  template <class T>
  static const void* type_of() {
    static const char tag = 0;
    return &tag;
  }

  struct Kept {
    const void* type;
    std::shared_ptr<const void> handle;
  };
  std::vector<Kept> kept_;
};

}  // namespace trovalen

// What a test puts in place of a feature's outside service or system facility at start-up (where
// the live connects, where the sound search goes, which voices speak...), keyed by the name of
// the service, which the feature declares beside its setup, and typed by what its setup takes.
// The shipped program sets none: every feature then reaches its real service. The feature's setup
// (or the start-up part that builds its options) reads its entry from the start-up context, which
// carries the map whole: a new service adds no field to the start-up's environment or context.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace trovalen {

class TestOverrides {
 public:
  // Puts `value` in place of `service` (replacing an earlier one); an empty value removes it. The
  // type is the one the feature's setup reads, named by the caller (`set<Options>(...)`), so that a
  // derived fake or a non-constant pointer is stored as what the setup asks for.
  template <class T>
  void set(std::string_view service, std::type_identity_t<std::shared_ptr<T>> value) {
    if (!value) {
      if (auto it = entries_.find(service); it != entries_.end()) entries_.erase(it);
      return;
    }
    using Bare = std::remove_cv_t<T>;
    entries_.insert_or_assign(std::string(service), Entry{type_of<Bare>(), std::is_const_v<T>,
                                                          std::const_pointer_cast<Bare>(std::move(value))});
  }

  // What replaces `service`, or null for the real one. Asking with another type than the test
  // gave, or for a changeable value the test gave as constant, is a fault of the code and throws
  // std::logic_error.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> find(std::string_view service) const {
    using Bare = std::remove_cv_t<T>;
    auto it = entries_.find(service);
    if (it == entries_.end()) return nullptr;
    if (it->second.type != type_of<Bare>()) {
      throw std::logic_error("test override \"" + std::string(service) + "\" was given with another type");
    }
    if (it->second.read_only && !std::is_const_v<T>) {
      throw std::logic_error("test override \"" + std::string(service) + "\" was given read-only");
    }
    return std::static_pointer_cast<Bare>(it->second.value);
  }

  // A copy of what replaces `service`, or `otherwise`: for a setup that takes its options by value.
  template <class T>
  [[nodiscard]] T value_or(std::string_view service, T otherwise) const {
    if (auto found = find<const T>(service)) return *found;
    return otherwise;
  }

 private:
  // One address per type, without asking the type to be complete.
  template <class T>
  static const void* type_of() {
    static const char tag = 0;
    return &tag;
  }

  struct Entry {
    const void* type = nullptr;
    bool read_only = false;
    std::shared_ptr<void> value;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace trovalen

// Events pushed to the interface pages. The desktop shell implements this interface (it posts
// to the UI thread and broadcasts to every open window); without a shell, events are dropped;
// tests record them.
#pragma once

#include <boost/json/value.hpp>

#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen {

class UiEvents {
 public:
  virtual ~UiEvents() = default;
  // Pushes one named event with its payload to every window; an error text when it could not.
  [[nodiscard]] virtual std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) = 0;
  // The same with the payload already written as compact JSON, for a large payload written
  // straight from its records. By default the text is read back into a value for emit.
  [[nodiscard]] virtual std::expected<void, std::string> emit_json_text(std::string_view name, std::string payload);
};

// Emits and logs a failure as the warning "emit <name>: <error>" under `log_target`; nothing is
// retried.
void emit_or_log(UiEvents& ui, std::string_view name, boost::json::value payload,
                 std::string_view log_target = "trovalen_app");
// The same for a payload written as compact JSON text (UiEvents::emit_json_text).
void emit_json_text_or_log(UiEvents& ui, std::string_view name, std::string payload,
                           std::string_view log_target = "trovalen_app");

// No window to reach (the back end running alone).
class NoUiEvents final : public UiEvents {
 public:
  [[nodiscard]] std::expected<void, std::string> emit(std::string_view, boost::json::value) override { return {}; }
  [[nodiscard]] std::expected<void, std::string> emit_json_text(std::string_view, std::string) override { return {}; }
};

// Keeps every event, for tests.
class RecordingUiEvents final : public UiEvents {
 public:
  struct Event {
    std::string name;
    boost::json::value payload;
  };
  [[nodiscard]] std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), std::move(payload)});
    return {};
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> named(std::string_view name) const {
    std::vector<Event> out;
    for (auto& e : events()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace trovalen

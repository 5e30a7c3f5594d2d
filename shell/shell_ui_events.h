// The shell's side of the pushed interface events: a name and a JSON payload from any thread
// are checked, written as text once, and posted to the UI thread, where the shell hands them to
// every page that listens (the application's own pages only).
#pragma once

#include "base/ui_events.h"

#include <functional>
#include <memory>
#include <string>

namespace trovalen::shell {

class UiDispatcher;

class ShellUiEvents final : public UiEvents {
 public:
  // `broadcast` runs on the UI thread with the event name and the payload's JSON text.
  using Broadcast = std::function<void(const std::string& name, const std::string& payload)>;

  ShellUiEvents(std::shared_ptr<UiDispatcher> ui, Broadcast broadcast);

  // Refuses a name with characters other than ASCII letters, digits, '-', '/', ':' and '_', and
  // fails when the UI thread no longer takes work.
  std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) override;
  // The same checks; the text is handed on as it is.
  std::expected<void, std::string> emit_json_text(std::string_view name, std::string payload) override;

 private:
  std::shared_ptr<UiDispatcher> ui_;
  std::shared_ptr<const Broadcast> broadcast_;
};

}  // namespace trovalen::shell
